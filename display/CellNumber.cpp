#include "display/CellNumber.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>
#if defined(__APPLE__)
#include <xlocale.h>
#endif

namespace {
// Cell texts are written with a decimal point whatever the user's locale; they are read back the same
// way (the toolkit sets the process locale from the environment, and a German one stops at the point).
locale_t cLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}
} // namespace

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
    return strtof_l(s, nullptr, cLocale());
}
