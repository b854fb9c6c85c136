/*
 * Turns a status record and its data set into display texts, and search text into integer bounds
 * in tenths. The constructor does all its work in one pass and keeps neither argument. Limits and
 * settings come from the record, while extremes, averages and the sample count come from the data
 * set. The search conversion stands apart and shares no state with it.
 */
#include "store/ReportSummary.h"

#include "core/DateFormatter.h"
#include "core/MessageFormat.h"
#include "core/localtime.h"
#include "core/mytamsel.h"
#include "core/textcodec.h"
#include "logger/DataSetClock.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace {
// A limit, right-aligned in four places as the report tab shows it.
QString limitText(int v) {
    // The width is a minimum: 85 gives " 8.5", but 1000 gives "100.0", five characters.
    return tsformat(QStringLiteral("%4.1f"), {v * 0.1});
}
} // namespace

ReportSummary::ReportSummary(const status_response &rec, const tamseldevice &dev,
                             const DateFormatter *formatter) {
    const DateFormatter fallback;
    const DateFormatter &fmt = formatter ? *formatter : fallback;

    if (const char *key = status::modelNameKey(status::modelCode(rec)))
        model = msg(key);
    number = QString::fromLatin1(fieldBytes(rec.productinf, sizeof rec.productinf));
    user = fromGB18030(fieldBytes(rec.userinf, sizeof rec.userinf));
    // The high four bits are whole hours and any nonzero low four bits add a half: 0x18 gives "1.5
    // H", 0x20 gives "2.0 H".
    delay = tsformat(QStringLiteral("%d.%d H"), {rec.iDelay >> 4, (rec.iDelay & 0x0F) ? 5 : 0});
    interval = tsformat(QStringLiteral("%02d:%02d:%02d"), {int(rec.iHour1), int(rec.iMin1), int(rec.iSecs1)});
    count = tsformat(QStringLiteral("%d"), {dev.iDowntempCount});
    unit = status::fahrenheit(rec) ? QStringLiteral("°F") : QStringLiteral("°C");

    startTime = dataclock::sampleTime(dev, 0);
    start = fmt.format(startTime);
    const time_t last = dataclock::lastDownloadedAtLoggerInterval(rec, dev);
    end = fmt.format(last);
    // Reading the text back drops whatever the format leaves out, so endTime agrees with the end
    // shown; if the text cannot be parsed, the computed time stands.
    endTime = fmt.parse(end);
    if (endTime == -1)
        endTime = last;

    tempMax = tenths(dev.imaxtemp);
    tempMin = tenths(dev.imintemp);
    tempUp = limitText(status::limitInUnit(rec, status::upTemp(rec)));
    tempDown = limitText(status::limitInUnit(rec, status::downTemp(rec)));
    tempAvg = tenths(dev.ipjtemp);
    // Without humidity samples the limits are blanked too, although the record still holds them.
    if (dev.iDownhumiCount > 0) {
        humiMax = tenths(dev.imaxhumi);
        humiMin = tenths(dev.iminhumi);
        humiUp = limitText(status::upHumiUnsigned(rec));
        humiDown = limitText(status::downHumiSigned(rec));
        humiAvg = tenths(dev.ipjhumi);
    } else {
        humiMax = humiMin = humiUp = humiDown = humiAvg = QStringLiteral(" ");
    }
}

int searchbound(const QString &text, bool upper) {
    // Only a truly empty text opens the side; blanks alone go on and read as 0.
    if (text.isEmpty())
        return upper ? kOpenBound : -kOpenBound;
    // The leading number, as a plain C-locale float; anything else reads as 0.
    static const QRegularExpression number(
        QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
    const QRegularExpressionMatch m = number.match(text);
    const float value = m.hasMatch() ? m.captured(0).trimmed().toLatin1().toFloat() : 0.0f;
    const float scaled = value * 10.0f;
    // Converting a float outside int's range is undefined, so large values and infinities are
    // clamped by sign before the cast.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 2147483520.0f)
        return scaled < 0 ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    return static_cast<int>(scaled);
}
