// The system settings window against a private settings store and no credential store.
#include "commands/sendmailthread.h"
#include "core/mytamsel.h"
#include "reports/ReportSettings.h"
#include "settings/CredentialStore.h"
#include "settings/MailServer.h"
#include "settings/SettingsKeys.h"
#include "views/mySysSettingsController.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {
// The text is unusual on purpose: settingsFileBytes() is searched for it, and a common word could
// turn up there by chance.
const QString kPassword = QStringLiteral("pw-Window-7d1");

// What takeSheet() saw in a message box, copied out because the box may be closed by the time the
// test looks. With shown false no box was open, which empty texts alone would not tell.
struct Sheet {
    QString text, informative;
    bool shown = false;
};

// One application and one private home folder serve the whole suite, while the settings are
// emptied before each test. A test stores what it needs first and then builds its own window,
// since the window reads the settings as it is built.
class SettingsWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The folder and both variables come before the application and the first QSettings. On
        // Linux Qt finds the user's settings folder through XDG_CONFIG_HOME, or else HOME, so a
        // later change could leave the tests working on the real settings of whoever runs them.
        home = new QTemporaryDir;
        qputenv("HOME", home->path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home->path() + "/.config").toUtf8());
        // QApplication keeps a reference to argc and the argv pointer for its whole life, so these
        // are static and outlive this function.
        static int argc = 1;
        static char name[] = "test_settings_window";
        static char *argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
        mytamsel::setLanguage(QStringLiteral("en"));
    }
    static void TearDownTestSuite() {
        // The application goes first, because deleting the QTemporaryDir removes the folder in
        // which its settings lie.
        delete app;
        delete home;
    }
    void SetUp() override {
        // Starts from an empty store, so that a later hasSetting() tells what the test itself
        // caused to be stored. The mail port test also calls SetUp() in its own loop, to start
        // each case afresh.
        QSettings(QStringLiteral("Tamsel"), QStringLiteral("Tamsel")).clear();
        QSettings(QStringLiteral("Tamsel"), QStringLiteral("Tamsel")).sync();
    }

    // The newest open sheet of the window; every open sheet is closed afterwards.
    static Sheet takeSheet(QWidget *w, QMessageBox **keep = nullptr) {
        // Each visible box overwrites the one before. Children are found in the order they were
        // added, so the last one left in s is the newest.
        Sheet s;
        for (QMessageBox *b : w->findChildren<QMessageBox *>()) {
            // A box that was closed earlier can still be a child of the window until it is
            // deleted, so hidden ones are passed over.
            if (!b->isVisible())
                continue;
            s = {b->text(), b->informativeText(), true};
            // With keep the visible boxes stay open, and the pointer to the newest goes to the
            // caller, who then has to answer it. RemovingSecondOfThreeAndSaving does so to press a
            // chosen button.
            if (keep) {
                *keep = b;
                continue;
            }
            b->close();
        }
        // Runs the events that closing the boxes has queued, so that the window has settled before
        // the test looks at it.
        QApplication::processEvents();
        return s;
    }

    // Presses "add" and answers the prompt with a text (or cancels it); tells whether a prompt came.
    static bool addRecipient(mySysSettingsController &dlg, const QString &text, bool confirm = true) {
        bool prompted = false;
        // The timer is set before the action, because the prompt blocks in its own event loop
        // until it is answered. The timer fires inside that loop, finds the prompt as the active
        // modal widget and fills it in.
        QTimer::singleShot(0, [&] {
            auto *prompt = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            // Another modal dialog, or none, leaves prompted false, which the caller reads as
            // "refused before the prompt".
            if (!prompt || prompt->objectName() != QLatin1String("addressPrompt"))
                return;
            prompted = true;
            prompt->findChild<QLineEdit *>(QStringLiteral("addressField"))->setText(text);
            confirm ? prompt->accept() : prompt->reject();
        });
        dlg.myAddEmailBoxAction();
        // If no prompt came, the timer is still waiting here. It has to fire before this function
        // returns, as the lambda holds references to prompted and text; fired later, it would also
        // answer the prompt of the next call.
        QApplication::processEvents();
        return prompted;
    }

    // Reads the window's own list of recipients and not the table's cells, so an edit made in a
    // cell shows here only when it has reached the list.
    static QStringList listed(const mySysSettingsController &dlg) {
        QStringList out;
        for (const auto &o : dlg.nsMutaryOfDataObject)
            out << o.nsStrName1;
        return out;
    }

    // Joins the contents of all readable files under the private home, so a password is found
    // whatever key or file it was written to.
    static QByteArray settingsFileBytes() {
        QByteArray all;
        // QDir::Hidden is needed: the settings lie below .config, which the iterator would
        // otherwise not enter, and a search for a password would then come back empty no matter
        // what was stored.
        QDirIterator it(home->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                all += f.readAll();
        }
        return all;
    }

    // Fills in what saving the mail settings asks for, except the recipient, which a test adds
    // with addRecipient() or stores beforehand. SaveMailChecks then overwrites single fields to
    // provoke one refusal at a time.
    static void fillMailFields(mySysSettingsController &dlg) {
        dlg.myBoxPass->setText(kPassword);
        dlg.mySenderBox->setText(QStringLiteral("lab@example.org"));
        dlg.mySmtpSvr->setText(QStringLiteral("smtp.example.org"));
        dlg.mySubject->setText(QStringLiteral("Report"));
    }

    // Static, because the suite's static set-up and tear-down share them with the tests; inline,
    // so that they need no definition outside the class.
    static inline QTemporaryDir *home = nullptr;
    static inline QApplication *app = nullptr;
};
} // namespace

// Apart from the one value stored here the store is empty, so the test shows how missing keys are
// read: the boxes are off, the default patterns are chosen and the list has no rows.
TEST_F(SettingsWindow, FreshInstallationShowsOnlyAutomaticDownloadOn) {
    setSetting(keys::myautoupload, QStringLiteral("1")); // what start-up stores on a fresh installation
    mySysSettingsController dlg;
    EXPECT_TRUE(dlg.myAutoUpload->isChecked());
    for (QCheckBox *box : {dlg.myAutoClock, dlg.myExcelBox, dlg.myPdfBox, dlg.myTxtBox, dlg.myWordBox,
                           dlg.myTimebox, dlg.myUserBox})
        EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
    EXPECT_TRUE(dlg.myDefaultDateFormatCell->isChecked());
    EXPECT_TRUE(dlg.myDefaultTimeFormatCell->isChecked());
    EXPECT_TRUE(dlg.myDefaultTimeFormat->isEnabled());
    EXPECT_FALSE(dlg.myTimeFormat->isEnabled());
    EXPECT_EQ(dlg.numberOfRowsInTableView(), 0);
    EXPECT_TRUE(dlg.myBoxPass->text().isEmpty());
}

TEST_F(SettingsWindow, LoadsStoredValues) {
    setSetting(keys::tamselrecv[0], QStringLiteral("a@b.cn"));
    setSetting(keys::tamselrecv[1], QString());
    setSetting(keys::tamselrecv[2], QStringLiteral("c@d.cn"));
    setSetting(keys::myExcel, QStringLiteral("2")); // anything but "0" is on here
    setSetting(keys::mypdf, QStringLiteral("0"));
    // The stored 7 selects the custom time pattern, while 0 below selects the default date
    // pattern. The custom text is loaded into its field either way, so dd/MM shows although it is
    // not in use.
    setSetting(keys::mytimeformat, QStringLiteral("7"));
    setSetting(keys::mytimeformatstr, QStringLiteral("hh:mm"));
    setSetting(keys::mydateformat, QStringLiteral("0"));
    setSetting(keys::mydateformatstr, QStringLiteral("dd/MM"));
    mySysSettingsController dlg;
    EXPECT_EQ(listed(dlg), QStringList({"a@b.cn", "c@d.cn"}));
    EXPECT_EQ(dlg.myEmailTable->item(1, 0)->text(), QStringLiteral("c@d.cn"));
    EXPECT_TRUE(dlg.myExcelBox->isChecked());
    EXPECT_FALSE(dlg.myPdfBox->isChecked());
    EXPECT_TRUE(dlg.myCustomTimeFormatCell->isChecked());
    EXPECT_TRUE(dlg.myTimeFormat->isEnabled());
    EXPECT_FALSE(dlg.myDefaultTimeFormat->isEnabled());
    EXPECT_EQ(dlg.myTimeFormat->text(), QStringLiteral("hh:mm"));
    EXPECT_TRUE(dlg.myDefaultDateFormatCell->isChecked());
    EXPECT_EQ(dlg.myDateFormat->text(), QStringLiteral("dd/MM"));
}

// The prompt opens first and its text is judged after it is accepted. A full list is the
// exception: that is found out before the prompt, which is why the sixth call returns false.
TEST_F(SettingsWindow, AddingRecipients) {
    mySysSettingsController dlg;
    for (const char *bad : {"first.last@domain.tld", "name@domain", "na me@domain.tld"}) {
        EXPECT_TRUE(addRecipient(dlg, QString::fromUtf8(bad)));
        const Sheet s = takeSheet(&dlg);
        EXPECT_EQ(s.text, msg("msg124")) << bad;
        EXPECT_EQ(s.informative, msg("msg130")) << bad;
    }
    EXPECT_TRUE(listed(dlg).isEmpty());

    addRecipient(dlg, QStringLiteral("one@domain.tld"), false); // cancelled
    EXPECT_TRUE(listed(dlg).isEmpty());

    addRecipient(dlg, QStringLiteral("one@domain.tld"));
    addRecipient(dlg, QStringLiteral("one@domain.tld")); // already listed: nothing, no message
    EXPECT_FALSE(takeSheet(&dlg).shown);
    EXPECT_EQ(listed(dlg), QStringList{"one@domain.tld"});

    for (const char *a : {"two@d.tld", "three@d.tld", "four@d.tld", "five@d.tld"})
        addRecipient(dlg, QString::fromUtf8(a));
    EXPECT_EQ(dlg.numberOfRowsInTableView(), 5);
    EXPECT_FALSE(addRecipient(dlg, QStringLiteral("six@d.tld"))); // refused before any prompt
    const Sheet s = takeSheet(&dlg);
    EXPECT_EQ(s.informative, msg("msg132"));
    EXPECT_EQ(dlg.numberOfRowsInTableView(), 5);
}

// The cell is changed through its table item, as an edit in place would do, and the text goes into
// the list as it stands. The address rule belongs to the prompt alone.
TEST_F(SettingsWindow, EditedCellIsStoredWithoutTheAddressRule) {
    setSetting(keys::tamselrecv[0], QStringLiteral("a@b.cn"));
    mySysSettingsController dlg;
    dlg.myEmailTable->item(0, 0)->setText(QStringLiteral("not an address"));
    EXPECT_EQ(listed(dlg), QStringList{"not an address"});
    EXPECT_EQ(dlg.objectValueForTableColumn(QStringLiteral("01"), 0), QString());
    // The list has one row, so row 3 lies past its end; the answer is an empty text.
    EXPECT_EQ(dlg.objectValueForTableColumn(QStringLiteral("00"), 3), QString());
}

TEST_F(SettingsWindow, SaveMailChecks) {
    // Sixty of these characters make 120 bytes in GBK, which is accepted, and one more makes 122,
    // which is not. The dotted sender is tried with the full 120, so its refusal cannot come from
    // the subject.
    const QString sixty(60, QChar(0x6E29));
    const struct {
        const char *what;
        QString password, sender, subject;
        bool recipient;
        const char *message, *informative;
    } cases[] = {
        {"no password", "", "lab@example.org", "Report", true, "msg125", "msg126"},
        {"no recipient", kPassword, "lab@example.org", "Report", false, "msg125", "msg126"},
        {"61 chinese", kPassword, "lab@example.org", sixty + QChar(0x6E29), true, "msg125", "msg184"},
        {"dotted sender", kPassword, "lab.x@example.org", sixty, true, "msg124", "msg170"},
    };
    // Each case gets a new window. The store need not be emptied in between, because a refused
    // save leaves nothing in it.
    for (const auto &c : cases) {
        mySysSettingsController dlg;
        if (c.recipient)
            addRecipient(dlg, QStringLiteral("to@example.org"));
        fillMailFields(dlg);
        dlg.myBoxPass->setText(c.password);
        dlg.mySenderBox->setText(c.sender);
        dlg.mySubject->setText(c.subject);
        dlg.mySaveMailAction();
        const Sheet s = takeSheet(&dlg);
        EXPECT_EQ(s.text, msg(c.message)) << c.what;
        EXPECT_EQ(s.informative, msg(c.informative)) << c.what;
        // The subject stands for the mail settings as a whole; the next test shows that a save
        // which passes the checks does write it.
        EXPECT_FALSE(hasSetting(keys::tamselsubject)) << c.what; // nothing stored
    }
}

TEST_F(SettingsWindow, SavingWithoutCredentialStoreSaysSoAndKeepsNoPassword) {
    // Starts as true, so that the false expected below must have been set by readMailPassword().
    bool available = true;
    EXPECT_FALSE(storeMailPassword(kPassword));
    EXPECT_TRUE(readMailPassword(&available).isEmpty());
    EXPECT_FALSE(available);

    mySysSettingsController dlg;
    addRecipient(dlg, QStringLiteral("to@example.org"));
    fillMailFields(dlg);
    dlg.mySubject->setText(QString(60, QChar(0x6E29))); // 120 GBK bytes: accepted
    dlg.myTxtBox->setChecked(true);
    dlg.mySaveMailAction();
    const Sheet s = takeSheet(&dlg);
    // The heading is the same as for a refusal, but this save did go through: the keys below are
    // stored, and just the password is missing.
    EXPECT_EQ(s.text, msg("msg125"));
    EXPECT_EQ(s.informative, msg("msg190"));
    EXPECT_EQ(settingValue(keys::tamselsubject), QString(60, QChar(0x6E29)));
    EXPECT_EQ(settingValue(keys::myTxt), QStringLiteral("1"));
    EXPECT_EQ(settingValue(keys::myExcel), QStringLiteral("0"));
    EXPECT_FALSE(hasSetting(keys::tamselmailpass));
    // Looking through the raw files as well as the key also catches a password written under some
    // other name.
    EXPECT_FALSE(settingsFileBytes().contains(kPassword.toUtf8()));
}

// A password an earlier installation left in the settings file is not the user's password any more.
TEST_F(SettingsWindow, OldPlainTextPasswordIsNeitherUsedNorKept) {
    const QString old = QStringLiteral("pw-Old-Window-3c");
    setSetting(keys::tamselmailpass, old);
    setSetting(keys::tamselsmtpsvr, QStringLiteral("smtp.example.org"));
    setSetting(keys::tamselsubject, QStringLiteral("Report"));
    setSetting(keys::tamselsend, QStringLiteral("lab@example.org"));
    setSetting(keys::tamselrecv[0], QStringLiteral("to@example.org"));

    // The mail run finds no password (no credential store here) and says the settings are incomplete.
    EXPECT_TRUE(readMailSettings().password.isEmpty());
    QStringList events;
    MailRunHooks hooks;
    // The run's events are collected by code instead of being shown. Both hooks record into the
    // same list, so the comparison below proves that the incomplete settings bring exactly one
    // event, 20, and then the run ends with false.
    hooks.postEvent = [&](UiEvent code) { events << eventCode(code); };
    hooks.postEventAndWait = hooks.postEvent;
    MailRunInput in;
    EXPECT_FALSE(sendmailthread(in, hooks));
    EXPECT_EQ(events, QStringList({QStringLiteral("20")}));

    mySysSettingsController dlg;
    EXPECT_NE(dlg.myBoxPass->text(), old);
    fillMailFields(dlg);
    // The new password cannot be stored either, yet after this save the old key is gone and its
    // text is in none of the files. A failed store is no reason to keep the old one.
    dlg.mySaveMailAction();
    EXPECT_EQ(takeSheet(&dlg).informative, msg("msg190"));
    EXPECT_FALSE(hasSetting(keys::tamselmailpass));
    EXPECT_FALSE(settingsFileBytes().contains(old.toUtf8()));
}

TEST_F(SettingsWindow, RemovingSecondOfThreeAndSaving) {
    // Fills slots 0 to 2 with r1 to r3 and stores the last two as empty texts, so that all five
    // keys exist before the window opens.
    for (int i = 0; i < 5; ++i)
        setSetting(keys::tamselrecv[i], i < 3 ? QStringLiteral("r%1@example.org").arg(i + 1) : QString());
    mySysSettingsController dlg;
    fillMailFields(dlg);

    // Without a selected row there is nothing to remove, and msg128 appears instead of the
    // question.
    dlg.myEmailTable->clearSelection();
    dlg.myEmailRemoveAction();
    EXPECT_EQ(takeSheet(&dlg).informative, msg("msg128"));

    // Selected once for both passes: after the first question is declined, the row must still be
    // there and still selected for the second to remove it.
    dlg.myEmailTable->selectRow(1);
    for (const bool confirm : {false, true}) {
        dlg.myEmailRemoveAction();
        // myEmailRemoveAction() returns while its question is still open, so the box is kept and
        // answered here. The row goes when the first button is pressed; the second leaves all
        // three.
        QMessageBox *box = nullptr;
        const Sheet s = takeSheet(&dlg, &box);
        ASSERT_TRUE(box);
        EXPECT_EQ(s.informative, msg("msg129"));
        box->buttons().at(confirm ? 0 : 1)->click(); // first button msg002 removes
        QApplication::processEvents();
        EXPECT_EQ(dlg.numberOfRowsInTableView(), confirm ? 2 : 3);
    }
    EXPECT_EQ(listed(dlg), QStringList({"r1@example.org", "r3@example.org"}));

    dlg.mySaveMailAction();
    takeSheet(&dlg);
    EXPECT_EQ(settingValue(keys::tamselrecv[0]), QStringLiteral("r1@example.org"));
    EXPECT_EQ(settingValue(keys::tamselrecv[1]), QStringLiteral("r3@example.org"));
    // The remaining recipients move up, and the freed slots are overwritten with empty texts. Slot
    // 2 still held r3 from before; left alone, it would bring r3 back a second time when the
    // window is next opened.
    for (int i = 2; i < 5; ++i) {
        EXPECT_TRUE(hasSetting(keys::tamselrecv[i]));
        EXPECT_EQ(settingValue(keys::tamselrecv[i]), QString());
    }
}

TEST_F(SettingsWindow, SystemSettingsAndPatternChoice) {
    mySysSettingsController dlg;
    // click() goes the way a user's press does, so it runs the code that enables one field and
    // disables the other; setChecked() would not send the clicked signal.
    dlg.myCustomTimeFormatCell->click();
    EXPECT_TRUE(dlg.myTimeFormat->isEnabled());
    EXPECT_FALSE(dlg.myDefaultTimeFormat->isEnabled());
    dlg.myTimeAction(3); // not a cell tag: nothing changes
    EXPECT_TRUE(dlg.myTimeFormat->isEnabled());

    dlg.mySaveSysSettingsAction(); // custom time chosen, its field empty
    Sheet s = takeSheet(&dlg);
    EXPECT_EQ(s.text, msg("msg171"));
    EXPECT_EQ(s.informative, msg("msg126"));
    // One missing pattern stops the whole save, so not even the choice between default and custom
    // is stored.
    EXPECT_FALSE(hasSetting(keys::mytimeformat));

    dlg.myDefaultTimeFormatCell->click();
    EXPECT_FALSE(dlg.myTimeFormat->isEnabled());
    dlg.myCustomDateFormatCell->click();
    dlg.myDateFormat->setText(QStringLiteral("dd.MM.yyyy"));
    dlg.myAutoClock->setChecked(true);
    dlg.myAutoUpload->setChecked(false);
    dlg.mySaveSysSettingsAction();
    s = takeSheet(&dlg);
    EXPECT_EQ(s.informative, msg("msg172"));
    EXPECT_EQ(settingValue(keys::mytimeformat), QStringLiteral("0"));
    EXPECT_TRUE(hasSetting(keys::mytimeformatstr));
    EXPECT_EQ(settingValue(keys::mytimeformatstr), QString()); // the empty custom field is stored
    EXPECT_EQ(settingValue(keys::mydateformat), QStringLiteral("1"));
    EXPECT_EQ(settingValue(keys::mydateformatstr), QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(settingValue(keys::myautoclock), QStringLiteral("1"));
    EXPECT_EQ(settingValue(keys::myautoupload), QStringLiteral("0"));
    // The chosen halves are joined by a space: the custom date dd.MM.yyyy and, since the default
    // time is selected again, HH:mm:ss.
    EXPECT_EQ(currentDateTimePattern(), QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

TEST_F(SettingsWindow, CloseEndsTheModalRun) {
    mySysSettingsController dlg;
    // Queued before exec(), which does not return until the dialog is closed; the click then
    // arrives inside its event loop.
    QTimer::singleShot(0, dlg.exitbutton, &QPushButton::click);
    EXPECT_EQ(dlg.exec(), int(QDialog::Accepted));
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(SettingsWindow, ActivationForTheMeanKineticTemperature) {
    {
        // The inner block destroys this window before the next one opens, so the 12000.5 seen
        // there can come from nowhere but the store.
        mySysSettingsController dlg;
        auto *field = dlg.findChild<QLineEdit *>(QStringLiteral("myActivation"));
        auto *save = dlg.findChild<QPushButton *>(QStringLiteral("mySaveSysSettings"));
        ASSERT_NE(field, nullptr);
        ASSERT_NE(save, nullptr);
        EXPECT_EQ(field->text(), QStringLiteral("10000"));
        EXPECT_EQ(mktActivation(), 10000.0);
        // 999 and 100001 are numbers but out of range, abc is no number, and an empty field does
        // not fall back to 10000: all are refused with the same message, and nothing is stored.
        for (const char *bad : {"abc", "999", "100001", ""}) {
            field->clear();
            QTest::keyClicks(field, QString::fromLatin1(bad));
            QTest::mouseClick(save, Qt::LeftButton);
            const Sheet s = takeSheet(&dlg);
            EXPECT_EQ(s.informative, msg("msg264")) << bad;
            EXPECT_FALSE(hasSetting(keys::mymktactivation)) << bad;
        }
        field->clear();
        QTest::keyClicks(field, QStringLiteral("12000.5"));
        QTest::mouseClick(save, Qt::LeftButton);
        EXPECT_EQ(takeSheet(&dlg).informative, msg("msg172"));
        EXPECT_EQ(settingValue(keys::mymktactivation), QStringLiteral("12000.5"));
        EXPECT_EQ(mktActivation(), 12000.5);
    }
    mySysSettingsController again;
    EXPECT_EQ(again.findChild<QLineEdit *>(QStringLiteral("myActivation"))->text(),
              QStringLiteral("12000.5"));
    // A stored text that cannot be read as a number counts as not set, and the calculation goes on
    // with 10000.
    setSetting(keys::mymktactivation, QStringLiteral("not a number"));
    EXPECT_EQ(mktActivation(), 10000.0);
    removeSetting(keys::mymktactivation);
}

TEST_F(SettingsWindow, DatabaseChoiceStartsOnThisComputerAndRefusesIncompleteServerSettings) {
    mySysSettingsController dlg;
    dlg.show();
    EXPECT_TRUE(dlg.myDbLocal->isChecked());
    // A new server setting requires TLS; the modes that may send the password in plain text say so,
    // and only verify-full takes the certificate authority's certificate.
    EXPECT_EQ(dlg.myDbTls->currentData().toString(), QStringLiteral("require"));
    EXPECT_EQ(dlg.myDbPass->echoMode(), QLineEdit::Password);
    // The list's type is spelled out because the fields are of different widget classes, from
    // which a plain braced list could not deduce one.
    for (QWidget *w : std::initializer_list<QWidget *>{dlg.myDbHost, dlg.myDbPort, dlg.myDbName, dlg.myDbUser,
                                                       dlg.myDbPass, dlg.myDbTls, dlg.myDbTest})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    QTest::mouseClick(dlg.myDbServer, Qt::LeftButton);
    ASSERT_TRUE(dlg.myDbServer->isChecked());
    EXPECT_TRUE(dlg.myDbTest->isEnabled());
    EXPECT_TRUE(dlg.myDbHost->isEnabled());
    // The steps build on each other, starting from require: two up to disable, then three down
    // through prefer and require to verify-full. The order of the rows therefore matters, and the
    // last one leaves verify-full chosen for the certificate check below.
    const struct {
        Qt::Key key;
        const char *mode;
        bool warned, withCertificate;
    } modes[] = {
        {Qt::Key_Up, "prefer", true, false},        {Qt::Key_Up, "disable", true, false},
        {Qt::Key_Down, "prefer", true, false},      {Qt::Key_Down, "require", false, false},
        {Qt::Key_Down, "verify-full", false, true},
    };
    EXPECT_FALSE(dlg.myDbTlsWarning->isVisible());
    EXPECT_FALSE(dlg.myDbCaFile->isEnabled());
    dlg.myDbTls->setFocus();
    for (const auto &m : modes) {
        QTest::keyClick(dlg.myDbTls, m.key);
        ASSERT_EQ(dlg.myDbTls->currentData().toString(), QLatin1String(m.mode));
        EXPECT_EQ(dlg.myDbTlsWarning->isVisible(), m.warned) << m.mode;
        EXPECT_EQ(dlg.myDbTlsWarning->text(), msg("msg323"));
        EXPECT_EQ(dlg.myDbCaFile->isEnabled(), m.withCertificate) << m.mode;
        EXPECT_EQ(dlg.myDbCaChoose->isEnabled(), m.withCertificate) << m.mode;
    }
    // A certificate file that cannot be read is refused before any connection is tried.
    for (const auto &[field, text] : {std::pair{dlg.myDbHost, "db.example.org"},
                                      {dlg.myDbPort, "5432"},
                                      {dlg.myDbName, "tamsel"},
                                      {dlg.myDbUser, "lab"},
                                      {dlg.myDbCaFile, "/nonexistent/ca.crt"}}) {
        // Typing into the certificate field works because verify-full is still selected; in the
        // other modes the field is disabled and takes no keys.
        field->clear();
        QTest::keyClicks(field, QString::fromLatin1(text));
    }
    QTest::mouseClick(dlg.myDbTest, Qt::LeftButton);
    EXPECT_EQ(takeSheet(&dlg).informative, msg("msg328"));
    EXPECT_TRUE(dlg.myDbTest->isEnabled());
    // Emptied so that the unreadable path plays no part in the refusals that follow.
    dlg.myDbCaFile->clear();

    // Each row spoils one field. Ports 0 and 65536 lie just outside 1 to 65535, and the user name
    // of one blank shows that blanks count as empty.
    const struct {
        const char *host, *port, *database, *user;
    } bad[] = {
        {"", "5432", "tamsel", "lab"},
        {"db.example.org", "0", "tamsel", "lab"},
        {"db.example.org", "65536", "tamsel", "lab"},
        {"db.example.org", "x1", "tamsel", "lab"},
        {"db.example.org", "5432", "", "lab"},
        {"db.example.org", "5432", "tamsel", " "},
    };
    for (const auto &c : bad) {
        const std::pair<QLineEdit *, const char *> fields[] = {{dlg.myDbHost, c.host},
                                                               {dlg.myDbPort, c.port},
                                                               {dlg.myDbName, c.database},
                                                               {dlg.myDbUser, c.user}};
        for (const auto &[field, text] : fields) {
            field->clear();
            QTest::keyClicks(field, QString::fromLatin1(text));
        }
        // Testing and saving check the fields alike, so both must refuse each row with the same
        // message.
        for (QPushButton *button : {dlg.myDbTest, dlg.myDbSave}) {
            QTest::mouseClick(button, Qt::LeftButton);
            const Sheet s = takeSheet(&dlg);
            EXPECT_EQ(s.informative, msg("msg293")) << c.host << " " << c.port << " " << c.database;
            EXPECT_TRUE(dlg.myDbTest->isEnabled()); // no test was started
        }
        EXPECT_FALSE(hasSetting(keys::tamseldbengine));
    }

    // Back to this computer: the server fields are not needed and not checked.
    QTest::mouseClick(dlg.myDbLocal, Qt::LeftButton);
    EXPECT_FALSE(dlg.myDbTest->isEnabled());
    bool applied = false;
    // Takes the place of the real switch of databases. An empty server means this computer, so
    // applied becomes true just when the window asks for the local database; returning true lets
    // the save go on.
    dlg.applyDatabase = [&](std::optional<ServerConfig> server, const ServerCheck &, ServerCheck *) {
        applied = !server;
        return true;
    };
    QTest::mouseClick(dlg.myDbSave, Qt::LeftButton);
    EXPECT_EQ(takeSheet(&dlg).informative, msg("msg295"));
    EXPECT_TRUE(applied);
    EXPECT_EQ(settingValue(keys::tamseldbengine), QStringLiteral("local"));
}

// While a data set is being stored the database in use may not change: nothing is saved then.
TEST_F(SettingsWindow, DatabaseChoiceIsNotSavedWhileAStoreIsUnderWay) {
    mySysSettingsController dlg;
    dlg.show();
    // Returning false refuses the switch, as happens while a data set is being stored.
    dlg.applyDatabase = [](std::optional<ServerConfig>, const ServerCheck &, ServerCheck *) { return false; };
    QTest::mouseClick(dlg.myDbServer, Qt::LeftButton);
    for (const auto &[field, text] : {std::pair{dlg.myDbHost, "127.0.0.1"},
                                      {dlg.myDbPort, "1"},
                                      {dlg.myDbName, "tamsel"},
                                      {dlg.myDbUser, "lab"}}) {
        field->clear();
        QTest::keyClicks(field, QString::fromLatin1(text));
    }
    // The spy is made before the click so that an early signal is not missed. The count is looked
    // at first for the same reason: wait() returns true only for a signal that arrives after it
    // was called.
    QSignalSpy saved(&dlg, &mySysSettingsController::databaseSaved);
    QTest::mouseClick(dlg.myDbSave, Qt::LeftButton);
    ASSERT_TRUE(saved.count() > 0 || saved.wait(30000)); // the server is tried first, off the main thread
    EXPECT_EQ(takeSheet(&dlg).informative, msg("msg294"));
    EXPECT_FALSE(hasSetting(keys::tamseldbengine));
    EXPECT_FALSE(hasSetting(keys::tamseldbhost));
}

// The port and security as stored, and as decided while none is stored: a new setting is STARTTLS on
// 587; an installation that mailed before (a server stored) goes on as it did, on 25 with STARTTLS when
// offered, a choice shown only to it. The mail run reads the same.
TEST_F(SettingsWindow, MailPortAndSecurityAsStoredOrDecided) {
    // A port that is missing or out of range is replaced by the standard one of the security in
    // force: tls without a port gives 465, and 99999 gives 587. The unknown name ssl3 is read as
    // STARTTLS, not as the earlier way of mailing, although a server is stored.
    const struct {
        const char *what;
        std::vector<std::pair<const char *, const char *>> stored;
        MailSecurity security;
        const char *port;
        int choices;
        const char *warning; // nullptr: no warning line
    } cases[] = {
        {"new", {}, MailSecurity::StartTls, "587", 3, nullptr},
        {"from before",
         {{keys::tamselsmtpsvr, "smtp.example.org"}},
         MailSecurity::WhenOffered,
         "25",
         4,
         "msg446"},
        {"tls",
         {{keys::tamselsmtpsvr, "smtp.example.org"}, {keys::tamselsmtpsecurity, "tls"}},
         MailSecurity::Tls,
         "465",
         3,
         nullptr},
        {"plain on a port of its own",
         {{keys::tamselsmtpsecurity, "none"}, {keys::tamselsmtpport, "2525"}},
         MailSecurity::Plain,
         "2525",
         3,
         "msg445"},
        {"unreadable",
         {{keys::tamselsmtpsvr, "smtp.example.org"},
          {keys::tamselsmtpsecurity, "ssl3"},
          {keys::tamselsmtpport, "99999"}},
         MailSecurity::StartTls,
         "587",
         3,
         nullptr},
    };
    for (const auto &c : cases) {
        // The cases share one test, so the store is emptied by hand; otherwise the keys of one
        // case would decide the next.
        SetUp();
        for (const auto &[key, value] : c.stored)
            setSetting(key, QString::fromLatin1(value));
        const MailConnection stored = storedMailConnection();
        EXPECT_EQ(stored.security, c.security) << c.what;
        EXPECT_EQ(stored.port, QLatin1String(c.port)) << c.what;

        mySysSettingsController dlg;
        // Shown because isVisible() is false for any widget inside a hidden window, and the check
        // of the warning line would then say nothing.
        dlg.show();
        EXPECT_EQ(dlg.mySmtpSecurity->currentData().toInt(), int(c.security)) << c.what;
        EXPECT_EQ(dlg.mySmtpSecurity->currentText(), msg(securityNameKey(c.security))) << c.what;
        EXPECT_EQ(dlg.mySmtpSecurity->count(), c.choices) << c.what;
        EXPECT_EQ(dlg.mySmtpPort->text(), QLatin1String(c.port)) << c.what;
        EXPECT_EQ(dlg.mySmtpWarning->isVisible(), c.warning != nullptr) << c.what;
        if (c.warning) {
            EXPECT_EQ(dlg.mySmtpWarning->text(), msg(c.warning)) << c.what;
        }
    }
}

TEST_F(SettingsWindow, MailSecurityChosenFromTheKeyboardAndSaved) {
    mySysSettingsController dlg;
    dlg.show();
    addRecipient(dlg, QStringLiteral("to@example.org"));
    fillMailFields(dlg);
    // The port follows the choice while it holds the standard port of the one before.
    const struct {
        Qt::Key key;
        MailSecurity security;
        const char *port;
        bool warned;
    } steps[] = {
        {Qt::Key_Down, MailSecurity::Tls, "465", false},
        {Qt::Key_Down, MailSecurity::Plain, "25", true},
        {Qt::Key_Up, MailSecurity::Tls, "465", false},
        {Qt::Key_Up, MailSecurity::StartTls, "587", false},
    };
    // Starting from STARTTLS on 587, the choice goes to TLS on 465, to plain on 25 with a warning,
    // and back again. Each port is the standard one of its choice, so each step may replace it.
    for (const auto &step : steps) {
        dlg.mySmtpSecurity->setFocus();
        QTest::keyClick(dlg.mySmtpSecurity, step.key);
        ASSERT_EQ(dlg.mySmtpSecurity->currentData().toInt(), int(step.security));
        EXPECT_EQ(dlg.mySmtpPort->text(), QLatin1String(step.port));
        EXPECT_EQ(dlg.mySmtpWarning->isVisible(), step.warned);
    }
    // A port of one's own stays when the choice changes.
    dlg.mySmtpPort->clear();
    QTest::keyClicks(dlg.mySmtpPort, QStringLiteral("2465"));
    dlg.mySmtpSecurity->setFocus();
    QTest::keyClick(dlg.mySmtpSecurity, Qt::Key_Down);
    ASSERT_EQ(dlg.mySmtpSecurity->currentData().toInt(), int(MailSecurity::Tls));
    EXPECT_EQ(dlg.mySmtpPort->text(), QStringLiteral("2465"));

    auto *save = dlg.findChild<QPushButton *>(QStringLiteral("mySaveMail"));
    ASSERT_TRUE(save);
    // All of these are refused by the same window that saves 2465 afterwards, so a refusal neither
    // stores a part of the settings nor blocks a later save.
    for (const char *bad : {"0", "65536", "x25", ""}) {
        dlg.mySmtpPort->clear();
        QTest::keyClicks(dlg.mySmtpPort, QString::fromLatin1(bad));
        QTest::mouseClick(save, Qt::LeftButton);
        const Sheet s = takeSheet(&dlg);
        EXPECT_EQ(s.text, msg("msg125")) << bad;
        EXPECT_EQ(s.informative, msg("msg447")) << bad;
        EXPECT_FALSE(hasSetting(keys::tamselsmtpport)) << bad; // nothing stored
        EXPECT_FALSE(hasSetting(keys::tamselsubject)) << bad;
    }
    dlg.mySmtpPort->clear();
    QTest::keyClicks(dlg.mySmtpPort, QStringLiteral("2465"));
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(takeSheet(&dlg).informative, msg("msg190")); // saved, without a credential store here
    EXPECT_EQ(settingValue(keys::tamselsmtpport), QStringLiteral("2465"));
    EXPECT_EQ(settingValue(keys::tamselsmtpsecurity), QStringLiteral("tls"));
    // Read back the way the mail run reads it, to show that the window and the run agree on the
    // stored form.
    const MailConnection stored = readMailSettings().connection;
    EXPECT_EQ(stored.port, QStringLiteral("2465"));
    EXPECT_EQ(stored.security, MailSecurity::Tls);
}

// The reports' group: what is typed and chosen is stored only on its own save, comes back when the
// window opens again and is what the report writers are given; a logo that is no picture and an
// export folder that does not exist are refused with their reason, and nothing is stored then.
TEST_F(SettingsWindow, ReportGroupStoresPaperHeaderArchivalAndTheAutomaticExport) {
    // ASSERT_NE leaves just this lambda when a field is missing; the failure is recorded and the
    // test goes on with the next field.
    const auto typeInto = [](QWidget *dlg, const char *name, const QString &text) {
        auto *e = dlg->findChild<QLineEdit *>(QLatin1String(name));
        ASSERT_NE(e, nullptr) << name;
        e->setText(text);
    };
    const auto check = [](QWidget *dlg, const char *name) {
        auto *b = dlg->findChild<QCheckBox *>(QLatin1String(name));
        ASSERT_NE(b, nullptr) << name;
        b->setChecked(true);
    };
    const QString logo = home->filePath("logo.png");
    // The pixels are not set, since all that matters is that the file can be loaded as a picture.
    QImage(40, 20, QImage::Format_RGB32).save(logo);
    const QString notAPicture = home->filePath("logo.txt");
    {
        // The block closes the file, so its text is on disk before the window tries to read it as
        // a picture.
        QFile f(notAPicture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("no picture");
    }
    // Just the path for now: the folder is left out until both refusals have been seen.
    const QString folder = home->filePath("filed");
    {
        mySysSettingsController dlg;
        dlg.show();
        auto *paper = dlg.findChild<QComboBox *>(QStringLiteral("myReportPaper"));
        ASSERT_NE(paper, nullptr);
        EXPECT_EQ(paper->currentIndex(), 0) << "the locale's paper until one is chosen";
        paper->setCurrentIndex(paper->findData(QStringLiteral("a4")));
        typeInto(&dlg, "myReportCompany", QStringLiteral("Apotheke Süd"));
        typeInto(&dlg, "myReportSite", QStringLiteral("Lager 2"));
        typeInto(&dlg, "myReportDepartment", QStringLiteral("QA"));
        typeInto(&dlg, "myReportLogo", notAPicture);
        typeInto(&dlg, "myReportTitle", QStringLiteral("Kühlraum 3"));
        check(&dlg, "myReportArchival");
        check(&dlg, "myAutoExport");
        check(&dlg, "myAutoExport_pdf");
        check(&dlg, "myAutoExport_xlsx");
        check(&dlg, "myAutoExportMail");
        typeInto(&dlg, "myAutoExportFolder", folder);
        typeInto(&dlg, "myAutoExportName", QStringLiteral("{date}-{number}"));
        auto *save = dlg.findChild<QPushButton *>(QStringLiteral("mySaveReportSettings"));
        ASSERT_NE(save, nullptr);

        const struct {
            const char *reason;
            QString informative;
        } refusals[] = {{"logo", msgf("msg557", {notAPicture})}, {"folder", msgf("msg563", {folder})}};
        // The first save fails on the logo, which is then replaced by the real picture. The second
        // gets past it and fails on the missing folder; setting the logo once more after that
        // changes nothing.
        for (const auto &r : refusals) {
            QTest::mouseClick(save, Qt::LeftButton);
            EXPECT_EQ(takeSheet(&dlg).informative, r.informative) << r.reason;
            EXPECT_FALSE(hasSetting(keys::reportcompany)) << r.reason;
            typeInto(&dlg, "myReportLogo", logo); // the first reason mended, the second is next
        }
        ASSERT_TRUE(QDir().mkpath(folder));
        QTest::mouseClick(save, Qt::LeftButton);
        EXPECT_EQ(takeSheet(&dlg).informative, msg("msg172"));
    }
    // The window is gone by now, so these values come from the store, through the same functions
    // that serve the report writers.
    const ReportOptions o = reportOptions();
    EXPECT_EQ(o.paper, PaperSize::A4);
    EXPECT_EQ(o.header.company, QStringLiteral("Apotheke Süd"));
    EXPECT_EQ(o.header.site, QStringLiteral("Lager 2"));
    EXPECT_EQ(o.header.department, QStringLiteral("QA"));
    EXPECT_EQ(o.header.logoFile, logo);
    EXPECT_EQ(o.pdfTitle, QStringLiteral("Kühlraum 3"));
    EXPECT_EQ(o.pdfAuthor, ReportOptions().pdfAuthor) << "left empty: the usual author";
    EXPECT_TRUE(o.archival);
    const AutoExportSettings a = autoExportSettings();
    EXPECT_TRUE(a.on && a.mail);
    // The kinds come back in a fixed order, xlsx before pdf, and not in the order in which the
    // boxes were ticked above.
    EXPECT_EQ(a.kinds, (QStringList{"xlsx", "pdf"}));
    EXPECT_EQ(a.folder, folder);
    EXPECT_EQ(a.pattern, QStringLiteral("{date}-{number}"));

    // Opened again, the window shows what is stored; the locale's paper chosen again forgets A4.
    mySysSettingsController again;
    auto *paper = again.findChild<QComboBox *>(QStringLiteral("myReportPaper"));
    EXPECT_EQ(paper->currentData().toString(), QStringLiteral("a4"));
    EXPECT_EQ(again.findChild<QLineEdit *>(QStringLiteral("myReportCompany"))->text(),
              QStringLiteral("Apotheke Süd"));
    EXPECT_TRUE(again.findChild<QCheckBox *>(QStringLiteral("myAutoExport_xlsx"))->isChecked());
    EXPECT_FALSE(again.findChild<QCheckBox *>(QStringLiteral("myAutoExport_txt"))->isChecked());
    again.show();
    // Entry 0 stands for the locale's paper. Saving it removes the key instead of storing a paper
    // name, so the paper follows the locale again from then on.
    paper->setCurrentIndex(0);
    QTest::mouseClick(again.findChild<QPushButton *>(QStringLiteral("mySaveReportSettings")), Qt::LeftButton);
    takeSheet(&again);
    EXPECT_FALSE(hasSetting(keys::reportpaper));
}
