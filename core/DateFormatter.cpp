#include "core/DateFormatter.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

namespace {
icu::UnicodeString toIcu(const QString &s) {
    return icu::UnicodeString(reinterpret_cast<const char16_t *>(s.utf16()), static_cast<int32_t>(s.size()));
}
QString fromIcu(const icu::UnicodeString &s) {
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}
} // namespace

DateFormatter::DateFormatter(const QString &pattern) {
    setPattern(pattern);
}

DateFormatter::DateFormatter(const DateFormatter &other) {
    setPattern(other.m_pattern);
}

DateFormatter &DateFormatter::operator=(const DateFormatter &other) {
    if (this != &other)
        setPattern(other.m_pattern);
    return *this;
}

DateFormatter::~DateFormatter() = default;

void DateFormatter::setPattern(const QString &pattern) {
    m_pattern = pattern;
    UErrorCode status = U_ZERO_ERROR;
    m_icu = std::make_unique<icu::SimpleDateFormat>(toIcu(pattern), icu::Locale::getDefault(), status);
    if (U_FAILURE(status))
        m_icu.reset();
}

QString DateFormatter::format(time_t t) const {
    if (!m_icu)
        return QString();
    icu::UnicodeString out;
    // UDate is a double counting milliseconds since the epoch: 90 seconds become 90000.0.
    m_icu->format(static_cast<UDate>(t) * 1000.0, out);
    return fromIcu(out);
}

time_t DateFormatter::parse(const QString &text) const {
    if (!m_icu)
        return -1;
    UErrorCode status = U_ZERO_ERROR;
    const UDate d = m_icu->parse(toIcu(text), status);
    if (U_FAILURE(status))
        return -1;
    return static_cast<time_t>(d / 1000.0);
}

QString DateFormatter::datePart(const QString &selector, const QString &custom) {
    QString p = selector == QLatin1String("1") ? custom : QStringLiteral("yyyy-MM-dd");
    // In LDML, Y is the week-based year, m the minute and D the day of the year, so "YYYY-mm-DD"
    // becomes "yyyy-MM-dd".
    p.replace('Y', 'y').replace('m', 'M').replace('D', 'd');
    return p;
}

QString DateFormatter::timePart(const QString &selector, const QString &custom) {
    QString p = selector == QLatin1String("1") ? custom : QStringLiteral("HH:mm:ss");
    // Here h would be the 12-hour clock, M the month and S fractions of a second: "hh:MM:SS"
    // becomes "HH:mm:ss".
    p.replace('h', 'H').replace('M', 'm').replace('S', 's');
    return p;
}
