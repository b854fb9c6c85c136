// The window's own figures, with the whole application offscreen in this process (its developer log
// on standard error, as in the application; run with 2>/dev/null):
// - reopen: a data set of 64000 samples chosen from a file of 1000 data sets (--quick: 100 of 6400),
//   from the choice until the data views and the curve picture show it, beside the store's read alone;
// - Save PDF of that data set, from the save panel's answer until the report is written and the
//   window has said so: the longest gap of the event loop meanwhile;
// - an operation on a database server that takes the connection and never answers: the longest gap
//   of the event loop from the user's reopen until the window has the answer.
// The large database is shared with bench_startup (bench/common/BenchHome.h); this run uses it
// through a home of its own, so its settings never reach the other benchmark.
#include "bench/common/BenchHome.h"
#include "tests/app/AppDriving.h" // the application as a test starts it

#include "app/myToolbarController.h"
#include "commands/AppContext.h"
#include "commands/DatabaseCommands.h"
#include "settings/SettingsKeys.h"
#include "store/DataStore.h"
#include "views/myTamselplotView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// The longest time the event loop did not turn while it ran until done() (or ms passed).
struct GapWatch {
    qint64 longest = 0;
    bool finished = false;
    double seconds = 0;
    void run(const std::function<bool()> &done, int ms) {
        QElapsedTimer tick, total;
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, tick.restart()); });
        tick.start();
        total.start();
        ticker.start();
        while (!(finished = done()) && total.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        longest = std::max(longest, tick.elapsed());
        seconds = total.nsecsElapsed() / 1e9;
    }
};

bool sheetShown(const App &app) {
    for (QMessageBox *b : app.ctl->mainWindow()->findChildren<QMessageBox *>())
        if (b->isVisible())
            return true;
    return false;
}

void closeSheets(const App &app) {
    for (QMessageBox *b : app.ctl->mainWindow()->findChildren<QMessageBox *>())
        if (b->isVisible())
            b->close();
    QCoreApplication::processEvents();
}

double ms(qint64 ns) {
    return ns / 1e6;
}

// The store's own read of one data set, on a connection of its own.
double storeReadAlone(const QString &db, const QByteArray &name) {
    sqlite3 *h = nullptr;
    if (!opendatabasefile(db, &h))
        return -1;
    SqliteStore store(&h, db);
    status_response rec{};
    auto dev = std::make_unique<tamseldevice>(tamseldevice::WorkingCopy{});
    bool ft = false, fh = false;
    int id = -1;
    QByteArray found;
    QElapsedTimer t;
    t.start();
    const bool ok =
        store.find(&name, &id, &found) == DbResult::Ok && store.load(id, rec, *dev, ft, fh) == DbResult::Ok;
    const qint64 ns = t.nsecsElapsed();
    sqlite3_close(h);
    return ok ? ms(ns) : -1;
}

void reopenAndSavePdf(int sets, int samples, const QString &home) {
    App app(QString::fromLocal8Bit(qgetenv("TAMSEL_PORT")));
    const QString db = home + QStringLiteral("/Tamsel/tamsellog.db");
    // The start-up's work on the database is over once its results are in (the check of every page
    // of the file, on a thread of its own).
    QElapsedTimer checking;
    checking.start();
    waitFor([&] { return app.ctl->databaseCommands()->fileState() == DatabaseCommands::FileState::Passed; },
            600000);
    std::printf("the start-up check of the file's pages took %.1f s after the window was up\n",
                checking.nsecsElapsed() / 1e9);
    closeSheets(app);

    std::vector<double> reopen, alone;
    for (int r = 0; r < 5; ++r) {
        const QByteArray name = "set" + QByteArray::number((r * 2 + 1) * sets / 10);
        alone.push_back(storeReadAlone(db, name));
        app.events.clear();
        QElapsedTimer t;
        t.start();
        app.ctl->showdatabase(&name);
        const bool shown = waitFor([&] { return app.events.contains(QStringLiteral("3")); }, 60000);
        const qint64 ns = t.nsecsElapsed();
        if (!shown || app.ctl->dataSet().iDowntempCount != samples) {
            std::printf("reopen of %s failed\n", name.constData());
            return;
        }
        reopen.push_back(ms(ns));
        waitFor([&] { return false; }, 100);
    }
    std::printf("reopen in the window, %d samples in a file of %d data sets: %.1f ms (goal < 30 ms); "
                "the store's read alone %.1f ms\n",
                samples, sets, bench::median(reopen), bench::median(alone));

    // The pointer over the curve of the data set on show, on the curve tab of the window, once the
    // window follows the pointer (after the report of the reopened data set).
    waitFor([&] { return app.events.contains(QStringLiteral("14")); }, 10000);
    QTabWidget *tabs = app.ctl->myTabView();
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->widget(i)->isAncestorOf(app.ctl->plotView()))
            tabs->setCurrentIndex(i);
    QCoreApplication::processEvents();
    myTamselplotView *view = app.ctl->plotView();
    std::vector<double> moves;
    for (int i = 0; i < 200; ++i) {
        const QPointF at(40 + (i * 37) % 1150, view->height() / 2);
        QElapsedTimer t;
        t.start();
        QMouseEvent e(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(view, &e);
        QCoreApplication::processEvents(); // the repaint the move asked for
        moves.push_back(ms(t.nsecsElapsed()));
    }
    std::sort(moves.begin(), moves.end());
    std::printf("pointer move over the curve, %d samples: median %.2f ms, slowest %.2f ms (goal < 8 ms)\n",
                samples, bench::median(moves), moves.back());

    // Save PDF from its panel.
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("report.pdf"));
    closeSheets(app);
    app.ctl->mySavePdf();
    QFileDialog *panel = nullptr;
    waitFor(
        [&] {
            for (QFileDialog *d : app.ctl->mainWindow()->findChildren<QFileDialog *>())
                if (d->isVisible())
                    panel = d;
            return panel != nullptr;
        },
        10000);
    if (!panel) {
        std::printf("Save PDF: no save panel\n");
        return;
    }
    panel->selectFile(pdf);
    GapWatch gap;
    QMetaObject::invokeMethod(panel, "accept", Qt::QueuedConnection);
    // Until the report is whole and in place, then a little longer for what the window does with it.
    gap.run([&] { return QFile::exists(pdf) && !QFile::exists(pdf + QStringLiteral(".part")); }, 120000);
    const double written = gap.seconds;
    gap.run([] { return false; }, 300);
    gap.seconds = written;
    std::printf(
        "Save PDF, %d samples: written after %.2f s, longest event-loop gap %lld ms (goal < 100 ms)\n",
        samples, gap.seconds, static_cast<long long>(gap.longest));
}

void stalledServer() {
    // The machine takes the connection, and nothing ever answers on it.
    const int stalled = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(stalled, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(stalled, 64) != 0 ||
        ::getsockname(stalled, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        std::printf("no listener for the stalled server\n");
        return;
    }
    setSetting(keys::tamseldbengine, QStringLiteral("server"));
    setSetting(keys::tamseldbhost, QStringLiteral("127.0.0.1"));
    setSetting(keys::tamseldbport, QString::number(ntohs(a.sin_port)));
    setSetting(keys::tamseldbname, QStringLiteral("tamsel"));
    setSetting(keys::tamseldbuser, QStringLiteral("lab"));
    setSetting(keys::tamseldbtls, QStringLiteral("disable"));
    {
        App app(QString::fromLocal8Bit(qgetenv("TAMSEL_PORT")));
        waitFor([&] { return false; }, 300);
        closeSheets(app); // no logger: said at start-up
        GapWatch gap;
        QTimer::singleShot(0, app.ctl.get(), [&] { app.ctl->showdatabase(nullptr); });
        gap.run([&] { return sheetShown(app); }, 30000);
        std::printf("reopen on a server that does not answer: answer after %.1f s, longest event-loop gap "
                    "%lld ms (goal: the window never held)\n",
                    gap.seconds, static_cast<long long>(gap.longest));
    }
    removeSetting(keys::tamseldbengine);
    ::close(stalled);
}
} // namespace

int main(int argc, char **argv) {
    bool quick = false;
    for (int i = 1; i < argc; ++i)
        quick = quick || std::strcmp(argv[i], "--quick") == 0;
    const int sets = quick ? 100 : 1000, samples = quick ? 6400 : 64000;
    const QString large = bench::ensureHome(sets, samples);
    if (large.isEmpty())
        return 1;
    // A home of this run's own, its database the large one (a hard link: no copy, the same file).
    QTemporaryDir home(QDir::temp().filePath(QStringLiteral("tamsel-bench-window-XXXXXX")));
    QDir().mkpath(home.filePath(QStringLiteral("Tamsel")));
    const QString db = home.filePath(QStringLiteral("Tamsel/tamsellog.db"));
    if (::link(QFile::encodeName(large + QStringLiteral("/Tamsel/tamsellog.db")).constData(),
               QFile::encodeName(db).constData()) != 0) {
        std::printf("cannot link the large database into %s\n", qPrintable(db));
        return 1;
    }
    qputenv("HOME", QFile::encodeName(home.path()));
    qunsetenv("XDG_CONFIG_HOME");
    qputenv("TAMSEL_PORT", QFile::encodeName(home.filePath(QStringLiteral("no-logger"))));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tamsel"));
    QApplication::setApplicationName(QStringLiteral("Tamsel"));
    QApplication::setQuitOnLastWindowClosed(false);

    reopenAndSavePdf(sets, samples, home.path());
    stalledServer();
    return 0;
}
