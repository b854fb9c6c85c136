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
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <mutex>

namespace {
QApplication &qapp() {
    static int argc = 1;
    static char name[] = "test_storeui";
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

TEST_F(StoreUi, SaveRefusalsWriteNothing) {
    const struct {
        std::function<void(AppContext &, tamseldevice &)> set;
        Sheet expected;
    } cases[] = {
        {[](AppContext &c, tamseldevice &) { c.bFoundDevice = false; }, sheet("Toolbar6", "msg005")},
        {[](AppContext &c, tamseldevice &) { c.mBviewDatabase = true; }, sheet("Toolbar6", "msg006")},
        {[](AppContext &c, tamseldevice &) { c.bSaveDatabase = true; }, sheet("Toolbar6", "msg007")},
        {[](AppContext &, tamseldevice &d) { d.data_number = 0; }, sheet("Toolbar6", "msg006")},
        {[](AppContext &c, tamseldevice &) { c.bHaveData = false; }, sheet("Toolbar6", "msg006")},
    };
    int asked = 0;
    for (const auto &c : cases) {
        download(10);
        c.set(app.ctx, app.dev);
        cmds.askName = [&](QString *) { return ++asked, false; };
        app.sheets.clear();
        cmds.save2database();
        ASSERT_EQ(app.sheets.size(), 1u);
        EXPECT_EQ(app.sheets.back(), c.expected);
        app.ctx.bSaveDatabase = false;
    }
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(count("select count(*) from devicelist"), 0);
}

TEST_F(StoreUi, NameRefusals) {
    download(10);
    storeAs(QStringLiteral("Cold"));
    const struct {
        QString name;
        Sheet expected;
    } cases[] = {
        {QStringLiteral("Cold"), sheet("msg167", "msg023")},
        {QStringLiteral("run 2"), sheet("Toolbar6", "msg188")},
        {QString(), sheet("Toolbar6", "msg022")},
        {QString(41, QChar('n')), sheet("Toolbar6", "msg022")},
    };
    for (const auto &c : cases) {
        app.sheets.clear();
        cmds.askName = [&](QString *out) { return *out = c.name, true; };
        cmds.save2database();
        ASSERT_EQ(app.sheets.size(), 1u) << c.name.toStdString();
        EXPECT_EQ(app.sheets.back(), c.expected);
        EXPECT_FALSE(app.ctx.bSaveDatabase);
    }
    EXPECT_EQ(count("select count(*) from devicelist"), 1);
    EXPECT_EQ(count("select count(*) from deviceattribute"), 1);
    EXPECT_EQ(count("select count(*) from devicedata"), 10);

    // Case matters, and 40 characters with . @ ; are fine.
    storeAs(QStringLiteral("cold"));
    storeAs(QStringLiteral("a.b@c;") + QString(34, QChar('z')));
    EXPECT_EQ(count("select count(*) from devicelist"), 3);
}

TEST_F(StoreUi, SaveWritesInTheBackgroundAndRefusesASecondPress) {
    download(3000);
    int asked = 0;
    cmds.askName = [&](QString *out) { return ++asked, *out = QStringLiteral("run1"), true; };
    cmds.save2database();
    EXPECT_TRUE(app.ctx.bSaveDatabase);
    cmds.save2database(); // before the dispatcher has seen "16"
    EXPECT_EQ(app.sheets.back(), sheet("Toolbar6", "msg007"));
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(app.waitPosted(QStringLiteral("16"), 10000));
    cmds.waitForStore();
    const int id = datasetidforname(app.db, "run1");
    EXPECT_EQ(app.ctx.databasedeviceid, id);
    EXPECT_EQ(count("select count(*) from devicedata"), 3000);
    EXPECT_EQ(count("select data_number from devicetotaldata"), 3000);
    EXPECT_EQ(count("select iDowntemp from deviceattribute"), 65336);
}

TEST_F(StoreUi, NamePromptTakesTheFieldOrNothing) {
    for (bool accept : {false, true}) {
        download(5);
        QSize fieldSize;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
            auto *edit = box->findChild<QLineEdit *>(QStringLiteral("datasetName"));
            ASSERT_NE(edit, nullptr);
            fieldSize = edit->size();
            edit->setText(QStringLiteral("typed"));
            if (accept)
                box->defaultButton()->click();
            else
                box->buttons().at(box->buttons().indexOf(box->defaultButton()) == 0 ? 1 : 0)->click();
        });
        cmds.save2database();
        cmds.waitForStore();
        EXPECT_EQ(fieldSize, QSize(200, 24));
        EXPECT_EQ(count("select count(*) from devicelist where name='typed'"), accept ? 1 : 0);
        app.ctx.bSaveDatabase = false;
    }
}

TEST_F(StoreUi, LoadBringsTheMostRecentAndTheListFollowsTheUser) {
    download(20);
    storeAs(QStringLiteral("first"));
    download(30);
    storeAs(QStringLiteral("second"));
    app.dev = tamseldevice();

    cmds.showdatabase(nullptr);
    EXPECT_EQ(app.titles.back(),
              tsformat(QStringLiteral("%@-%@"), {msg("Toolbar5"), QStringLiteral("second")}));
    EXPECT_EQ(app.ran, (std::vector<QString>{QStringLiteral("2"), QStringLiteral("3")}));
    EXPECT_EQ(app.handOvers, 1);
    EXPECT_TRUE(app.ctx.mBviewDatabase);
    EXPECT_TRUE(app.ctx.bHaveData);
    EXPECT_EQ(app.dev.iDowntempCount, 30);
    EXPECT_EQ(tab.myDataNameComboxBox()->currentIndex(), 1);
    EXPECT_EQ(tab.curtabledataname(), QByteArray("second"));
    EXPECT_EQ(tab.label("my21")->text(), QStringLiteral("30"));
    EXPECT_EQ(tab.label("myDataReportGernalRecordCount")->text(), QStringLiteral("30"));
    EXPECT_TRUE(searches.empty()); // filling the tab is no search

    // Selecting from code loads nothing; the user's pick does.
    tab.myDataNameComboxBox()->setCurrentIndex(0);
    EXPECT_EQ(app.titles.size(), 1u);
    emit tab.myDataNameComboxBox()->activated(0);
    EXPECT_EQ(app.titles.back(),
              tsformat(QStringLiteral("%@-%@"), {msg("Toolbar5"), QStringLiteral("first")}));
    EXPECT_EQ(app.dev.iDowntempCount, 20);
    EXPECT_EQ(tab.myDataNameComboxBox()->currentIndex(), 0);

    // The PDF report follows a few seconds after a load.
    EXPECT_TRUE(app.waitPosted(QStringLiteral("14"), 6000));
}

TEST_F(StoreUi, LoadRefusalsAndFailureTitles) {
    cmds.showdatabase(nullptr);
    EXPECT_EQ(app.sheets.back(), sheet("Toolbar5", "msg008"));

    download(8);
    for (int i = 0; i < 8; ++i)
        app.dev.temp[i] = kSensorFailure;
    storeAs(QStringLiteral("broken"));
    download(8);
    for (int i = 0; i < 8; ++i)
        app.dev.humi[i] = kSensorFailure;
    storeAs(QStringLiteral("dry"));

    const QByteArray broken("broken"), dry("dry"), none("none");
    cmds.showdatabase(&broken);
    EXPECT_TRUE(app.ctx.bFailureTempSensor);
    EXPECT_EQ(app.titles.back(), tsformat(QStringLiteral("%@-%@"), {msg("Toolbar5"), msg("msg181")}));
    cmds.showdatabase(&dry);
    EXPECT_FALSE(app.ctx.bFailureTempSensor);
    EXPECT_TRUE(app.ctx.bFailureHumiSensor);
    EXPECT_EQ(app.titles.back(), tsformat(QStringLiteral("%@-%@"), {msg("Toolbar5"), msg("msg182")}));

    app.sheets.clear();
    cmds.showdatabase(&none);
    EXPECT_EQ(app.sheets.back(), sheet("Toolbar5", "msg008"));
    app.ctx.bSaveDatabase = true;
    cmds.showdatabase(nullptr);
    EXPECT_EQ(app.sheets.back(), sheet("Toolbar5", "msg007"));
}

TEST_F(StoreUi, SummaryOfATemperatureOnlyFahrenheitLogger) {
    download(12, 40);
    app.rec.iTemp = kFahrenheitUnit;
    setBe16(app.rec.iUptemp, 250);
    storeAs(QStringLiteral("fahrenheit"));
    cmds.showdatabase(nullptr);
    EXPECT_EQ(app.dev.iDownhumiCount, 0);
    for (const char *name : {"my51", "myDataReportGernalTempUp"})
        EXPECT_EQ(tab.label(name)->text(), QStringLiteral("77.0")) << name;
    for (const char *name : {"my61", "my63", "my71", "my73", "my83", "myDataReportGernalHumiMax",
                             "myDataReportGernalHumiUp", "myDataReportGernalHumiPjValue"})
        EXPECT_EQ(tab.label(name)->text(), QStringLiteral(" ")) << name;
    EXPECT_EQ(tab.label("my23")->text(), QStringLiteral("°F"));
    EXPECT_EQ(tab.label("my00")->text(), msg("msg025"));
}

TEST_F(StoreUi, SearchBoundsFollowEveryEdit) {
    download(12);
    storeAs(QStringLiteral("search"));
    cmds.showdatabase(nullptr);
    QLineEdit *up = tab.mySearchTempUp();
    QTest::keyClicks(up, QStringLiteral("25.55"));
    ASSERT_FALSE(searches.empty());
    EXPECT_EQ(searches.back(), (std::array<int, 5>{255, -100001, 100001, -100001, 660}));
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(up, Qt::Key_Backspace);
    EXPECT_EQ(searches.back()[0], 100001);

    tab.mySearchMatrix()->button(2)->click();
    EXPECT_EQ(kindChanges, 1);
    EXPECT_FALSE(tab.mySearchTempUp()->isEnabled());
    EXPECT_TRUE(tab.mySearchHumiUp()->isEnabled());
    QTest::keyClicks(tab.mySearchHumiDown(), QStringLiteral("-5.55"));
    EXPECT_EQ(searches.back(), (std::array<int, 5>{100001, -100001, 100001, -55, 660}));
    tab.mySearchMatrix()->button(2)->click(); // already the kind: nothing
    EXPECT_EQ(kindChanges, 1);
}

TEST_F(StoreUi, HumiditySearchOnATemperatureOnlyModelStaysOpen) {
    download(12, 40);
    storeAs(QStringLiteral("t40"));
    cmds.showdatabase(nullptr);
    tab.mySearchMatrix()->button(2)->click();
    EXPECT_FALSE(tab.mySearchHumiUp()->isEnabled());
    EXPECT_FALSE(tab.mySearchHumiDown()->isEnabled());
    EXPECT_FALSE(tab.mySearchTempUp()->isEnabled());
    tab.myStartTime()->setDateTime(tab.myStartTime()->dateTime().addSecs(60));
    ASSERT_FALSE(searches.empty());
    EXPECT_EQ(searches.back(), (std::array<int, 5>{100001, -100001, 100001, -100001, 600}));
}

TEST_F(StoreUi, DeleteAsksThenDeletesTheChosenDataSet) {
    download(10);
    cmds.mydeletedatabase();
    EXPECT_EQ(app.sheets.back(), sheet("Toolbar11", "msg048")); // a download is on show

    storeAs(QStringLiteral("older"));
    download(15);
    storeAs(QStringLiteral("newer"));
    cmds.showdatabase(nullptr);
    app.ctx.bSaveDatabase = true;
    cmds.mydeletedatabase();
    EXPECT_EQ(app.sheets.back(), sheet("Toolbar11", "msg047"));
    app.ctx.bSaveDatabase = false;

    cmds.mydeletedatabase();
    ASSERT_EQ(app.confirms.size(), 1u);
    EXPECT_EQ(std::get<0>(app.confirms[0]), 6);
    EXPECT_EQ(std::get<1>(app.confirms[0]), msg("Toolbar11"));
    EXPECT_EQ(std::get<2>(app.confirms[0]), msgf("msg018", {QStringLiteral("newer")}));
    EXPECT_EQ(app.ctx.alertconxt, 6);
    EXPECT_EQ(count("select count(*) from devicelist"), 2); // asking deletes nothing

    const int newer = datasetidforname(app.db, "newer");
    cmds.cleardatabase(); // the first button
    char sql[96];
    for (const char *table : {"deviceattribute", "devicetotaldata", "devicedata"}) {
        std::snprintf(sql, sizeof sql, "select count(*) from %s where deviceid=%d", table, newer);
        EXPECT_EQ(count(sql), 0) << table;
    }
    EXPECT_EQ(count("select count(*) from devicelist"), 1);
    EXPECT_EQ(app.titles.back(),
              tsformat(QStringLiteral("%@-%@"), {msg("Toolbar5"), QStringLiteral("older")}));
    EXPECT_EQ(app.dev.iDowntempCount, 10);
}

TEST_F(StoreUi, BackupAndRestore) {
    int chosen = 0;
    const QString target = dir.filePath(QStringLiteral("saved.tamseldat"));
    cmds.chooseBackupFile = [&] { return ++chosen, target; };
    cmds.myCopyDatabase();
    EXPECT_EQ(app.sheets.back(), Sheet(QStringLiteral("备份本地数据"), QStringLiteral("本地数据文件为空！")));
    EXPECT_EQ(chosen, 0);

    download(10);
    storeAs(QStringLiteral("mine"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("an older backup");
    }
    cmds.myCopyDatabase();
    EXPECT_EQ(chosen, 1);
    EXPECT_TRUE(isrestoresource(target));

    // Refused restores name the file and keep the current database.
    const QString emptyBackup = dir.filePath(QStringLiteral("empty.tamseldat"));
    {
        sqlite3 *e = nullptr;
        ASSERT_TRUE(createdatabase(emptyBackup, &e));
        sqlite3_close(e);
    }
    const QString text = dir.filePath(QStringLiteral("text.tamseldat"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(3000, 'q'));
    }
    for (const QString &bad : {emptyBackup, text}) {
        cmds.chooseRestoreFile = [bad] { return bad; };
        cmds.myRestoreDatabase();
        EXPECT_EQ(app.sheets.back(),
                  Sheet(msg("msg012"), bad + QStringLiteral("不是合法数据文件，或者数据为空！")));
        EXPECT_EQ(count("select count(*) from devicelist where name='mine'"), 1);
    }

    // A valid backup replaces the database; the next load shows its latest data set.
    const QString theirs = dir.filePath(QStringLiteral("theirs.tamseldat"));
    {
        sqlite3 *o = nullptr;
        ASSERT_TRUE(createdatabase(theirs, &o));
        tamseldevice d;
        fillDevice(d, 4);
        for (const char *n : {"theirs-a", "theirs-b"}) {
            insertdatasetname(o, n);
            const int id = datasetidforname(o, n);
            insertdeviceattribute(o, id, makeRecord());
            savedatalog(o, id, d);
        }
        sqlite3_close(o);
    }
    cmds.chooseRestoreFile = [theirs] { return theirs; };
    cmds.myRestoreDatabase();
    EXPECT_EQ(app.sheets.back(), Sheet(msg("msg012"), msgf("msg011", {})));
    cmds.showdatabase(nullptr);
    EXPECT_EQ(app.titles.back(),
              tsformat(QStringLiteral("%@-%@"), {msg("Toolbar5"), QStringLiteral("theirs-b")}));
    EXPECT_EQ(app.dev.iDowntempCount, 4);
}

TEST_F(StoreUi, BackupAndRestoreWaitForARunningStore) {
    int chosen = 0;
    cmds.chooseBackupFile = [&] { return ++chosen, QString(); };
    cmds.chooseRestoreFile = [&] { return ++chosen, QString(); };
    download(10);
    storeAs(QStringLiteral("x"));
    app.ctx.bSaveDatabase = true;
    cmds.myCopyDatabase();
    EXPECT_EQ(app.sheets.back().second, msg("msg189"));
    cmds.myRestoreDatabase();
    EXPECT_EQ(app.sheets.back().second, msg("msg189"));
    EXPECT_EQ(app.sheets.size(), 2u);
    EXPECT_EQ(chosen, 0);
}

TEST(StoreStartUp, UnusableDatabaseIsReportedOnceTheLoopRuns) {
    qapp();
    QTemporaryDir dir;
    const QString corrupt = dir.filePath(QStringLiteral("corrupt.db"));
    {
        QFile f(corrupt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, '\x33'));
    }
    const QString locked = dir.filePath(QStringLiteral("locked.db"));
    sqlite3 *holder = nullptr;
    ASSERT_TRUE(createdatabase(locked, &holder));
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    for (const QString &path : {corrupt, locked}) {
        FakeApp app;
        app.ctx.mydbFile = path;
        DatabaseCommands cmds(app.ctx);
        EXPECT_FALSE(cmds.createdatabase());
        EXPECT_TRUE(app.sheets.empty());
        QCoreApplication::processEvents();
        ASSERT_EQ(app.sheets.size(), 1u);
        EXPECT_EQ(app.sheets[0], Sheet(msgf("msg191", {path}), QString()));

        // The commands keep working without a database: no crash, no half-written state.
        app.rec = makeRecord();
        fillDevice(app.dev, 5);
        app.ctx.bFoundDevice = app.ctx.bHaveData = true;
        cmds.askName = [](QString *n) { return *n = QStringLiteral("x"), true; };
        cmds.save2database();
        EXPECT_FALSE(app.ctx.bSaveDatabase);
        cmds.showdatabase(nullptr);
        EXPECT_FALSE(app.ctx.mBviewDatabase);
    }
    sqlite3_close(holder);
}
