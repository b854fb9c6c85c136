// The window under the database's sign-in policy, driven by real input: the sign-in asked before
// anything of the record is shown, the idle lock and its unlock, and the reason asked for a delete;
// with the policy off nothing of it is asked. The trail is read back from the file afterwards.
#include "AppDriving.h"

#include "app/SessionLock.h"
#include "commands/ProofCommands.h"
#include "core/mytamsel.h"
#include "store/StoreProof.h"
#include "tests/store/StoreFixture.h"
#include "views/LockPanel.h"
#include "views/StoredSetsBrowser.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>

// Failures show texts as text.
inline void PrintTo(const QString &s, std::ostream *os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {
// Points at a local of main and is set before the tests run. The tests share its one home folder,
// and so one database file, which is why each begins with prepareDatabase.
AppTestProgram *gProgram = nullptr;

QString dbPath() {
    return gProgram->home().filePath(QStringLiteral("Tamsel/tamsellog.db"));
}

// The file the window opens, made beforehand as an administrator would: two accounts, the policy
// and a few stored sets.
void prepareDatabase(const proof::Policy &policy, const QList<QByteArray> &sets = {}) {
    // Accounts, sets or trail entries left by an earlier test would spoil the exact comparisons
    // below. For the first test there may be neither file nor folder, so the result of the removal
    // is not looked at.
    QFile::remove(dbPath());
    QDir().mkpath(QFileInfo(dbPath()).absolutePath());
    // The store gets the address of this handle. It lives in the inner block so that it is gone
    // before sqlite3_close below takes the connection away.
    sqlite3 *db = nullptr;
    {
        SqliteStore store(&db, dbPath());
        ASSERT_TRUE(store.open());
        ASSERT_TRUE(store.withLink([](proof::SqlLink &link) {
            return proof::addAccount(link, "anna", "s3cret") && proof::addAccount(link, "bob", "hunter2");
        }));
        for (const QByteArray &name : sets) {
            auto dev = std::make_unique<tamseldevice>();
            fillDevice(*dev, 50);
            int id = -1;
            // Storing takes two steps: beginStore gives the id under which finishStore then writes
            // the readings.
            ASSERT_EQ(store.beginStore(name, makeRecord(), &id), StoreStart::Ok);
            ASSERT_EQ(store.finishStore(id, *dev), DbResult::Ok);
        }
        // The policy goes in last, so the accounts and sets above are written while it is not yet
        // in force.
        ASSERT_TRUE(setStorePolicy(store, policy));
    }
    sqlite3_close(db);
}

// The trail of the file after the policy's own entries: each "action detail".
QStringList trailAfterPolicy() {
    sqlite3 *db = nullptr;
    QStringList seen;
    {
        SqliteStore store(&db, dbPath());
        EXPECT_TRUE(store.open());
        std::vector<proof::AuditEntry> entries;
        EXPECT_TRUE(readTrail(store, &entries).read);
        // Entries are dropped by their action and not by their place, so a store made by the test
        // itself would be hidden too. An entry without detail becomes its bare action, as trimmed
        // takes off the blank.
        for (const proof::AuditEntry &e : entries)
            if (e.action != QLatin1String("policy") && e.action != QLatin1String("store"))
                seen << (e.action + ' ' + e.detail).trimmed();
    }
    sqlite3_close(db);
    return seen;
}

// Counts over a connection of its own, so it tells what the file holds and not what the window
// believes, and it can be polled while the window is open. A failed open gives -1, which cannot
// pass for an emptied database.
int storedSets() {
    sqlite3 *db = nullptr;
    long long n = -1;
    if (sqlite3_open(QFile::encodeName(dbPath()).constData(), &db) == SQLITE_OK)
        n = queryInt(db, "select count(*) from devicelist");
    sqlite3_close(db);
    return static_cast<int>(n);
}

// Types the account into the lock panel's fields, as a user does, and presses its button.
void signInAs(LockPanel *panel, const QString &user, const QString &password) {
    ASSERT_NE(panel, nullptr);
    auto *name = panel->findChild<QLineEdit *>(QStringLiteral("lockUser"));
    auto *secret = panel->findChild<QLineEdit *>(QStringLiteral("lockPassword"));
    ASSERT_TRUE(name && secret);
    // Ctrl+A lets the typed name replace the one of an earlier attempt. The password is typed
    // without this, so the panel has to empty that field after a refusal: otherwise the attempts
    // below would add up to "wrongs3cret".
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(name, user);
    QTest::keyClicks(secret, password);
    click(panel->findChild<QPushButton *>(QStringLiteral("lockSignIn")));
}

QString problemOf(LockPanel *panel) {
    return panel->findChild<QLabel *>(QStringLiteral("lockProblem"))->text();
}

// Nothing of the record can be seen or reached: the data views out of the window, the commands off.
void expectNothingReadable(App &app) {
    QMainWindow *w = app.ctl->mainWindow();
    // The panel itself has to be the central widget; merely lying over the data views would not
    // do.
    EXPECT_EQ(w->centralWidget(), app.ctl->sessionLock()->panel());
    EXPECT_FALSE(app.ctl->myTabView()->isVisible());
    EXPECT_FALSE(app.ctl->statusview()->isVisible());
    // An open set is named in the title, so under the lock only the bare application name may
    // stand there.
    EXPECT_EQ(w->windowTitle(), QCoreApplication::applicationName());
    for (QAction *a : app.ctl->toolbar()->actions())
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    EXPECT_FALSE(app.ctl->auditTrailAction()->isEnabled());
    EXPECT_FALSE(app.ctl->approveAction()->isEnabled());
    // The trail's window may never have been made, or be made and hidden; both count as not
    // readable.
    EXPECT_TRUE(!app.ctl->proofCommands()->auditTrailWindow() ||
                !app.ctl->proofCommands()->auditTrailWindow()->isVisible());
    // Calling the command directly goes round the disabled button, so the command itself has to
    // refuse while the window is locked.
    app.ctl->myAction1(4); // the stored sets' browser, as its button would
    QCoreApplication::processEvents();
    EXPECT_TRUE(!app.ctl->databaseCommands()->storedSetsBrowser() ||
                !app.ctl->databaseCommands()->storedSetsBrowser()->isVisible());
}

// Opens the stored set in the first row of the browser, as a user does.
void openFirstStoredSet(App &app) {
    clickItem(app.ctl->toolbar(), 4);
    StoredSetsBrowser *browser = nullptr;
    // The browser is fetched anew at each poll, since it may not exist before the command has run.
    // The wait includes a first row, because without one there is no rectangle to click on.
    ASSERT_TRUE(waitFor([&] {
        browser = app.ctl->databaseCommands()->storedSetsBrowser();
        return browser && browser->isVisible() && browser->table()->model()->rowCount() > 0;
    }));
    const QRect row = browser->table()->visualRect(browser->table()->model()->index(0, 0));
    // visualRect gives viewport coordinates, so the click has to go to the viewport and not to the
    // table.
    QTest::mouseClick(browser->table()->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseClick(browser->openButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return app.ctl->context().mBviewDatabase; }));
    browser->close();
}

// When the reason prompt opens (in its own event loop): types the reason and presses OK, or with
// none presses Cancel. *seen counts the prompts.
void answerReasonWhenShown(const QString &reason, int *seen) {
    auto *timer = new QTimer;
    timer->setInterval(20);
    // The timer fires after this function has returned, hence the captures by value, the pointer
    // to the caller's counter among them.
    QObject::connect(timer, &QTimer::timeout, [=] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *prompt = qobject_cast<QInputDialog *>(w);
            if (!prompt || !prompt->isVisible() || prompt->objectName() != QLatin1String("reasonPrompt"))
                continue;
            // Stopped before the prompt is answered, so that events handled during the clicks
            // cannot count the same prompt twice. One call therefore answers one prompt.
            timer->stop();
            timer->deleteLater();
            ++*seen;
            auto *buttons = prompt->findChild<QDialogButtonBox *>();
            if (reason.isEmpty()) {
                QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
                return;
            }
            QTest::keyClicks(prompt->findChild<QLineEdit *>(), reason);
            QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
            return;
        }
    });
    timer->start();
}

// The toolbar's Delete of the set on show, its question answered with OK.
void deleteShownSet(App &app) {
    QMainWindow *w = app.ctl->mainWindow();
    clickItem(app.ctl->toolbar(), 10);
    ASSERT_TRUE(waitFor([&] { return !sheets(w, msg("Toolbar11")).isEmpty(); }));
    // Where a reason is asked, the prompt can run its event loop inside this click, so
    // answerReasonWhenShown has to be called before this function.
    click(button(sheets(w, msg("Toolbar11"))[0], msg("msg002")));
    QCoreApplication::processEvents();
}

TEST(SignIn, TheWindowShowsNothingUntilAnAccountSignsIn) {
    // The policy's values are, in order, the sign-in, the idle time and the reason; here the
    // sign-in alone is on.
    prepareDatabase({true, 0, false}, {"cellar"});
    {
        App app(gProgram->home().filePath("no-logger"));
        SessionLock *session = app.ctl->sessionLock();
        ASSERT_TRUE(session->locked());
        LockPanel *panel = session->panel();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(panel->isVisible());
        expectNothingReadable(app);

        signInAs(panel, "anna", "wrong");
        ASSERT_TRUE(waitFor([&] { return problemOf(panel) == msg("msg484"); }));
        EXPECT_TRUE(session->locked());
        // A right password under an unknown name gets the same message as a wrong password, so the
        // panel does not tell which accounts exist.
        signInAs(panel, "nobody", "s3cret");
        ASSERT_TRUE(waitFor([&] { return problemOf(panel) == msg("msg484"); }));
        signInAs(panel, "anna", "s3cret");
        ASSERT_TRUE(waitFor([&] { return !session->locked(); }));
        QMainWindow *w = app.ctl->mainWindow();
        EXPECT_NE(w->centralWidget(), static_cast<QWidget *>(panel));
        auto *shown = w->statusBar()->findChild<QLabel *>(QStringLiteral("signedInUser"));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->text(), msgf("msg641", {"anna"}));
        // The commands work again: the stored set opens, and its title says so.
        openFirstStoredSet(app);
        EXPECT_TRUE(w->windowTitle().contains("cellar")) << w->windowTitle().toStdString();
    }
    // Read after the block has destroyed the App, so the window is no longer at work on the file.
    const QStringList trail = trailAfterPolicy();
    EXPECT_EQ(trail,
              QStringList({"sign-in-failed user=anna", "sign-in-failed user=nobody", "sign-in user=anna"}));
    EXPECT_FALSE(trail.join(' ').contains("s3cret")) << "never the password";
}

TEST(SignIn, IdleTimeLocksTheWindowAndAnotherAccountUnlocksIt) {
    prepareDatabase({false, 5, false}, {"cellar"});
    // Replaces the policy's idle time of 5 by two seconds, and has to be set before the App is
    // made.
    qputenv("TAMSEL_IDLE_SECONDS", "2");
    {
        App app(gProgram->home().filePath("no-logger"));
        SessionLock *session = app.ctl->sessionLock();
        QMainWindow *w = app.ctl->mainWindow();
        EXPECT_FALSE(session->locked()) << "no sign-in asked by this policy";
        openFirstStoredSet(app);
        app.ctl->auditTrailAction()->trigger(); // the trail's window open when the lock comes
        ASSERT_TRUE(app.ctl->proofCommands()->auditTrailWindow()->isVisible());
        // Input keeps it open past the idle time.
        QElapsedTimer typing;
        typing.start();
        // Three seconds of typing outlast the two of idle time, with a key every 100 ms starting
        // the count again. Shift alone enters nothing.
        while (typing.elapsed() < 3000) {
            QTest::keyClick(w, Qt::Key_Shift);
            QTest::qWait(100);
        }
        EXPECT_FALSE(session->locked());
        ASSERT_TRUE(waitFor([&] { return session->locked(); }, 10000));
        expectNothingReadable(app);
        // The message names the policy's 5, while the trail below records the 2 seconds really
        // used.
        EXPECT_EQ(session->panel()->findChild<QLabel *>(QStringLiteral("lockMessage"))->text(),
                  msgf("msg640", {5}));

        signInAs(session->panel(), "bob", "hunter2");
        ASSERT_TRUE(waitFor([&] { return !session->locked(); }));
        EXPECT_TRUE(w->windowTitle().contains("cellar")) << "the title is back";
        EXPECT_TRUE(app.ctl->myTabView()->isVisible()) << "the set on show is back";
        EXPECT_TRUE(app.ctl->proofCommands()->auditTrailWindow()->isVisible()) << "and the trail's window";
        // A second lock, now with bob known from his unlock, so that the trail can show whom it
        // locked out.
        ASSERT_TRUE(waitFor([&] { return session->locked(); }, 10000));
        signInAs(session->panel(), "anna", "s3cret");
        ASSERT_TRUE(waitFor([&] { return !session->locked(); }));
    }
    qunsetenv("TAMSEL_IDLE_SECONDS");
    // The first lock names nobody, since this policy asked for no sign-in at the start; the second
    // carries signedin=bob.
    EXPECT_EQ(trailAfterPolicy(), QStringList({"lock idleseconds=2", "unlock user=bob",
                                               "lock idleseconds=2 signedin=bob", "unlock user=anna"}));
}

TEST(SignIn, UnderThePolicyDeleteAsksForAReasonThatGoesIntoTheTrail) {
    prepareDatabase({false, 0, true}, {"first", "second"});
    {
        App app(gProgram->home().filePath("no-logger"));
        EXPECT_FALSE(app.ctl->sessionLock()->locked());
        openFirstStoredSet(app);
        int asked = 0;
        answerReasonWhenShown(QString(), &asked);
        deleteShownSet(app);
        // Without this wait the count of two sets could hold simply because the prompt had not
        // come yet.
        ASSERT_TRUE(waitFor([&] { return asked == 1; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(storedSets(), 2) << "cancelled: nothing deleted";
        // A sheet left open could be taken for the question of the second delete.
        closeSheets(app.ctl->mainWindow());

        answerReasonWhenShown(QStringLiteral("wrong logger"), &asked);
        deleteShownSet(app);
        ASSERT_TRUE(waitFor([&] { return asked == 2 && storedSets() == 1; }));
    }
    // One entry for two attempts: the cancelled delete leaves none.
    const QStringList trail = trailAfterPolicy();
    ASSERT_EQ(trail.size(), 1);
    EXPECT_TRUE(trail[0].startsWith("delete ") && trail[0].endsWith(" reason=wrong logger"))
        << trail[0].toStdString();
}

TEST(SignIn, WithThePolicyOffNothingIsAsked) {
    prepareDatabase({}, {"only"});
    {
        App app(gProgram->home().filePath("no-logger"));
        EXPECT_FALSE(app.ctl->sessionLock()->locked());
        EXPECT_EQ(app.ctl->sessionLock()->panel(), nullptr);
        openFirstStoredSet(app);
        int asked = 0;
        answerReasonWhenShown(QStringLiteral("not wanted"), &asked);
        deleteShownSet(app);
        ASSERT_TRUE(waitFor([&] { return storedSets() == 0; }));
        // Ten intervals of the 20 ms timer, so a prompt that came late would still be counted.
        QTest::qWait(200);
        EXPECT_EQ(asked, 0);
    }
    const QStringList trail = trailAfterPolicy();
    ASSERT_EQ(trail.size(), 1);
    EXPECT_FALSE(trail[0].contains("reason=")) << trail[0].toStdString();
}

TEST(SignIn, APolicyValueNoAdministratorCouldSetLeavesOnlyQuit) {
    prepareDatabase({false, 0, false}, {"cellar"});
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(dbPath()).constData(), &db), SQLITE_OK);
    // Written past setStorePolicy. The blank after "off" is the point: a reader that trimmed the
    // value would take the sign-in as off and open the window.
    ASSERT_EQ(sqlite3_exec(db, "update proofpolicy set value='off ' where name='signin'", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    App app(gProgram->home().filePath("no-logger"));
    SessionLock *session = app.ctl->sessionLock();
    ASSERT_TRUE(session->locked()) << "refused, not taken as off";
    expectNothingReadable(app);
    EXPECT_FALSE(session->panel()->findChild<QPushButton *>(QStringLiteral("lockSignIn"))->isVisible());
    EXPECT_TRUE(session->panel()->findChild<QPushButton *>(QStringLiteral("lockQuit"))->isVisible());
    // The blank is looked for in the message too, so the odd value is shown as it stands in the
    // file.
    EXPECT_TRUE(
        session->panel()->findChild<QLabel *>(QStringLiteral("lockMessage"))->text().contains("signin=off "));
}
} // namespace

int main(int argc, char **argv) {
    AppTestProgram program(argc, argv);
    gProgram = &program;
    return RUN_ALL_TESTS();
}
