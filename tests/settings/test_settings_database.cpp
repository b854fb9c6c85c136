// The database group of the system settings window against a private database server and a private
// Secret Service, driven through its real widgets: each reason a server cannot be used, a working one,
// and a saved choice whose password is kept only in the credential store.
#include "core/mytamsel.h"
#include "settings/CredentialStore.h"
#include "settings/DatabaseChoice.h"
#include "settings/SettingsKeys.h"
#include "tests/store/PgServer.h"
#include "views/mySysSettingsController.h"

#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// The password also serves as a search text over the files under the home folder, so it has to be
// unlike anything that could occur there by chance.
const QString kPassword = QStringLiteral("pw-Db-47k"); // the driver searches the log and settings for it

// What a user would enter in the database group. The port is text because it is typed like the
// other fields.
struct Typed {
    QString host, port, database, user, password;
    // Key presses down the TLS list from a new setting's "require": -2 disable, -1 prefer, 1 verify-full.
    int tlsSteps = 0;
    QString cafile; // typed for verify-full
};

// One application and one database server serve the whole suite, while the settings are cleared
// before each test. Roles and databases stay on the server between tests, so the tests use
// different names: desk and desks in one, saver and saved in the other.
class SettingsDatabase : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // QApplication keeps references to argc and argv for its whole life, so they are static
        // and outlive this function.
        static int argc = 1;
        static char name[] = "test_settings_database";
        static char *argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
        mytamsel::setLanguage(QStringLiteral("en"));
        if (PgServer::binDir().isEmpty())
            return;
        server = new PgServer;
        // TLS is set up before the server starts. If either step fails the pointer goes back to
        // null, which SetUp() reports as a failure.
        if (!server->enableTls() || !server->start()) {
            delete server;
            server = nullptr;
        }
    }
    static void TearDownTestSuite() {
        // Deleting a null pointer does nothing, so this also holds when no server was started.
        delete server;
        delete app;
    }
    void SetUp() override {
        REQUIRE_POSTGRES();
        ASSERT_NE(server, nullptr) << "the private database server did not start";
        // Starts from no saved choice. The check that a connection test saves nothing depends on
        // it.
        QSettings(QStringLiteral("Tamsel"), QStringLiteral("Tamsel")).clear();
    }

    // Replaces the field's content by key presses, so the widget sees edits as from a user, which
    // setText() would not give. The old text is deleted first; with an empty text the field simply
    // ends up empty.
    static void type(QLineEdit *field, const QString &text) {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
    // Chooses the server option, then fills its fields in order. The window must be new, because
    // the TLS steps count from the entry it opens with.
    static void fill(mySysSettingsController &dlg, const Typed &t) {
        QTest::mouseClick(dlg.myDbServer, Qt::LeftButton);
        type(dlg.myDbHost, t.host);
        type(dlg.myDbPort, t.port);
        type(dlg.myDbName, t.database);
        type(dlg.myDbUser, t.user);
        type(dlg.myDbPass, t.password);
        dlg.myDbTls->setFocus();
        // One key press moves one entry: -2 presses Up twice, from require over prefer to disable,
        // and 1 presses Down once to verify-full.
        for (int i = 0; i < std::abs(t.tlsSteps); ++i)
            QTest::keyClick(dlg.myDbTls, t.tlsSteps < 0 ? Qt::Key_Up : Qt::Key_Down);
        if (!t.cafile.isEmpty())
            type(dlg.myDbCaFile, t.cafile);
    }
    // The open sheet of the window (text, informative, icon); it is closed.
    struct Taken {
        QString first, second;
        // Stays NoIcon when no sheet was open, so a missing message fails the icon check as well
        // as the text check.
        QMessageBox::Icon icon = QMessageBox::NoIcon;
    };
    // Message boxes that are children of the window but hidden are passed over. The texts are
    // copied before the box is closed, as it may not outlive that, and the pending events then run
    // before the test goes on.
    static Taken takeSheet(QWidget *w) {
        Taken s;
        for (QMessageBox *b : w->findChildren<QMessageBox *>())
            if (b->isVisible()) {
                s = {b->text(), b->informativeText(), b->icon()};
                b->close();
            }
        QApplication::processEvents();
        return s;
    }
    // Entries that connect once the test has created the role desk with kPassword and the database
    // desks. Zero TLS steps leave the list at require; the cases change single fields of this.
    Typed working() const {
        return {QStringLiteral("127.0.0.1"),
                QString::number(server->port()),
                QStringLiteral("desks"),
                QStringLiteral("desk"),
                kPassword,
                0,
                QString()};
    }

    static inline QApplication *app = nullptr;
    static inline PgServer *server = nullptr;
};
} // namespace

TEST_F(SettingsDatabase, TestConnectionSaysInPlainWordsWhatIsWrong) {
    ASSERT_TRUE(server->createRole(QStringLiteral("desk"), kPassword, false));
    ASSERT_TRUE(server->sql(QStringLiteral("create database desks owner desk"), QStringLiteral("postgres")));
    ASSERT_TRUE(server->createRole(QStringLiteral("reader"), QStringLiteral("pw-Reader-2"), false));
    const QString bare = server->freshDatabase(); // the superuser's: the reader may not create tables
    ASSERT_FALSE(bare.isEmpty());
    const QString port = QString::number(server->port());
    Typed plain = working(), checked = working(), wrongAuthority = working();
    // Two steps up is disable, the one working connection here that is in plain text.
    plain.tlsSteps = -2;
    // Both use verify-full and differ in the authority file alone, so a different answer can come
    // only from the certificate check.
    checked.tlsSteps = wrongAuthority.tlsSteps = 1;
    checked.cafile = server->caFile();
    wrongAuthority.cafile = server->otherCaFile();
    // Each failing case departs from the working entries in the way its name says, so the message
    // can be traced to that cause. The .invalid ending is reserved and does not resolve in public
    // DNS. The reader in the last case can log in but has no right to create tables.
    const struct {
        const char *what;
        Typed typed;
        const char *key;
    } cases[] = {
        {"works", working(), "msg285"},
        {"works, the certificate checked", checked, "msg285"},
        {"works, but without TLS", plain, "msg324"},
        {"a certificate no authority of the settings signed", wrongAuthority, "msg290"},
        {"nothing at the port",
         {"127.0.0.1", QString::number(PgServer::freePort()), "desks", "desk", kPassword, 0, {}},
         "msg287"},
        {"unknown host", {"no-such-host.invalid", port, "desks", "desk", kPassword, 0, {}}, "msg286"},
        {"wrong password", {"127.0.0.1", port, "desks", "desk", "pw-Wrong-0", 0, {}}, "msg288"},
        {"no such database", {"127.0.0.1", port, "nosuchdb", "desk", kPassword, 0, {}}, "msg289"},
        {"may not create the tables", {"127.0.0.1", port, bare, "reader", "pw-Reader-2", 0, {}}, "msg291"},
    };
    for (const auto &c : cases) {
        // A new window for each case, so the TLS list starts at its first choice again and no
        // sheet is left from the case before.
        mySysSettingsController dlg;
        dlg.show();
        fill(dlg, c.typed);
        // The spy is connected before the click, or a result that came at once would be missed.
        QSignalSpy done(&dlg, &mySysSettingsController::connectionChecked);
        QTest::mouseClick(dlg.myDbTest, Qt::LeftButton);
        EXPECT_FALSE(dlg.myDbTest->isEnabled()) << c.what; // no second test while one runs
        // wait() sees only signals that arrive after it is called, so a result already counted has
        // to be accepted first.
        ASSERT_TRUE(done.count() > 0 || done.wait(30000)) << c.what;
        // The sheet is expected to be open by the time the signal has arrived.
        const Taken told = takeSheet(&dlg);
        EXPECT_EQ(told.first, msg(c.key)) << c.what;
        // Good news does not look like a failure, nor a failure like good news; a connection in plain
        // text is neither.
        EXPECT_EQ(told.icon, qstrcmp(c.key, "msg285") == 0   ? QMessageBox::Information
                             : qstrcmp(c.key, "msg324") == 0 ? QMessageBox::Warning
                                                             : QMessageBox::Critical)
            << c.what;
        EXPECT_TRUE(dlg.myDbTest->isEnabled()) << c.what;
        EXPECT_FALSE(hasSetting(keys::tamseldbengine)) << c.what; // a test saves nothing
    }
}

TEST_F(SettingsDatabase, SavedServerKeepsItsPasswordOnlyInTheCredentialStore) {
    ASSERT_TRUE(server->createRole(QStringLiteral("saver"), kPassword, false));
    ASSERT_TRUE(server->sql(QStringLiteral("create database saved owner saver"), QStringLiteral("postgres")));
    Typed typed = working();
    typed.database = QStringLiteral("saved");
    typed.user = QStringLiteral("saver");
    typed.tlsSteps = 1;
    typed.cafile = server->caFile();
    {
        // The window lives in its own block, so it is gone before the files are searched and the
        // second window is opened.
        mySysSettingsController dlg;
        dlg.show();
        std::optional<ServerConfig> applied;
        // Stands in for the step that puts the choice into use: it keeps the configuration for the
        // checks below, hands the window's own findings back as the result and reports success.
        dlg.applyDatabase = [&](std::optional<ServerConfig> s, const ServerCheck &found, ServerCheck *check) {
            applied = s;
            *check = found;
            return true;
        };
        fill(dlg, typed);
        QSignalSpy saved(&dlg, &mySysSettingsController::databaseSaved);
        QTest::mouseClick(dlg.myDbSave, Qt::LeftButton);
        EXPECT_FALSE(dlg.myDbSave->isEnabled()); // the server is tried first, off the main thread
        ASSERT_TRUE(saved.count() > 0 || saved.wait(30000));
        const Taken told = takeSheet(&dlg);
        // The outcome is in the sheet's informative text here, whereas a connection test puts it
        // in the main text.
        EXPECT_EQ(told.second, msg("msg295"));
        EXPECT_EQ(told.icon, QMessageBox::Information);
        ASSERT_TRUE(applied.has_value());
        // The password must reach the code that connects, although it may not be written to the
        // settings.
        EXPECT_EQ(applied->password, kPassword);
        EXPECT_EQ(applied->sslmode, QStringLiteral("verify-full"));
        EXPECT_EQ(applied->cafile, server->caFile());
    }
    // Gathers the bytes of all readable files under the home folder, hidden ones included, so the
    // search does not depend on where the settings are kept.
    QByteArray files;
    QDirIterator it(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            files += f.readAll();
    }
    // These values must be found first. They show that the saved settings are among the files
    // read; without that, the password's absence would prove nothing.
    for (const QString &kept :
         {QStringLiteral("server"), QStringLiteral("127.0.0.1"), typed.port, QStringLiteral("saved"),
          QStringLiteral("saver"), QStringLiteral("verify-full"), server->caFile()})
        EXPECT_TRUE(files.contains(kept.toUtf8())) << kept.toStdString();
    EXPECT_FALSE(files.contains(kPassword.toUtf8()));
    // Starts as false, so a true value can come only from readSecret().
    bool available = false;
    EXPECT_EQ(readSecret(QString::fromLatin1(keys::tamseldbpass), &available), kPassword);
    EXPECT_TRUE(available);

    // Opened again, the window shows the saved server with its password from the credential store.
    mySysSettingsController again;
    // The window is not shown or filled in, so these values come from its construction alone.
    EXPECT_TRUE(again.myDbServer->isChecked());
    EXPECT_EQ(again.myDbHost->text(), typed.host);
    EXPECT_EQ(again.myDbPort->text(), typed.port);
    EXPECT_EQ(again.myDbUser->text(), typed.user);
    EXPECT_EQ(again.myDbPass->text(), kPassword);
    // The entry's data holds the mode itself, whatever text the list displays for it.
    EXPECT_EQ(again.myDbTls->currentData().toString(), QStringLiteral("verify-full"));
    EXPECT_EQ(again.myDbCaFile->text(), server->caFile());
    // SetUp() clears the settings but not the credential store, so the password is removed here.
    removeSecret(QString::fromLatin1(keys::tamseldbpass));
}
