/*
 * Writes a data set as plain text: summary lines first, then one line per temperature sample with
 * its number, time, temperature and humidity. The summary is built whole in memory and written in
 * one go, while the sample lines pass through a buffer that is emptied as it fills. Readings are
 * held as tenths and multiplied by 0.1 for output. A failed write returns false before the commit
 * is reached.
 */
#include "reports/TextReport.h"

#include <QSaveFile>
#include <algorithm>
#include <cstdio>

#include "analysis/AnalysisText.h"
#include "core/DateFormatter.h"
#include "core/localtime.h"
#include "core/mytamsel.h"
#include "core/textcodec.h"
#include "logger/DataSetClock.h"

namespace {
// "%3.1f" of tenths × 0.1, with a point whatever the C locale says (Qt's number texts ignore it).
void appendTenths(QByteArray &out, int tenths) {
    out += QByteArray::number(tenths * 0.1, 'f', 1);
}

// "%5d".
void appendNumber5(QByteArray &out, int n) {
    char buf[16];
    // The 5 is a least width: 7 comes out as four spaces and the digit, while a longer number
    // keeps all its digits. Sixteen bytes hold any 32-bit int with its sign and terminator.
    const int len = std::snprintf(buf, sizeof buf, "%5d", n);
    out.append(buf, len);
}
} // namespace

bool save2txt(const QString &path, const ReportData &data) {
    if (!data.status || !data.dev)
        return false;
    const status_response &st = *data.status;
    const tamseldevice &dev = *data.dev;
    const int model = status::modelCode(st);
    const bool fahr = status::fahrenheit(st);
    // The model code decides the layout, the data set whether there is any humidity: a logger that
    // sent none leaves the previous logger's humidity in the arrays and the summary fields.
    const int humiCount = std::clamp(dev.iDownhumiCount, 0, tamseldevice::kCapacity);
    const bool humid = status::hasHumidityFields(model) && humiCount > 0;
    // A negative count gives no sample lines, and a count above the capacity stops at the
    // capacity.
    const int count = std::clamp(dev.iDowntempCount, 0, tamseldevice::kCapacity);
    DateFormatter fmt(data.datePattern);

    auto timeText = [&](time_t t) { return fmt.format(t); };

    QString header;
    const char *titleKey = loggerModel(model).reportTitleKey;
    header += tsformat(QStringLiteral("%@"), {titleKey ? msg(titleKey) : QString()});
    header += msgf("msg085", {fromGB18030(fieldBytes(st.userinf, 100))});
    header += msgf("msg084", {QString::fromLatin1(fieldBytes(st.productinf, 10))});
    header += msgf("msg083", {int(st.iHour1), int(st.iMin1), int(st.iSecs1)});
    // The bits above the low four are the whole part, and any nonzero value in the low four makes
    // the second number 5: 0x18 gives 1 and 5, 0x20 gives 2 and 0.
    header += msgf("msg082", {st.iDelay >> 4, (st.iDelay & 0x0F) ? 5 : 0});
    header += msgf("msg081", {dev.iDowntempCount});
    if (const QString shortfall = shortfallLine(dev, data.check); !shortfall.isEmpty())
        header += shortfall + QStringLiteral("\r\n");
    header += msgf(fahr ? "msg077" : "msg080", {dev.imaxtemp * 0.1});
    header += msgf(fahr ? "msg076" : "msg079", {dev.imintemp * 0.1});
    header += msgf(fahr ? "msg075" : "msg078", {dev.ipjtemp * 0.1});
    header += msgf(fahr ? "msg072" : "msg074", {status::limitInUnit(st, status::upTemp(st)) * 0.1});
    header += msgf(fahr ? "msg071" : "msg073", {status::limitInUnit(st, status::downTemp(st)) * 0.1});
    if (humid) {
        header += msgf("msg070", {dev.imaxhumi * 0.1});
        header += msgf("msg068", {dev.iminhumi * 0.1});
        header += msgf("msg065", {dev.ipjhumi * 0.1});
        header += msgf("msg063", {status::upHumiSigned(st) * 0.1});
        header += msgf("msg062", {status::downHumiSigned(st) * 0.1});
    } else {
        // Without humidity, five other messages are filled with an empty text, so the summary
        // fields are not read at all.
        const QString none;
        header += msgf("msg069", {none});
        header += msgf("msg067", {none});
        header += msgf("msg064", {none});
        header += msgf("msg066", {none});
        header += msgf("msg061", {none});
    }
    header += msgf("msg060", {timeText(dataclock::sampleTime(dev, 0))});
    header += msgf("msg058", {timeText(dataclock::lastDownloadedSample(dev))});
    header += msgf("msg059", {fmt.pattern()});
    for (const QString &line : analysisLines(st, dev, data.activation, fmt))
        header += line + QStringLiteral("\r\n");
    header += digestLine(st, dev, data.check, true) + QStringLiteral("\r\n");
    for (const QString &line : reportProofLines(data))
        header += line + QStringLiteral("\r\n");
    header += msgf(fahr ? "msg056" : "msg057", {});
    header += msgf(fahr ? "msg054" : "msg055", {});

    // Written under a temporary name and put in place only once whole: a write that fails part-way
    // leaves the file that was there.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Returning here leaves the save uncommitted, and the QSaveFile destructor then discards the
    // temporary file.
    if (file.write(header.toUtf8()) < 0)
        return false;

    const QByteArray failure = msg("msg187").toUtf8();
    const QByteArray sep("\t\t");
    QByteArray chunk;
    chunk.reserve(1 << 16);
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        appendNumber5(chunk, i + 1);
        chunk += sep;
        chunk += timeText(dataclock::sampleTime(dev, i)).toUtf8();
        chunk += sep;
        const int t = dev.temp[i];
        // The failure mark is tested before scaling, or it would be printed as a temperature.
        if (t == kSensorFailure)
            chunk += failure;
        else
            appendTenths(chunk, t);
        chunk += sep;
        // Humidity samples may run out before the temperatures: with a humiCount of 100, sample
        // 101 and those after it get three spaces here.
        if (!humid || i >= humiCount) {
            chunk += "   ";
        } else {
            const int h = dev.humi[i];
            if (h == kSensorFailure)
                chunk += failure;
            else
                appendTenths(chunk, h);
        }
        chunk += "\r\n";
        // The buffer is written out once a line takes it past 65,536 - 512 = 65,024 bytes, so a
        // long record is not held in memory as one text. Fewer bytes written than given counts as
        // a failure and ends the loop.
        if (chunk.size() > (1 << 16) - 512) {
            ok = file.write(chunk) == chunk.size();
            chunk.clear();
        }
    }
    if (ok && !chunk.isEmpty())
        ok = file.write(chunk) == chunk.size();
    // The last buffered bytes are written here: a failure then is still a failure (commit alone
    // would not tell).
    if (!ok || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
