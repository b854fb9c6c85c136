/*
 * Writes a data set as CSV text and puts bytes on disk whole or not at all. csvText builds the
 * complete file in memory, one row per sample, and writeCsv hands it to writeFileWhole, which
 * works for any bytes.
 */
#include "analysis/CsvExport.h"

#include "analysis/AlarmEvents.h"
#include "logger/status_response.h"
#include "logger/tamseldevice.h"

#include <QSaveFile>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {
// Tenths as a decimal number, whatever the locale: -5 gives "-0.5".
void appendTenths(QByteArray &out, int v) {
    char buf[16];
    // The sign is printed apart from the digits because -5 / 10 is 0 in integer arithmetic, which
    // would lose the minus.
    const int a = std::abs(v);
    const int n = std::snprintf(buf, sizeof buf, "%s%d.%d", v < 0 ? "-" : "", a / 10, a % 10);
    out.append(buf, n);
}
} // namespace

QByteArray csvField(const QByteArray &text) {
    if (!text.contains(',') && !text.contains('"') && !text.contains('\r') && !text.contains('\n'))
        return text;
    // Inner quotes are doubled before the outer pair goes on, or the outer pair would be doubled
    // too: a"b becomes "a""b".
    QByteArray quoted = text;
    quoted.replace("\"", "\"\"");
    return '"' + quoted + '"';
}

QByteArray isoLocalTime(time_t t) {
    struct tm tm {};
    localtime_r(&t, &tm);
    // Seconds east of UTC at this very moment, so rows on either side of a clock change carry
    // different offsets. An offset of -12600 gives 210 minutes and prints as "-03:30".
    const long offset = tm.tm_gmtoff;
    const long a = std::labs(offset) / 60;
    char buf[40];
    const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld",
                                tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                                tm.tm_sec, offset < 0 ? '-' : '+', a / 60, a % 60);
    return QByteArray(buf, n);
}

QByteArray csvText(const tamseldevice &dev, bool fahrenheit) {
    const int n = std::clamp(dev.iDowntempCount, 0, tamseldevice::kCapacity);
    const bool hasHumi = dev.iDownhumiCount > 0;
    QByteArray out;
    out.reserve(64 + n * 48);
    // The degree sign is given as its two UTF-8 bytes. The literal is split after it because a hex
    // escape takes in every hex digit that follows, and F and C are hex digits.
    out += csvField("number") + ',' + csvField("time") + ',' +
           csvField(fahrenheit ? "temperature (\xC2\xB0"
                                 "F)"
                               : "temperature (\xC2\xB0"
                                 "C)");
    if (hasHumi)
        out += ',' + csvField("humidity (%RH)");
    out += "\r\n";
    for (int i = 0; i < n; ++i) {
        out += QByteArray::number(i + 1);
        out += ',';
        out += isoLocalTime(analysisSampleTime(dev, i));
        out += ',';
        // The comma is already written, so a failed reading leaves an empty cell and the later
        // columns stay in place.
        if (dev.temp[i] != kSensorFailure)
            appendTenths(out, dev.temp[i]);
        if (hasHumi) {
            out += ',';
            if (dev.humi[i] != kSensorFailure)
                appendTenths(out, dev.humi[i]);
        }
        out += "\r\n";
    }
    return out;
}

bool writeCsv(const QString &path, const tamseldevice &dev, bool fahrenheit, QString *error) {
    return writeFileWhole(path, csvText(dev, fahrenheit), error);
}

bool writeFileWhole(const QString &path, const QByteArray &text, QString *error) {
    // Any return before a successful commit() lets the destructor discard the temporary file, and
    // the target stays untouched.
    QSaveFile file(path);
    // flush() before commit(): the last buffered bytes fail there, and commit() alone would not say so.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.flush() ||
        !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
