/*
 * Formats by walking the text from one '%' to the next: parseSpec() reads a conversion into a
 * Spec, then textPiece() pads a text itself or numberPiece() rebuilds a small C format for
 * snprintf(). tsformat() and tsformatKinds() share that parser and skip "%%" alike, so the listed
 * kinds follow the order in which arguments are taken. leadingInt() works on its own, without the
 * parser.
 */
#include "core/MessageFormat.h"

#include <clocale>
#include <cstdio>
#include <locale.h>
#include <vector>

namespace {
// For width and prec, -1 means not given, which differs from 0: "%.0f" has precision 0, while "%f"
// keeps -1 and gets printf's six decimals.
struct Spec {
    QString flags;
    int width = -1;
    int prec = -1;
    QChar conv;
};

// Parses one conversion starting after '%'; returns the index after it, or -1 when malformed.
int parseSpec(const QString &f, int i, Spec &sp) {
    const int n = f.size();
    while (i < n && QStringLiteral("-+ #0").contains(f[i]))
        sp.flags += f[i++];
    // A leading 0 has already gone to the flags: "%05d" has the flag 0 and the width 5.
    if (i < n && f[i].isDigit()) {
        sp.width = 0;
        while (i < n && f[i].isDigit())
            sp.width = sp.width * 10 + f[i++].digitValue();
    }
    if (i < n && f[i] == '.') {
        ++i;
        // A dot without digits means precision 0, as in printf.
        sp.prec = 0;
        while (i < n && f[i].isDigit())
            sp.prec = sp.prec * 10 + f[i++].digitValue();
    }
    // Length modifiers are dropped, since the argument carries its own type; numberPiece() adds
    // the "ll" it needs.
    while (i < n && QStringLiteral("hlLqjzt").contains(f[i]))
        ++i;
    if (i >= n)
        return -1;
    sp.conv = f[i];
    return i + 1;
}

// Numbers are always written with the C locale's decimal point: reports and frames must not change
// with the user's locale (the application's toolkit sets the process locale from the environment).
locale_t cLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// The conversion decides the type, whatever the argument's kind: a real 21.9 under %d is cut to
// 21, and a text that is not a number counts as 0.
QString numberPiece(const Spec &sp, const FmtArg &a) {
    QByteArray spec = "%" + sp.flags.toLatin1();
    if (sp.width >= 0)
        spec += QByteArray::number(sp.width);
    if (sp.prec >= 0)
        spec += "." + QByteArray::number(sp.prec);
    char buf[512];
    const char c = sp.conv.toLatin1();
    // uselocale() affects the calling thread alone; the previous locale must be put back before
    // returning.
    const locale_t previous = uselocale(cLocale());
    if (QByteArray("diuxXc").contains(c)) {
        long long v = a.kind == FmtArg::Int    ? a.i
                      : a.kind == FmtArg::Real ? static_cast<long long>(a.d)
                                               : a.s.toLongLong();
        // %c takes a plain int, so no "ll" may stand before it.
        if (c == 'c') {
            spec += "c";
            std::snprintf(buf, sizeof buf, spec.constData(), static_cast<int>(v));
        } else {
            // v is a long long, so "%5d" is handed on as "%5lld".
            spec += "ll";
            spec += (c == 'i' ? 'd' : c);
            std::snprintf(buf, sizeof buf, spec.constData(), v);
        }
    } else {
        double v = a.kind == FmtArg::Real  ? a.d
                   : a.kind == FmtArg::Int ? static_cast<double>(a.i)
                                           : a.s.toDouble();
        spec += c;
        std::snprintf(buf, sizeof buf, spec.constData(), v);
    }
    uselocale(previous);
    return QString::fromUtf8(buf);
}

QString textPiece(const Spec &sp, const FmtArg &a) {
    QString s = a.kind == FmtArg::Text  ? a.s
                : a.kind == FmtArg::Int ? QString::number(a.i)
                                        : QString::number(a.d);
    // Precision cuts before width pads: "%5.2s" with "abc" gives three spaces and "ab". Both count
    // UTF-16 units, not bytes as printf does.
    if (sp.prec >= 0)
        s = s.left(sp.prec);
    if (sp.width > s.size())
        s = sp.flags.contains('-') ? s.leftJustified(sp.width) : s.rightJustified(sp.width);
    return s;
}
} // namespace

QString tsformat(const QString &format, std::initializer_list<FmtArg> args) {
    const std::vector<FmtArg> av(args);
    size_t next = 0;
    QString out;
    const int n = format.size();
    for (int i = 0; i < n; ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (i + 1 < n && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        Spec sp;
        const int end = parseSpec(format, i + 1, sp);
        // The format ends inside a conversion: the rest is copied as it stands.
        if (end < 0) {
            out += format.mid(i);
            break;
        }
        const QChar c = sp.conv;
        const bool known = QStringLiteral("diuxXcfFeEgGs@").contains(c);
        if (!known) {
            // An unknown conversion is copied unchanged and takes no argument, so those after it
            // keep their places.
            out += format.mid(i, end - i);
        } else if (next < av.size()) {
            const FmtArg &a = av[next++];
            out += (c == 's' || c == '@') ? textPiece(sp, a) : numberPiece(sp, a);
        }
        // The loop's ++i then lands on end: for "%5d," at index 0, end is 3 and the comma comes
        // next.
        i = end - 1;
    }
    return out;
}

QString tsformatKinds(const QString &format) {
    QString kinds;
    const int n = format.size();
    for (int i = 0; i < n; ++i) {
        if (format[i] != '%')
            continue;
        if (i + 1 < n && format[i + 1] == '%') {
            ++i;
            continue;
        }
        Spec sp;
        const int end = parseSpec(format, i + 1, sp);
        if (end < 0)
            break;
        const QChar c = sp.conv;
        if (QStringLiteral("diuxXc").contains(c))
            kinds += 'i';
        else if (QStringLiteral("fFeEgG").contains(c))
            kinds += 'f';
        else if (c == 's' || c == '@')
            kinds += 's';
        i = end - 1;
    }
    return kinds;
}

// Cuts the text after its leading digits, so " -12px" is read as "-12". A sign without digits
// gives 0, and so does a number too large for an int.
int leadingInt(const QString &text) {
    const QString t = text.trimmed();
    int i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+'))
        ++i;
    int start = i;
    while (i < t.size() && t[i].isDigit())
        ++i;
    if (i == start)
        return 0;
    return t.left(i).toInt();
}

QString tenths(int v) {
    // The width 3 never pads, because even "0.5" fills it.
    return tsformat(QStringLiteral("%3.1f"), {v * 0.1});
}
