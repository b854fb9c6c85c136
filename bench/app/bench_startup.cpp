// Start-up and the command line against the size of the database, measured from outside as a user
// sees them: the time from starting `tamsel` until its main window is mapped on an X server (an Xvfb
// of its own, started for the run), and the time a `tamsel-cli list` takes; each with an empty
// database and with a large one (1000 data sets of 64000 samples, about 2 GB; --quick: 100 of 6400),
// the median of three runs, printed beside the empty figure as a ratio. The page cache is warm: every
// database has been read once before the timed runs.
//
// --old: also the first start on a copy of the large database without its deviceid indexes, as a
// database from before them: the window mapped, and the time until the last index is built (the
// developer log names it).
//
// The databases are built once in the temporary directory (TMPDIR) and reused (bench/common/BenchHome.h).
#include "bench/common/BenchHome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

QProcessEnvironment environmentFor(const QString &home, const QString &display) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.insert(QStringLiteral("TAMSEL_PORT"), home + QStringLiteral("/no-logger"));
    env.insert(QStringLiteral("TAMSEL_LANG"), QStringLiteral("en"));
    if (!display.isEmpty()) {
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }
    return env;
}

// An X server for the run, and a connection that hears of every top-level window being mapped.
class XServer {
public:
    bool start() {
        m_xvfb.setProgram(QStringLiteral("Xvfb"));
        m_xvfb.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                             QStringLiteral("0"), QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp")});
        m_xvfb.start();
        if (!m_xvfb.waitForStarted(10000))
            return false;
        QByteArray number;
        while (!number.contains('\n') && m_xvfb.waitForReadyRead(10000))
            number += m_xvfb.readAllStandardOutput();
        if (!number.contains('\n'))
            return false;
        m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        m_conn = xcb_connect(m_display.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(m_conn))
            return false;
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_conn, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_conn);
        return true;
    }
    ~XServer() {
        if (m_conn)
            xcb_disconnect(m_conn);
        m_xvfb.kill();
        m_xvfb.waitForFinished(5000);
    }
    QString display() const { return m_display; }

    void forgetEvents() {
        while (xcb_generic_event_t *e = xcb_poll_for_event(m_conn))
            free(e);
    }
    // Waits until a window that is not an override-redirect one (a menu, a tooltip) is mapped.
    bool waitForMap(int ms) {
        QElapsedTimer t;
        t.start();
        const int fd = xcb_get_file_descriptor(m_conn);
        while (t.elapsed() < ms) {
            while (xcb_generic_event_t *e = xcb_poll_for_event(m_conn)) {
                const bool mapped = (e->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                                    !reinterpret_cast<xcb_map_notify_event_t *>(e)->override_redirect;
                free(e);
                if (mapped)
                    return true;
            }
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 50);
        }
        return false;
    }

private:
    QProcess m_xvfb;
    QString m_display;
    xcb_connection_t *m_conn = nullptr;
};

struct WindowStart {
    double mapped = -1;  // seconds from the start of the process to its main window mapped
    double indexed = -1; // seconds until the log names the last index built (-1: not seen)
};

WindowStart startWindow(XServer &x, const QString &home, bool waitForIndexes) {
    QProcess app;
    app.setProgram(QStringLiteral(TAMSEL_BINARY));
    app.setProcessEnvironment(environmentFor(home, x.display()));
    app.setProcessChannelMode(QProcess::SeparateChannels);
    x.forgetEvents();
    WindowStart r;
    QElapsedTimer t;
    t.start();
    app.start();
    app.waitForStarted(10000);
    if (x.waitForMap(120000))
        r.mapped = t.nsecsElapsed() / 1e9;
    if (waitForIndexes) {
        QByteArray log;
        while (!log.contains("create index devicedata_deviceid") && t.elapsed() < 600000 &&
               app.state() == QProcess::Running) {
            app.setReadChannel(QProcess::StandardError);
            app.waitForReadyRead(100);
            log += app.readAllStandardError();
            if (log.size() > (1 << 20))
                log = log.right(4096);
        }
        if (log.contains("create index devicedata_deviceid"))
            r.indexed = t.nsecsElapsed() / 1e9;
    }
    app.kill();
    app.waitForFinished(10000);
    return r;
}

double cliList(const QString &home) {
    QProcess cli;
    cli.setProgram(QStringLiteral(TAMSEL_CLI_BINARY));
    cli.setArguments({QStringLiteral("list")});
    cli.setProcessEnvironment(environmentFor(home, QString()));
    cli.setStandardOutputFile(QProcess::nullDevice());
    cli.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    cli.start();
    if (!cli.waitForFinished(600000) || cli.exitCode() != 0)
        return -1;
    return t.nsecsElapsed() / 1e9;
}

void row(const char *what, double empty, double large, double goal) {
    std::printf("%-22s empty %7.3f s   large %7.3f s   ratio %6.2f   (goal <= %.1f)\n", what, empty, large,
                empty > 0 ? large / empty : 0.0, goal);
}

// A copy of the large database without its indexes, in a home of its own.
QString oldHome(const QString &largeHome, QTemporaryDir &dir) {
    const QString db = dir.filePath(QStringLiteral("Tamsel/tamsellog.db"));
    QDir().mkpath(dir.filePath(QStringLiteral("Tamsel")));
    QFile::remove(db);
    if (!QFile::copy(largeHome + QStringLiteral("/Tamsel/tamsellog.db"), db))
        return QString();
    sqlite3 *h = nullptr;
    if (sqlite3_open(db.toUtf8().constData(), &h) != SQLITE_OK)
        return QString();
    for (const char *sql :
         {"drop index if exists deviceattribute_deviceid", "drop index if exists devicetotaldata_deviceid",
          "drop index if exists devicedata_deviceid"})
        bench::exec(h, sql);
    sqlite3_close(h);
    return dir.path();
}
} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    bool quick = false, old = false;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        quick = quick || std::strcmp(argv[i], "--quick") == 0;
        old = old || std::strcmp(argv[i], "--old") == 0;
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
    }
    const int sets = quick ? 100 : 1000, samples = quick ? 6400 : 64000;
    const QString empty = bench::ensureHome(0, 0);
    const QString large = bench::ensureHome(sets, samples);
    if (large.isEmpty()) {
        std::printf("the large database could not be built\n");
        return 1;
    }
    const QString largeDb = large + QStringLiteral("/Tamsel/tamsellog.db");
    std::printf("large database: %d data sets of %d samples, %.2f GB\n", sets, samples,
                QFile(largeDb).size() / 1e9);
    {
        // Warm the page cache, and let the first start make the empty home's database.
        QFile f(largeDb);
        if (f.open(QIODevice::ReadOnly))
            while (!f.read(1 << 24).isEmpty()) {
            }
    }

    XServer x;
    if (!x.start()) {
        std::printf("Xvfb could not be started\n");
        return 1;
    }
    startWindow(x, empty, false);
    std::vector<double> winEmpty, winLarge, cliEmpty, cliLarge;
    for (int r = 0; r < runs; ++r) {
        winEmpty.push_back(startWindow(x, empty, false).mapped);
        winLarge.push_back(startWindow(x, large, false).mapped);
        cliEmpty.push_back(cliList(empty));
        cliLarge.push_back(cliList(large));
    }
    std::printf("median of %d runs:\n", runs);
    row("window mapped", bench::median(winEmpty), bench::median(winLarge), 1.3);
    row("tamsel-cli list", bench::median(cliEmpty), bench::median(cliLarge), 2.0);

    if (old) {
        QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("tamsel-bench-old-XXXXXX")));
        const QString home = oldHome(large, dir);
        if (home.isEmpty()) {
            std::printf("the database without indexes could not be made\n");
            return 1;
        }
        const WindowStart s = startWindow(x, home, true);
        std::printf("first start without indexes: window mapped %.3f s (ratio %.2f to empty), indexes "
                    "built after %.1f s\n",
                    s.mapped, s.mapped / bench::median(winEmpty), s.indexed);
    }
    return 0;
}
