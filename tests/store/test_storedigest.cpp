// Reopening a stored data set checks its digest: the fixture is the report tab's and the commands'.
#include <gtest/gtest.h>

#include "StoreFixture.h"
#include "app/core/AppContext.h"
#include "app/core/DateFormatter.h"
#include "app/core/mytamsel.h"
#include "store/DatabaseCommands.h"
#include "store/tamselstatus.h"
#include "store/tamselstore.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <mutex>

namespace {
QApplication &qapp() {
    static int argc = 1;
    static char name[] = "test_storedigest";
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
    AppContext ctx;
    status_response rec{};
    tamseldevice dev;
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
        ctx.status100 = &rec;
        ctx.rdev = &dev;
        ctx.tamseldb = &db;
        ctx.dateformter = &fmt;
        ctx.criticalSheet = [this](const QString &m, const QString &i) { sheets.emplace_back(m, i); };
        ctx.confirmSheet = [this](int c, const QString &m, const QString &i) {
            confirms.emplace_back(c, m, i);
        };
        ctx.updateTitle = [this](const QString &t) { titles.push_back(t); };
        ctx.handCurveOver = [this] { ++handOvers; };
        ctx.showStatusView = [](bool) {};
        ctx.postEvent = [this](const QString &code) {
            std::lock_guard<std::mutex> l(lock);
            posted.push_back(code);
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

class StoreUi : public ::testing::Test {
protected:
    void SetUp() override {
        qapp();
        ASSERT_TRUE(dir.isValid());
        app.ctx.mydbFile = dir.filePath(QStringLiteral("tamsellog.db"));
        ASSERT_TRUE(cmds.createdatabase());
        tab.setStatus002(&app.rec);
        tab.setRdev(&app.dev);
        tab.setTamseldb(&app.db);
        tab.setDateformter(&app.fmt);
        cmds.setReportControl(&tab);
        // The dispatcher's part of a load: event "2" fills the report tab.
        app.ctx.runEvent = [this](const QString &code) {
            app.ran.push_back(code);
            if (code == QLatin1String("2"))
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
        app.ctx.bHaveData = true;
        app.ctx.mBviewDatabase = false;
    }
    // Stores what is on show under name and lets the write finish, as the dispatcher's "16" does.
    void storeAs(const QString &name) {
        cmds.askName = [name](QString *out) {
            *out = name;
            return true;
        };
        const std::size_t before = app.posted.size();
        cmds.save2database();
        cmds.waitForStore();
        ASSERT_EQ(app.posted.size(), before + 1);
        EXPECT_EQ(app.posted.back(), QStringLiteral("16"));
        app.ctx.bSaveDatabase = false;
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


namespace {
// Runs one statement on the database file with the sqlite3 program, as someone editing it would.
void editWithSqlite3(const QString &dbFile, const QString &sql) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {dbFile, sql});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}
} // namespace

TEST_F(StoreUi, ReopenChecksTheStoredDigest) {
    download(50);
    storeAs(QStringLiteral("kept"));
    download(50);
    storeAs(QStringLiteral("edited"));
    download(50);
    storeAs(QStringLiteral("shortened"));
    download(50);
    storeAs(QStringLiteral("old"));
    EXPECT_EQ(count("select count(*) from devicedigest"), 4);
    const QString file = app.ctx.mydbFile;
    const int edited = datasetidforname(app.db, "edited"), shortened = datasetidforname(app.db, "shortened");
    editWithSqlite3(file, QStringLiteral("update devicedata set temp=temp+1 where id=(select min(id)+17 from "
                                         "devicedata where deviceid=%1)").arg(edited));
    editWithSqlite3(file, QStringLiteral("delete from devicedata where id=(select max(id) from devicedata "
                                         "where deviceid=%1)").arg(shortened));
    editWithSqlite3(file, QStringLiteral("delete from devicedigest where deviceid=%1")
                              .arg(datasetidforname(app.db, "old")));

    const QString mark = QLatin1Char(' ') + msg("msg260");
    struct Case {
        const char *name;
        RecordCheck::Kind kind;
    } cases[] = {{"kept", RecordCheck::Verified},
                 {"edited", RecordCheck::Changed},
                 {"old", RecordCheck::NoDigest}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app.sheets.clear();
        const QByteArray name(c.name);
        cmds.showdatabase(&name);
        EXPECT_EQ(app.ctx.recordCheck.kind, c.kind);
        EXPECT_EQ(app.ctx.currentRecordCheck().kind, c.kind);
        const bool changed = c.kind == RecordCheck::Changed;
        EXPECT_EQ(app.titles.back(),
                  tsformat(QStringLiteral("%@-%@"), {msg("Toolbar5"), QString::fromLatin1(c.name) +
                                                                            (changed ? mark : QString())}));
        if (changed) {
            ASSERT_EQ(app.sheets.size(), 1u);
            EXPECT_EQ(app.sheets.back(), sheet("msg258", "msg259"));
        } else {
            EXPECT_TRUE(app.sheets.empty());
        }
    }
    // A data set that lost a sample row is refused whole before its digest is looked at.
    app.sheets.clear();
    const QByteArray shortenedName("shortened");
    cmds.showdatabase(&shortenedName);
    ASSERT_EQ(app.sheets.size(), 1u);
    EXPECT_EQ(app.sheets.back(), (Sheet{msg("Toolbar5"), msg("msg197")}));
    // A download on show has no stored digest to compare with.
    download(5);
    EXPECT_EQ(app.ctx.currentRecordCheck().kind, RecordCheck::NotStored);

    // Deleting a data set takes its digest along; the four tables keep their layout.
    cmds.showdatabase(nullptr);
    tab.myDataNameComboxBox()->setCurrentIndex(0);
    cmds.cleardatabase();
    EXPECT_EQ(count("select count(*) from devicedigest"), 2);
    EXPECT_EQ(count("select count(*) from sqlite_master where sql like '%digest%' and name <> 'devicedigest'"), 0);
}
