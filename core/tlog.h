#pragma once
// The developer log: one free-form line per call on standard error, fixed wording, no levels.
#include "core/tsformat.h"

void tlog(const QString &line);
inline void tlog(const char *format, std::initializer_list<FmtArg> args) {
    tlog(tsformat(QString::fromUtf8(format), args));
}
