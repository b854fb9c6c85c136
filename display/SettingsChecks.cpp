/*
 * Checks what the user typed or asked for before it goes to a logger, and answers with a
 * CheckResult that is either the default one or a refusal with message key, title and field to
 * focus. Each check stops at the first rule broken, so the order of the tests decides which
 * message appears. Results are handed out through optional pointers, written only once every test
 * has passed.
 */
#include "display/SettingsChecks.h"

#include "core/textcodec.h"
#include "core/tlog.h"
#include "logger/DecimalText.h"
#include "logger/status_response.h"

#include <QStringList>

namespace {

// CheckResult takes the message key before the title, the reverse of the parameters here.
CheckResult refuse(const char *title, const char *key, int focus = FieldNone) {
    return CheckResult{false, key, title, focus};
}

// An empty text passes; for the station the value test catches it, since it counts as 0.
bool allDigits(const QString &t) {
    for (QChar c : t)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// A non-negative decimal integer of digits only, saturating far above any limit checked here.
long long digitsValue(const QString &t) {
    long long v = 0;
    // Capping at every step keeps v * 10 + 9 far inside long long, however many digits are typed.
    for (QChar c : t)
        v = qMin(v * 10 + (c.unicode() - '0'), 1000000000LL);
    return v;
}

// Number test of a limit or correction field: not empty, no blank, digits, '-' and '.' only.
bool numberField(const QString &t) {
    return !t.isEmpty() && !t.contains(' ') && checknumbervalue(t);
}

} // namespace

// Any character outside ASCII turns into bytes that fail the test. An empty text passes, which is
// why numberField asks for content itself.
bool checknumbervalue(const QString &text) {
    for (char c : text.toUtf8())
        if (!((c >= '0' && c <= '9') || c == '-' || c == '.'))
            return false;
    return true;
}

// Cuts to eight characters, then to one decimal: in "12.345" the dot is at 2, so four characters
// remain, "12.3".
QString typingLimit(const QString &text) {
    QString t = text.left(8);
    const qsizetype dot = t.indexOf('.');
    if (dot >= 0 && t.size() - dot - 1 > 1)
        t.truncate(dot + 2);
    return t;
}

// The character tests of the fields come before any conversion to numbers, so numberTenths and
// fahrenheitToTenthsC get only non-empty texts of digits, '-' and '.'. On a refusal out is left
// untouched; it may be null when only the verdict is wanted.
CheckResult checkRecordSettings(const SettingsInput &in, int modelCode, RecordSettings *out) {
    // 1. Interval "h:m:s", 10 s to 10 h.
    {
        const QString &t = in.interval;
        const CheckResult bad = refuse("msg044", "msg100", FieldInterval);
        if (t.isEmpty() || t.size() > 10)
            return bad;
        for (QChar c : t)
            if (c != ':' && (c < '0' || c > '9'))
                return bad;
        const QStringList parts = t.split(':');
        if (parts.size() != 3)
            return bad;
        // split keeps empty parts, so "1::5" does have three parts and is refused here.
        for (const QString &p : parts)
            if (p.isEmpty())
                return bad;
        const long long h = digitsValue(parts[0]), m = digitsValue(parts[1]), s = digitsValue(parts[2]);
        if (s > 59 || m > 59 || h > 10)
            return bad;
        // The total sets the real bounds: 10:00:00 gives 36000 and passes, while 10:00:01 and
        // 0:0:9 are refused.
        const long long total = h * 3600 + m * 60 + s;
        if (total < 10 || total > 36000)
            return bad;
    }
    // 2. Station 1 to 255.
    if (!allDigits(in.station) || digitsValue(in.station) < 1 || digitsValue(in.station) > 255)
        return refuse("msg044", "msg099", FieldStation);
    // 3. Temperature texts.
    if (!numberField(in.tempUp))
        return refuse("msg044", "msg169", FieldTempUp);
    if (!numberField(in.tempDown))
        return refuse("msg044", "msg169", FieldTempDown);
    if (!numberField(in.tempFix))
        return refuse("msg044", "msg169", FieldTempFix);
    // 4. Humidity texts and correction, for a model with humidity fields only.
    const bool humidity = status::hasHumidityFields(modelCode);
    if (humidity) {
        if (!numberField(in.humiUp))
            return refuse("msg044", "msg169", FieldHumiUp);
        if (!numberField(in.humiDown))
            return refuse("msg044", "msg169", FieldHumiDown);
        if (!numberField(in.humiFix))
            return refuse("msg044", "msg169", FieldHumiFix);
        // In tenths, so the correction may be from -20.0 to 20.0.
        const long long fix = numberTenths(in.humiFix);
        if (fix < -200 || fix > 200)
            return refuse("msg044", "msg098", FieldHumiFix);
    }
    // 5. Temperature correction: ±10.0 °F or ±5.0 °C.
    const bool fahrenheit = in.unitIndex == 1;
    {
        // A correction is a difference, so it is compared in its own unit instead of being
        // converted like the limits below.
        const long long c = numberTenths(in.tempFix);
        const long long limit = fahrenheit ? 100 : 50;
        if (c < -limit || c > limit)
            return refuse("msg044", "msg097");
    }
    // 6. Temperature limits in tenths of a °C: −40.0 to 90.0, upper above lower.
    {
        // Both units are compared in tenths of a °C: 194.0 °F is 90.0 °C, the highest upper limit
        // accepted.
        const long long up = fahrenheit ? fahrenheitToTenthsC(in.tempUp) : numberTenths(in.tempUp);
        const long long down = fahrenheit ? fahrenheitToTenthsC(in.tempDown) : numberTenths(in.tempDown);
        if (up > 900)
            return refuse("msg044", "msg096");
        if (down < -400)
            return refuse("msg044", "msg095");
        // Testing one end of each limit is enough: with down below up, down is also under 900 and
        // up also above -400.
        if (up <= down)
            return refuse("msg044", "msg094");
    }
    // 7. Humidity limits 0 to 100 %, lower below upper.
    if (humidity) {
        const long long up = numberTenths(in.humiUp), down = numberTenths(in.humiDown);
        if (up > 1000)
            return refuse("msg044", "msg093");
        if (down < 0)
            return refuse("msg044", "msg046");
        if (down >= up)
            return refuse("msg044", "msg045");
    }

    // The texts are copied as typed, in the unit told by fahrenheit. For a model without humidity
    // fields the humidity texts come through unchecked.
    if (out) {
        const QStringList parts = in.interval.split(':');
        out->hours = static_cast<int>(digitsValue(parts[0]));
        out->minutes = static_cast<int>(digitsValue(parts[1]));
        out->seconds = static_cast<int>(digitsValue(parts[2]));
        out->tempUp = in.tempUp;
        out->tempDown = in.tempDown;
        out->tempFix = in.tempFix;
        out->fahrenheit = fahrenheit;
        out->station = static_cast<int>(digitsValue(in.station));
        out->stopIndex = in.stopIndex;
        out->delayHours = in.startDelay;
        out->soundIndex = in.soundIndex;
        out->alarmIndex = in.alarmIndex;
        out->humiUp = in.humiUp;
        out->humiDown = in.humiDown;
        out->humiFix = in.humiFix;
    }
    return CheckResult{};
}

CheckResult checkNumberText(const QString &text) {
    if (text.size() > 10)
        return refuse("msg037", "msg102");
    // With ASCII only, ten characters are also ten bytes. An empty text is accepted.
    for (QChar c : text)
        if (c.unicode() > 0x7F)
            return refuse("msg037", "msg168");
    return CheckResult{};
}

CheckResult checkUserText(const QString &text, QByteArray *gbk) {
    tlog("%@=%d", {text, static_cast<int>(text.size())});
    bool ok = true;
    const QByteArray bytes = toGBK(text, &ok);
    if (!ok)
        return refuse("msg034", "msg235");
    // The limit counts encoded bytes, not characters: a Chinese character takes two in GBK, so 50
    // of them fill it.
    if (bytes.size() > 100)
        return refuse("msg034", "msg101");
    if (gbk)
        *gbk = bytes;
    return CheckResult{};
}

// The work state counts only once a logger is found. States 0 and 2 are refused with their own
// messages; any other value lets the stop go ahead.
CheckResult checkStopRecord(bool found, int workState) {
    if (!found)
        return refuse("Toolbar13", "msg005");
    if (workState == 0)
        return refuse("Toolbar13", "msg166");
    if (workState == 2)
        return refuse("Toolbar13", "msg090");
    return CheckResult{};
}
