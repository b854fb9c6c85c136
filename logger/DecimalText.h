#pragma once
// Decimal texts as the settings controls hold them ("-10.5", "13.1", "2"), converted exactly, digit by
// digit, so that limits such as 90.0 °C or 194.0 °F are met to the tenth and frame values are never
// off by a binary rounding.
#include <QString>

// The leading "[sign]digits[.digits]" of a text (surrounding blanks skipped, anything after it ignored)
// as the exact fraction mantissa / scale, scale a power of ten. Only the first 30 significant digits
// count: a longer number is far outside every range the logger takes.
struct DecimalText {
    __int128 mantissa = 0;
    __int128 scale = 1;
};
DecimalText leadingDecimal(const QString &text);

// The text's value times num / den, truncated toward zero.
long long scaledDecimal(const QString &text, long long num, long long den);

// The value in tenths, truncated toward zero.
long long numberTenths(const QString &text);

// A °F text in tenths of a °C: trunc((value − 32) × 10 / 1.8).
long long fahrenheitToTenthsC(const QString &text);
