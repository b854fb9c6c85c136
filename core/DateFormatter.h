#pragma once
// A date formatter with a Unicode (LDML) date pattern, formatted through ICU so that user patterns
// mean what they mean on macOS. Not for concurrent use: give each thread its own copy.
#include <QString>
#include <ctime>
#include <memory>

#include <unicode/uversion.h>
U_NAMESPACE_BEGIN
class SimpleDateFormat;
U_NAMESPACE_END

class DateFormatter {
public:
    explicit DateFormatter(const QString &pattern = QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    DateFormatter(const DateFormatter &other);
    DateFormatter &operator=(const DateFormatter &other);
    ~DateFormatter();

    void setPattern(const QString &pattern);
    QString pattern() const { return m_pattern; }

    QString format(time_t t) const;
    // Parses a text made by format(); -1 when it does not parse.
    time_t parse(const QString &text) const;

    // The date part and the time part of the shared pattern from the stored preferences: the custom
    // text replaces the default only when its selector is exactly "1"; letters are normalised
    // (date: Y->y, m->M, D->d; time: h->H, M->m, S->s).
    static QString datePart(const QString &selector, const QString &custom);
    static QString timePart(const QString &selector, const QString &custom);

private:
    QString m_pattern;
    std::unique_ptr<icu::SimpleDateFormat> m_icu;
};
