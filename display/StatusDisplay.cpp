/*
 * Turns a logger status record into the texts, stepper values and combo box indexes of a panel,
 * and reads typed numbers back. showStatus gathers the record's side: it first fills in dates and
 * values, then lets the work state replace some of the time texts. The time functions share one
 * path, adding seconds to one of the record's date groups before the conversion to local time. The
 * typed-text and stepper functions at the end work on their arguments alone and are not used by
 * showStatus.
 */
#include "display/StatusDisplay.h"

#include "core/DateFormatter.h"
#include "core/MessageFormat.h"
#include "core/localtime.h"
#include "core/mytamsel.h"
#include "core/textcodec.h"

#include <QStringList>

namespace panel {

namespace {
// The added seconds go in unsplit, so sec + add can lie far above 59 and tamselLocalTime has to
// carry the excess into minutes, hours and days.
time_t groupTime(const uint8_t *year, uint8_t mon, uint8_t day, uint8_t hour, uint8_t min, uint8_t sec,
                 long long add) {
    return tamselLocalTime(be16u(year), mon, day, hour, min, sec + add);
}
time_t thirdGroup(const status_response &s, long long add) {
    return groupTime(s.iYear3, s.iMon3, s.iDay3, s.iHour3, s.iMin3, s.iSecs3, add);
}
} // namespace

QString modelNameText(int modelCode) {
    const char *key = status::modelNameKey(modelCode);
    return key ? msg(key) : QString();
}

QString capacityText(int modelCode) {
    return QString::number(status::capacity(modelCode));
}

// Hours are not split into days: 360000 s gives 100:00:00.
QString durationText(long long seconds) {
    return QString::asprintf("%02lld:%02lld:%02lld", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
}

long long totalRecordSeconds(long long intervalSeconds, int modelCode) {
    return intervalSeconds * (status::capacity(modelCode) - 1);
}

QString totalRecordTimeText(long long intervalSeconds, int modelCode) {
    return durationText(totalRecordSeconds(intervalSeconds, modelCode));
}

// The low nibble counts only as zero or not, so 0x25 and 0x21 both give 2.5.
QString delayText(uint8_t iDelay) {
    return QString::asprintf("%d.%d", (iDelay & 0xF0) >> 4, (iDelay & 0x0F) ? 5 : 0);
}

// Parses the shown text back, so the number cannot differ from what delayText displays.
double delayHours(uint8_t iDelay) {
    return delayText(iDelay).toDouble();
}

// Half hours are exact in binary, so the cast drops nothing: 0x25 gives 2.5 × 3600 = 9000.
long long delaySeconds(uint8_t iDelay) {
    return static_cast<long long>(delayHours(iDelay) * 3600);
}

long long countedDelaySeconds(const status_response &s) {
    return s.iWorkstats == 3 ? delaySeconds(s.iDelay) : 0;
}

time_t lastConnectionTime(const status_response &s) {
    return groupTime(s.iYear2, s.iMon2, s.iDay2, s.iHour2, s.iMin2, s.iSecs2, 0);
}

time_t startupTime(const status_response &s) {
    return thirdGroup(s, countedDelaySeconds(s));
}

// Adds the same counted delay as startupTime, so both dates move together in state 3.
time_t expectedStopTime(const status_response &s) {
    return thirdGroup(s, totalRecordSeconds(status::intervalSeconds(s), status::modelCode(s)) +
                             countedDelaySeconds(s));
}

// No delay is added here. Ten records at 60 s span nine intervals, 540 s; the cast widens the
// product before it could overflow an int.
time_t stopTime(const status_response &s) {
    return thirdGroup(s, static_cast<long long>(status::intervalSeconds(s)) * (status::recordItems(s) - 1));
}

time_t clockTime(const status_response &s, long long addSeconds) {
    return groupTime(s.iYear4, s.iMon4, s.iDay4, s.iHour4, s.iMin4, s.iSecs4, addSeconds);
}

QString tenthsText(int value) {
    return tenths(value);
}

TemperatureTexts temperatureTexts(const status_response &s, bool fahrenheit) {
    TemperatureTexts t;
    const int up = status::upTemp(s), down = status::downTemp(s), fix = s.iTempfix;
    if (fahrenheit) {
        // Evaluated in this order so that the texts match the logger's own display.
        t.unit = QStringLiteral("°F");
        t.up = QString::asprintf("%.1f", up * 0.1 * 9.0 * 0.2 + 32.0);
        t.down = QString::asprintf("%.1f", down * 0.1 * 9.0 * 0.2 + 32.0);
        // A correction is a difference, so the offset of 32 is left out: 5 tenths show as 1.0 °F
        // here and as 0.5 °C below.
        t.fix = QString::asprintf("%.1f", fix * 0.2);
    } else {
        t.unit = QStringLiteral("°C");
        t.up = tenthsText(up);
        t.down = tenthsText(down);
        t.fix = tenthsText(fix);
    }
    return t;
}

const char *workStateKey(int workState) {
    switch (workState) {
    case 0:
        return "msg117";
    case 1:
        return "msg118";
    case 2:
        return "msg119";
    case 3:
        return "msg120";
    default:
        return nullptr;
    }
}

// State 2 and unknown states replace nothing, so the dates showStatus has set remain.
WorkStateFields workStateFields(int workState) {
    WorkStateFields f;
    switch (workState) {
    case 0:
        f.startup = f.stop = f.stopFuture = true;
        break;
    case 1:
    case 3:
        f.stop = true;
        break;
    default:
        break;
    }
    return f;
}

int stopIndex(uint8_t iStop) {
    return iStop == 0x13 ? 0 : iStop == 0x31 ? 1 : -1;
}
// Has no -1, unlike stopIndex and soundIndex: a byte other than 3 or 10 selects index 2, so the
// alarm selection is set for every record.
int alarmIndex(uint8_t iVolume) {
    return iVolume == 3 ? 0 : iVolume == 10 ? 1 : 2;
}
int unitIndex(uint8_t iTemp) {
    return iTemp == kFahrenheitUnit ? 1 : 0;
}
int soundIndex(uint8_t iSound) {
    return iSound == 0x13 ? 0 : iSound == 0x31 ? 1 : -1;
}

StatusDisplay showStatus(const status_response &s, const DateFormatter &dates) {
    StatusDisplay d;
    const int code = status::modelCode(s);
    d.type = modelNameText(code);
    d.totalSpace = capacityText(code);
    d.statusID = QString::number(s.iStation);
    d.recordItems = status::recordItems(s);
    d.recordInterval = QString::asprintf("%02d:%02d:%02d", s.iHour1, s.iMin1, s.iSecs1);
    d.intervalStepper = status::intervalSeconds(s);
    d.lastConnectionTime = dates.format(lastConnectionTime(s));
    d.startupTime = dates.format(startupTime(s));

    // The stepper values are set for every model; only the texts depend on the model having
    // humidity fields.
    d.humiUpStepper = status::upHumiUnsigned(s) * 0.1;
    d.humiFixStepper = status::humiFix(s) * 0.1;
    if (status::hasHumidityFields(code)) {
        d.humiUp = QString::asprintf("%.1f", d.humiUpStepper);
        d.humiDown = tenthsText(status::downHumiSigned(s));
        d.humiFix = QString::asprintf("%.1f", d.humiFixStepper);
    }

    d.recordTimeLength = totalRecordTimeText(d.intervalStepper, code);
    d.stopTimeFuture = dates.format(expectedStopTime(s));
    d.productinf = QString::fromLatin1(fieldBytes(s.productinf, sizeof s.productinf));
    // Only state 2 gets a stop date. States 0, 1 and 3 put their text there further down; in any
    // other state stopTime stays empty and the control is left unchanged.
    if (s.iWorkstats == 2)
        d.stopTime = dates.format(stopTime(s));
    d.userinf = fromGB18030(fieldBytes(s.userinf, sizeof s.userinf));
    d.recordClock = dates.format(clockTime(s));
    d.startDelay = delayText(s.iDelay);
    d.delayStepper = delayHours(s.iDelay);

    d.stopIndex = stopIndex(s.iStop);
    d.alarmIndex = alarmIndex(s.iVolume);
    d.unitIndex = unitIndex(s.iTemp);
    d.soundIndex = soundIndex(s.iSound);
    d.temperature = temperatureTexts(s, d.unitIndex == 1);

    // Has to follow the date assignments, because it overwrites them: state 0 replaces all three
    // times, states 1 and 3 just the stop time. An unknown state has no key, so its dates stay and
    // workingStatus remains empty.
    if (const char *key = workStateKey(s.iWorkstats)) {
        const QString text = msg(key);
        d.workingStatus = text;
        const WorkStateFields f = workStateFields(s.iWorkstats);
        if (f.startup)
            d.startupTime = text;
        if (f.stop)
            d.stopTime = text;
        if (f.stopFuture)
            d.stopTimeFuture = text;
    }
    return d;
}

// A refusal returns accepted false with 0 seconds, and "::" is accepted with 0 seconds too, so
// callers must look at accepted. "1::5" gives 3600, because the empty middle part ends the loop
// before the 5.
TypedInterval typedInterval(const QString &text) {
    TypedInterval r;
    int colons = 0;
    for (QChar c : text) {
        if (c == ':')
            ++colons;
        else if (c < '0' || c > '9')
            return r;
    }
    if (colons != 2)
        return r;
    // Read like "%d:%d:%d": an empty part stops the reading. Values are capped so that long digit
    // runs cannot overflow; anything above 99 is refused anyway.
    long long part[3] = {0, 0, 0};
    // Exactly two colons were counted, so the split yields three parts, empty ones included, and
    // indexes 0 to 2 exist.
    const QStringList parts = text.split(':');
    for (int i = 0; i < 3; ++i) {
        if (parts[i].isEmpty())
            break;
        long long v = 0;
        for (QChar c : parts[i])
            v = qMin(v * 10 + (c.unicode() - '0'), 1000LL);
        part[i] = v;
    }
    // Minutes and seconds may also run to 99: 0:90:0 is 5400 s. The largest text, 99:99:99, gives
    // 362439 s, which fits the int.
    if (part[0] > 99 || part[1] > 99 || part[2] > 99)
        return r;
    r.accepted = true;
    r.seconds = static_cast<int>(part[0] * 3600 + part[1] * 60 + part[2]);
    return r;
}

double realValue(const QString &text) {
    const QByteArray b = text.toUtf8();
    int i = 0;
    const int n = b.size();
    while (i < n && (b[i] == ' ' || b[i] == '\t' || b[i] == '\n' || b[i] == '\r'))
        ++i;
    const int start = i;
    if (i < n && (b[i] == '+' || b[i] == '-'))
        ++i;
    int digits = 0;
    while (i < n && b[i] >= '0' && b[i] <= '9')
        ++i, ++digits;
    if (i < n && b[i] == '.') {
        ++i;
        while (i < n && b[i] >= '0' && b[i] <= '9')
            ++i, ++digits;
    }
    // A lone sign or point has no digits and reads as 0.
    if (digits == 0)
        return 0;
    // The end moves past an exponent only if a digit follows the e and its sign, so "1e+" reads as
    // 1 and "2.5e1x" as 25.
    int end = i;
    if (i < n && (b[i] == 'e' || b[i] == 'E')) {
        int j = i + 1;
        if (j < n && (b[j] == '+' || b[j] == '-'))
            ++j;
        if (j < n && b[j] >= '0' && b[j] <= '9') {
            while (j < n && b[j] >= '0' && b[j] <= '9')
                ++j;
            end = j;
        }
    }
    QByteArray number = b.mid(start, end - start);
    // A point at either edge is tidied before the conversion: "5." becomes "5" and "-.5" becomes
    // "-0.5".
    if (number.endsWith('.'))
        number.chop(1);
    if (number.startsWith('.') || number.startsWith("-.") || number.startsWith("+."))
        number.insert(number.indexOf('.'), '0');
    return number.toDouble();
}

// The text is made from the rounded float, so it shows the same value that is stored; stored may
// be null.
QString delayStepperText(double value, float *stored) {
    const float v = static_cast<float>(value);
    if (stored)
        *stored = v;
    return QString::asprintf("%.1f", static_cast<double>(v));
}

// Up to 359999 s, 99:59:59, typedInterval accepts this text; from 360000 s the hours need three
// digits and it refuses.
QString intervalStepperText(int seconds) {
    return QString::asprintf("%02d:%02d:%02d", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
}

QString humidityStepperText(double value) {
    // The padding of "%4.1f" would put a blank in front of values below 10, which the settings check
    // refuses as "not a number"; the stepper's own result must pass that check.
    return QString::asprintf("%4.1f", value).trimmed();
}

} // namespace panel
