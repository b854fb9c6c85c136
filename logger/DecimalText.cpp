#include "logger/DecimalText.h"

namespace {
bool asciiDigit(QChar c) {
    return c.unicode() >= '0' && c.unicode() <= '9';
}
} // namespace

DecimalText leadingDecimal(const QString &text) {
    const QString s = text.trimmed();
    DecimalText d;
    int i = 0, digits = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+')))
        negative = s[i++] == QLatin1Char('-');
    for (; i < s.size() && asciiDigit(s[i]); ++i)
        if (d.mantissa != 0 || s[i] != QLatin1Char('0')) {
            // Beyond 30 digits a number is far outside every range; keep it large.
            if (digits < 30) {
                d.mantissa = d.mantissa * 10 + (s[i].unicode() - '0');
                ++digits;
            }
        }
    if (i < s.size() && s[i] == QLatin1Char('.'))
        for (++i; i < s.size() && asciiDigit(s[i]) && digits < 30; ++i, ++digits) {
            d.mantissa = d.mantissa * 10 + (s[i].unicode() - '0');
            d.scale *= 10;
        }
    if (negative)
        d.mantissa = -d.mantissa;
    return d;
}

long long scaledDecimal(const QString &text, long long num, long long den) {
    const DecimalText d = leadingDecimal(text);
    // C++ integer division truncates toward zero, which is the rounding the checks and frames use.
    return static_cast<long long>(d.mantissa * num / (d.scale * den));
}

long long numberTenths(const QString &text) {
    return scaledDecimal(text, 10, 1);
}

long long fahrenheitToTenthsC(const QString &text) {
    // (v − 32) × 10 / 1.8 = (V − 32 × 10^k) × 100 / (18 × 10^k) for v = V / 10^k.
    const DecimalText d = leadingDecimal(text);
    return static_cast<long long>((d.mantissa - 32 * d.scale) * 100 / (18 * d.scale));
}
