#pragma once
// The developer log: one free-form line per call, fixed wording, no levels. Every line belongs to a
// logging category named after the part of the program that writes it ("tamsel.logger",
// "tamsel.store", "tamsel.app", ...; the logger worker's idle poll "tamsel.logger.poll"), so that the
// usual Qt rules filter them: QT_LOGGING_RULES="tamsel.logger.poll.debug=false" drops the poll,
// "tamsel.*.debug=false" everything. The lines go to standard error; when that is the systemd
// journal's stream (a program started from the desktop under systemd), they go to the journal itself,
// with the category as a field.
#include <QLoggingCategory>
#include <source_location>

#include "core/MessageFormat.h"

// The idle poll of the logger worker: about one line a second while a logger is plugged in.
Q_DECLARE_LOGGING_CATEGORY(lcTamselPoll)

// The category of the part of the program that holds the source file.
const QLoggingCategory &tlogCategory(const char *sourceFile);

void tlog(const QLoggingCategory &category, const QString &line,
          std::source_location where = std::source_location::current());
inline void tlog(const QString &line, std::source_location where = std::source_location::current()) {
    tlog(tlogCategory(where.file_name()), line, where);
}
inline void tlog(const char *format, std::initializer_list<FmtArg> args,
                 std::source_location where = std::source_location::current()) {
    tlog(tsformat(QString::fromUtf8(format), args), where);
}

// Where the lines go: standard error, or the journal when standard error is the journal's stream.
bool tlogToJournal();
