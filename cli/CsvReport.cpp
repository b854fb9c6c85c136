/*
 * Builds the whole report in memory and writes it in one call. Row times are computed, not read:
 * the data set's date fields plus row index times interval. Both sample counts are clamped before
 * any array is read.
 */
#include "cli/CsvReport.h"

#include "app/core/localtime.h"

#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace cli {
namespace {
void appendTenths(QByteArray &out, int tenths) {
    if (tenths == kSensorFailure)
        return;
    out += QByteArray::number(tenths * 0.1, 'f', 1);
}
} // namespace

QByteArray isoLocalTime(time_t t) {
    struct tm local {};
    localtime_r(&t, &local);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
    const long off = local.tm_gmtoff;
    char zone[16];
    // The sign is printed separately because -1800 seconds divides to hour 0 and would lose its
    // minus; -12600 becomes -03:30.
    std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", off < 0 ? '-' : '+', std::labs(off) / 3600,
                  (std::labs(off) % 3600) / 60);
    return QByteArray(buf) + zone;
}

bool writeCsvReport(const QString &path, const ReportData &data) {
    if (!data.status || !data.dev)
        return false;
    const tamseldevice &dev = *data.dev;
    const int count = std::clamp(dev.iDowntempCount, 0, tamseldevice::kCapacity);
    // Humidity may end before temperature; later rows still get their comma, so the columns stay
    // aligned.
    const int humiCount = std::clamp(dev.iDownhumiCount, 0, count);
    const bool humidity = humiCount > 0;
    QByteArray out;
    out.reserve(count * 48 + 64);
    // Split after \xB0, since F and C are hex digits the escape would swallow.
    out += status::fahrenheit(*data.status) ? "number,time,temperature (\xC2\xB0"
                                              "F)"
                                            : "number,time,temperature (\xC2\xB0"
                                              "C)";
    out += humidity ? ",humidity (%RH)\r\n" : "\r\n";
    for (int i = 0; i < count; ++i) {
        out += QByteArray::number(i + 1);
        out += ',';
        out += isoLocalTime(tamselLocalTime(dev.year, dev.mon, dev.day, dev.hour, dev.min,
                                            dev.sec + static_cast<long long>(i) * dev.recordinterval));
        out += ',';
        appendTenths(out, dev.temp[i]);
        if (humidity) {
            out += ',';
            if (i < humiCount)
                appendTenths(out, dev.humi[i]);
        }
        out += "\r\n";
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = f.write(out) == out.size();
    // Closing flushes QFile's buffer, so a full disk may show only in the error read afterwards.
    f.close();
    return written && f.error() == QFile::NoError;
}
} // namespace cli
