/*
 * Builds the log table's temperature row and, where there is humidity, its humidity row, and picks
 * their text colours. Both rows share one date and time, taken from the temperature index. The
 * value goes into column 4 as text, and rowColour parses it from there, so that column and its
 * format must stay in step with the parsing.
 */
#include "display/LogSummary.h"

#include "analysis/AlarmLimits.h"
#include "core/DateFormatter.h"
#include "core/MessageFormat.h"
#include "core/localtime.h"
#include "core/mytamsel.h"
#include "display/CellNumber.h"
#include "logger/DataSetClock.h"
#include "logger/status_response.h"
#include "logger/tamseldevice.h"

#include <algorithm>

namespace logtable {
namespace {
QString valueText(const std::vector<int16_t> &arr, int index) {
    // Guards the array access, so an index outside the samples leaves the value cell empty.
    if (index < 0 || index >= static_cast<int>(arr.size()))
        return QString();
    const double v = arr[index] * 0.1;
    if (v > 800.0)
        return msg("msg187"); // a failed reading, 8888, reads 888.8
    return tsformat(QStringLiteral("%3.1f"), {v});
}
// Formats a limit given in tenths, padded to four characters: 50 becomes " 5.0".
QString limit(int v) {
    return tsformat(QStringLiteral("%4.1f"), {v * 0.1});
}
} // namespace

QVector<MyLogDataObject> rows(const tamseldevice &dev, const status_response &s, int tempcurrent,
                              int humicurrent, const DateFormatter &datef, const DateFormatter &timef) {
    QVector<MyLogDataObject> out;
    const time_t t = dataclock::sampleTime(dev, tempcurrent);
    const QString dateText = datef.format(t);
    const QString timeText = timef.format(t);

    std::array<QString, MyLogDataObject::kColumns> tr;
    tr[0] = tsformat(msg("msg122"));
    tr[1] = dateText;
    tr[2] = timeText;
    tr[3] = status::fahrenheit(s) ? QStringLiteral("°F") : QStringLiteral("°C");
    tr[4] = valueText(dev.temp, tempcurrent);
    tr[5] = tenths(dev.imaxtemp);
    tr[6] = tenths(dev.imintemp);
    tr[7] = tenths(dev.ipjtemp);
    // The stored limits are first brought into the data set's unit, so they match the unit shown
    // in column 3.
    tr[8] = limit(status::limitInUnit(s, status::upTemp(s)));
    tr[9] = limit(status::limitInUnit(s, status::downTemp(s)));
    // Sample indices start at 0 but are shown from 1.
    tr[10] = tsformat(QStringLiteral("%d"), {tempcurrent + 1});
    out.push_back(MyLogDataObject(tr));

    if (dev.havehumi) {
        std::array<QString, MyLogDataObject::kColumns> hr;
        hr[0] = tsformat(msg("msg123"));
        hr[1] = dateText;
        hr[2] = timeText;
        // The doubled percent sign is the format's escape; the cell reads %RH.
        hr[3] = tsformat(QStringLiteral("%%RH"));
        hr[4] = valueText(dev.humi, humicurrent);
        hr[5] = tenths(dev.imaxhumi);
        hr[6] = tenths(dev.iminhumi);
        hr[7] = tenths(dev.ipjhumi);
        hr[8] = limit(status::upHumiUnsigned(s));
        hr[9] = limit(status::downHumiSigned(s));
        hr[10] = tsformat(QStringLiteral("%d"), {humicurrent + 1});
        out.push_back(MyLogDataObject(hr));
    }
    return out;
}

QColor rowColour(int row, const MyLogDataObject &r, const status_response &s) {
    // The data table's colours and limits.
    const float v = leadingFloat(r.column(4)) * 10.0f;
    const AlarmLimits lim = alarmLimits(s);
    // The row number alone decides the kind: row 0 is judged as temperature, any other as
    // humidity, so rows must keep adding temperature first.
    if (row == 0)
        return limitrule::tempAtOrBeyond(v, lim) ? QColor(Qt::red) : QColor(0, 160, 0);
    return limitrule::humiAtOrBeyond(v, lim) ? QColor(Qt::red) : QColor(Qt::blue);
}

QString datePattern(const QString &selector, const QString &custom) {
    return DateFormatter::datePart(selector, custom);
}
QString timePattern(const QString &selector, const QString &custom) {
    return DateFormatter::timePart(selector, custom);
}
} // namespace logtable
