#pragma once
// printf-style formatting of the message-table texts, with the "%@" placeholder taking a text.
#include <QString>
#include <initializer_list>

struct FmtArg {
    enum Kind { Int, Real, Text } kind;
    long long i = 0;
    double d = 0;
    QString s;
    FmtArg(int v) : kind(Int), i(v) {}
    FmtArg(unsigned v) : kind(Int), i(v) {}
    FmtArg(long v) : kind(Int), i(v) {}
    FmtArg(long long v) : kind(Int), i(v) {}
    FmtArg(unsigned long v) : kind(Int), i(static_cast<long long>(v)) {}
    FmtArg(double v) : kind(Real), d(v) {}
    FmtArg(float v) : kind(Real), d(v) {}
    FmtArg(const QString &v) : kind(Text), s(v) {}
    FmtArg(const char *v) : kind(Text), s(QString::fromUtf8(v)) {}
};

// Formats like printf: flags, width, precision and the conversions d i u x X c f F e E g G s @ %.
// "%s" and "%@" take a text; numbers given for a text conversion are printed as numbers and vice versa.
// A missing argument prints nothing.
QString tsformat(const QString &format, std::initializer_list<FmtArg> args = {});

// Counts the conversions of a format and lists their kinds ('i' integer, 'f' real, 's' text), in order.
QString tsformatKinds(const QString &format);

// The leading integer of a text (0 when it has none), as the per-language layout offsets use.
int leadingInt(const QString &text);

// A value kept in tenths (of a degree, of a percent) as text with one decimal: 215 → "21.5".
QString tenths(int v);
