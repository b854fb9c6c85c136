#pragma once
// The commands of tamsel-cli: parsing, running and the exit status.
#include <QStringList>
#include <cstdio>

namespace cli {

enum Exit {
    kDone = 0,
    kBadUsage = 2,
    kNoLogger = 3,
    kLoggerFailed = 4,
    kDatabaseError = 5,
    kFileError = 6,
    kDigestChanged = 7, // export: the stored rows no longer give the digest stored with them
    kNotProven = 8,     // verify, audit --verify: a signature or an entry that does not hold, or none
    kInterrupted = 130, // SIGINT or SIGTERM stopped the run: main ends the program by that signal
};

struct Streams {
    std::FILE *out = stdout;
    std::FILE *err = stderr;
    bool errIsTerminal = false; // a progress bar instead of progress lines
};

// args without the program name.
int run(const QStringList &args, const Streams &io);

} // namespace cli
