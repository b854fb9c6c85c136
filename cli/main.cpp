// tamsel-cli: download, store and export logger data without a window, for scripts, cron and udev.
#include "cli/Cli.h"
#include "cli/LoggerSession.h"

#include <QGuiApplication>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t gSignal = 0;

void interrupt(int sig) {
    gSignal = sig;
    LoggerSession::interrupted = true;
}
} // namespace

int main(int argc, char **argv) {
    bool verbose = false;
    for (int i = 1; i < argc; ++i)
        verbose |= std::strcmp(argv[i], "--verbose") == 0;

    // Standard error carries the program's own lines only: the developer log of the shared code and
    // the toolkit's notices go to it only with --verbose.
    cli::Streams io;
    const int errFd = ::dup(STDERR_FILENO);
    std::FILE *err = errFd >= 0 ? ::fdopen(errFd, "w") : nullptr;
    io.err = err ? err : stderr;
    io.errIsTerminal = ::isatty(err ? errFd : STDERR_FILENO) == 1;
    if (!verbose && err) {
        const int devNull = ::open("/dev/null", O_WRONLY);
        if (devNull >= 0) {
            ::dup2(devNull, STDERR_FILENO);
            ::close(devNull);
        }
    }

    // Never a window: the picture and the PDF are painted offscreen, also where there is no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    struct sigaction sa {};
    sa.sa_handler = interrupt;
    sa.sa_flags = SA_RESETHAND; // a second interrupt ends the program at once
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    args.removeAll(QStringLiteral("--verbose"));
    const int rc = cli::run(args, io);
    if (rc == cli::kInterrupted && gSignal != 0) {
        // What was not finished is gone; the program now ends by the signal, so that the shell or the
        // service manager that sent it sees it did (a loop in a script stops there too).
        std::fflush(io.err);
        std::fflush(stdout);
        std::signal(gSignal, SIG_DFL);
        std::raise(gSignal);
        return 128 + gSignal;
    }
    return rc;
}
