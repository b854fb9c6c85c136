#include "views/CellNumber.h"

#include <cstdlib>

float leadingFloat(const QString &text) {
    const QByteArray b = text.toLatin1();
    const char *s = b.constData();
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r')
        ++s;
    // Plain decimal numbers only: no hexadecimal, infinity or not-a-number words.
    const char *q = s;
    if (*q == '+' || *q == '-')
        ++q;
    if (!((*q >= '0' && *q <= '9') || (*q == '.' && q[1] >= '0' && q[1] <= '9')))
        return 0.0f;
    return std::strtof(s, nullptr);
}
