/*
 * Drives the store commands (save, load, delete, backup, restore) against real database files and
 * the report tab, and checks both what the user is told and which rows remain. Most tests take one
 * path: download() puts samples into the app, storeAs() or save2database() stores them, a further
 * command runs, and then app.sheets, app.titles, app.confirms and count() show the outcome.
 * Callbacks such as askName and chooseRestoreFile answer in place of dialogs. app and its context
 * last for a whole test, so later steps depend on earlier ones. A save ends in the background:
 * call waitForStore() before counting its rows.
 */
#include <gtest/gtest.h>
#include <tuple>

#include "FullDisk.h"
#include "StoreUiFixture.h"
#include "commands/AppContext.h"
#include "commands/DatabaseCommands.h"
#include "core/DateFormatter.h"
#include "core/mytamsel.h"
#include "logger/SampleSummary.h"
#include "settings/SettingsKeys.h"
#include "store/SqliteDatabase.h"
#include "tests/store/StalledServer.h"
#include "views/tamselstatus.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace {
// Every database of these tests goes through the full-disk layer, which passes all through until set.
const bool fullDiskLayer = (fulldisk::install(), true);

} // namespace

// Puts the app into one state per row in which a save must be refused, and expects exactly one
// sheet, no name prompt and no row in devicelist.
TEST_F(StoreUi, SaveRefusalsWriteNothing) {
    const struct {
        // Changes the context or the device just before the save. Three different states share
        // msg006: a stored data set on show, zero samples, and no data at all.
        std::function<void(AppContext &, tamseldevice &)> set;
        Sheet expected;
    } cases[] = {
        {[](AppContext &c, tamseldevice &) { c.bFoundDevice = false; }, sheet("Toolbar6", "msg005")},
        {[](AppContext &c, tamseldevice &) { c.mBviewDatabase = true; }, sheet("Toolbar6", "msg006")},
        {[](AppContext &c, tamseldevice &) { c.work.beginStore(); }, sheet("Toolbar6", "msg007")},
        {[](AppContext &, tamseldevice &d) { d.data_number = 0; }, sheet("Toolbar6", "msg006")},
        {[](AppContext &c, tamseldevice &) { c.bHaveData = false; }, sheet("Toolbar6", "msg006")},
    };
    int asked = 0;
    for (const auto &c : cases) {
        // A new download starts each row, so that a state such as bFoundDevice = false from the
        // row before does not decide this one.
        download(10);
        c.set(app.ctx, app.dev);
        // The comma expression counts the prompt and then answers as if it had been cancelled. The
        // count is what proves that the refusal comes before the question.
        cmds.askName = [&](QString *) { return ++asked, false; };
        app.sheets.clear();
        app.showStaged();
        cmds.save2database();
        ASSERT_EQ(app.sheets.size(), 1u);
        EXPECT_EQ(app.sheets.back(), c.expected);
        // Undoes the beginStore() of the third row. Left running, it would get the fourth row
        // refused with msg007 instead of msg006.
        app.ctx.work.endStore();
    }
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(count("select count(*) from devicelist"), 0);
}

// A name is checked after the prompt returns it: a duplicate gets a sheet title of its own, a
// space gets msg188, and an empty name and one of 41 characters share msg022.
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
        // Writes the name first and returns true last, which stands for a prompt that was accepted
        // with this text.
        cmds.askName = [&](QString *out) { return *out = c.name, true; };
        app.showStaged();
        cmds.save2database();
        ASSERT_EQ(app.sheets.size(), 1u) << c.name.toStdString();
        EXPECT_EQ(app.sheets.back(), c.expected);
        // A refused name must not leave a store marked as running, or the next case would fail for
        // that reason and not for its name.
        EXPECT_FALSE(app.ctx.work.storing());
    }
    // One header row and ten samples are what "Cold" alone accounts for, so none of the four
    // refused names left a partial data set behind.
    EXPECT_EQ(count("select count(*) from devicelist"), 1);
    EXPECT_EQ(count("select count(*) from deviceattribute"), 1);
    EXPECT_EQ(count("select count(*) from devicedata"), 10);

    // Case matters, and 40 characters with . @ ; are fine.
    storeAs(QStringLiteral("cold"));
    // Six characters plus 34 make 40, the longest accepted length; the 41 refused above is the
    // first one past it.
    storeAs(QStringLiteral("a.b@c;") + QString(34, QChar('z')));
    // "Cold", "cold" and the 40-character name are three separate data sets.
    EXPECT_EQ(count("select count(*) from devicelist"), 3);
}

TEST_F(StoreUi, SaveWritesInTheBackgroundAndRefusesASecondPress) {
    download(3000);
    int asked = 0;
    cmds.askName = [&](QString *out) { return ++asked, *out = QStringLiteral("run1"), true; };
    app.showStaged();
    cmds.save2database();
    // The running mark is set before save2database() returns. That is what lets the second press
    // be refused even though no event has been handled in between.
    EXPECT_TRUE(app.ctx.work.storing());
    app.showStaged();
    cmds.save2database(); // before the dispatcher has seen "16"
    EXPECT_EQ(app.sheets.back(), sheet("Toolbar6", "msg007"));
    // The second press was turned away before the prompt, so the name was asked for once.
    EXPECT_EQ(asked, 1);
    // The posted "16" and then waitForStore() come before the queries, which would otherwise race
    // with the thread that writes the 3000 rows.
    ASSERT_TRUE(app.waitPosted(QStringLiteral("16"), 10000));
    cmds.waitForStore();
    const int id = datasetidforname(app.db, "run1");
    EXPECT_EQ(app.ctx.databasedeviceid, id);
    EXPECT_EQ(count("select count(*) from devicedata"), 3000);
    EXPECT_EQ(count("select data_number from devicetotaldata"), 3000);
    EXPECT_EQ(count("select iDowntemp from deviceattribute"), 65336);
}

// Uses the real message box, found as the active modal widget, where the other tests replace the
// prompt through askName.
TEST_F(StoreUi, NamePromptTakesTheFieldOrNothing) {
    // Cancelling goes first. In the other order the accepted pass would leave a row named "typed",
    // and the count of 0 for the cancelled pass could not hold.
    for (bool accept : {false, true}) {
        download(5);
        QSize fieldSize;
        // Has to be queued before save2database(): the modal prompt blocks that call, and the
        // lambda runs from the prompt's own event loop.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
            auto *edit = box->findChild<QLineEdit *>(QStringLiteral("datasetName"));
            ASSERT_NE(edit, nullptr);
            fieldSize = edit->size();
            edit->setText(QStringLiteral("typed"));
            // Cancelling means pressing the button that is not the default one: if the default is
            // at index 0 the other is at 1, otherwise index 0 is taken. The test thus does not
            // depend on the order of the buttons.
            if (accept)
                box->defaultButton()->click();
            else
                box->buttons().at(box->buttons().indexOf(box->defaultButton()) == 0 ? 1 : 0)->click();
        });
        app.showStaged();
        cmds.save2database();
        cmds.waitForStore();
        // A default QSize is (-1, -1), so this also fails if the lambda never reached the field.
        EXPECT_EQ(fieldSize, QSize(200, 24));
        EXPECT_EQ(count("select count(*) from devicelist where name='typed'"), accept ? 1 : 0);
        app.ctx.work.endStore();
    }
}

// Loading without a name picks the data set stored last, fills the device, the title and the tab
// from it, and selects it in the list. After that, only a choice by the user loads another.
TEST_F(StoreUi, LoadBringsTheMostRecentAndTheListFollowsTheUser) {
    download(20);
    storeAs(QStringLiteral("first"));
    download(30);
    storeAs(QStringLiteral("second"));
    // Empties the device, so that the 30 samples found after the load can only have come from the
    // database.
    app.dev = tamseldevice();
    // Starts the titles from nothing, because the size check further down counts the titles of
    // this one load.
    app.titles.clear();

    cmds.showdatabase(nullptr);
    EXPECT_EQ(app.titles.back(),
              tsformat(QStringLiteral("%@-%@"), {msg("Toolbar5"), QStringLiteral("second")}));
    // Comparing the whole vector fixes the order too: "2" runs before "3", and nothing else runs.
    EXPECT_EQ(app.ran, (std::vector<QString>{QStringLiteral("2"), QStringLiteral("3")}));
    EXPECT_EQ(app.handOvers, 1);
    EXPECT_TRUE(app.ctx.mBviewDatabase);
    EXPECT_TRUE(app.ctx.bHaveData);
    EXPECT_EQ(app.dev.iDowntempCount, 30);
    // The summary comes with the load, so a report written now is right without any view's refresh.
    const SampleSummary t = summarize(app.dev.temp.data(), 30);
    // Guards the next check: with equal minimum and maximum, a load that swapped the two would
    // still pass.
    ASSERT_LT(t.min, t.max);
    EXPECT_EQ(std::make_tuple(app.dev.imaxtemp, app.dev.imintemp, app.dev.ipjtemp),
              std::make_tuple(t.max, t.min, t.avg));
    // The list is in the order of storing: "first" is at index 0 and "second" at index 1.
    EXPECT_EQ(tab.myDataNameComboxBox()->currentIndex(), 1);
    EXPECT_EQ(tab.curtabledataname(), QByteArray("second"));
    EXPECT_EQ(tab.label("my21")->text(), QStringLiteral("30"));
    EXPECT_EQ(tab.label("myDataReportGernalRecordCount")->text(), QStringLiteral("30"));
    EXPECT_TRUE(searches.empty()); // filling the tab is no search

    // Selecting from code loads nothing; the user's pick does.
    tab.myDataNameComboxBox()->setCurrentIndex(0);
    // Still the single title of the first load: setCurrentIndex() does not emit activated(), the
    // signal Qt keeps for a choice made by the user.
    EXPECT_EQ(app.titles.size(), 1u);
    // Emitted by hand to act as the user's pick, since no call on the combo box from code would
    // send it.
    emit tab.myDataNameComboxBox()->activated(0);
    EXPECT_EQ(app.titles.back(),
              tsformat(QStringLiteral("%@-%@"), {msg("Toolbar5"), QStringLiteral("first")}));
    EXPECT_EQ(app.dev.iDowntempCount, 20);
    EXPECT_EQ(tab.myDataNameComboxBox()->currentIndex(), 0);

    // The PDF report follows a few seconds after a load.
    EXPECT_TRUE(app.waitPosted(QStringLiteral("14"), 6000));
}

// Covers loads that are refused with a sheet and loads that succeed but whose title reports a
// failed sensor in place of the data set's name.
TEST_F(StoreUi, LoadRefusalsAndFailureTitles) {
    cmds.showdatabase(nullptr);
    EXPECT_EQ(app.sheets.back(), sheet("Toolbar5", "msg008"));

    download(8);
    // All eight temperatures are failures, so no valid reading is left; "dry" below does the same
    // with the humidity.
    for (int i = 0; i < 8; ++i)
        app.dev.temp[i] = kSensorFailure;
    storeAs(QStringLiteral("broken"));
    download(8);
    for (int i = 0; i < 8; ++i)
        app.dev.humi[i] = kSensorFailure;
    // Being stored last, "dry" owns the highest sample id. The delete further down relies on this
    // to take a row from "dry" and not from "broken".
    storeAs(QStringLiteral("dry"));

    const QByteArray broken("broken"), dry("dry"), none("none");
    cmds.showdatabase(&broken);
    // The temperature failure belongs to the set on show: it is true for "broken" and must be
    // false again once "dry" is loaded.
    EXPECT_TRUE(app.sets.current()->failureTemp);
    EXPECT_EQ(app.titles.back(), tsformat(QStringLiteral("%@-%@"), {msg("Toolbar5"), msg("msg181")}));
    cmds.showdatabase(&dry);
    EXPECT_FALSE(app.sets.current()->failureTemp);
    EXPECT_TRUE(app.sets.current()->failureHumi);
    EXPECT_EQ(app.titles.back(), tsformat(QStringLiteral("%@-%@"), {msg("Toolbar5"), msg("msg182")}));

    app.sheets.clear();
    cmds.showdatabase(&none);
    EXPECT_EQ(app.sheets.back(), sheet("Toolbar5", "msg008"));

    // A data set that lost a sample row is refused; what is on show stays.
    sqlite3_exec(app.db, "delete from devicedata where id=(select max(id) from devicedata)", nullptr, nullptr,
                 nullptr);
    // Remembered before the refused load, so that an unchanged count shows that no title was
    // posted for it.
    const std::size_t titles = app.titles.size();
    cmds.showdatabase(&dry);
    EXPECT_EQ(app.sheets.back(), sheet("Toolbar5", "msg197"));
    EXPECT_EQ(app.titles.size(), titles);
    EXPECT_TRUE(app.sets.current()->failureHumi);
    // Left running to the end of the test, so a command added after this point would meet a store
    // in progress.
    app.ctx.work.beginStore();
    cmds.showdatabase(nullptr);
    EXPECT_EQ(app.sheets.back(), sheet("Toolbar5", "msg007"));
}

TEST_F(StoreUi, SummaryOfATemperatureOnlyFahrenheitLogger) {
    download(12, 40);
    app.rec.iTemp = kFahrenheitUnit;
    // The limit is in tenths of a degree Celsius: 250 is 25.0, and 25.0 * 9 / 5 + 32 gives the
    // 77.0 expected below. It has to be set before storeAs(), which saves the record as it stands.
    setBe16(app.rec.iUptemp, 250);
    storeAs(QStringLiteral("fahrenheit"));
    cmds.showdatabase(nullptr);
    EXPECT_EQ(app.dev.iDownhumiCount, 0);
    for (const char *name : {"my51", "myDataReportGernalTempUp"})
        EXPECT_EQ(tab.label(name)->text(), QStringLiteral("77.0")) << name;
    // Without humidity samples these labels hold a single space, not an empty text or a zero.
    for (const char *name : {"my61", "my63", "my71", "my73", "my83", "myDataReportGernalHumiMax",
                             "myDataReportGernalHumiUp", "myDataReportGernalHumiPjValue"})
        EXPECT_EQ(tab.label(name)->text(), QStringLiteral(" ")) << name;
    EXPECT_EQ(tab.label("my23")->text(), QStringLiteral("°F"));
    EXPECT_EQ(tab.label("my00")->text(), msg("msg025"));
}

// Each edit in a search field emits a new set of bounds, in the order upper and lower temperature,
// upper and lower humidity, then the time span in seconds. Values are in tenths, and 100001 or
// -100001 marks a bound left open.
TEST_F(StoreUi, SearchBoundsFollowEveryEdit) {
    download(12);
    storeAs(QStringLiteral("search"));
    cmds.showdatabase(nullptr);
    QLineEdit *up = tab.mySearchTempUp();
    QTest::keyClicks(up, QStringLiteral("25.55"));
    ASSERT_FALSE(searches.empty());
    // The second decimal is cut, not rounded: 25.55 gives 255. The span is 660 because 12 samples
    // a minute apart cover 11 intervals of 60 seconds.
    EXPECT_EQ(searches.back(), (std::array<int, 5>{255, -100001, 100001, -100001, 660}));
    // Five key presses remove the five characters of "25.55"; an empty field turns back into the
    // open bound and not into 0.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(up, Qt::Key_Backspace);
    EXPECT_EQ(searches.back()[0], 100001);

    // Changing the kind of search swaps which pair of fields is enabled.
    tab.mySearchMatrix()->button(2)->click();
    EXPECT_EQ(kindChanges, 1);
    EXPECT_FALSE(tab.mySearchTempUp()->isEnabled());
    EXPECT_TRUE(tab.mySearchHumiUp()->isEnabled());
    QTest::keyClicks(tab.mySearchHumiDown(), QStringLiteral("-5.55"));
    // -5.55 becomes -55, so the cut goes towards zero; rounding down would give -56. The
    // temperature bounds stay open because their fields are not in use.
    EXPECT_EQ(searches.back(), (std::array<int, 5>{100001, -100001, 100001, -55, 660}));
    tab.mySearchMatrix()->button(2)->click(); // already the kind: nothing
    EXPECT_EQ(kindChanges, 1);
}

// On a model without humidity the humidity kind can still be chosen, but then neither pair of
// fields is enabled and all four value bounds stay open.
TEST_F(StoreUi, HumiditySearchOnATemperatureOnlyModelStaysOpen) {
    download(12, 40);
    storeAs(QStringLiteral("t40"));
    cmds.showdatabase(nullptr);
    tab.mySearchMatrix()->button(2)->click();
    EXPECT_FALSE(tab.mySearchHumiUp()->isEnabled());
    EXPECT_FALSE(tab.mySearchHumiDown()->isEnabled());
    EXPECT_FALSE(tab.mySearchTempUp()->isEnabled());
    // The time range still works when no value field does. Moving the start by 60 seconds shortens
    // the span from 660 to 600.
    tab.myStartTime()->setDateTime(tab.myStartTime()->dateTime().addSecs(60));
    ASSERT_FALSE(searches.empty());
    EXPECT_EQ(searches.back(), (std::array<int, 5>{100001, -100001, 100001, -100001, 600}));
}

// Deleting takes two calls: mydeletedatabase() checks the state and asks, naming the data set, and
// cleardatabase() carries it out.
TEST_F(StoreUi, DeleteAsksThenDeletesTheChosenDataSet) {
    download(10);
    cmds.mydeletedatabase();
    EXPECT_EQ(app.sheets.back(), sheet("Toolbar11", "msg048")); // a download is on show

    storeAs(QStringLiteral("older"));
    download(15);
    storeAs(QStringLiteral("newer"));
    cmds.showdatabase(nullptr);
    app.ctx.work.beginStore();
    cmds.mydeletedatabase();
    EXPECT_EQ(app.sheets.back(), sheet("Toolbar11", "msg047"));
    // Without this the next request would be refused with msg047 again and never reach the
    // question.
    app.ctx.work.endStore();

    cmds.mydeletedatabase();
    // Exactly one question, so the two refused requests above did not ask.
    ASSERT_EQ(app.confirms.size(), 1u);
    EXPECT_EQ(std::get<0>(app.confirms[0]), 6);
    EXPECT_EQ(std::get<1>(app.confirms[0]), msg("Toolbar11"));
    EXPECT_EQ(std::get<2>(app.confirms[0]), msgf("msg018", {QStringLiteral("newer")}));
    EXPECT_EQ(app.ctx.alertconxt, Confirmation::ClearDatabase);
    EXPECT_EQ(count("select count(*) from devicelist"), 2); // asking deletes nothing

    // Looked up now because the name can no longer be resolved to an id once the data set is
    // deleted.
    const int newer = datasetidforname(app.db, "newer");
    cmds.cleardatabase(); // the first button
    // The longest query has 52 fixed characters; with up to 11 for the id and the closing zero it
    // needs 64 bytes.
    char sql[96];
    for (const char *table : {"deviceattribute", "devicetotaldata", "devicedata"}) {
        std::snprintf(sql, sizeof sql, "select count(*) from %s where deviceid=%d", table, newer);
        EXPECT_EQ(count(sql), 0) << table;
    }
    EXPECT_EQ(count("select count(*) from devicelist"), 1);
    // After the delete the remaining data set is loaded in its place, with its own ten samples.
    EXPECT_EQ(app.titles.back(),
              tsformat(QStringLiteral("%@-%@"), {msg("Toolbar5"), QStringLiteral("older")}));
    EXPECT_EQ(app.dev.iDowntempCount, 10);
}

TEST_F(StoreUi, BackupAndRestore) {
    int chosen = 0;
    const QString target = dir.filePath(QStringLiteral("saved.tamseldat"));
    cmds.chooseBackupFile = [&] { return ++chosen, target; };
    // The database is still empty here, so the backup is refused before a file is asked for; the
    // count of 0 below depends on this call coming first.
    cmds.myCopyDatabase();
    // In English, English; the Chinese table keeps the texts the backup always had.
    EXPECT_EQ(app.sheets.back(),
              Sheet(QStringLiteral("Back Up Local Data"), QStringLiteral("The local data file is empty!")));
    EXPECT_EQ(mytamsel::text("zh_CN", "msg352"), QStringLiteral("备份本地数据"));
    EXPECT_EQ(mytamsel::text("zh_CN", "msg353"), QStringLiteral("本地数据文件为空！"));
    EXPECT_EQ(mytamsel::text("zh_CN", "msg354"), QStringLiteral("备份数据文件"));
    EXPECT_EQ(mytamsel::text("zh_CN", "msg355"), QStringLiteral("%@不是合法数据文件，或者数据为空！"));
    EXPECT_EQ(chosen, 0);

    download(10);
    storeAs(QStringLiteral("mine"));
    {
        // Something that is not a database already lies at the target, so the backup has to
        // replace it. The block closes the file, and so writes its text out, before the copy
        // starts.
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("an older backup");
    }
    cmds.myCopyDatabase();
    EXPECT_EQ(chosen, 1);
    EXPECT_TRUE(isrestoresource(target));
    // A backup made says so.
    EXPECT_EQ(app.sheets.back(), Sheet(msg("msg352"), msgf("msg331", {target})));
    // A backup that could not be made says so, instead of passing for one.
    const QString nowhere = dir.filePath(QStringLiteral("missing-folder/saved.tamseldat"));
    cmds.chooseBackupFile = [&] { return nowhere; };
    cmds.myCopyDatabase();
    EXPECT_EQ(app.sheets.back(), Sheet(msg("msg352"), msgf("msg215", {nowhere})));
    EXPECT_FALSE(QFile::exists(nowhere));

    // Refused restores name the file and keep the current database.
    const QString emptyBackup = dir.filePath(QStringLiteral("empty.tamseldat"));
    {
        // A well-formed database without any data set; the text file below is no database at all.
        // Both must give the same refusal.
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
        // The name is captured by value because the callback stays in cmds after this pass of the
        // loop.
        cmds.chooseRestoreFile = [bad] { return bad; };
        cmds.myRestoreDatabase();
        EXPECT_EQ(
            app.sheets.back(),
            Sheet(msg("msg012"), bad + QStringLiteral(" is not a valid data file, or it holds no data!")));
        EXPECT_EQ(count("select count(*) from devicelist where name='mine'"), 1);
    }

    // A valid backup replaces the database; the next load shows its latest data set.
    const QString theirs = dir.filePath(QStringLiteral("theirs.tamseldat"));
    {
        // Builds the backup through the store functions themselves: startstore() hands out the id,
        // and savedatalog() files the samples under it. "theirs-b" comes second, so it is the one
        // the next load must show.
        sqlite3 *o = nullptr;
        ASSERT_TRUE(createdatabase(theirs, &o));
        tamseldevice d;
        fillDevice(d, 4);
        for (const char *n : {"theirs-a", "theirs-b"}) {
            int id = -1;
            ASSERT_EQ(startstore(o, n, makeRecord(), &id), StoreStart::Ok);
            ASSERT_EQ(savedatalog(o, id, d), DbResult::Ok);
        }
        // Closed before the restore, so that this handle holds nothing on the file that is about
        // to be read.
        sqlite3_close(o);
    }
    cmds.chooseRestoreFile = [theirs] { return theirs; };
    cmds.myRestoreDatabase();
    // The replaced database is kept beside it, named with the time, so the restore can be undone.
    const QStringList kept = QDir(dir.path()).entryList({QStringLiteral("tamsellog-*.tamseldat")});
    // A single kept file also shows that the two refused restores above did not set a copy aside.
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^tamsellog-\\d{8}-\\d{6}\\.tamseldat$"))
                    .match(kept[0])
                    .hasMatch());
    const QString keptPath = dir.filePath(kept[0]);
    EXPECT_EQ(app.sheets.back(),
              Sheet(msg("msg012"), msgf("msg011", {}) + QLatin1Char('\n') + msgf("msg199", {keptPath})));
    {
        sqlite3 *k = nullptr;
        // Opened read-only through a handle of its own, so that looking at the kept copy cannot
        // change it.
        ASSERT_EQ(sqlite3_open_v2(keptPath.toUtf8().constData(), &k, SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        EXPECT_EQ(queryInt(k, "select count(*) from devicelist where name='mine'"), 1);
        sqlite3_close(k);
    }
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
    app.sheets.clear();
    // Only the mark is set and no thread writes, which holds the running state still for both
    // commands.
    app.ctx.work.beginStore();
    cmds.myCopyDatabase();
    EXPECT_EQ(app.sheets.back().second, msg("msg189"));
    cmds.myRestoreDatabase();
    EXPECT_EQ(app.sheets.back().second, msg("msg189"));
    EXPECT_EQ(app.sheets.size(), 2u);
    // Neither callback was called: the refusal comes before the user has to choose a file.
    EXPECT_EQ(chosen, 0);
}

// Tries one file that is no database and one that another connection has locked. createdatabase()
// returns false for both and says so later, from the event loop.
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
    // The open transaction keeps other connections out until the holder is closed at the end of
    // the test.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    for (const QString &path : {corrupt, locked}) {
        FakeApp app;
        app.ctx.mydbFile = path;
        DatabaseCommands cmds(app.ctx);
        EXPECT_FALSE(cmds.createdatabase());
        // Nothing may be shown from within the call itself; the sheet appears only when events are
        // processed on the next line.
        EXPECT_TRUE(app.sheets.empty());
        QCoreApplication::processEvents();
        ASSERT_EQ(app.sheets.size(), 1u);
        EXPECT_EQ(app.sheets[0], Sheet(msgf("msg191", {path}), QString()));

        // The commands keep working without a database: no crash, no half-written state.
        app.rec = makeRecord();
        fillDevice(app.dev, 5);
        app.ctx.bFoundDevice = app.ctx.bHaveData = true;
        cmds.askName = [](QString *n) { return *n = QStringLiteral("x"), true; };
        app.showStaged();
        cmds.save2database();
        // The name prompt would have been accepted, so it is the absent database that must keep
        // the store from being marked as running.
        EXPECT_FALSE(app.ctx.work.storing());
        cmds.showdatabase(nullptr);
        EXPECT_FALSE(app.ctx.mBviewDatabase);
    }
    sqlite3_close(holder);
}

// Opening reads no page of the samples; the check of every page follows, on its own thread, and
// the file takes writes only once it has passed.
TEST(StoreStartUp, TheWholeFileIsCheckedAfterOpeningAndWritesWaitForIt) {
    qapp();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tamsellog.db"));
    makeFile(path, 8, 20000);
    StartUp s(path);
    ASSERT_TRUE(s.cmds.createdatabase());
    EXPECT_EQ(s.cmds.fileState(), DatabaseCommands::FileState::Checking);
    // This save and the one after finished() are the same call; the state of the file check alone
    // makes the difference.
    EXPECT_FALSE(s.save());
    ASSERT_FALSE(s.app.sheets.empty());
    EXPECT_EQ(s.app.sheets.back(), Sheet(msg("Toolbar6"), msgf("msg384", {0})));
    EXPECT_FALSE(s.app.ctx.work.storing());

    ASSERT_TRUE(s.finished());
    EXPECT_EQ(s.cmds.fileState(), DatabaseCommands::FileState::Passed);
    // Its progress, then its result.
    ASSERT_GE(s.statuses.size(), 2);
    // Only the part before the colon is compared, since the figure after it depends on how far the
    // check had got.
    EXPECT_TRUE(s.statuses.front().startsWith(msgf("msg380", {0}).section(QLatin1Char(':'), 0, 0)))
        << s.statuses.front().toStdString();
    EXPECT_EQ(s.statuses.back(), msg("msg381"));
    EXPECT_TRUE(s.save());
    EXPECT_EQ(queryInt(s.app.db, "select count(*) from devicelist where name='new'"), 1);
}

// A file whose pages are damaged opens (only its catalogue is read); the check after start-up finds
// the damage, says so, and from then on nothing is written into it or read from it, until a restore
// replaces it.
TEST(StoreStartUp, DamageFoundAfterStartUpIsToldAndTheFileTakesNoWrites) {
    qapp();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tamsellog.db"));
    makeFile(path, 8, 20000);
    ASSERT_TRUE(damageMiddlePage(path));
    // Taken before the app opens the file, and compared at the end of the refusals to show that
    // not one byte was written.
    const QByteArray damaged = fileBytes(path);
    StartUp s(path);
    ASSERT_TRUE(s.cmds.createdatabase());
    ASSERT_TRUE(s.finished());
    EXPECT_EQ(s.cmds.fileState(), DatabaseCommands::FileState::Damaged);
    ASSERT_EQ(s.app.sheets.size(), 1u);
    EXPECT_EQ(s.app.sheets[0], Sheet(msgf("msg382", {path}), msg("msg383")));
    // The handle is given up once the damage is known, so later commands have no connection to
    // read or write through.
    EXPECT_EQ(s.app.db, nullptr);

    EXPECT_FALSE(s.save());
    EXPECT_EQ(s.app.sheets.back(), Sheet(msg("Toolbar6"), msgf("msg382", {path}) + '\n' + msg("msg383")));
    EXPECT_FALSE(s.app.ctx.work.storing());
    // Set by hand so that the request gets past the refusal for a download on show and meets the
    // damaged state instead.
    s.app.ctx.mBviewDatabase = true; // a data set reopened before the damage was found
    s.cmds.mydeletedatabase();
    EXPECT_EQ(s.app.sheets.back().first, msg("Toolbar11"));
    EXPECT_TRUE(s.app.confirms.empty());
    s.app.ctx.mBviewDatabase = false;
    EXPECT_EQ(fileBytes(path), damaged);

    // A restore replaces it; the backup passed the engine's check, so the file takes writes again.
    const QString backup = dir.filePath(QStringLiteral("good.tamseldat"));
    makeFile(backup, 1, 10);
    s.cmds.chooseRestoreFile = [backup] { return backup; };
    s.cmds.myRestoreDatabase();
    EXPECT_EQ(s.cmds.fileState(), DatabaseCommands::FileState::Passed);
    EXPECT_TRUE(s.save());
    // One data set from the backup and one from the save that follows it.
    EXPECT_EQ(queryInt(s.app.db, "select count(*) from devicelist"), 2);
}

namespace {
// Another program's hold on the database file: an exclusive lock until released.
struct OtherProgram {
    // Null once the lock is released, which tells the destructor that nothing is left to do.
    sqlite3 *db = nullptr;
    explicit OtherProgram(const QString &path) {
        sqlite3_open(path.toUtf8().constData(), &db);
        sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    }
    // Ends the transaction and closes the handle. Clearing the pointer afterwards keeps the
    // destructor from closing it a second time.
    void release() {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        db = nullptr;
    }
    // Frees the lock when an ASSERT leaves the test early, before its own call of release().
    ~OtherProgram() {
        if (db)
            release();
    }
};
} // namespace

// Makes the store fail in four ways, each time for the same name "lost", and expects msg195 and
// only the rows of "kept" afterwards.
TEST_F(StoreUi, AFailedStoreSaysSoAndKeepsNothing) {
    download(5);
    storeAs(QStringLiteral("kept"));
    const struct {
        const char *what;
        const char *damage; // SQL run before the store, undone after it
        const char *repair;
        bool fullDisk;
    } cases[] = {
        {"full disk at COMMIT", nullptr, nullptr, true},
        {"sample table missing", "alter table devicedata rename to gone",
         "alter table gone rename to devicedata", false},
        {"sample table of another shape",
         "alter table devicedata rename to gone; create table devicedata(id integer primary key, deviceid "
         "integer)",
         "drop table devicedata; alter table gone rename to devicedata", false},
        {"header table missing", "alter table devicetotaldata rename to gone",
         "alter table gone rename to devicetotaldata", false},
    };
    for (const auto &c : cases) {
        download(3000); // more pages than the file has: the COMMIT must grow it
        if (c.damage) {
            ASSERT_EQ(sqlite3_exec(app.db, c.damage, nullptr, nullptr, nullptr), SQLITE_OK) << c.what;
        }
        cmds.askName = [](QString *out) { return *out = QStringLiteral("lost"), true; };
        {
            // Exists only for the full-disk row and only within this block. waitForStore() is
            // inside it so that the background COMMIT meets the full disk, while the repair and
            // the counts below do not.
            std::optional<fulldisk::Full> full;
            if (c.fullDisk)
                full.emplace();
            app.showStaged();
            cmds.save2database();
            cmds.waitForStore();
        }
        // waitForStore() can return with the store still marked as running; it is finished here so
        // that the sheet is there to be checked.
        if (app.ctx.work.storing())
            finishStore();
        EXPECT_EQ(app.sheets.back().second, msg("msg195")) << c.what;
        // The repair goes before the counts, which need the tables under their usual names.
        if (c.repair) {
            ASSERT_EQ(sqlite3_exec(app.db, c.repair, nullptr, nullptr, nullptr), SQLITE_OK) << c.what;
        }
        // One header row in each table and five samples are exactly the data set "kept".
        EXPECT_EQ(count("select count(*) from devicelist"), 1) << c.what;
        EXPECT_EQ(count("select count(*) from deviceattribute"), 1) << c.what;
        EXPECT_EQ(count("select count(*) from devicetotaldata"), 1) << c.what;
        EXPECT_EQ(count("select count(*) from devicedata"), 5) << c.what;
    }
    storeAs(QStringLiteral("lost")); // nothing is left over that would block the name
}

TEST_F(StoreUi, ARestoreWhoseCopyFailsKeepsTheDatabase) {
    download(5);
    storeAs(QStringLiteral("mine"));
    const QString theirs = dir.filePath(QStringLiteral("theirs.tamseldat"));
    {
        sqlite3 *o = nullptr;
        ASSERT_TRUE(createdatabase(theirs, &o));
        tamseldevice d;
        fillDevice(d, 20000); // larger than the database it is to replace
        int id = -1;
        ASSERT_EQ(startstore(o, "theirs", makeRecord(), &id), StoreStart::Ok);
        ASSERT_EQ(savedatalog(o, id, d), DbResult::Ok);
        sqlite3_close(o);
    }
    cmds.chooseRestoreFile = [theirs] { return theirs; };
    {
        // Declared after the backup file is complete, since building that file needs the disk as
        // well.
        fulldisk::Full full;
        cmds.myRestoreDatabase();
    }
    EXPECT_EQ(app.sheets.back(), Sheet(msg("msg012"), msgf("msg198", {app.ctx.mydbFile})));
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("tamsellog-*")}).isEmpty()); // no stray copy
    // The file on disk, read afresh, and the open handle both still hold the user's data set.
    sqlite3 *fresh = nullptr;
    // A second handle reads the file itself, whereas a query through app.db could be answered from
    // pages it already holds in memory.
    ASSERT_EQ(sqlite3_open_v2(app.ctx.mydbFile.toUtf8().constData(), &fresh, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    EXPECT_EQ(queryInt(fresh, "select count(*) from devicelist where name='mine'"), 1);
    EXPECT_EQ(queryInt(fresh, "select count(*) from devicedata"), 5);
    sqlite3_close(fresh);
    cmds.showdatabase(nullptr);
    EXPECT_EQ(app.titles.back(),
              tsformat(QStringLiteral("%@-%@"), {msg("Toolbar5"), QStringLiteral("mine")}));
}

// The ids in the list were read before the restore and may belong to other names after it.
// Whatever name the question shows must be the one that is deleted.
TEST_F(StoreUi, DeleteAfterARestoreRemovesTheDataSetItNames) {
    download(5);
    storeAs(QStringLiteral("a"));
    storeAs(QStringLiteral("b"));
    const QByteArray a("a");
    cmds.showdatabase(&a); // the list holds this database's ids; "a" is chosen
    // A backup whose ids belong to other names.
    const QString theirs = dir.filePath(QStringLiteral("theirs.tamseldat"));
    {
        sqlite3 *o = nullptr;
        ASSERT_TRUE(createdatabase(theirs, &o));
        tamseldevice d;
        fillDevice(d, 4);
        for (const char *n : {"x", "y", "z"}) {
            int id = -1;
            ASSERT_EQ(startstore(o, n, makeRecord(), &id), StoreStart::Ok);
            ASSERT_EQ(savedatalog(o, id, d), DbResult::Ok);
        }
        sqlite3_close(o);
    }
    cmds.chooseRestoreFile = [theirs] { return theirs; };
    cmds.myRestoreDatabase();
    cmds.mydeletedatabase();
    ASSERT_FALSE(app.confirms.empty());
    const QString asked = std::get<2>(app.confirms.back());
    cmds.cleardatabase();
    // Exactly the named data set is gone.
    for (const char *n : {"x", "y", "z"}) {
        // The test does not fix which data set is chosen after the restore. It takes the name from
        // the question, and expects that one gone and the other two still there.
        const bool named = asked == msgf("msg018", {QString::fromLatin1(n)});
        EXPECT_EQ(countdatasetname(app.db, n), named ? 0 : 1) << n << " asked: " << asked.toStdString();
    }
    EXPECT_EQ(count("select count(*) from devicelist"), 2);
}

TEST_F(StoreUi, AnotherProgramHoldingTheDatabase) {
    download(5);
    storeAs(QStringLiteral("held"));
    cmds.showdatabase(nullptr);
    {
        // A hold that ends within the wait: the store goes through.
        OtherProgram other(app.ctx.mydbFile);
        // Frees the lock from a second thread, because storeAs() keeps this one busy waiting for
        // the database.
        std::thread ends([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            other.release();
        });
        // A save is refused while a stored data set is on show, so that state is left first.
        app.ctx.mBviewDatabase = false;
        storeAs(QStringLiteral("waited"));
        // Joined before the block ends: destroying a thread that is still joinable ends the
        // program, and the thread uses "other" until it is done.
        ends.join();
    }
    const QByteArray held("held");
    const struct {
        const char *what;
        std::function<void()> run;
        Sheet expected;
    } cases[] = {
        {"store",
         [&] {
             download(5);
             cmds.askName = [](QString *out) { return *out = QStringLiteral("new"), true; };
             app.showStaged();
             cmds.save2database();
             cmds.waitForStore();
             if (app.ctx.work.storing())
                 finishStore();
         },
         sheet("Toolbar6", "msg196")},
        {"load", [&] { cmds.showdatabase(&held); }, sheet("Toolbar5", "msg196")},
        {"delete", [&] { cmds.cleardatabase(); }, sheet("Toolbar11", "msg196")},
    };
    // Comes after the 300 millisecond hold above, which a wait of only 50 would not have
    // outlasted.
    sqlite3_busy_timeout(app.db, 50); // no need to wait the full time here
    for (const auto &c : cases) {
        // Runs before the lock is taken because it has to read the file. It also brings back the
        // stored view that the download in the "store" case replaces.
        cmds.showdatabase(&held); // a stored data set on show, chosen in the list
        OtherProgram other(app.ctx.mydbFile);
        app.sheets.clear();
        c.run();
        ASSERT_FALSE(app.sheets.empty()) << c.what;
        EXPECT_EQ(app.sheets.back(), c.expected) << c.what;
        // Released before the count, which reads through app.db and would find the file locked.
        other.release();
        // "held" and "waited" are both still there, so the refused store added nothing and the
        // refused delete removed nothing.
        EXPECT_EQ(count("select count(*) from devicelist"), 2) << c.what;
    }
}

// Every operation on a server that does not answer is left to the store's thread: each call returns
// at once and nothing is said, the server's answer (here: its going away) is waited for there, and
// then each is told in the order asked.
TEST(StoreOnAStalledServer, EveryOperationReturnsAtOnceAndIsToldWhenTheServerAnswers) {
    qapp();
    QTemporaryDir dir;
    StalledServer stalled;
    ASSERT_NE(stalled.port, 0);
    const QString source = dir.filePath(QStringLiteral("source.tamseldat"));
    makeDatabaseFile(source, {"theirs"}, 4);
    FakeApp app;
    app.ctx.mydbFile = dir.filePath(QStringLiteral("tamsellog.db"));
    DatabaseCommands cmds{app.ctx};
    tamselstatus tab;
    cmds.setReportControl(&tab);
    ServerCheck check;
    // Its connection check passed a moment ago: the store is opened on its thread.
    const ServerCheck found{ServerProblem::None, QString()};
    // Passing the result of an earlier check lets the call return true without an answer from the
    // server; whether the store really opens is learned later.
    ASSERT_TRUE(cmds.switchStore(stalled.config(), &check, &found));
    EXPECT_EQ(check.problem, ServerProblem::None);
    app.rec = makeRecord();
    fillDevice(app.dev, 5);
    app.ctx.bFoundDevice = app.ctx.bHaveData = true;
    cmds.askName = [](QString *n) { return *n = QStringLiteral("mine"), true; };
    cmds.chooseRestoreFile = [source] { return source; };

    cmds.showdatabase(nullptr);
    cmds.myCopyDatabase();
    cmds.myRestoreDatabase();
    app.showStaged();
    cmds.save2database();
    // The text after the check is evaluated only if the check fails, and then there is a first
    // sheet to read.
    EXPECT_TRUE(app.sheets.empty()) << app.sheets.front().second.toStdString();
    EXPECT_TRUE(cmds.waitingForServer());
    EXPECT_TRUE(app.ctx.work.storing()); // a second store, a load, a delete are refused meanwhile
    EXPECT_EQ(app.posted.size(), 0u);

    // Ends the wait of all four operations at once; until here none of them had an outcome to
    // tell.
    stalled.goAway();
    ASSERT_TRUE(waitFor([&] { return !cmds.waitingForServer(); }));
    const QString server = stalled.config().describe();
    QStringList titles;
    for (const Sheet &s : app.sheets)
        titles << s.first;
    // The failed opening is told first, under the server's description, followed by load, backup,
    // restore and save in the order they were called.
    EXPECT_EQ(titles, QStringList({msgf("msg297", {server}), msg("Toolbar5"), msg("msg352"), msg("msg012"),
                                   msg("Toolbar6")}));
    ASSERT_EQ(app.sheets.size(), 5u);
    EXPECT_EQ(app.sheets[1].second, msg("msg282")); // not loaded, on the server
    EXPECT_EQ(app.sheets[4].second, msg("msg280")); // not stored, on the server
    // The failed save gives up its running mark and the failed load does not switch the view, so
    // the app can go on from here.
    EXPECT_FALSE(app.ctx.work.storing());
    EXPECT_FALSE(app.ctx.mBviewDatabase);
}
