#pragma once
// The database commands and the report tab offscreen, with the main controller faked: sheets,
// titles and posted events are recorded.
#include <gtest/gtest.h>

#include "StoreFixture.h"
#include "commands/AppContext.h"
#include "commands/DatabaseCommands.h"
#include "core/DateFormatter.h"
#include "core/mytamsel.h"
#include "store/SqliteDatabase.h"
#include "tests/DataSetOf.h"
#include "tests/FakeShell.h"
#include "views/tamselstatus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <tuple>
#include <vector>

namespace {
QApplication &qapp() {
    static int argc = 1;
    static char name[] = "test_store";
    static char *argv[] = {name, nullptr};
    // Never destroyed: tearing Qt Gui down among the other statics at exit crashes.
    static auto *app = new QApplication(argc, argv);
    return *app;
}

using Sheet = std::pair<QString, QString>;
Sheet sheet(const char *title, const char *key) {
    return {msg(title), msg(key)};
}

// The main controller as the commands see it: sheets, titles and events are recorded.
struct FakeApp {
    FakeShell shell;
    AppContext ctx;
    // The record and samples a test prepares; showStaged() puts them on show, and each data set put
    // on show (a load) is copied back here for the test to read.
    status_response rec{};
    tamseldevice dev;
    DataSetHolder sets;
    void showStaged() {
        const auto &now = sets.current()->samples;
        const auto same = [](const tamseldevice &a, const tamseldevice &b) {
            return a.temp == b.temp && a.humi == b.humi && a.data_number == b.data_number &&
                   a.iDowntempCount == b.iDowntempCount && a.iDownhumiCount == b.iDownhumiCount &&
                   a.havehumi == b.havehumi && a.recordinterval == b.recordinterval && a.year == b.year &&
                   a.mon == b.mon && a.day == b.day && a.hour == b.hour && a.min == b.min && a.sec == b.sec &&
                   a.imaxtemp == b.imaxtemp && a.imintemp == b.imintemp && a.ipjtemp == b.ipjtemp;
        };
        if (std::memcmp(&rec, &sets.current()->status, sizeof rec) != 0 || !same(dev, now))
            sets.show(dataSetOf(rec, dev));
    }
    sqlite3 *db = nullptr;
    DateFormatter fmt;
    std::vector<Sheet> sheets;
    std::vector<std::tuple<int, QString, QString>> confirms;
    std::vector<QString> ran, titles;
    int handOvers = 0;
    std::mutex lock;
    std::condition_variable cv;
    std::vector<QString> posted;

    FakeApp() {
        ctx.shell = &shell;
        ctx.status100 = &rec;
        ctx.dataSets = &sets;
        QObject::connect(&sets, &DataSetHolder::changed, [this](const std::shared_ptr<const DataSet> &s) {
            rec = s->status;
            dev = s->samples;
        });
        ctx.tamseldb = &db;
        ctx.dateformter = &fmt;
        shell.onSheet = [this](const QString &m, const QString &i) { sheets.emplace_back(m, i); };
        shell.onConfirm = [this](Confirmation c, const QString &m, const QString &i,
                                 const std::function<void()> &) {
            confirms.emplace_back(static_cast<int>(c), m, i);
        };
        shell.onTitle = [this](const QString &t) { titles.push_back(t); };
        shell.onHandCurveOver = [this] { ++handOvers; };
        shell.onShowStatusView = [](bool) {};
        shell.onPost = [this](UiEvent event) {
            std::lock_guard<std::mutex> l(lock);
            posted.push_back(eventCode(event));
            cv.notify_all();
        };
    }
    ~FakeApp() { sqlite3_close(db); }

    bool waitPosted(const QString &code, int ms) {
        std::unique_lock<std::mutex> l(lock);
        return cv.wait_for(l, std::chrono::milliseconds(ms),
                           [&] { return std::find(posted.begin(), posted.end(), code) != posted.end(); });
    }
};

// A database file holding one data set of n samples for each name, closed.
inline void makeDatabaseFile(const QString &path, const QList<QByteArray> &names, int n) {
    sqlite3 *d = nullptr;
    ASSERT_TRUE(createdatabase(path, &d));
    tamseldevice dev;
    fillDevice(dev, n);
    for (const QByteArray &name : names) {
        int id = -1;
        ASSERT_EQ(startstore(d, name, makeRecord(), &id), StoreStart::Ok);
        ASSERT_EQ(savedatalog(d, id, dev), DbResult::Ok);
    }
    sqlite3_close(d);
}

// Runs the event loop until done() holds; false after ms.
inline bool waitFor(const std::function<bool()> &done, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A file of sets data sets of n samples each, closed.
inline void makeFile(const QString &path, int sets, int n) {
    QList<QByteArray> names;
    for (int k = 0; k < sets; ++k)
        names << "set" + QByteArray::number(k);
    makeDatabaseFile(path, names, n);
}

inline QByteArray fileBytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The commands at start-up on the file at path, with what the status line said.
struct StartUp {
    FakeApp app;
    DatabaseCommands cmds{app.ctx};
    QStringList statuses;
    explicit StartUp(const QString &path) {
        app.ctx.mydbFile = path;
        app.shell.onStatus = [this](const QString &t) { statuses << t; };
        app.rec = makeRecord();
        fillDevice(app.dev, 5);
        app.ctx.bFoundDevice = app.ctx.bHaveData = true;
        cmds.askName = [](QString *n) { return *n = QStringLiteral("new"), true; };
    }
    bool finished() {
        return waitFor([this] {
            return cmds.fileState() != DatabaseCommands::FileState::Checking &&
                   cmds.fileState() != DatabaseCommands::FileState::Preparing;
        });
    }
    // Saves what is on show; true when it was stored.
    bool save() {
        const std::size_t before = app.posted.size();
        app.showStaged();
        cmds.save2database();
        cmds.waitForStore();
        if (app.posted.size() == before)
            return false;
        app.ctx.work.endStore();
        cmds.storeFinished();
        return app.sheets.back() == sheet("msg167", "msg042");
    }
};

class StoreUi : public ::testing::Test {
protected:
    void SetUp() override {
        qapp();
        ASSERT_TRUE(dir.isValid());
        app.ctx.mydbFile = dir.filePath(QStringLiteral("tamsellog.db"));
        ASSERT_TRUE(cmds.createdatabase());
        checked(); // the file takes writes once the check of its pages, after opening, has passed
        QObject::connect(&app.sets, &DataSetHolder::changed, &tab,
                         [this](const std::shared_ptr<const DataSet> &s) { tab.setDataSet(s); });
        tab.setDateformter(&app.fmt);
        cmds.setReportControl(&tab);
        // The dispatcher's part of a load: event "2" fills the report tab.
        app.shell.onRun = [this](UiEvent event) {
            app.ran.push_back(eventCode(event));
            if (event == UiEvent::ShowDataViews)
                tab.UpdateGUI();
        };
        tab.onSearch = [this](int tMax, int tMin, int hMax, int hMin, time_t s, time_t e) {
            searches.push_back({tMax, tMin, hMax, hMin, static_cast<int>(e - s)});
        };
        tab.onSearchKindChanged = [this] { ++kindChanges; };
    }

    // A finished download of n samples on show.
    void download(int n, int model = 42) {
        app.rec = makeRecord(model);
        fillDevice(app.dev, n, status::sendsHumidity(model));
        app.ctx.bFoundDevice = true;
        app.ctx.downloadShown();
    }
    // Stores what is on show under name and lets the write finish, as the dispatcher's "16" does.
    void storeAs(const QString &name) {
        cmds.askName = [name](QString *out) {
            *out = name;
            return true;
        };
        const std::size_t before = app.posted.size();
        app.showStaged();
        cmds.save2database();
        settle();
        cmds.waitForStore();
        ASSERT_EQ(app.posted.size(), before + 1);
        EXPECT_EQ(app.posted.back(), QStringLiteral("16"));
        finishStore();
        EXPECT_EQ(app.sheets.back(), sheet("msg167", cmds.server() ? "msg276" : "msg042"));
    }
    // Until the store in use has answered what was asked of it (at once for the file).
    void settle() {
        ASSERT_TRUE(waitFor([this] { return !cmds.waitingForServer(); }));
    }
    // Until the file in use has passed its check and takes writes.
    void checked() {
        ASSERT_TRUE(waitFor([this] { return cmds.fileState() == DatabaseCommands::FileState::Passed; }));
    }
    // The dispatcher's handling of "16".
    void finishStore() {
        app.ctx.work.endStore();
        cmds.storeFinished();
    }
    long long count(const char *sql) { return queryInt(app.db, sql); }

    bool qtUp = (qapp(), true); // before any widget
    QTemporaryDir dir;
    FakeApp app;
    DatabaseCommands cmds{app.ctx};
    tamselstatus tab;
    std::vector<std::array<int, 5>> searches;
    int kindChanges = 0;
};
} // namespace
