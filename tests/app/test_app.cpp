// The whole application against the simulated logger, offscreen: start-up, the exit question, and a
// plugged-in logger found, read and downloaded into every view.
#include "app/DownloadDialog.h"
#include "app/myToolbarController.h"
#include "commands/DatabaseCommands.h"
#include "core/mytamsel.h"
#include "core/textcodec.h"
#include "reports/ReportSettings.h"
#include "settings/CredentialStore.h"
#include "settings/SettingsKeys.h"
#include "store/SqliteDatabase.h"
#include "tests/SavePanelDriving.h"
#include "tests/app/SimulatedApp.h"
#include "tests/reports/PopplerTools.h"
#include "tools/LoggerSimulator.h"
#include "views/myLogTabController.h"
#include "views/myTamselplotView.h"
#include "views/tamselstatus.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <QComboBox>
#include <QLineEdit>
#include <QToolBar>
#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {
// Runs the application inside one temporary home and checks what a user would see: message boxes,
// titles, views, written files and outgoing mail. A typical test prepares a LoggerSimulator,
// starts it on a link under the home, writes settings, builds App on that link and waits for event
// codes before comparing results. The simulator is declared ahead of App, so App is destroyed
// first. Home, settings and database file are shared by the tests, so one test can meet what
// another left there. main sets gHome before the tests run and owns the directory behind it.
QTemporaryDir *gHome = nullptr;

// A stand-in mailer instead of the driver's server (on port 25 as set): it records each call, its
// arguments and what came on its standard input, as a line of JSON in log, and refuses the recipient
// whose address starts with "b@".
struct FakeMailer {
    // Absolute path, because it is written into the script and the tests open the same file. Two
    // mailer runs leave two lines in it.
    QString log;
    // The initialiser reads the variable before the constructor body unsets it. The destructor
    // puts the value back, so a later test that talks to the driver's server finds its port again.
    QByteArray driverPort = qgetenv("TAMSEL_SMTP_PORT");
    explicit FakeMailer(const char *name) : log(gHome->filePath(QLatin1String(name) + ".log")) {
        const QString script = gHome->filePath(QLatin1String(name) + ".py");
        QFile f(script);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("import json, sys\n"
                "entry = {'argv': sys.argv[1:], 'stdin': sys.stdin.read()}\n"
                "open(" +
                ("'" + log + "'").toUtf8() +
                ", 'a').write(json.dumps(entry) + '\\n')\n"
                "sys.exit(1 if sys.argv[5].startswith('b@') else 0)\n");
        qputenv("TAMSEL_MAILER", script.toUtf8());
        // With the variable gone the port handed to the mailer is the set one, which the mail test
        // expects as "25".
        qunsetenv("TAMSEL_SMTP_PORT");
    }
    ~FakeMailer() {
        qunsetenv("TAMSEL_MAILER");
        qputenv("TAMSEL_SMTP_PORT", driverPort);
    }
};

} // namespace

// Start-up on a link where nothing answers. The work directory and database must exist as soon as
// App is built, with no logger needed, while the port failure arrives later and has to be waited
// for as event "4".
TEST(Application, StartsCreatesWorkDirectoryAndAsksBeforeQuitting) {
    App app(gHome->filePath("no-logger-here"));
    EXPECT_TRUE(QFileInfo(gHome->filePath("Tamsel")).isDir());
    EXPECT_TRUE(QFileInfo::exists(gHome->filePath("Tamsel/tamsellog.db")));
    EXPECT_EQ(settingValue(keys::myautoupload), "1");
    EXPECT_TRUE(app.ctl->mainWindow()->isVisible());

    // No logger: the first failure to open the port is reported once.
    ASSERT_TRUE(waitFor([&] { return app.events.contains("4"); }));
    // Exactly one box: a second failure to open the port must not put another one on top.
    EXPECT_EQ(sheets(app.ctl->mainWindow(), msg("msg029")).size(), 1);

    // Closing the window only asks; the second button leaves everything as it was.
    app.ctl->mainWindow()->close();
    // Lets whatever the close request queued run before the boxes are looked up; the same is done
    // after the button click below.
    QCoreApplication::processEvents();
    const auto asked = sheets(app.ctl->mainWindow(), msg("msg001"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0]->informativeText(), msg("msg024"));
    button(asked[0], msg("msg003"))->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(app.ctl->mainWindow()->isVisible());
    EXPECT_TRUE(sheets(app.ctl->mainWindow(), msg("msg001")).isEmpty());
}

// A full automatic download with humidity, followed from the event codes through the data set to
// the plot picture and the PDF. The simulator's own history is the reference, so samples are
// compared as raw integers in tenths and rounding plays no part until the report's text is
// checked.
TEST(Application, PluggedInLoggerIsReadAndDownloadedIntoEveryView) {
    LoggerSimulator sim;
    sim.setModel(41);
    // Tenths, in the order upper and lower temperature, upper and lower humidity: 300 is 30.0 and
    // -100 is -10.0.
    sim.setLimits(300, -100, 800, 200);
    sim.generateHistory(250, 1718000000);
    const QString link = gHome->filePath("logger");
    ASSERT_TRUE(sim.start(link));
    setSetting(keys::myautoupload, "1");

    App app(link);
    // The order matters as well as the content. Only the first eight codes are compared, so codes
    // that arrive after "14" do not fail the test; if the wait runs out, the codes seen so far are
    // printed.
    const QStringList expected{"5", "1", "25", "1", "24", "2", "3", "14"};
    ASSERT_TRUE(waitFor([&] { return app.events.size() >= expected.size(); }, 60000))
        << app.events.join(' ').toStdString();
    EXPECT_EQ(app.events.mid(0, expected.size()), expected);

    const tamseldevice &d = app.ctl->dataSet();
    const auto temp = sim.historyTemp();
    const auto humi = sim.historyHumi();
    // Asserted, not just expected, because the loop below relies on 250 samples being there.
    ASSERT_EQ(d.iDowntempCount, 250);
    EXPECT_EQ(d.iDownhumiCount, 250);
    EXPECT_EQ(d.havehumi, 1);
    for (int i = 0; i < 250; ++i) {
        ASSERT_EQ(d.temp[i], temp[i]) << i;
        ASSERT_EQ(d.humi[i], humi[i]) << i;
    }
    EXPECT_TRUE(app.ctl->context().bHaveData);
    EXPECT_TRUE(app.ctl->myTabView()->isVisible());
    EXPECT_FALSE(app.ctl->statusview()->isVisible());
    EXPECT_TRUE(app.ctl->mainWindow()->windowTitle().startsWith(msg("msg026") + "-[" + msg("Toolbar2")));

    app.ctl->waitForPdf(); // the curve picture and the report are written off the main thread
    const QImage picture(gHome->filePath("Tamsel/tmpplot.png"));
    EXPECT_EQ(picture.size(), QSize(1204, 428));
    // The curve tab was never shown, yet the frame follows the laid-out view: its left edge runs
    // down the whole chart, not round a default-sized box in a corner.
    int frameDots = 0;
    // Samples one pixel column, x = 10, over the 380 rows from 20 to 399. More than 50 dots that
    // are not white are needed, which a frame drawn round a small box in a corner would not give
    // at this place.
    for (int y = 20; y < 400; ++y)
        frameDots += picture.pixelColor(10, y) != Qt::white ? 1 : 0;
    EXPECT_GT(frameDots, 50);
    app.ctl->waitForPdf();
    // The automatic report holds every downloaded sample: 120 a page after the first page.
    const QString pdf = gHome->filePath("Tamsel/Text1.pdf");
    // The first page carries no samples, so 250 records take pages 2 (1 to 120), 3 (121 to 240)
    // and 4 (241 to 250). That is why the first record is looked for on page 2 and the last on
    // page 4.
    EXPECT_EQ(pdfPageCount(pdf), 4);
    // Builds the pattern of one printed record: its number counted from 1, any date and time, then
    // both values with one decimal, so a raw 253 is looked for as 25.3. The word boundary in front
    // keeps record 1 from matching the end of 11.
    const auto row = [&](int i) {
        return QRegularExpression(QString(R"(\b%1\s+\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\s+%2\s+%3\b)")
                                      .arg(i + 1)
                                      .arg(temp[i] * 0.1, 0, 'f', 1)
                                      .arg(humi[i] * 0.1, 0, 'f', 1));
    };
    EXPECT_TRUE(pdfPageText(pdf, 2).contains(row(0))) << row(0).pattern().toStdString();
    EXPECT_TRUE(pdfPageText(pdf, 4).contains(row(249))) << row(249).pattern().toStdString();
    EXPECT_EQ(app.ctl->plotView()->temp_count(), 250);
}

// Two ways a download falls short. A block that stays silent leaves a partial data set that is
// shown and marked as short; a record count above the capacity is refused before any data is
// taken. Both must end with the download dialog gone and one notice that names the numbers.
TEST(Application, AHistoryThatCannotBeReadWholeIsNamedSo) {
    struct Case {
        const char *name;
        // -1 leaves the simulator's normal behaviour in place. Blocks are counted from 0, so
        // blockSilent 1 is the second block of 100 and the 300 records end at 100. The header
        // count 16001 is one more than the 16000 named in the notice.
        int blockSilent, headerCount;
        QStringList events;
        QString notice;
        int shown; // records in the data set afterwards (-1: the download took none)
    } cases[] = {
        {"unreadable block",
         1,
         -1,
         {"5", "1", "25", "1", "24", "2", "27", "3", "14"},
         msgf("msg205", {100, 300}),
         100},
        {"count above the capacity",
         -1,
         16001,
         {"5", "1", "25", "1", "27"},
         msgf("msg206", {16001, 16000}),
         -1},
    };
    setSetting(keys::myautoupload, "1");
    // Simulator and App live for one turn of the loop. App goes first and the simulator after it,
    // so the next case can start on the same link path.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LoggerSimulator sim;
        sim.setModel(40);
        sim.generateHistory(300, 1718000000);
        sim.setSilence(c.blockSilent, -1);
        sim.setHeaderCount(c.headerCount);
        const QString link = gHome->filePath("logger-partial");
        ASSERT_TRUE(sim.start(link));
        App app(link);
        ASSERT_TRUE(waitFor([&] { return app.events.size() >= c.events.size(); }, 60000))
            << app.events.join(' ').toStdString();
        // Compared whole, unlike the full download above: in the refused case "24", "2", "3" and
        // "14" must be absent, since no data was taken to show.
        EXPECT_EQ(app.events, c.events);
        EXPECT_EQ(app.ctl->downloadDialog(), nullptr);
        const auto told = sheets(app.ctl->mainWindow(), msg("Toolbar2"));
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told[0]->informativeText(), c.notice);
        app.ctl->waitForPdf();
        // Nothing was taken in the refused case, so there is no count, title or report of a
        // partial set to check.
        if (c.shown < 0)
            continue;
        EXPECT_EQ(app.ctl->dataSet().iDowntempCount, c.shown);
        EXPECT_EQ(app.ctl->plotView()->temp_count(), c.shown);
        // Everything that shows the data set says it is short: the title, the curve tab, the report.
        EXPECT_TRUE(app.ctl->mainWindow()->windowTitle().endsWith(msgf("msg302", {c.shown, 300}) + "]"))
            << app.ctl->mainWindow()->windowTitle().toStdString();
        EXPECT_TRUE(
            app.ctl->logTabController()->analysisLabel()->text().startsWith(msgf("msg300", {c.shown, 300})));
        const QString page1 = pdfPageText(gHome->filePath("Tamsel/Text1.pdf"), 1);
        // Records are 60 seconds apart, so the 100th lies 99 * 60 = 5940 seconds after the first.
        // The report must give this time as its end and not that of the 300th record, which did
        // not arrive. The time is formatted in local time.
        const QString lastArrived = QDateTime::fromSecsSinceEpoch(1718000000 + (c.shown - 1) * 60)
                                        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The filled-in message is escaped because it is matched as plain text, and characters
        // such as brackets would otherwise act as pattern syntax.
        EXPECT_TRUE(
            page1.contains(QRegularExpression(msg("msg141") + "\\s+" + QString::number(c.shown) + " " +
                                              QRegularExpression::escape(msgf("msg301", {300})))))
            << page1.toStdString();
        EXPECT_TRUE(page1.contains(QRegularExpression(msg("msg153") + "\\s+" + lastArrived)))
            << page1.toStdString();
    }
}

// Checks the limit from both sides: a difference of 5 seconds is accepted and 6 is asked about,
// whether the logger is ahead or behind. With the computer at 1000, a logger at 994 brings the
// question up and one at 995 does not.
TEST(Application, ClockQuestionOnlyBeyondFiveSeconds) {
    App app(gHome->filePath("no-logger-here"));
    struct Case {
        long long offset; // logger clock minus computer clock; 0 = no clock read
        bool asks;
    } cases[] = {{-5, false}, {5, false}, {-6, true}, {6, true}, {0, false}};
    // Takes away earlier clock questions so that the count after UpdateUI stands for that one
    // call.
    const auto closeAll = [&] {
        for (QMessageBox *b : sheets(app.ctl->mainWindow(), msg("msg110")))
            b->close();
    };
    for (const Case &c : cases) {
        // The check compares whole seconds: a run that straddles a second boundary
        // sees an offset one off, so it is repeated within the same second.
        long long now = 0;
        qsizetype shown = 0;
        do {
            closeAll();
            now = static_cast<long long>(std::time(nullptr));
            // 0 is passed as it is, not added to the current time, because it stands for a clock
            // that was not read; now + 0 would instead test two clocks that agree.
            app.ctl->setDevClockTime(c.offset ? now + c.offset : 0);
            QCoreApplication::processEvents();
            // Done again because handling the queued events may itself bring up a question, which
            // would then be counted with the one from UpdateUI.
            closeAll();
            app.ctl->UpdateUI("22");
            // Counted straight after the call, without running the event loop, so the question
            // must be up when UpdateUI returns.
            shown = sheets(app.ctl->mainWindow(), msg("msg110")).size();
        } while (static_cast<long long>(std::time(nullptr)) != now);
        EXPECT_EQ(shown, c.asks ? 1 : 0) << c.offset;
        closeAll();
    }
}

namespace {
// A failed ASSERT leaves this helper and not the test that called it: the test is marked as failed
// but goes on with its next step. QLineEdit::setText emits textChanged but not textEdited, so code
// that listens for typing alone does not notice this change.
void setText(QWidget *panel, const char *name, const QString &text) {
    auto *e = panel->findChild<QLineEdit *>(QLatin1String(name));
    ASSERT_NE(e, nullptr) << name;
    e->setText(text);
}
// Choosing the index that is already current emits no change signal.
void setIndex(QWidget *panel, const char *name, int index) {
    auto *c = panel->findChild<QComboBox *>(QLatin1String(name));
    ASSERT_NE(c, nullptr) << name;
    c->setCurrentIndex(index);
}
// A missing field reads as empty, which fails a comparison with any of the texts expected here, so
// no separate check is needed.
QString textOf(QWidget *panel, const char *name) {
    auto *e = panel->findChild<QLineEdit *>(QLatin1String(name));
    return e ? e->text() : QString();
}
// Answers the one visible confirmation with this message by its first button.
bool confirm(QMainWindow *w, const QString &message) {
    const auto found = sheets(w, message);
    // No box, or two with the same message, both give false. The caller then stops instead of
    // answering a box it did not mean.
    if (found.size() != 1)
        return false;
    QAbstractButton *ok = button(found[0], msg("msg002"));
    if (!ok)
        return false;
    QTest::mouseClick(ok, Qt::LeftButton);
    QCoreApplication::processEvents();
    return true;
}
} // namespace

// Drives the status panel as a user does and reads the result back from the simulator's status
// record, not from the application, so a value that is shown but not sent would be caught. Each
// step clears the event list first, so a code left over from an earlier step cannot satisfy the
// wait.
TEST(Application, ConfigurationCommandsChangeTheLogger) {
    LoggerSimulator sim;
    sim.setModel(41);
    sim.setWorkState(1);
    // Starts 1000 seconds slow, so the clock check further down can pass only if the clock was
    // really set.
    sim.setClockOffset(-1000);
    sim.generateHistory(50, 1718000000);
    const QString link = gHome->filePath("logger-config");
    ASSERT_TRUE(sim.start(link));
    // No automatic download here: it would put the data tabs in place of the status panel this
    // test works on.
    setSetting(keys::myautoupload, "0");

    App app(link);
    QMainWindow *w = app.ctl->mainWindow();
    ASSERT_TRUE(waitFor([&] { return app.events.contains("25"); }));
    clickItem(app.ctl->toolbar(), 2);
    ASSERT_TRUE(waitFor([&] { return app.events.contains("26"); }));
    QWidget *panel = app.ctl->statusview();
    EXPECT_TRUE(panel->isVisible());

    // The recording settings, saved with the confirmation, reach the logger exactly.
    setText(panel, "myRecordInterval", "00:02:30");
    setText(panel, "myStatusID", "7");
    setText(panel, "myTempUp", "35.5");
    setText(panel, "myTempDown", "-12.5");
    setText(panel, "mytempfix", "1.5");
    setText(panel, "myhumiUp", "85.0");
    setText(panel, "myhumiDown", "15.0");
    setText(panel, "myhumifix", "-2.0");
    setText(panel, "myStartDelay", "1.5");
    setIndex(panel, "myTempUnit", 0);
    setIndex(panel, "myButtonStop", 1);
    setIndex(panel, "myVolumSettings", 1);
    setIndex(panel, "myAlarmSettings", 1);
    app.events.clear();
    const auto panelButton = [&](const char *name) {
        return panel->findChild<QPushButton *>(QLatin1String(name));
    };
    click(panelButton("mybtsaveconf"));
    ASSERT_TRUE(confirm(w, msg("msg092")));
    // Waits for the write, "18", and then for a "1" after it, which comes with the status read
    // that follows. The list compares whole strings, so "18" does not count as a "1". Checking
    // earlier could find the panel still waiting for its new values.
    ASSERT_TRUE(waitFor([&] {
        return app.events.contains("18") && app.events.lastIndexOf("1") > app.events.indexOf("18");
    })) << app.events.join(' ').toStdString();
    const status_response s = sim.statusRecord();
    EXPECT_EQ(s.iStation, 7);
    // The interval is summed to seconds, 2 * 60 + 30 = 150, so the check holds however the logger
    // splits it into hours, minutes and seconds.
    EXPECT_EQ(s.iHour1 * 3600 + s.iMin1 * 60 + s.iSecs1, 150);
    // Values with one decimal travel as whole tenths, sign included: 35.5 becomes 355 and -12.5
    // becomes -125.
    EXPECT_EQ(status::upTemp(s), 355);
    EXPECT_EQ(status::downTemp(s), -125);
    EXPECT_EQ(s.iTempfix, 15);
    EXPECT_EQ(status::upHumiUnsigned(s), 850);
    EXPECT_EQ(status::downHumiSigned(s), 150);
    EXPECT_EQ(status::humiFix(s), -20);
    EXPECT_EQ(s.iDelay, 0x11);
    EXPECT_EQ(s.iStop, 0x31);
    EXPECT_EQ(s.iSound, 0x31);
    EXPECT_EQ(s.iVolume, 10);
    // The panel shows them after the automatic status read.
    EXPECT_EQ(textOf(panel, "myStatusID"), "7");
    EXPECT_EQ(textOf(panel, "myRecordInterval"), "00:02:30");
    EXPECT_EQ(textOf(panel, "myTempDown"), "-12.5");

    // Clock, number text and a Chinese user text.
    app.events.clear();
    click(panelButton("mybtsetclock"));
    ASSERT_TRUE(waitFor([&] { return app.events.contains("6"); }));
    // Two seconds are allowed, as time passes between taking the computer's clock and comparing
    // it.
    EXPECT_LE(std::llabs(sim.clockOffset()), 2);
    setText(panel, "myProductinf", "LAB-42");
    click(panelButton("mybtsetnumber"));
    ASSERT_TRUE(waitFor([&] { return app.events.contains("10"); }));
    EXPECT_EQ(fieldBytes(sim.statusRecord().productinf, 10), QByteArray("LAB-42"));
    // Six Chinese characters and a space: 13 bytes in GBK, well within the field of 100. The
    // comparison is made on the encoded bytes, and the title is checked for the first five
    // characters, which include the space.
    const QString user = QString::fromUtf8("冷库一号 温度");
    setText(panel, "myUserInf", user);
    click(panelButton("mybtuserinf"));
    ASSERT_TRUE(waitFor([&] { return app.events.contains("8"); }));
    EXPECT_EQ(fieldBytes(sim.statusRecord().userinf, 100), toGBK(user));
    EXPECT_TRUE(w->windowTitle().contains(user.left(5)));

    // Stopping: confirmed once, then refused because the logger has stopped.
    app.events.clear();
    clickItem(app.ctl->toolbar(), 12);
    ASSERT_TRUE(confirm(w, msg("msg049")));
    // The same wait as after saving: the stop, "12", must be followed by a fresh "1" before the
    // work state is looked at. It was set to 1 at the start and must now be 2.
    ASSERT_TRUE(waitFor(
        [&] { return app.events.contains("12") && app.events.lastIndexOf("1") > app.events.indexOf("12"); }));
    EXPECT_EQ(sim.statusRecord().iWorkstats, 2);
    clickItem(app.ctl->toolbar(), 12);
    bool refused = false;
    // Other boxes may carry the same title, so it is enough that one of them holds the refusal.
    for (QMessageBox *b : sheets(w, msg("Toolbar13")))
        refused |= b->informativeText() == msg("msg090");
    EXPECT_TRUE(refused);
}

TEST(Application, EveryToolbarItemRunsItsOwnOperationInAnyOrder) {
    App app(gHome->filePath("no-logger-here"));
    QMainWindow *w = app.ctl->mainWindow();
    ASSERT_TRUE(waitFor([&] { return app.events.contains("4"); }));
    // The port failure's box is still open here. Closing it lets the checks below count exactly
    // one box for each item.
    for (QMessageBox *b : w->findChildren<QMessageBox *>())
        b->close();
    QCoreApplication::processEvents();
    // Without a logger and without data every item refuses with its own message.
    struct Row {
        int tag;
        QString title, informative;
    } rows[] = {
        {0, msg("msg004"), msg("msg005")},     {1, msg("Toolbar2"), msg("msg005")},
        {2, msg("msg009"), msg("msg005")},     {4, msg("Toolbar5"), msg("msg008")},
        {5, msg("Toolbar6"), msg("msg005")},   {6, msg("Toolbar7"), msg("msg006")},
        {7, msg("msg358"), msg("msg006")},     {8, msg("Toolbar9"), msg("msg006")},
        {9, msg("Toolbar10"), msg("msg006")},  {10, msg("Toolbar11"), msg("msg048")},
        {11, msg("Toolbar12"), msg("msg006")}, {12, msg("Toolbar13"), msg("msg005")},
    };
    QToolBar *bar = app.ctl->toolbar();
    // Finds an item by the number stored in its data, not by its place, so the same check serves
    // both orders. Each box is closed before the next item is triggered, because a box left open
    // could be counted again. A failed ASSERT ends the lambda, not the test.
    const auto check = [&](const QList<QAction *> &actions) {
        for (const Row &r : rows) {
            QAction *item = nullptr;
            for (QAction *a : actions)
                if (a->data().toInt() == r.tag)
                    item = a;
            ASSERT_NE(item, nullptr) << r.tag;
            EXPECT_FALSE(item->icon().isNull()) << r.tag;
            item->trigger();
            QCoreApplication::processEvents();
            const auto shown = sheets(w, r.title);
            ASSERT_EQ(shown.size(), 1) << r.tag;
            EXPECT_EQ(shown[0]->informativeText(), r.informative) << r.tag;
            shown[0]->close();
            QCoreApplication::processEvents();
        }
    };
    check(bar->actions());
    // Reversed, as the customisation dialog may leave it: each item keeps its image and operation.
    QList<QAction *> reversed = bar->actions();
    std::reverse(reversed.begin(), reversed.end());
    // actions() returns its own list, so removing items does not disturb the loop. removeAction
    // takes an action off the bar without deleting it, so the pointers kept in the reversed list
    // stay valid.
    for (QAction *a : bar->actions())
        bar->removeAction(a);
    bar->addActions(reversed);
    EXPECT_EQ(bar->actions().first()->text(), msg("Toolbar13"));
    check(bar->actions());
    app.ctl->myAction1(13); // outside 0 to 12: nothing
    app.ctl->myAction1(-1);
    QCoreApplication::processEvents();
    // Closed boxes may still be children of the window, so visible ones are counted, not the
    // children found.
    int visible = 0;
    for (QMessageBox *b : w->findChildren<QMessageBox *>())
        visible += b->isVisible();
    EXPECT_EQ(visible, 0);
}

// The report commands are in the File menu too, each with its shortcut, and Ctrl+Q asks the exit
// question: the keys typed on the window run what the toolbar items run.
TEST(Application, FileMenuHoldsTheReportCommandsWithTheirShortcuts) {
    App app(gHome->filePath("no-logger-here"));
    QMainWindow *w = app.ctl->mainWindow();
    ASSERT_TRUE(waitFor([&] { return app.events.contains("4"); }));
    // Leaves no box open from the failed port, so the first row starts with a clear window.
    closeSheets(w);
    QMenu *file = w->menuBar()->findChild<QMenu *>(QStringLiteral("menuFile"));
    ASSERT_NE(file, nullptr);
    struct Row {
        QKeySequence keys;
        QString menuText, title, informative;
    } rows[] = {
        {QKeySequence("Ctrl+Shift+T"), msg("msg359"), msg("Toolbar9"), msg("msg006")},
        {QKeySequence("Ctrl+Shift+E"), msg("msg360"), msg("Toolbar7"), msg("msg006")},
        {QKeySequence("Ctrl+Shift+P"), msg("msg361"), msg("msg358"), msg("msg006")},
        {QKeySequence("Ctrl+Shift+C"), msg("msg261"), msg("msg261"), msg("msg006")},
        {QKeySequence("Ctrl+Shift+W"), msg("msg569"), msg("msg541"), msg("msg006")},
        {QKeySequence("Ctrl+P"), msg("msg362"), msg("Toolbar10"), msg("msg006")},
        {QKeySequence("Ctrl+M"), msg("msg363"), msg("Toolbar12"), msg("msg006")},
        {QKeySequence("Ctrl+Q"), msg("ui_action_quit"), msg("msg001"), msg("msg024")},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.keys.toString().toStdString());
        QAction *item = nullptr;
        // Matched by shortcut, so the order of the menu's entries does not matter; the text is
        // then checked against the same row.
        for (QAction *a : file->actions())
            if (a->shortcut() == r.keys)
                item = a;
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(), r.menuText);
        // The keys go to the window in front, as after the sheet before has closed.
        w->activateWindow();
        // Shortcuts are matched against the active window, so a key sent before the window is
        // active could be lost. The wait makes that a clear failure here instead of a missing box
        // below.
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == w; }, 5000));
        // The sequences in the table have a single key combination each, so the first one is the
        // whole shortcut.
        const QKeyCombination key = r.keys[0];
        QTest::keyClick(w, key.key(), key.keyboardModifiers());
        QCoreApplication::processEvents();
        const auto shown = sheets(w, r.title);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0]->informativeText(), r.informative);
        shown[0]->close();
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(w->isVisible()); // only asked
}

// The setting is a list of item numbers separated by commas, and it decides both the order and the
// choice: "12,0,5" must give exactly three items in that order. It is written before App is built
// because the toolbar is restored at start.
TEST(Application, SavedToolbarOrderIsRestoredAtStart) {
    setSetting(keys::mainToolbar1, "12,0,5");
    {
        App app(gHome->filePath("no-logger-here"));
        QList<int> tags;
        for (QAction *a : app.ctl->toolbar()->actions())
            tags << a->data().toInt();
        EXPECT_EQ(tags, (QList<int>{12, 0, 5}));
        EXPECT_EQ(app.ctl->toolbar()->actions()[0]->text(), msg("Toolbar13"));
    }
    // Removed after App has gone, so later tests start with the usual toolbar and not with these
    // three items.
    removeSetting(keys::mainToolbar1);
}

// Follows one data set through its whole life: downloaded, stored under a name, reported on,
// reopened and deleted. After each stage the title, the views and the reports must agree on what
// is shown. Copies taken right after the download are the reference for the later stages.
TEST(Application, DownloadStoredReopenedAndDeleted) {
    LoggerSimulator sim;
    sim.setModel(42);
    sim.setLimits(-50, -300, 900, 100); // a limit below zero survives the round trip
    sim.generateHistory(300, 1718000000);
    const QString link = gHome->filePath("logger-store");
    ASSERT_TRUE(sim.start(link));
    setSetting(keys::myautoupload, "1");

    App app(link);
    QMainWindow *w = app.ctl->mainWindow();
    ASSERT_TRUE(waitFor([&] { return app.events.contains("14"); }, 60000));
    // Record and samples are copied out now, since the data set on show is replaced twice further
    // down.
    const status_response downloaded = app.ctl->status();
    const std::vector<int16_t> temp(app.ctl->dataSet().temp.begin(), app.ctl->dataSet().temp.begin() + 300);

    DatabaseCommands *db = app.ctl->databaseCommands();
    const auto prompt = db->askName;
    db->askName = [](QString *name) {
        *name = QStringLiteral("cold-room_A");
        return true;
    };
    app.ctl->save2database(); // the underscore is refused
    EXPECT_EQ(sheets(w, msg("Toolbar6")).size(), 1);
    for (QMessageBox *b : sheets(w, msg("Toolbar6")))
        b->close();
    // Stored through the toolbar and the name typed into the prompt.
    db->askName = prompt;
    app.events.clear();
    // Arranged ahead of the click, because the prompt appears as a result of it. The dot, the @
    // and the semicolon are characters a name may hold, unlike the underscore refused above.
    answerPromptWhenShown(msg("msg167"), QStringLiteral("cold.room@A;1"), msg("msg002"));
    clickItem(app.ctl->toolbar(), 5);
    // The list was cleared before the click, so "16" belongs to this storing. The storing flag
    // must be down again by then.
    ASSERT_TRUE(waitFor([&] { return app.events.contains("16"); }));
    EXPECT_FALSE(app.ctl->context().work.storing());
    EXPECT_EQ(sheets(w, msg("msg167")).size(), 1);
    {
        // The database file holds the set under that name, every sample of it.
        sqlite3 *file = nullptr;
        // Opened read-only and apart from the application's own connection, so the check sees what
        // is really in the file and cannot change it.
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(gHome->filePath("Tamsel/tamsellog.db")).constData(),
                                  &file, SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        sqlite3_stmt *q = nullptr;
        sqlite3_prepare_v2(
            file,
            "select count(*), sum(d.temp) from devicelist l join devicedata d on d.deviceid = l.id "
            "where l.name = 'cold.room@A;1'",
            -1, &q, nullptr);
        // Also catches a query that failed to prepare: the statement is then null, and stepping it
        // does not return a row.
        ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
        // Count and sum together stand in for comparing 300 rows. The sum is kept in a wider type
        // than the 16-bit samples so that it cannot overflow.
        long long sum = 0;
        for (int16_t t : temp)
            sum += t;
        EXPECT_EQ(sqlite3_column_int(q, 0), 300);
        EXPECT_EQ(sqlite3_column_int64(q, 1), sum);
        // The statement has to be finalised first; SQLite refuses to close a connection that still
        // has one.
        sqlite3_finalize(q);
        sqlite3_close(file);
    }

    // The data set on show is the stored one now: the title, the curve tab, the report tab and every
    // report say what a reopening says of it (as the command-line program says after storing).
    const QString matches = msg("msg255").section(QStringLiteral("%@"), 1); // " (matches the stored digest)"
    // Every text contains the empty string, so without this check the searches below would pass
    // whatever the views and reports said.
    ASSERT_FALSE(matches.isEmpty());
    EXPECT_TRUE(w->windowTitle().contains("[" + msg("Toolbar5") + "-cold.room@A;1]"))
        << w->windowTitle().toStdString();
    for (QWidget *tab : {app.ctl->logTabController()->curveTab(), app.ctl->reportController()->reportTab()}) {
        auto *summary = tab->findChild<QLabel *>(QStringLiteral("myAnalysisSummary"));
        ASSERT_NE(summary, nullptr);
        EXPECT_TRUE(summary->text().contains(matches)) << summary->text().toStdString();
    }
    // The report is made anew after storing. The events were cleared before the store, so this
    // "14" is not the one from the download, and reading the PDF earlier could find the old
    // report.
    ASSERT_TRUE(waitFor([&] { return app.events.contains("14"); }));
    app.ctl->waitForPdf();
    EXPECT_TRUE(
        pdfPageText(gHome->filePath("Tamsel/Text1.pdf"), 1).simplified().contains(matches.simplified()));
    app.ctl->mySaveTxt();
    QFileDialog *panel = nullptr;
    // Earlier file dialogs may still exist as hidden children, so a visible one is picked; with
    // none visible the pointer stays null and the next check stops the test.
    for (QFileDialog *d : w->findChildren<QFileDialog *>())
        panel = d->isVisible() ? d : panel;
    ASSERT_NE(panel, nullptr);
    const QString saved = gHome->filePath("stored-report.txt");
    typeAndReturn(panel, saved);
    QCoreApplication::processEvents();
    {
        QFile report(saved);
        ASSERT_TRUE(report.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(report.readAll()).contains(matches));
    }

    // Reopened: the same record and samples, every view refreshed, the name in the title.
    // What is on show now has other samples.
    auto zeroed = std::make_shared<DataSet>(*app.ctl->dataSets().current());
    // With all temperatures at 0, the comparison after reopening can pass only if the samples were
    // really read from the database and not left over from the download.
    std::fill(zeroed->samples.temp.begin(), zeroed->samples.temp.end(), int16_t(0));
    app.ctl->dataSets().show(zeroed);
    app.events.clear();
    app.ctl->showdatabase(nullptr);
    // Checked without waiting: both codes must have been reported by the time showdatabase
    // returns.
    EXPECT_TRUE(app.events.contains("2") && app.events.contains("3"));
    EXPECT_TRUE(app.ctl->context().mBviewDatabase);
    EXPECT_TRUE(w->windowTitle().contains("cold.room@A;1"));
    // Compares the first 159 bytes of the record as they stand, so every field in that range must
    // survive the database unchanged. The line after it looks at the limit below zero separately.
    EXPECT_EQ(std::memcmp(&app.ctl->status(), &downloaded, 159), 0);
    EXPECT_EQ(status::downTemp(app.ctl->status()), -300);
    EXPECT_EQ(app.ctl->dataSet().iDowntempCount, 300);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(app.ctl->dataSet().temp[i], temp[i]) << i;

    // Storing a reopened data set again is refused; deleting it asks first.
    app.ctl->save2database();
    bool refused = false;
    for (QMessageBox *b : sheets(w, msg("Toolbar6")))
        refused |= b->informativeText() == msg("msg006");
    EXPECT_TRUE(refused);
    app.ctl->mydeletedatabase();
    const auto question = sheets(w, msg("Toolbar11"));
    // One question and no deletion yet: the data set goes only once the first button is clicked.
    ASSERT_EQ(question.size(), 1);
    EXPECT_EQ(question[0]->informativeText(), msgf("msg018", {"cold.room@A;1"}));
    button(question[0], msg("msg002"))->click();
    QCoreApplication::processEvents();
    // Said; and with nothing left to show, nothing passes for the stored record any more: the data
    // views give way, the title names the delete, and no report is made of it.
    bool said = false;
    for (QMessageBox *b : sheets(w, msg("Toolbar11")))
        said |= b->informativeText() == msgf("msg351", {"cold.room@A;1"});
    EXPECT_TRUE(said);
    EXPECT_FALSE(app.ctl->myTabView()->isVisible());
    EXPECT_TRUE(w->windowTitle().contains("[" + msg("Toolbar11") + "-cold.room@A;1]"))
        << w->windowTitle().toStdString();
    EXPECT_FALSE(w->windowTitle().contains(msg("Toolbar5")));
    closeSheets(w);
    app.ctl->mySaveTxt();
    // The refusal shows that the deleted set no longer counts as data to report on.
    ASSERT_EQ(sheets(w, msg("Toolbar9")).size(), 1);
    EXPECT_EQ(sheets(w, msg("Toolbar9"))[0]->informativeText(), msg("msg006"));
}

// After a restore, and after deleting one of several data sets, the window shows a data set of the
// database it names: the title, the list and the delete question agree.
TEST(Application, RestoreAndDeleteShowADataSetOfTheDatabase) {
    // The home is shared, so data sets stored by another test could still be in the file. They
    // would change which set is the most recent and which is left after a delete. It is removed
    // before App opens the database.
    QFile::remove(gHome->filePath("Tamsel/tamsellog.db"));
    LoggerSimulator sim;
    const std::unique_ptr<App> started = downloaded(sim, gHome->filePath("logger-restore"), 41, 130);
    App &app = *started;
    QMainWindow *w = app.ctl->mainWindow();
    DatabaseCommands *db = app.ctl->databaseCommands();
    // Gives the delete question only when exactly one is open, and null otherwise. The box stays
    // open, so the caller has to answer it or close it before asking again.
    const auto deleteQuestion = [&] {
        app.ctl->mydeletedatabase();
        const auto asked = sheets(w, msg("Toolbar11"));
        return asked.size() == 1 ? asked[0] : nullptr;
    };
    ASSERT_TRUE(storeAs(app, "first"));
    ASSERT_TRUE(storeAs(app, "second"));
    const QString backup = gHome->filePath("two.tamseldat");
    // Supplies the file name directly, so no panel opens. The lambda refers to the local variable,
    // which must therefore live as long as it may be called.
    db->chooseBackupFile = [&] { return backup; };
    app.ctl->myCopyDatabase();
    closeSheets(w);
    // Stored after the backup was made, so it is in the current database but not in the backup.
    // After the restore nothing may name it any more.
    ASSERT_TRUE(storeAs(app, "third"));
    const QByteArray third("third");
    app.ctl->showdatabase(&third);
    EXPECT_TRUE(w->windowTitle().contains("[" + msg("Toolbar5") + "-third]"));

    // The restored database holds first and second: the most recent of them is on show.
    db->chooseRestoreFile = [&] { return backup; };
    app.ctl->myRestoreDatabase();
    closeSheets(w);
    EXPECT_TRUE(w->windowTitle().contains("[" + msg("Toolbar5") + "-second]"))
        << w->windowTitle().toStdString();
    // The title alone could be right while the delete aimed at another set, so the question's own
    // text is checked as well.
    QMessageBox *asked = deleteQuestion();
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->informativeText(), msgf("msg018", {"second"}));

    // Deleted: said, and the data set left takes its place.
    button(asked, msg("msg002"))->click();
    QCoreApplication::processEvents();
    bool said = false;
    for (QMessageBox *b : sheets(w, msg("Toolbar11")))
        said |= b->informativeText() == msgf("msg351", {"second"});
    EXPECT_TRUE(said);
    closeSheets(w);
    EXPECT_TRUE(w->windowTitle().contains("[" + msg("Toolbar5") + "-first]"))
        << w->windowTitle().toStdString();
    asked = deleteQuestion();
    ASSERT_NE(asked, nullptr);
    // Deleting has moved the window on to "first", and a further delete would now aim at that one.
    // The question is then closed without an answer.
    EXPECT_EQ(asked->informativeText(), msgf("msg018", {"first"}));
    closeSheets(w);
}

// The backup's own panel, driven as a user does: Return after a name with another ending saves a
// backup file, and never replaces the file of that name; the panel proposes a name, and a backup
// made says so.
TEST(Application, BackupPanelKeepsItsFileType) {
    LoggerSimulator sim;
    const std::unique_ptr<App> started = downloaded(sim, gHome->filePath("logger-backup"), 41, 20);
    App &app = *started;
    QMainWindow *w = app.ctl->mainWindow();
    ASSERT_TRUE(storeAs(app, "backup.me"));

    QTemporaryDir folder;
    const QString other = folder.filePath(QStringLiteral("notes.db"));
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("before");
    }
    // The panel opens in the folder saved here, so the bare name typed below lands beside the
    // existing notes.db.
    setSetting(keys::mylastsavefolder, folder.path());
    // Answers No to a question that comes up and keeps its text. The list must stay empty: the
    // file to be written has a name that does not exist yet, so there is nothing to ask about
    // replacing.
    QuestionAnswerer answerer(QMessageBox::No);
    QString proposed;
    // Set up before the copy is started, because the panel opens during that call. The proposed
    // name is read first, as typing replaces it.
    whenPanelShown([&](QFileDialog *panel) {
        if (auto *edit = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            proposed = edit->text();
        typeAndReturn(panel, QStringLiteral("notes.db"));
        // A panel that did not accept the name is dismissed, so that the call can return and the
        // checks below report the failure.
        if (panel->isVisible()) // not accepted: no backup
            panel->reject();
    });
    app.ctl->myCopyDatabase();
    EXPECT_EQ(answerer.asked.join('|').toStdString(), "");
    // The ending is added to the typed name and does not replace its own: notes.db becomes
    // notes.db.tamseldat, and notes.db must keep its content.
    const QString made = other + QStringLiteral(".tamseldat");
    EXPECT_TRUE(isrestoresource(made));
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "before");
    const auto said = sheets(w, msg("msg352"));
    ASSERT_EQ(said.size(), 1);
    EXPECT_EQ(said[0]->informativeText(), msgf("msg331", {made}));
    // The date is written without separators, so on 10 June 2024 the panel would propose
    // tamsellog-20240610.tamseldat.
    EXPECT_EQ(proposed.toStdString(), QStringLiteral("tamsellog-%1.tamseldat")
                                          .arg(QDate::currentDate().toString("yyyyMMdd"))
                                          .toStdString());
    closeSheets(w);
}

// Sends the three reports through the recording mailer. Of the three recipient settings the first
// is accepted, the second is empty and the third is refused, which covers success, a gap and a
// failure in one action. A failure for one recipient must not hide the success of another.
TEST(Application, ReportsMailedToEveryRecipientThroughTheMailer) {
    const FakeMailer mailer("fake-mailer");
    const QString log = mailer.log;
    LoggerSimulator sim;
    sim.setModel(40);
    sim.generateHistory(30, 1718000000);
    const QString link = gHome->filePath("logger-mail");
    ASSERT_TRUE(sim.start(link));
    setSetting(keys::myautoupload, "1");
    setSetting(keys::tamselsmtpsvr, "127.0.0.1");
    setSetting(keys::tamselsubject, "Cold room");
    setSetting(keys::tamselsend, "lab@example.com");
    setSetting(keys::tamselrecv[0], "a@example.com");
    setSetting(keys::tamselrecv[1], "");
    setSetting(keys::tamselrecv[2], "b@example.com");
    for (const char *k : {keys::myTxt, keys::myExcel, keys::mypdf})
        setSetting(k, "1");
    ASSERT_TRUE(storeMailPassword("secret-pw"));

    App app(link);
    QMainWindow *w = app.ctl->mainWindow();
    ASSERT_TRUE(waitFor([&] { return app.events.contains("14"); }, 60000));
    app.ctl->waitForPdf();
    app.ctl->mymailaction();
    ASSERT_TRUE(confirm(w, msg("Toolbar12")));
    ASSERT_TRUE(waitFor([&] { return app.events.contains("15"); }, 60000))
        << app.events.join(' ').toStdString();
    const auto result = sheets(w, msg("Toolbar12"));
    ASSERT_EQ(result.size(), 1);
    EXPECT_EQ(result[0]->informativeText(),
              msgf("msg135", {"a@example.com"}) + msgf("msg134", {"b@example.com"}));
    EXPECT_FALSE(app.ctl->context().work.mailing());

    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The last line break is trimmed off, as splitting would otherwise give an empty third entry.
    // Two runs for three settings shows that the empty one was passed over.
    const QList<QByteArray> runs = f.readAll().trimmed().split('\n');
    ASSERT_EQ(runs.size(), 2);
    const QString work = gHome->filePath("Tamsel");
    const QStringList first = QJsonDocument::fromJson(runs[0]).object()["argv"].toVariant().toStringList();
    // Order as the mailer receives it: user name, server, port, sender, recipient, subject, body
    // argument, then the attachments from position 7. The export test reads recipient and
    // attachments by these positions.
    EXPECT_EQ(first,
              (QStringList{"lab", "127.0.0.1", "25", "lab@example.com", "a@example.com", "Cold room(   )",
                           " ", work + "/Text1.txt", work + "/Text1.xls", work + "/Text1.pdf"}));
    // The password comes first on standard input, followed by a line break and the text. It does
    // not appear among the arguments.
    EXPECT_EQ(QJsonDocument::fromJson(runs[0]).object()["stdin"].toString(), "secret-pw\nDescription");
    EXPECT_TRUE(QFileInfo::exists(work + "/Text1.txt"));
    EXPECT_TRUE(QFileInfo::exists(work + "/Text1.xls"));
    removeMailPassword();
}

// With the automatic export on, a desk plugs a logger in and finds its reports filed: after the
// download, the chosen reports are in the chosen folder under the name pattern (each whole), the status
// line says so once they are there, and they are mailed to the report recipients. A download that did
// not arrive whole files nothing and says why.
TEST(Application, AutomaticExportAfterADownloadFilesAndMailsTheChosenReports) {
    const FakeMailer mailer("export-mailer");
    const QString log = mailer.log;
    setSetting(keys::tamselsmtpsvr, "127.0.0.1");
    setSetting(keys::tamselsubject, "Filed");
    setSetting(keys::tamselsend, "lab@example.com");
    setSetting(keys::tamselrecv[0], "qa@example.com");
    setSetting(keys::tamselrecv[1], "");
    setSetting(keys::tamselrecv[2], "");
    ASSERT_TRUE(storeMailPassword("export-pw"));
    const QString folder = gHome->filePath("filed");
    ASSERT_TRUE(QDir().mkpath(folder));
    AutoExportSettings on;
    on.on = true;
    // The order given here is not the order of the result: the attachments are expected as csv,
    // xlsx, pdf.
    on.kinds = QStringList{"xlsx", "pdf", "csv"};
    on.folder = folder;
    on.pattern = "{number} {date}";
    on.mail = true;
    storeAutoExportSettings(on);

    LoggerSimulator sim;
    // Set before the logger starts, because the number becomes part of the file names.
    sim.setNumberText("N/77");
    const std::unique_ptr<App> app = downloaded(sim, gHome->filePath("logger-export"), 41, 60);
    QMainWindow *w = app->ctl->mainWindow();
    const QString base = folder + "/N_77 2024-06-10"; // the logger's "/" is no folder
    const QStringList files{base + ".csv", base + ".xlsx", base + ".pdf"};
    // The mail goes out after the reports are filed, so once the mailer has written its log the
    // files can be checked.
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(log); }, 60000));
    for (const QString &f : files)
        EXPECT_TRUE(QFileInfo(f).size() > 0) << f.toStdString();
    // Hidden files are listed too, so a leftover temporary file would raise the count above 3.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 3) << "no temporary file left";
    // One page ahead of the samples and one for the 60 records, as up to 120 fit on a page.
    EXPECT_EQ(pdfPageCount(base + ".pdf"), 2);
    // A workbook is a ZIP archive, and those begin with the letters PK.
    EXPECT_TRUE(readAllFile(base + ".xlsx").startsWith("PK"));
    // One heading line and 60 records, each ended by a line break.
    EXPECT_EQ(readAllFile(base + ".csv").count('\n'), 61);
    ASSERT_TRUE(waitFor(
        [&] {
            return w->statusBar()->currentMessage() == msgf("msg564", {3, folder});
        },
        10000))
        << w->statusBar()->currentMessage().toStdString();
    QFile mailed(log);
    ASSERT_TRUE(mailed.open(QIODevice::ReadOnly));
    // The whole log is parsed as one document, which works for a single line. Two mails would not
    // parse and would leave the list empty.
    const QStringList argv =
        QJsonDocument::fromJson(mailed.readAll()).object()["argv"].toVariant().toStringList();
    EXPECT_EQ(argv.mid(4, 1), QStringList{"qa@example.com"});
    EXPECT_EQ(argv.mid(7), files) << argv.join(' ').toStdString();
    closeSheets(w);

    // The report tab's button: the workbook's own panel, its type kept, the file written.
    auto *xlsxButton = w->findChild<QPushButton *>(QStringLiteral("mySaveXlsx"));
    ASSERT_NE(xlsxButton, nullptr);
    QTabWidget *tabs = app->ctl->myTabView();
    // Brings the tab that holds the button to the front, since a button on a hidden tab cannot be
    // clicked as a user would.
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->widget(i)->isAncestorOf(xlsxButton))
            tabs->setCurrentIndex(i);
    QString title;
    whenPanelShown([&](QFileDialog *panel) {
        title = panel->windowTitle();
        // The ending .xls is not the workbook's own, so .xlsx is added after it: by-hand.xls.xlsx.
        typeAndReturn(panel, gHome->filePath("by-hand.xls"));
    });
    click(xlsxButton);
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(gHome->filePath("by-hand.xls.xlsx")); }, 10000));
    EXPECT_EQ(title, msg("msg541"));
    EXPECT_TRUE(readAllFile(gHome->filePath("by-hand.xls.xlsx")).startsWith("PK"));
    closeSheets(w);

    // Off: a download files nothing.
    on.on = false;
    storeAutoExportSettings(on);
    // Removed so that anything found in the folder afterwards must come from the second download.
    for (const QString &f : files)
        QFile::remove(f);
    app->events.clear();
    app->ctl->uploaddata();
    ASSERT_TRUE(waitFor([&] { return app->events.contains("14"); }, 60000));
    app->ctl->waitForPdf();
    // That nothing is filed cannot be waited for as an event, so a short pause gives a late export
    // time to show itself before the folder is checked.
    QTest::qWait(300);
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    removeMailPassword();
}

// As on the command line, nothing of a download that did not arrive whole is filed, and the user is told.
TEST(Application, AutomaticExportFilesNothingOfAnIncompleteDownload) {
    const QString folder = gHome->filePath("filed-short");
    ASSERT_TRUE(QDir().mkpath(folder));
    AutoExportSettings on;
    on.on = true;
    on.kinds = kReportKinds;
    on.folder = folder;
    storeAutoExportSettings(on);
    setSetting(keys::myautoupload, "1");
    LoggerSimulator sim;
    sim.setModel(40);
    sim.generateHistory(300, 1718000000);
    sim.setSilence(1, -1); // the second block never comes: 100 of 300 records
    const QString link = gHome->filePath("logger-short-export");
    ASSERT_TRUE(sim.start(link));
    App app(link);
    QMainWindow *w = app.ctl->mainWindow();
    ASSERT_TRUE(waitFor([&] { return app.events.contains("14"); }, 60000));
    // The notice may come after "14", so it has its own wait. Once it is up, the export has been
    // decided against and the empty folder means something.
    ASSERT_TRUE(waitFor(
        [&] {
            const auto said = sheets(w, msg("msg545"));
            return !said.isEmpty() && said[0]->informativeText() == msg("msg566");
        },
        10000));
    app.ctl->waitForPdf();
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    closeSheets(w);
    // The setting is kept beyond this test; left on, later downloads would go through the
    // automatic export as well.
    on.on = false;
    storeAutoExportSettings(on);
}

// Run through the mail driver, which provides a real SMTP server on loopback and a credential store.
TEST(ApplicationMail, ConfirmedFromTheToolbarReachesTheMailServer) {
    const QDir maildir(qEnvironmentVariable("TAMSEL_TEST_MAILDIR"));
    // QDir turns an empty path into ".", so an unset variable shows up as the current directory.
    // Stopping here keeps the test from searching that directory for mails.
    ASSERT_FALSE(maildir.path().isEmpty() || maildir.path() == ".") << "run through mail_driver.py";
    ASSERT_TRUE(storeMailPassword(QStringLiteral("pw-Mail-91x")));

    LoggerSimulator sim;
    sim.setModel(41);
    sim.generateHistory(40, 1718000000);
    const QString link = gHome->filePath("logger-smtp");
    ASSERT_TRUE(sim.start(link));
    setSetting(keys::myautoupload, "1");
    setSetting(keys::tamselsmtpsvr, "127.0.0.1");
    setSetting(keys::tamselsubject, "Cold room");
    setSetting(keys::tamselsend, "lab@example.com");
    setSetting(keys::tamselrecv[0], "qa@example.com");
    setSetting(keys::tamselrecv[1], "");
    setSetting(keys::tamselrecv[2], "");
    for (const char *k : {keys::myTxt, keys::myExcel, keys::mypdf})
        setSetting(k, "1");
    removeSetting(keys::tamselmailpass);

    App app(link);
    QMainWindow *w = app.ctl->mainWindow();
    ASSERT_TRUE(waitFor([&] { return app.events.contains("14"); }, 60000));
    app.ctl->waitForPdf();
    clickItem(app.ctl->toolbar(), 11);
    ASSERT_TRUE(confirm(w, msg("Toolbar12")));
    ASSERT_TRUE(waitFor([&] { return app.events.contains("15"); }, 60000))
        << app.events.join(' ').toStdString();
    const auto result = sheets(w, msg("Toolbar12"));
    ASSERT_EQ(result.size(), 1);
    EXPECT_EQ(result[0]->informativeText(), msgf("msg135", {"qa@example.com"}));

    const QStringList mails = maildir.entryList({QStringLiteral("*.json")}, QDir::Files);
    // The directory must hold no earlier mails: exactly one is expected for the one recipient that
    // is set.
    ASSERT_EQ(mails.size(), 1);
    QFile f(maildir.filePath(mails[0]));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject mail = QJsonDocument::fromJson(f.readAll()).object();
    EXPECT_EQ(mail["rcpt_tos"].toVariant().toStringList(), QStringList{"qa@example.com"});
    EXPECT_TRUE(mail["subject"].toString().startsWith("Cold room"));
    QStringList attached;
    for (const QJsonValue a : mail["attachments"].toArray()) {
        attached << a["filename"].toString();
        const QFile sent(gHome->filePath("Tamsel/" + a["filename"].toString()));
        // The decoded attachment must be as long as the file in the work directory, which shows
        // that it was neither cut short nor changed in length on its way through the mail
        // encoding.
        EXPECT_EQ(QByteArray::fromBase64(a["data"].toString().toLatin1()).size(), sent.size())
            << attached.last().toStdString();
    }
    EXPECT_EQ(attached, (QStringList{"Text1.txt", "Text1.xls", "Text1.pdf"}));
    removeMailPassword();
}

// Cancels a long download part of the way. What arrived in whole blocks must be kept and shown,
// and the rest of the data set must stay empty.
TEST(Application, CancellingTheDownloadDialogKeepsWhatHasArrived) {
    LoggerSimulator sim;
    sim.setModel(41);
    sim.setLinePaced(true); // at the line rate the pauses must be long enough for the answers
    sim.generateHistory(3000, 1718000000);
    const QString link = gHome->filePath("logger-cancel");
    ASSERT_TRUE(sim.start(link));
    setSetting(keys::myautoupload, "1");
    // App is built while the variable reads 0.3; code that reads it later finds 0.1 again.
    qputenv("TAMSEL_PACING", "0.3");
    App app(link);
    qputenv("TAMSEL_PACING", "0.1");
    // Waits until the bar has reached 10, so that some blocks are in before the cancel. The null
    // check comes first because the dialog does not exist until the download begins.
    ASSERT_TRUE(waitFor(
        [&] { return app.ctl->downloadDialog() && app.ctl->downloadDialog()->progressBar()->value() >= 10; },
        60000));
    EXPECT_TRUE(app.ctl->downloadDialog()->informativeText().contains("3000"));
    app.ctl->downloadDialog()->cancelButton()->click();
    // The dialog must be gone at once, but the download ends a little later, which is why "14" is
    // still waited for.
    EXPECT_EQ(app.ctl->downloadDialog(), nullptr);
    ASSERT_TRUE(waitFor([&] { return app.events.contains("14"); }, 60000));
    const tamseldevice &d = app.ctl->dataSet();
    EXPECT_GT(d.iDowntempCount, 0);
    EXPECT_LT(d.iDowntempCount, 3000);
    // Data is taken a block of 100 at a time, so a cancel can leave 700 records but not 750.
    EXPECT_EQ(d.iDowntempCount % 100, 0);
    // The first place after the last record must still be 0: a block that was under way at the
    // cancel leaves no trace. The count is below 3000 here, so this place belongs to the unfilled
    // part.
    EXPECT_EQ(d.temp[d.iDowntempCount], 0);
    EXPECT_EQ(d.temp[d.iDowntempCount - 1], sim.historyTemp()[d.iDowntempCount - 1]);
}

int main(int argc, char **argv) {
    // Built before the tests run and kept until they are done, because it owns the home directory
    // that gHome points to.
    AppTestProgram program(argc, argv);
    gHome = &program.home();
    return RUN_ALL_TESTS();
}
