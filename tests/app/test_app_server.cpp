// The whole application with its data sets on a private database server, offscreen and driven through
// the real widgets: the server chosen in the system settings, a download stored with the toolbar's
// Save to DB, reopened from the report tab's list, deleted and backed up; and a start-up with a server
// that cannot be reached.
#include "app/SessionLock.h"
#include "app/myToolbarController.h"
#include "commands/DatabaseCommands.h"
#include "commands/ProofCommands.h"
#include "core/mytamsel.h"
#include "settings/CredentialStore.h"
#include "settings/SettingsKeys.h"
#include "store/PgDetail.h"
#include "store/PgStore.h"
#include "store/StoreProof.h"
#include "tests/app/AppDriving.h"
#include "tests/store/PgServer.h"
#include "tests/store/StalledServer.h"
#include "tools/LoggerSimulator.h"
#include "views/LockPanel.h"
#include "views/mySysSettingsController.h"
#include "views/tamselstatus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <string_view>

namespace {
QTemporaryDir *gHome = nullptr;
const QString kPassword = QStringLiteral("pw-Db-47k"); // the driver searches the log and settings for it

void type(QLineEdit *field, const QString &text) {
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

// The settings of a start-up on the server at 127.0.0.1:port (user "lab"), with automatic download
// from a logger of 120 records that is started at link; what the server is called in messages.
QString startUpOnServer(int port, LoggerSimulator &sim, const QString &link) {
    setSetting(keys::tamseldbengine, "server");
    setSetting(keys::tamseldbhost, "127.0.0.1");
    setSetting(keys::tamseldbport, QString::number(port));
    setSetting(keys::tamseldbname, "tamsel");
    setSetting(keys::tamseldbuser, "lab");
    setSetting(keys::tamseldbtls, "disable");
    setSetting(keys::myautoupload, "1");
    sim.setModel(41);
    sim.generateHistory(120, 1718000000);
    EXPECT_TRUE(sim.start(link));
    ServerConfig where;
    where.host = "127.0.0.1";
    where.port = port;
    where.user = "lab";
    return where.describe();
}

PgServer *gServer = nullptr;
} // namespace

TEST(ApplicationServer, StartUpWithAServerThatRefusesSaysWhyAndDownloadsStillWork) {
    LoggerSimulator sim;
    const QString server = startUpOnServer(PgServer::freePort(), sim, gHome->filePath("logger-refused"));
    App app(gHome->filePath("logger-refused"));
    QMainWindow *w = app.ctl->mainWindow();
    ASSERT_TRUE(waitFor([&] { return !sheets(w, msgf("msg297", {server})).isEmpty(); }));
    EXPECT_EQ(sheets(w, msgf("msg297", {server}))[0]->informativeText(), msg("msg287"));
    ASSERT_TRUE(waitFor([&] { return app.events.contains("14"); }));
    EXPECT_EQ(app.ctl->dataSet().iDowntempCount, 120);
    removeSetting(keys::tamseldbengine);
}

TEST(ApplicationServer, AServerThatDoesNotAnswerDoesNotHoldTheWindowUp) {
    // A stalled server: the machine takes the connection, and nothing ever answers on it.
    StalledServer stalled;
    ASSERT_NE(stalled.port, 0);
    LoggerSimulator sim;
    const QString server = startUpOnServer(stalled.port, sim, gHome->filePath("logger-stalled"));
    App app(gHome->filePath("logger-stalled"));
    QMainWindow *w = app.ctl->mainWindow();
    const QString problem = msgf("msg297", {server});
    // The download is on show while the server still has not answered.
    ASSERT_TRUE(waitFor([&] { return app.events.contains("14"); }));
    EXPECT_EQ(app.ctl->dataSet().iDowntempCount, 120);
    EXPECT_TRUE(sheets(w, problem).isEmpty()) << "the window waited for the server";
    // The server goes away: that answer comes, and is told.
    stalled.goAway();
    ASSERT_TRUE(waitFor([&] { return !sheets(w, problem).isEmpty(); }));
    removeSetting(keys::tamseldbengine);
}

TEST(ApplicationServer, AnOperationOnAServerThatDoesNotAnswerLeavesTheWindowUsable) {
    StalledServer stalled;
    ASSERT_NE(stalled.port, 0);
    LoggerSimulator sim;
    const QString server = startUpOnServer(stalled.port, sim, gHome->filePath("logger-stalled-op"));
    App app(gHome->filePath("logger-stalled-op"));
    QMainWindow *w = app.ctl->mainWindow();
    ASSERT_TRUE(waitFor([&] { return app.events.contains("14"); }));
    closeSheets(w);

    // Stored Data: the click is over at once, with nothing said yet...
    clickItem(app.ctl->toolbar(), 4);
    EXPECT_TRUE(sheets(w, msgf("msg297", {server})).isEmpty()) << "the window waited for the server";
    EXPECT_TRUE(sheets(w, msg("Toolbar5")).isEmpty()) << "the window waited for the server";
    // ...the status line says what is waited for, and the window takes the user's clicks meanwhile.
    EXPECT_TRUE(waitFor([&] { return w->statusBar()->currentMessage() == msgf("msg390", {server}); }));
    QTabBar *tabs = app.ctl->myTabView()->tabBar();
    const int other = tabs->currentIndex() == 0 ? 1 : 0;
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(other).center());
    EXPECT_EQ(tabs->currentIndex(), other);
    EXPECT_TRUE(app.ctl->databaseCommands()->waitingForServer());

    // The server goes away: its answers come, and are told.
    stalled.goAway();
    ASSERT_TRUE(waitFor([&] { return !sheets(w, msg("Toolbar5")).isEmpty(); }));
    EXPECT_EQ(sheets(w, msg("Toolbar5"))[0]->informativeText(), msg("msg282"));
    EXPECT_FALSE(sheets(w, msgf("msg297", {server})).isEmpty());
    EXPECT_TRUE(w->statusBar()->currentMessage().isEmpty());
    closeSheets(w);
    removeSetting(keys::tamseldbengine);
}

TEST(ApplicationServer, ChosenInSettingsStoredReopenedDeletedAndBackedUp) {
    REQUIRE_POSTGRES();
    ASSERT_TRUE(gServer->createRole("desk", kPassword, true));
    ASSERT_TRUE(gServer->sql("create database desks owner desk"));
    removeSetting(keys::tamseldbengine);
    LoggerSimulator sim;
    sim.setModel(42);
    sim.generateHistory(300, 1718000000);
    const QString link = gHome->filePath("logger-server");
    ASSERT_TRUE(sim.start(link));
    setSetting(keys::myautoupload, "1");

    App app(link);
    QMainWindow *w = app.ctl->mainWindow();
    ASSERT_TRUE(waitFor([&] { return app.events.contains("14"); }));
    closeSheets(w);

    // The server chosen through the system settings window and saved there.
    bool saved = false;
    whenShown(shownTopLevel<mySysSettingsController>, [&](QWidget *top) {
        auto *dlg = qobject_cast<mySysSettingsController *>(top);
        ASSERT_NE(dlg, nullptr);
        QTest::mouseClick(dlg->myDbServer, Qt::LeftButton);
        type(dlg->myDbHost, "127.0.0.1");
        type(dlg->myDbPort, QString::number(gServer->port()));
        type(dlg->myDbName, "desks");
        type(dlg->myDbUser, "desk");
        type(dlg->myDbPass, kPassword);
        dlg->myDbTls->setFocus();
        QTest::keyClick(dlg->myDbTls, Qt::Key_Up); // prefer -> disable
        QTest::mouseClick(dlg->myDbSave, Qt::LeftButton);
        waitFor([&] { return !sheets(dlg, msg("msg171")).isEmpty(); });
        saved = !sheets(dlg, msg("msg171")).isEmpty() &&
                sheets(dlg, msg("msg171"))[0]->informativeText() == msg("msg295");
        closeSheets(dlg);
        QTest::mouseClick(dlg->exitbutton, Qt::LeftButton);
    });
    clickItem(app.ctl->toolbar(), 3);
    ASSERT_TRUE(saved);
    ASSERT_NE(app.ctl->databaseCommands()->server(), nullptr);

    // Two data sets stored through the toolbar's Save to DB, the second asked for before the server has
    // answered the reading-back of the first (another desk's lock holds that reading back): the window
    // still says the second is what it shows.
    PGconn *holder = pgconnect(gServer->config("desks"));
    ASSERT_EQ(PQstatus(holder), CONNECTION_OK);
    auto exec = [&](const char *sql) { PQclear(PQexec(holder, sql)); };
    exec("begin");
    exec("lock table proofapproval in access exclusive mode");
    for (const char *name : {"room.A", "room.B"}) {
        app.events.clear();
        answerPromptWhenShown(msg("msg167"), QString::fromLatin1(name), msg("msg002"));
        clickItem(app.ctl->toolbar(), 5);
        if (std::string_view(name) == "room.B") {
            exec("commit");
            PQfinish(holder);
        }
        ASSERT_TRUE(waitFor([&] { return app.events.contains("16"); })) << name;
        const auto done = sheets(w, msg("msg167"));
        ASSERT_EQ(done.size(), 1) << name;
        EXPECT_EQ(done[0]->informativeText(), msg("msg276")) << name; // stored, on the server
        closeSheets(w);
    }
    // Another desk sees them whole on the server.
    ServerConfig other = gServer->config("desks");
    PgStore desk2(other);
    ASSERT_TRUE(desk2.open());
    const std::vector<int16_t> temp = sim.historyTemp();
    for (const QByteArray &name : {QByteArray("room.A"), QByteArray("room.B")}) {
        int id = -1;
        QByteArray found;
        ASSERT_EQ(desk2.find(&name, &id, &found), DbResult::Ok) << name.constData();
        status_response st{};
        tamseldevice dev;
        bool ft = false, fh = false;
        ASSERT_EQ(desk2.load(id, st, dev, ft, fh), DbResult::Ok);
        ASSERT_EQ(dev.iDowntempCount, 300);
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ(dev.temp[i], temp[i]) << i;
    }

    // Stored Data opens the newest; the report tab's list, used with the keyboard, reopens the other.
    // Every operation on the server is answered on the store's thread: the window is waited on.
    clickItem(app.ctl->toolbar(), 4);
    // (room.B, stored last, is on show already: the title names it before the load is answered too.)
    EXPECT_TRUE(waitFor([&] {
        return !app.ctl->databaseCommands()->waitingForServer() && w->windowTitle().contains("room.B");
    }));
    QComboBox *list = app.ctl->reportController()->myDataNameComboxBox();
    ASSERT_EQ(list->count(), 2);
    ASSERT_TRUE(list->isEnabled());
    // What is on show now has other samples.
    auto zeroed = std::make_shared<DataSet>(*app.ctl->dataSets().current());
    std::fill(zeroed->samples.temp.begin(), zeroed->samples.temp.end(), int16_t(0));
    app.ctl->dataSets().show(zeroed);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_TRUE(waitFor([&] { return w->windowTitle().contains("room.A"); }));
    EXPECT_EQ(app.ctl->dataSet().iDowntempCount, 300);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(app.ctl->dataSet().temp[i], temp[i]) << i;
    closeSheets(w);

    // Deleted with the toolbar's Delete, once confirmed: gone from the server.
    clickItem(app.ctl->toolbar(), 10);
    ASSERT_TRUE(waitFor([&] { return !sheets(w, msg("Toolbar11")).isEmpty(); }));
    const auto question = sheets(w, msg("Toolbar11"));
    ASSERT_EQ(question.size(), 1);
    EXPECT_EQ(question[0]->informativeText(), msgf("msg018", {"room.A"}));
    QTest::mouseClick(button(question[0], msg("msg002")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !app.ctl->databaseCommands()->waitingForServer(); }));
    {
        const QByteArray gone("room.A");
        int id = -1;
        QByteArray found;
        EXPECT_EQ(desk2.find(&gone, &id, &found), DbResult::NotFound);
    }
    closeSheets(w);

    // The report tab's backup button writes the server's data sets as a file the embedded store opens.
    const QString backup = gHome->filePath("server.tamseldat");
    app.ctl->databaseCommands()->chooseBackupFile = [&] { return backup; };
    auto *copy = app.ctl->reportController()->reportTab()->findChild<QPushButton *>("myCopyDatabase");
    ASSERT_NE(copy, nullptr);
    app.ctl->myTabView()->setCurrentWidget(app.ctl->reportController()->reportTab());
    QTest::mouseClick(copy, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !app.ctl->databaseCommands()->waitingForServer(); }));
    sqlite3 *file = nullptr;
    SqliteStore local(&file, backup);
    ASSERT_TRUE(local.open());
    std::vector<DataSetEntry> entries;
    ASSERT_TRUE(local.list(&entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, QByteArray("room.B"));
    status_response st{};
    tamseldevice dev;
    bool ft = false, fh = false;
    ASSERT_EQ(local.load(entries[0].id, st, dev, ft, fh), DbResult::Ok);
    EXPECT_EQ(dev.iDowntempCount, 300);
    EXPECT_EQ(local.check(entries[0].id, st, dev).kind, RecordCheck::Verified);
    sqlite3_close(file);

    // The audit trail window, read on the store's thread: the server's entries (the settings saved that
    // chose it first) with the desk's role.
    bool listed = false;
    QObject::connect(app.ctl->proofCommands(), &ProofCommands::trailShown, [&] { listed = true; });
    chooseFromFileMenu(w, app.ctl->auditTrailAction());
    ASSERT_TRUE(waitFor([&] { return listed; }));
    QAbstractItemModel *trail = app.ctl->proofCommands()->auditTrailWindow()->table()->model();
    QStringList done;
    for (int r = 0; r < trail->rowCount(); ++r) {
        done << trail->index(r, AuditTrailModel::Action).data().toString();
        EXPECT_EQ(trail->index(r, AuditTrailModel::Role).data().toString(), "desk") << r;
    }
    EXPECT_EQ(done.join(' ').toStdString(), "system-settings store store delete backup");
    app.ctl->proofCommands()->auditTrailWindow()->close();

    EXPECT_EQ(readSecret(QString::fromLatin1(keys::tamseldbpass)), kPassword);
    removeSecret(QString::fromLatin1(keys::tamseldbpass));
    removeSetting(keys::tamseldbengine);
}

// Under the server's policy the window asks for a sign-in, checked against the server's accounts on
// the store's thread; the trail on the server names the desk's role.
TEST(ApplicationServer, TheSignInIsCheckedAgainstTheServersAccounts) {
    REQUIRE_POSTGRES();
    ASSERT_TRUE(gServer->createRole("clerk", kPassword, true));
    ASSERT_TRUE(gServer->sql("create database clerks owner clerk"));
    ServerConfig where = gServer->config("clerks");
    where.user = "clerk";
    where.password = kPassword;
    {
        PgStore admin(where);
        ASSERT_TRUE(admin.open());
        ASSERT_TRUE(
            admin.withLink([](proof::SqlLink &link) { return proof::addAccount(link, "anna", "s3cret"); }));
        ASSERT_TRUE(setStorePolicy(admin, {true, 0, false}));
    }
    setSetting(keys::tamseldbengine, "server");
    setSetting(keys::tamseldbhost, "127.0.0.1");
    setSetting(keys::tamseldbport, QString::number(gServer->port()));
    setSetting(keys::tamseldbname, "clerks");
    setSetting(keys::tamseldbuser, "clerk");
    setSetting(keys::tamseldbtls, "disable");
    ASSERT_TRUE(storeSecret(QString::fromLatin1(keys::tamseldbpass), kPassword));
    {
        App app(gHome->filePath("no-logger"));
        SessionLock *session = app.ctl->sessionLock();
        ASSERT_TRUE(
            waitFor([&] { return session->locked() && session->panel() && session->panel()->isVisible(); }));
        LockPanel *panel = session->panel();
        QTest::keyClicks(panel->findChild<QLineEdit *>(QStringLiteral("lockUser")), "anna");
        QTest::keyClicks(panel->findChild<QLineEdit *>(QStringLiteral("lockPassword")), "s3cret");
        QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("lockSignIn")), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !session->locked(); }));
    }
    PgStore admin(where);
    ASSERT_TRUE(admin.open());
    std::vector<proof::AuditEntry> entries;
    ASSERT_TRUE(readTrail(admin, &entries).read);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().action, QStringLiteral("sign-in"));
    EXPECT_EQ(entries.back().detail, QStringLiteral("user=anna"));
    EXPECT_EQ(entries.back().dbRole, QStringLiteral("clerk"));
    removeSecret(QString::fromLatin1(keys::tamseldbpass));
    removeSetting(keys::tamseldbengine);
}

int main(int argc, char **argv) {
    AppTestProgram program(argc, argv);
    gHome = &program.home();
    PgServer server;
    if (!PgServer::binDir().isEmpty()) {
        if (!server.start()) {
            fprintf(stderr, "the private database server did not start\n");
            return 1;
        }
        gServer = &server;
    }
    return RUN_ALL_TESTS();
}
