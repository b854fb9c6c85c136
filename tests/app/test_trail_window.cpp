// The proof in the window, driven as a user drives it, against the simulated logger, a real database
// file, the command-line program that adds accounts, and (through the mail driver) a real credential
// store with the installation's signing key and a real SMTP server on loopback.
#include "app/myToolbarController.h"
#include "commands/DatabaseCommands.h"
#include "commands/ProofCommands.h"
#include "commands/ReportCommands.h"
#include "core/mytamsel.h"
#include "reports/ReportSettings.h"
#include "settings/CredentialStore.h"
#include "settings/SettingsKeys.h"
#include "tests/PythonCsv.h"
#include "tests/SavePanelDriving.h"
#include "tests/app/SimulatedApp.h"
#include "tests/reports/PopplerTools.h"
#include "tools/LoggerSimulator.h"
#include "views/mySysSettingsController.h"
#include "views/tamselstatus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {
// The home folder of the program object in main, set before the tests run. Database and settings
// in it outlast a single test, so each test removes the database first and puts back the settings
// that would disturb the next.
QTemporaryDir *gHome = nullptr;

// The passwords of the signing account; the mail driver looks for them in the output too.
const char *const kRightPassword = "pw-Sign-63z";
const char *const kWrongPassword = "pw-Wrong-28j";

QString dbFile() {
    return gHome->filePath("Tamsel/tamsellog.db");
}

// The text of the one visible sheet with this title, or "" when there is not exactly one.
QString sheetText(QWidget *w, const QString &title) {
    // Two open sheets with the same title give "" just as none does, so a test has to close its
    // sheets before it waits for the next one of that title.
    QStringList found;
    for (QMessageBox *b : w->findChildren<QMessageBox *>())
        if (b->isVisible() && b->text() == title)
            found << b->informativeText();
    return found.size() == 1 ? found[0] : QString();
}

// Opens the audit trail window from the File menu and waits until it shows the trail read afresh.
AuditTrailWindow *openTrail(App &app) {
    ProofCommands *proof = app.ctl->proofCommands();
    bool shown = false;
    // Connected before the menu is used, so that a trail shown at once is not missed.
    const auto c = QObject::connect(proof, &ProofCommands::trailShown, [&] { shown = true; });
    chooseFromFileMenu(app.ctl->mainWindow(), app.ctl->auditTrailAction());
    EXPECT_TRUE(waitFor([&] { return shown; }, 20000));
    // The lambda refers to a local of this function and would write to a dead variable if the
    // signal came again after the return.
    QObject::disconnect(c);
    AuditTrailWindow *trail = proof->auditTrailWindow();
    EXPECT_TRUE(trail && trail->isVisible());
    return trail;
}

// Answers the save panel's question whether to replace the file with Yes, once it is asked.
void answerReplaceQuestion() {
    auto *timer = new QTimer;
    timer->setInterval(20);
    // Has to be started before the panel is driven, since the question holds up the panel until it
    // is answered. The box is known by its parent, a file dialog, so the program's own message
    // boxes are left alone.
    QObject::connect(timer, &QTimer::timeout, [timer] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box || !box->isVisible() || !qobject_cast<QFileDialog *>(box->parentWidget()))
                continue;
            // Stopped before the click, so that one call answers one question and the timer cannot
            // fire again during it.
            timer->stop();
            timer->deleteLater();
            if (QAbstractButton *yes = box->button(QMessageBox::Yes))
                QTest::mouseClick(yes, Qt::LeftButton);
            return;
        }
    });
    timer->start();
}

// The cells of one column of the trail window's table, as shown.
QStringList shownColumn(AuditTrailWindow *trail, int column) {
    QStringList out;
    // The table's model and not the window's own: it gives the rows that pass the filter, in the
    // order shown, where trail->model() holds the entries unfiltered.
    QAbstractItemModel *m = trail->table()->model();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->data(m->index(r, column)).toString();
    return out;
}

// The report tab in front and its button with this object name.
QPushButton *reportTabButton(App &app, const char *name) {
    auto *b = app.ctl->mainWindow()->findChild<QPushButton *>(QLatin1String(name));
    QTabWidget *tabs = app.ctl->myTabView();
    // A button on a hidden tab cannot be clicked, so the tab that holds it is brought to the
    // front. With no such button the loop is skipped and null is returned.
    for (int i = 0; b && i < tabs->count(); ++i)
        if (tabs->widget(i)->isAncestorOf(b))
            tabs->setCurrentIndex(i);
    QCoreApplication::processEvents();
    return b;
}

TEST(TrailWindow, TheTrailWindowListsFiltersAndExportsTheTrail) {
    QFile::remove(dbFile());
    LoggerSimulator sim;
    const std::unique_ptr<App> started = downloaded(sim, gHome->filePath("logger-trail"), 41, 80);
    App &app = *started;
    QMainWindow *w = app.ctl->mainWindow();
    ASSERT_TRUE(storeAs(app, "fridge3"));
    // A report exported through its panel.
    const QString csvReport = gHome->filePath("fridge 3.csv");
    // Prepared before the action is triggered, because the panel has to be driven while it is
    // open.
    whenPanelShown([&](QFileDialog *panel) { typeAndReturn(panel, csvReport); });
    app.ctl->exportCsvAction()->trigger();
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(csvReport); }, 10000));

    AuditTrailWindow *trail = openTrail(app);
    ASSERT_NE(trail, nullptr);
    const QStringList actions = shownColumn(trail, AuditTrailModel::Action);
    // Only the last two are compared, so entries made before the store do not matter.
    EXPECT_EQ(actions.mid(actions.size() - 2), (QStringList{"store", "export"}))
        << actions.join(' ').toStdString();
    EXPECT_EQ(shownColumn(trail, AuditTrailModel::Detail).last(), "csv=" + csvReport);
    EXPECT_TRUE(shownColumn(trail, AuditTrailModel::Set).last().startsWith("fridge3 ("));
    for (const QString &check : shownColumn(trail, AuditTrailModel::Check))
        EXPECT_EQ(check, msg("msg609"));
    EXPECT_EQ(trail->summary()->text(), msgf("msg476", {static_cast<int>(actions.size())}));

    // The filter, typed and chosen: a word, the action, and a date range that ends before today.
    QTest::keyClicks(trail->filterEdit(), "CSV=");
    EXPECT_EQ(shownColumn(trail, AuditTrailModel::Action), QStringList{"export"});
    trail->filterEdit()->clear();
    QComboBox *action = trail->actionBox();
    action->setFocus();
    // The bound on the index ends the loop at the last choice if "store" is missing, and the
    // comparison below then fails instead of hanging.
    while (action->currentText() != "store" && action->currentIndex() < action->count() - 1)
        QTest::keyClick(action, Qt::Key_Down);
    EXPECT_EQ(shownColumn(trail, AuditTrailModel::Action), QStringList{"store"});
    // The first choice of the box stands for every action, so the full list comes back.
    QTest::keyClick(action, Qt::Key_Home);
    EXPECT_EQ(shownColumn(trail, AuditTrailModel::Action), actions);
    // Ticking the box puts its date to use. It stands at today and the entries were made today, so
    // none drops out.
    click(trail->fromBox());
    EXPECT_EQ(shownColumn(trail, AuditTrailModel::Action), actions) << "from today on";
    click(trail->toBox());
    trail->toEdit()->setFocus();
    trail->toEdit()->setSelectedSection(QDateTimeEdit::DaySection);
    // The range now starts today and ends yesterday, so no entry can lie in it.
    QTest::keyClick(trail->toEdit(), Qt::Key_Down); // to yesterday
    EXPECT_TRUE(shownColumn(trail, AuditTrailModel::Action).isEmpty());
    // Both ends are switched off again, since the exported rows are compared with the unfiltered
    // list.
    click(trail->toBox());
    click(trail->fromBox());
    ASSERT_EQ(shownColumn(trail, AuditTrailModel::Action), actions);

    // Export CSV: a name typed with another ending keeps the file type; the rows are the table's.
    QString panelTitle;
    whenPanelShown([&](QFileDialog *panel) {
        // The title is taken here because the panel is gone once the name is accepted.
        panelTitle = panel->windowTitle();
        typeAndReturn(panel, gHome->filePath("trail.txt"));
    });
    click(trail->exportButton());
    // The ending is added and not exchanged: "trail.txt" becomes "trail.txt.csv".
    const QString written = gHome->filePath("trail.txt.csv");
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(written); }, 10000));
    EXPECT_EQ(panelTitle, msg("msg600"));
    // The file exists from the moment it is created, perhaps before its rows are in it. The note
    // in the window is what tells that it is finished.
    ASSERT_TRUE(waitFor(
        [&] { return trail->findChild<QLabel *>("AuditTrailNote")->text() == msgf("msg533", {written}); },
        10000));
    const QJsonArray rows = csvRowsByPython(written);
    // One more than the entries for the heading row, which is why entry i is found in row i + 1
    // below.
    ASSERT_EQ(rows.size(), actions.size() + 1);
    // Read after the export, so the export's own entry may already be at the end. That does not
    // move the earlier rows, and i still means the same entry in each list.
    const QStringList ids = shownColumn(trail, AuditTrailModel::Entry);
    const QStringList details = shownColumn(trail, AuditTrailModel::Detail);
    for (int i = 0; i < static_cast<int>(actions.size()); ++i) {
        const QStringList cells = rows[i + 1].toVariant().toStringList();
        ASSERT_EQ(cells.size(), 11);
        EXPECT_EQ(cells[0], ids[i]);
        EXPECT_EQ(cells[5], actions[i]);
        EXPECT_EQ(cells[8], details[i]);
        // The file says "yes" where the window's check column shows its text for an entry that
        // holds.
        EXPECT_EQ(cells[9], "yes");
    }
    // The export is an entry of the trail itself, shown once it is in.
    ASSERT_TRUE(waitFor(
        [&] { return shownColumn(trail, AuditTrailModel::Detail).last() == "trail-csv=" + written; }, 10000));

    // The database is no place for it, not even through a link: refused on the window, nothing
    // written through, no entry.
    const QString link = gHome->filePath("Tamsel/trail-link.csv");
    // The link has the right ending and a name of its own, so the refusal has to come from looking
    // at where it leads.
    ASSERT_TRUE(QFile::link(dbFile(), link));
    const QByteArray before = readAllFile(dbFile());
    const int entries = trail->model().rowCount();
    // The link already exists, so the panel asks whether to replace it. Without this answer the
    // export would not reach the program's own check.
    answerReplaceQuestion();
    whenPanelShown([&](QFileDialog *panel) { typeAndReturn(panel, link); });
    click(trail->exportButton());
    ASSERT_TRUE(waitFor([&] { return !sheetText(trail, msg("msg600")).isEmpty(); }, 10000));
    EXPECT_EQ(sheetText(trail, msg("msg600")), msgf("msg320", {link}));
    // Time for an entry that came late; otherwise an unchanged count straight after the refusal
    // would prove little.
    QTest::qWait(200);
    EXPECT_EQ(trail->model().rowCount(), entries);
    EXPECT_EQ(readAllFile(dbFile()), before);
    closeSheets(trail);
    QFile::remove(link);

    // An entry changed behind the program's back is shown as not holding, and the trail as a whole too.
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(dbFile()).constData(), &db), SQLITE_OK);
        // Changes the detail through a connection of its own and leaves the rest of the row as it
        // was, so nothing but the check can reveal it.
        const QByteArray sql =
            "update proofaudit set detail='csv=/elsewhere.csv' where id=" + ids.last().toLatin1();
        EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    // Opened again because the trail has to be read afresh for the change to be found.
    trail = openTrail(app);
    const QStringList ids2 = shownColumn(trail, AuditTrailModel::Entry);
    const QStringList checks = shownColumn(trail, AuditTrailModel::Check);
    // Looked up by its id, because entries added since may have come after it.
    const int changed = static_cast<int>(ids2.indexOf(ids.last()));
    ASSERT_GE(changed, 0);
    EXPECT_EQ(checks[changed], msg("msg611"));
    EXPECT_FALSE(trail->table()->model()->index(changed, 0).data(AuditTrailModel::HoldsRole).toBool());
    // The first entry still holds: the change is pinned to its own row and does not spoil the
    // others.
    EXPECT_EQ(checks[0], msg("msg609"));
    // Compares the text up to the first placeholder, so the number filled in there does not
    // matter.
    EXPECT_TRUE(trail->summary()->text().startsWith(msg("msg481").section("%d", 0, 0)))
        << trail->summary()->text().toStdString();
    trail->close();
    closeSheets(w);
}

// Adds a signing account through the command-line program, its password on standard input.
void addAccount(const QString &user, const QByteArray &password) {
    QProcess cli;
    cli.start(QStringLiteral(TAMSEL_CLI), {"--db", dbFile(), "add-account", user});
    ASSERT_TRUE(cli.waitForStarted(10000));
    // Standard input keeps the password out of the program's arguments. The newline ends it, and
    // closing the channel keeps the program from waiting for more.
    cli.write(password + "\n");
    cli.closeWriteChannel();
    ASSERT_TRUE(cli.waitForFinished(60000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().constData();
}

QString reportSummary(App &app) {
    return app.ctl->reportController()
        ->reportTab()
        ->findChild<QLabel *>(QStringLiteral("myAnalysisSummary"))
        ->text();
}

TEST(TrailWindow, ApprovingAsksForTheSignersPasswordAndRecordsAFailedAttempt) {
    QFile::remove(dbFile());
    LoggerSimulator sim;
    const std::unique_ptr<App> started = downloaded(sim, gHome->filePath("logger-approve"), 41, 60);
    App &app = *started;
    QMainWindow *w = app.ctl->mainWindow();
    ProofCommands *proof = app.ctl->proofCommands();
    const QString title = msg("msg618");

    // A download not stored cannot be signed, and says why.
    click(reportTabButton(app, "myApprove"));
    EXPECT_EQ(sheetText(w, title), msg("msg623"));
    // Refused before a dialog was even made, so there is none to hide.
    EXPECT_EQ(proof->approveDialog(), nullptr);
    closeSheets(w);

    ASSERT_TRUE(storeAs(app, "fridge9"));
    // ASSERT in a helper leaves only the helper, so the call is wrapped to end the test too when
    // the account could not be added. The account comes from another process while the window has
    // the database open.
    ASSERT_NO_FATAL_FAILURE(addAccount("anna", kRightPassword));
    EXPECT_TRUE(reportSummary(app).contains(msg("msg491"))) << reportSummary(app).toStdString();
    chooseFromFileMenu(w, app.ctl->approveAction());
    ApproveDialog *dialog = proof->approveDialog();
    ASSERT_TRUE(dialog && dialog->isVisible());
    EXPECT_EQ(dialog->passwordEdit()->echoMode(), QLineEdit::Password);
    int answers = 0;
    // Counts the answers, refused or signed: 1 after the wrong password, 2 after the right one.
    // Waiting on the count works for both, where the dialog closes for the second alone.
    QObject::connect(proof, &ProofCommands::signingAnswered, [&] { ++answers; });

    // A wrong password: said in plain words, nothing signed, the password gone from its field.
    QTest::keyClicks(dialog->userEdit(), "anna");
    QTest::keyClicks(dialog->passwordEdit(), kWrongPassword);
    dialog->meaningBox()->setFocus();
    QTest::keyClick(dialog->meaningBox(), Qt::Key_Down);
    EXPECT_EQ(dialog->meaning(), proof::Meaning::Approved);
    // The comma and the quotes show that the comment comes through unchanged; the summary below
    // has it within quotes of its own.
    QTest::keyClicks(dialog->commentEdit(), "limits, \"checked\"");
    click(dialog->signButton());
    ASSERT_TRUE(waitFor([&] { return answers == 1; }, 30000));
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->problem()->text(), msg("msg484"));
    EXPECT_TRUE(dialog->passwordEdit()->text().isEmpty());
    EXPECT_TRUE(reportSummary(app).contains(msg("msg491")));

    // The right one: signed, and the report tab and the reports made after it show the approval.
    QTest::keyClicks(dialog->passwordEdit(), kRightPassword);
    // Emptied so that the event awaited below must come from the reports made after the signing,
    // not from earlier ones.
    app.events.clear();
    click(dialog->signButton());
    ASSERT_TRUE(waitFor([&] { return answers == 2; }, 30000));
    EXPECT_FALSE(proof->approveDialog() && proof->approveDialog()->isVisible());
    const QString approval = "Approval: approved by anna at ";
    const QString summary = reportSummary(app);
    EXPECT_TRUE(summary.contains(approval) && summary.contains("\"limits, \"checked\"\": holds."))
        << summary.toStdString();
    EXPECT_FALSE(summary.contains(msg("msg491")));
    ASSERT_TRUE(waitFor([&] { return app.events.contains("14"); }, 30000));
    // The PDF is still being written in the background at this point, and reading it too early
    // could give the report without the approval.
    app.ctl->waitForPdf();
    // The approval may stand on either of the first two pages, so both are searched. Simplifying
    // both texts makes line breaks in the page count as blanks.
    const QString pdf = pdfPageText(gHome->filePath("Tamsel/Text1.pdf"), 1) +
                        pdfPageText(gHome->filePath("Tamsel/Text1.pdf"), 2);
    EXPECT_TRUE(pdf.simplified().contains(approval.simplified())) << pdf.toStdString();

    // The trail holds the failed attempt and the approval; no password is kept anywhere in the database.
    AuditTrailWindow *trail = openTrail(app);
    const QStringList actions = shownColumn(trail, AuditTrailModel::Action);
    const QStringList details = shownColumn(trail, AuditTrailModel::Detail);
    // Searched for and not taken by position, since other entries may stand between the failed
    // attempt and the approval.
    const int failed = static_cast<int>(actions.indexOf("sign-in-failed"));
    ASSERT_GE(failed, 0) << actions.join(' ').toStdString();
    EXPECT_EQ(details[failed], "user=anna");
    EXPECT_EQ(actions.last(), "approve");
    EXPECT_TRUE(details.last().startsWith("user=anna meaning=approved sha256="));
    trail->close();
    // Store work still waiting could write after the files were read, so it is finished first.
    app.ctl->databaseCommands()->waitForStore();
    // SQLite keeps fresh or replaced pages in these side files, so a password could be there
    // without being in the database file itself.
    for (const QString &file : {dbFile(), dbFile() + "-wal", dbFile() + "-journal"}) {
        const QByteArray bytes = readAllFile(file);
        EXPECT_FALSE(bytes.contains(kRightPassword) || bytes.contains(kWrongPassword)) << file.toStdString();
    }

    // Reopened with rows that no longer give their digest: not signed, and said why.
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(dbFile()).constData(), &db), SQLITE_OK);
        // One reading, the one with the lowest rowid, is raised by one; that is enough for the
        // rows no longer to give the stored digest.
        EXPECT_EQ(sqlite3_exec(
                      db, "update devicedata set temp=temp+1 where rowid=(select min(rowid) from devicedata)",
                      nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    const QByteArray name("fridge9");
    app.ctl->showdatabase(&name);
    // The sheet tells that the set has been read and found changed; asking for approval sooner
    // would meet the set as it was before.
    ASSERT_TRUE(waitFor([&] { return !sheetText(w, msg("msg258")).isEmpty(); }, 30000));
    closeSheets(w);
    chooseFromFileMenu(w, app.ctl->approveAction());
    EXPECT_EQ(sheetText(w, title), msg("msg489"));
    // The dialog of the earlier signing may still exist, so it is enough that none is visible.
    EXPECT_FALSE(proof->approveDialog() && proof->approveDialog()->isVisible());
    closeSheets(w);
}

// The mail settings for the driver's server on loopback: to qa@example.com only.
void mailToQa(const char *subject) {
    // The password goes into the real credential store, so a test that calls this has to end with
    // removeMailPassword.
    ASSERT_TRUE(storeMailPassword(QStringLiteral("pw-Mail-91x")));
    setSetting(keys::tamselsmtpsvr, "127.0.0.1");
    setSetting(keys::tamselsubject, subject);
    setSetting(keys::tamselsend, "lab@example.com");
    setSetting(keys::tamselrecv[0], "qa@example.com");
    // The other two receivers are emptied, so the mail's entry names one address and can be
    // compared as a whole.
    setSetting(keys::tamselrecv[1], "");
    setSetting(keys::tamselrecv[2], "");
}

TEST(TrailWindow, TheAutomaticExportLeavesAnEntryForEachFileAndEachMail) {
    const QDir maildir(qEnvironmentVariable("TAMSEL_TEST_MAILDIR"));
    // With the variable unset the folder's path becomes ".", so both forms are refused. Otherwise
    // the test would look for mails in the working directory.
    ASSERT_FALSE(maildir.path().isEmpty() || maildir.path() == ".") << "run through mail_driver.py";
    QFile::remove(dbFile());
    ASSERT_NO_FATAL_FAILURE(mailToQa("Filed"));
    const QString folder = gHome->filePath("filed");
    ASSERT_TRUE(QDir().mkpath(folder));
    AutoExportSettings on;
    on.on = true;
    on.kinds = QStringList{"csv", "pdf"};
    on.folder = folder;
    on.pattern = "{number}";
    on.mail = true;
    // Stored before the download, because the finished download is what starts the export.
    storeAutoExportSettings(on);

    LoggerSimulator sim;
    sim.setNumberText("N77");
    const std::unique_ptr<App> started = downloaded(sim, gHome->filePath("logger-autoexport"), 41, 50);
    App &app = *started;
    // The pattern takes the number the simulator was given: "{number}" becomes N77, with one file
    // for each of the two kinds.
    const QStringList files{folder + "/N77.csv", folder + "/N77.pdf"};
    ASSERT_TRUE(waitFor([&] { return !maildir.entryList({"*.json"}, QDir::Files).isEmpty(); }, 60000));
    // Three entries: one for each file, and one for the single mail, which names both files with a
    // blank between them.
    const QStringList wanted{"export csv=" + files[0], "export pdf=" + files[1],
                             "mail to=qa@example.com " + files.join(' ')};
    QStringList found;
    // The entries come in as each step is done: the trail is read again until they are all there.
    ASSERT_TRUE(waitFor(
        [&] {
            AuditTrailWindow *trail = openTrail(app);
            const QStringList actions = shownColumn(trail, AuditTrailModel::Action);
            const QStringList details = shownColumn(trail, AuditTrailModel::Detail);
            // Emptied at each try, so that a failure prints the last reading of the trail and not
            // a pile of all of them.
            found.clear();
            for (int i = 0; i < static_cast<int>(actions.size()); ++i)
                found << actions[i] + ' ' + details[i];
            // Asks only that the wanted entries are there, so their order and other entries do not
            // matter.
            return std::all_of(wanted.begin(), wanted.end(),
                               [&](const QString &e) { return found.contains(e); });
        },
        20000))
        << found.join('\n').toStdString();
    app.ctl->proofCommands()->auditTrailWindow()->close();
    // The settings stay in the shared home folder; left on, they would make the next test's
    // download export and mail as well.
    on.on = false;
    storeAutoExportSettings(on);
    removeMailPassword();
}

// Confirms the sheet with this text (the mail's question).
bool confirm(QMainWindow *w, const QString &message) {
    const auto found = sheets(w, message);
    // Exactly one such sheet is needed. With none or several nothing is clicked and the caller
    // gets false.
    QAbstractButton *ok = found.size() == 1 ? button(found[0], msg("msg002")) : nullptr;
    if (!ok)
        return false;
    QTest::mouseClick(ok, Qt::LeftButton);
    QCoreApplication::processEvents();
    return true;
}

TEST(TrailWindow, APrintAndAMailFromTheWindowAreEntriesOfTheTrail) {
    const QDir maildir(qEnvironmentVariable("TAMSEL_TEST_MAILDIR"));
    ASSERT_FALSE(maildir.path().isEmpty() || maildir.path() == ".") << "run through mail_driver.py";
    QFile::remove(dbFile());
    ASSERT_NO_FATAL_FAILURE(mailToQa("Cold room"));
    // With text and Excel off and the PDF on, the mail carries one file, the one named in the
    // wanted entry below.
    for (const char *k : {keys::myTxt, keys::myExcel})
        setSetting(k, "0");
    setSetting(keys::mypdf, "1");

    LoggerSimulator sim;
    const std::unique_ptr<App> started = downloaded(sim, gHome->filePath("logger-print"), 41, 40);
    App &app = *started;
    QMainWindow *w = app.ctl->mainWindow();
    ASSERT_TRUE(storeAs(app, "cellar7"));

    // Printed to a file printer through the print dialog.
    const QString printed = gHome->filePath("printed.pdf");
    // This is the printer the print command itself uses. Set to a PDF file before the dialog
    // opens, it lets accept print without a real device.
    QPrinter &printer = app.ctl->reportCommands()->printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printed);
    app.ctl->waitForPdf();
    clickItem(app.ctl->toolbar(), 9);
    QPrintDialog *dialog = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            dialog = w->findChild<QPrintDialog *>();
            return dialog && dialog->isVisible();
        },
        10000));
    dialog->accept();
    // Waits for a page that can be read, as the file may exist before the printing is done.
    ASSERT_TRUE(waitFor([&] { return pdfPageCount(printed) > 0; }, 20000));

    // Mailed through the real server on loopback.
    const int mailsBefore = static_cast<int>(maildir.entryList({"*.json"}, QDir::Files).size());
    // Emptied so that the event awaited below belongs to this mail.
    app.events.clear();
    clickItem(app.ctl->toolbar(), 11);
    ASSERT_TRUE(confirm(w, msg("Toolbar12")));
    ASSERT_TRUE(waitFor([&] { return app.events.contains("15"); }, 60000));
    EXPECT_EQ(maildir.entryList({"*.json"}, QDir::Files).size(), mailsBefore + 1);
    closeSheets(w);

    QStringList found;
    const QStringList wanted{"print file=" + printed,
                             "mail to=qa@example.com " + gHome->filePath("Tamsel/Text1.pdf")};
    ASSERT_TRUE(waitFor(
        [&] {
            AuditTrailWindow *trail = openTrail(app);
            const QStringList actions = shownColumn(trail, AuditTrailModel::Action);
            const QStringList details = shownColumn(trail, AuditTrailModel::Detail);
            const QStringList sets = shownColumn(trail, AuditTrailModel::Set);
            found.clear();
            for (int i = 0; i < static_cast<int>(actions.size()); ++i)
                if (sets[i].startsWith("cellar7 ("))
                    found << actions[i] + ' ' + details[i];
            return std::all_of(wanted.begin(), wanted.end(),
                               [&](const QString &e) { return found.contains(e); });
        },
        20000))
        << found.join('\n').toStdString();
    app.ctl->proofCommands()->auditTrailWindow()->close();
    removeMailPassword();
}

TEST(TrailWindow, ASaveOfTheSystemSettingsIsAnEntryOfTheTrail) {
    QFile::remove(dbFile());
    App app(gHome->filePath("no-logger-here"));
    QMainWindow *w = app.ctl->mainWindow();
    // The start has to be over before the sheets are closed, or one opened later could be in the
    // way of the dialog.
    ASSERT_TRUE(waitFor([&] { return app.events.contains("4"); }));
    closeSheets(w);
    QString said;
    // These steps run while the click on the toolbar below is still under way, so they have to be
    // prepared before it.
    whenShown(shownTopLevel<mySysSettingsController>, [&](QWidget *top) {
        auto *dlg = qobject_cast<mySysSettingsController *>(top);
        auto *save = dlg->findChild<QPushButton *>(QStringLiteral("mySaveSysSettings"));
        ASSERT_NE(save, nullptr);
        // Tabs may lie within tabs, so every tab widget that contains the button is turned to it;
        // otherwise it might not be visible to the click.
        for (QTabWidget *tabs : dlg->findChildren<QTabWidget *>())
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->widget(i)->isAncestorOf(save))
                    tabs->setCurrentIndex(i);
        QTest::mouseClick(save, Qt::LeftButton);
        // The text is read before the sheet is closed, since sheetText sees visible sheets only.
        said = sheetText(dlg, msg("msg171"));
        closeSheets(dlg);
        // Leaving the dialog lets the click on the toolbar return, so that said can be compared
        // right after it.
        QTest::mouseClick(dlg->exitbutton, Qt::LeftButton);
    });
    clickItem(app.ctl->toolbar(), 3);
    EXPECT_EQ(said, msg("msg172"));
    AuditTrailWindow *trail = openTrail(app);
    const QStringList actions = shownColumn(trail, AuditTrailModel::Action);
    ASSERT_FALSE(actions.isEmpty());
    EXPECT_EQ(actions.last(), "system-settings");
    // Only the beginning is compared, since the activation's value that follows does not matter
    // here.
    EXPECT_TRUE(shownColumn(trail, AuditTrailModel::Detail).last().startsWith("section=system activation="));
    EXPECT_EQ(shownColumn(trail, AuditTrailModel::Check).last(), msg("msg609"));
    trail->close();
}

} // namespace

int main(int argc, char **argv) {
    AppTestProgram program(argc, argv);
    gHome = &program.home();
    return RUN_ALL_TESTS();
}
