/*
 * Runs the settings window: it fills the widgets from the stored settings and saves the mail,
 * system and database groups separately, each with its own button. A save first checks what was
 * typed and stores nothing when a check fails. Recipients are edited in nsMutaryOfDataObject,
 * which the table mirrors, and reach the settings with the mail save. A server database is tried
 * on the thread m_check, whose answer returns to the window's thread through the event loop; while
 * that thread is joinable, no second check starts. Messages appear as sheets that do not block the
 * caller.
 */
#include "views/mySysSettingsController.h"
#include "views/ReportSettingsGroup.h"

#include "core/mytamsel.h"
#include "core/tlog.h"
#include "settings/CredentialStore.h"
#include "settings/MailRules.h"
#include "settings/SendEmail.h"
#include "settings/ServerMessages.h"
#include "settings/SettingsKeys.h"
#include "ui_syssettings.h"
#include "widgets/Localize.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {
const QString kColumn = QStringLiteral("00");
// These are the button ids in both format groups, and idClicked passes them on as the tag of
// myDateAction() and myTimeAction().
enum { kDefaultTag = 1, kCustomTag = 2 };

// This window treats an absent key or "0" as off and anything else as on.
bool storedOn(const char *key) {
    return hasSetting(key) && settingValue(key) != QLatin1String("0");
}
// Writes the two values that storedOn() tells apart when the window is next filled.
QString onOff(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}
} // namespace

// The order matters: the member pointers are taken from ui first, then the lists and groups are
// completed and connected, and awakeFromNib() fills everything last.
mySysSettingsController::mySysSettingsController(QWidget *parent) : QDialog(parent), ui(new Ui::SysSettings) {
    ui->setupUi(this);
    localizeTree(this);
    // All groups at once where the screen is tall enough; on a shorter one they scroll, with the
    // buttons below them always in reach.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // The height with nothing scrolled is the window's own hint with the scroll area's share
        // swapped for its full contents. With contents 900, window 500 and scroll area 300 that is
        // 900 + 500 - 300 = 1100; on a screen with 1000 available the window gets 960.
        const int whole = ui->settingsContents->sizeHint().height() + sizeHint().height() -
                          ui->settingsScroll->sizeHint().height();
        resize(width(), std::min(whole, screen->availableGeometry().height() - 40));
    }

    exitabout = ui->exitabout;
    exitbutton = ui->exitbutton;
    myExcelBox = ui->myExcelBox;
    myPdfBox = ui->myPdfBox;
    myTxtBox = ui->myTxtBox;
    myWordBox = ui->myWordBox;
    myBoxPass = ui->myBoxPass;
    mySenderBox = ui->mySenderBox;
    mySmtpSvr = ui->mySmtpSvr;
    mySubject = ui->mySubject;
    mySmtpPort = ui->mySmtpPort;
    mySmtpSecurity = ui->mySmtpSecurity;
    mySmtpWarning = ui->mySmtpWarning;
    // Wide enough for six digits and 16 pixels of margin; the highest port number, 65535, has
    // five.
    mySmtpPort->setMaximumWidth(mySmtpPort->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 16);
    myEmailTable = ui->myEmailTable;
    myAutoClock = ui->myAutoClock;
    myAutoUpload = ui->myAutoUpload;
    myDateFormat = ui->myDateFormat;
    myDefaultDateFormat = ui->myDefaultDateFormat;
    myDefaultTimeFormat = ui->myDefaultTimeFormat;
    myTimeFormat = ui->myTimeFormat;
    myCustomDateFormatCell = ui->myCustomDateFormatCell;
    myCustomTimeFormatCell = ui->myCustomTimeFormatCell;
    myDefaultDateFormatCell = ui->myDefaultDateFormatCell;
    myDefaultTimeFormatCell = ui->myDefaultTimeFormatCell;
    myTimebox = ui->myTimebox;
    myUserBox = ui->myUserBox;
    myDbLocal = ui->myDbLocal;
    myDbServer = ui->myDbServer;
    myDbHost = ui->myDbHost;
    myDbPort = ui->myDbPort;
    myDbName = ui->myDbName;
    myDbUser = ui->myDbUser;
    myDbPass = ui->myDbPass;
    myDbTls = ui->myDbTls;
    myDbCaFile = ui->myDbCaFile;
    myDbCaChoose = ui->myDbCaChoose;
    myDbTlsWarning = ui->myDbTlsWarning;
    myDbTest = ui->myDbTest;
    myDbSave = ui->myDbSave;
    // The long mode texts do not widen their column beyond the host's.
    myDbTls->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    myDbTls->setMinimumContentsLength(12);
    // The visible text is looked up under a key made from the mode, so "verify-full" becomes
    // "ui_db_tls_verify_full". The item data keeps the mode unchanged, and that is what the rest
    // of the class reads. A new mode needs a message under its key.
    for (const QString &mode : tlsModes())
        myDbTls->addItem(msg(("ui_db_tls_" + QString(mode).replace('-', '_')).toLatin1().constData()), mode);

    // ΔH/R of the mean kinetic temperature, above the system settings' buttons.
    myActivation = new QLineEdit(this);
    myActivation->setObjectName(QStringLiteral("myActivation"));
    auto *activationRow = new QHBoxLayout;
    activationRow->addWidget(new QLabel(msg("msg263"), this));
    activationRow->addWidget(myActivation);
    ui->systemLayout->insertLayout(ui->systemLayout->indexOf(ui->systemButtons), activationRow);

    // The reports' own group, with its own save button, under the database's.
    ui->contentsLayout->addWidget(new ReportSettingsGroup(ui->settingsContents));

    myDateMatrix = new QButtonGroup(this);
    myDateMatrix->addButton(myDefaultDateFormatCell, kDefaultTag);
    myDateMatrix->addButton(myCustomDateFormatCell, kCustomTag);
    myTimeMatrix = new QButtonGroup(this);
    myTimeMatrix->addButton(myDefaultTimeFormatCell, kDefaultTag);
    myTimeMatrix->addButton(myCustomTimeFormatCell, kCustomTag);

    myEmailTable->setColumnCount(1);
    myEmailTable->horizontalHeader()->setStretchLastSection(true);
    // Room for all five recipients, whatever else the group shows: the window does not jump when a
    // warning line comes and goes.
    myEmailTable->setFixedHeight(myEmailTable->horizontalHeader()->sizeHint().height() +
                                 kMaxRecipients * myEmailTable->verticalHeader()->defaultSectionSize() +
                                 2 * myEmailTable->frameWidth());

    connect(exitabout, &QPushButton::clicked, this, &mySysSettingsController::myAction1);
    connect(exitbutton, &QPushButton::clicked, this, &mySysSettingsController::myAction1);
    connect(ui->myAddEmailBox, &QPushButton::clicked, this, &mySysSettingsController::myAddEmailBoxAction);
    connect(ui->myEmailRemove, &QPushButton::clicked, this, &mySysSettingsController::myEmailRemoveAction);
    connect(ui->mySaveMail, &QPushButton::clicked, this, &mySysSettingsController::mySaveMailAction);
    connect(ui->mySendTestMail, &QPushButton::clicked, this, &mySysSettingsController::mySendTestMail);
    connect(ui->mySaveSysSettings, &QPushButton::clicked, this,
            &mySysSettingsController::mySaveSysSettingsAction);
    connect(mySmtpSecurity, &QComboBox::currentIndexChanged, this,
            &mySysSettingsController::mySecurityAction);
    // toggled fires when the button is switched on and when it is switched off, so this one
    // connection also covers a change to the server button as long as the two exclude each other.
    connect(myDbLocal, &QRadioButton::toggled, this, &mySysSettingsController::myEngineAction);
    connect(myDbTls, &QComboBox::currentIndexChanged, this, &mySysSettingsController::myEngineAction);
    connect(myDbCaChoose, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, msg("msg327"), myDbCaFile->text());
        if (!file.isEmpty())
            myDbCaFile->setText(file);
    });
    connect(myDbTest, &QPushButton::clicked, this, &mySysSettingsController::myTestConnection);
    connect(myDbSave, &QPushButton::clicked, this, &mySysSettingsController::mySaveDatabaseAction);
    connect(myDateMatrix, &QButtonGroup::idClicked, this, &mySysSettingsController::myDateAction);
    connect(myTimeMatrix, &QButtonGroup::idClicked, this, &mySysSettingsController::myTimeAction);
    // itemChanged also fires when reloadData() writes the cells. The filling flag lets only edits
    // from outside that method through to the list.
    connect(myEmailTable, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (!filling)
            setObjectValue(item->text(), kColumn, item->row());
    });

    // Comes after the connections, so filling can set off the slots above; where that would do
    // harm, awakeFromNib() blocks the signals itself.
    awakeFromNib();
}

// Destroying a std::thread that is still joinable ends the program, so the destructor has to join.
// Qt drops the queued answer of an object that is destroyed before the answer is delivered.
mySysSettingsController::~mySysSettingsController() {
    // A connection test gives up within its connect timeout; its answer goes nowhere then.
    if (m_check.joinable())
        m_check.join();
}

// Fills every group from the stored settings. Most text fields are touched only when a value is
// stored, so the form's own default text stays otherwise. The enabled states are set by calling
// the action methods directly, after the values they depend on.
void mySysSettingsController::awakeFromNib() {
    nsMutaryOfDataObject.clear();

    if (hasSetting(keys::tamselsmtpsvr))
        mySmtpSvr->setText(settingValue(keys::tamselsmtpsvr));
    bool available = false;
    const QString password = readMailPassword(&available);
    if (!password.isEmpty())
        myBoxPass->setText(password);
    if (hasSetting(keys::tamselsubject))
        mySubject->setText(settingValue(keys::tamselsubject));
    if (hasSetting(keys::tamselsend))
        mySenderBox->setText(settingValue(keys::tamselsend));
    const MailConnection connection = storedMailConnection();
    {
        // Clearing and refilling the list changes its current index several times. Unblocked, each
        // change would run mySecurityAction() on a half-filled list and could replace the port.
        const QSignalBlocker quiet(mySmtpSecurity);
        mySmtpSecurity->clear();
        // The item data holds the enum value as an int; typedMailConnection() casts it back.
        for (MailSecurity security : offeredSecurities(connection.security))
            mySmtpSecurity->addItem(msg(securityNameKey(security)), int(security));
        mySmtpSecurity->setCurrentIndex(mySmtpSecurity->findData(int(connection.security)));
    }
    // The shown security and the port must both be in place before mySecurityAction() compares
    // them. Since old and new security are equal here, a stored port survives and an empty one
    // becomes the standard port.
    shownSecurity = connection.security;
    mySmtpPort->setText(connection.port);
    mySecurityAction();

    // Empty slots are skipped, so the list has no gaps even if the stored slots do.
    for (const char *key : keys::tamselrecv) {
        const QString address = settingValue(key);
        if (!address.isEmpty())
            nsMutaryOfDataObject.append(myEmailAddressObject::initWithString1(address));
    }
    reloadData();

    const std::pair<QCheckBox *, const char *> boxes[] = {{myExcelBox, keys::myExcel},
                                                          {myWordBox, keys::myWord},
                                                          {myTxtBox, keys::myTxt},
                                                          {myPdfBox, keys::mypdf},
                                                          {myTimebox, keys::myTimeSubject},
                                                          {myUserBox, keys::myUserSubject},
                                                          {myAutoUpload, keys::myautoupload},
                                                          {myAutoClock, keys::myautoclock}};
    for (const auto &[box, key] : boxes)
        box->setChecked(storedOn(key));

    const bool customTime = storedOn(keys::mytimeformat);
    (customTime ? myCustomTimeFormatCell : myDefaultTimeFormatCell)->setChecked(true);
    // idClicked fires for a user's click, not for setChecked(), so the fields are enabled by a
    // direct call. The date group below needs the same.
    myTimeAction(customTime ? kCustomTag : kDefaultTag);
    const bool customDate = storedOn(keys::mydateformat);
    (customDate ? myCustomDateFormatCell : myDefaultDateFormatCell)->setChecked(true);
    myDateAction(customDate ? kCustomTag : kDefaultTag);

    // The custom pattern is filled in even when the default format is in force, so it is there
    // again when the user switches over.
    if (!settingValue(keys::mytimeformatstr).isEmpty())
        myTimeFormat->setText(settingValue(keys::mytimeformatstr));
    if (!settingValue(keys::mydateformatstr).isEmpty())
        myDateFormat->setText(settingValue(keys::mydateformatstr));
    // Ten significant digits, the same form in which mySaveSysSettingsAction() stores the value.
    myActivation->setText(QString::number(mktActivation(), 'g', 10));

    const DatabaseChoice db = storedDatabaseChoice();
    (db.server ? myDbServer : myDbLocal)->setChecked(true);
    myDbHost->setText(db.config.host);
    myDbPort->setText(QString::number(db.config.port));
    myDbName->setText(db.config.database);
    myDbUser->setText(db.config.user);
    myDbPass->setText(db.config.password);
    // indexOf gives -1 for a stored mode that is not in the list; the first mode is then shown.
    myDbTls->setCurrentIndex(std::max(0, int(tlsModes().indexOf(db.config.sslmode))));
    myDbCaFile->setText(db.config.cafile);
    // setChecked() and setCurrentIndex() emit nothing when the value does not change, so the
    // enabled states are brought up to date explicitly.
    myEngineAction();
}

// Follows a change of security with the port, but only when the field is empty or still shows the
// previous security's standard port. If that standard were 465 and the field said 465, it would be
// replaced; a port typed by hand, say 2525, stays.
void mySysSettingsController::mySecurityAction() {
    const MailSecurity security = typedMailConnection().security;
    const QString port = mySmtpPort->text().trimmed();
    if (port.isEmpty() || port == standardMailPort(shownSecurity))
        mySmtpPort->setText(standardMailPort(security));
    // Set after the comparison, because the next change has to compare the port with the security
    // shown until then.
    shownSecurity = security;
    mySmtpWarning->setText(msg(security == MailSecurity::Plain ? "msg445" : "msg446"));
    mySmtpWarning->setVisible(mailMayGoInPlainText(security));
}

// The port is returned as typed, without a check; mySaveMailAction() and mySendTestMail() test it
// with isMailPort before use.
MailConnection mySysSettingsController::typedMailConnection() const {
    return {mySmtpPort->text().trimmed(), MailSecurity(mySmtpSecurity->currentData().toInt())};
}

// The one place that decides which database widgets are usable, from the chosen engine, the TLS
// mode and whether a check is running. It must be called after each change of these, including the
// start and end of a check.
void mySysSettingsController::myEngineAction() {
    const bool server = myDbServer->isChecked();
    const bool idle = !m_check.joinable();
    for (QWidget *w :
         std::initializer_list<QWidget *>{myDbHost, myDbPort, myDbName, myDbUser, myDbPass, myDbTls})
        w->setEnabled(server);
    const QString mode = myDbTls->currentData().toString();
    // The CA file is needed only for the mode that verifies the server fully, so its field and
    // button are off in every other mode.
    const bool verify = server && mode == QLatin1String("verify-full");
    myDbCaFile->setEnabled(verify);
    myDbCaChoose->setEnabled(verify);
    myDbTlsWarning->setVisible(server && sendsInPlainText(mode));
    // A test makes sense only for a server, while saving is possible for the local database too.
    // Both wait while a check is running.
    myDbTest->setEnabled(server && idle);
    myDbSave->setEnabled(idle);
}

// Text that is no number gives port 0 here, so badServerEntry(), which looks at the raw text, has
// to pass before this result is used for a server. The password is deliberately not trimmed, since
// blanks can belong to it.
DatabaseChoice mySysSettingsController::typedDatabaseChoice() const {
    DatabaseChoice c;
    c.server = myDbServer->isChecked();
    c.config.host = myDbHost->text().trimmed();
    c.config.port = myDbPort->text().trimmed().toInt();
    c.config.database = myDbName->text().trimmed();
    c.config.user = myDbUser->text().trimmed();
    c.config.password = myDbPass->text();
    c.config.sslmode = myDbTls->currentData().toString();
    c.config.cafile = myDbCaFile->text().trimmed();
    return c;
}

// Returns the message key of the problem, or null when the entry can be used.
const char *mySysSettingsController::badServerEntry() const {
    return checkServerEntry(myDbHost->text(), myDbPort->text(), myDbName->text(), myDbUser->text(),
                            myDbTls->currentData().toString(), myDbCaFile->text());
}

// Runs checkServer on its own thread and calls then with the answer on the window's thread.
// Callers must make sure that m_check is not joinable: assigning to a running std::thread ends the
// program. The config is captured by value, so later typing does not change a check under way.
void mySysSettingsController::checkInBackground(const ServerConfig &config,
                                                std::function<void(const ServerCheck &)> then) {
    tlog(QStringLiteral("test connection %1").arg(config.describe()));
    m_check = std::thread([this, config, then = std::move(then)] {
        const ServerCheck check = checkServer(config);
        // The window waits for this thread before it goes, so the answer never reaches a window that
        // is gone.
        QMetaObject::invokeMethod(
            this,
            [this, check, then] {
                // The worker has nothing left to do once it has queued this call, so the join is
                // short. It also makes m_check non-joinable, which is what the rest of the class
                // reads as "no check running".
                if (m_check.joinable())
                    m_check.join();
                if (check.problem != ServerProblem::None)
                    tlog(QStringLiteral("test connection: %1").arg(check.detail));
                then(check);
                // Runs after the join, so the test and save buttons come back on.
                myEngineAction();
            },
            Qt::QueuedConnection);
    });
    // A connect may take seconds: the window stays live, without a second check meanwhile.
    myEngineAction();
}

void mySysSettingsController::myTestConnection() {
    // The button is disabled in these cases already; the test also covers a direct call and keeps
    // the rule that a second check never starts over a running one.
    if (!myDbServer->isChecked() || m_check.joinable())
        return;
    if (const char *key = badServerEntry()) {
        sheet(msg("msg171"), msg(key));
        return;
    }
    // Only tests the typed entry; nothing is stored and the database in use does not change.
    checkInBackground(typedDatabaseChoice().config,
                      [this](const ServerCheck &check) { connectionResult(check); });
}

// A connection that works but is unencrypted gives a warning, one that works otherwise an
// information, and a problem an error. The detail text is added only for the Failed kind; the
// others are told by their message alone.
void mySysSettingsController::connectionResult(const ServerCheck &check) {
    if (check.problem == ServerProblem::None && check.unencrypted)
        sheet(msg("msg324"), QString(), QMessageBox::Warning); // it works, but not as it should
    else
        sheet(msg(serverProblemKey(check.problem)),
              check.problem == ServerProblem::Failed ? check.detail : QString(),
              check.problem == ServerProblem::None ? QMessageBox::Information : QMessageBox::Critical);
    emit connectionChecked();
}

// A local database needs no trial, so it is applied at once with a result that reports no problem.
// A server is checked in the background first and applied when the answer arrives. databaseSaved()
// is also emitted after a refused entry, so it marks the end of an attempt and not its success.
void mySysSettingsController::mySaveDatabaseAction() {
    if (m_check.joinable())
        return;
    const DatabaseChoice choice = typedDatabaseChoice();
    if (!choice.server)
        return applyDatabaseChoice(choice, ServerCheck{ServerProblem::None, QString()});
    if (const char *key = badServerEntry()) {
        sheet(msg("msg171"), msg(key));
        emit databaseSaved();
        return;
    }
    // Tried first off the main thread, so that a server that does not answer never freezes the window.
    checkInBackground(choice.config,
                      [this, choice](const ServerCheck &found) { applyDatabaseChoice(choice, found); });
}

// Puts the choice into use first and saves it second, so a choice that applyDatabase refuses is
// not stored. A server that was found to have a problem is still saved when applyDatabase accepts
// it; the sheet then names the problem. Without an applyDatabase callback the choice is only
// saved.
void mySysSettingsController::applyDatabaseChoice(const DatabaseChoice &choice, const ServerCheck &found) {
    // Starts as the result of the trial; applyDatabase gets its address and can replace it, and
    // the sheets below report this copy.
    ServerCheck check = found;
    if (applyDatabase &&
        !applyDatabase(choice.server ? std::optional<ServerConfig>(choice.config) : std::nullopt, found,
                       &check)) {
        sheet(msg("msg171"), msg("msg294"));
        emit databaseSaved();
        return;
    }
    // False when the password could not be kept. The rest of the choice counts as saved, and the
    // sheet becomes a warning.
    const bool passwordKept = saveDatabaseChoice(choice);
    if (settingsSaved) // into the trail of the store now in use
        settingsSaved(
            QStringLiteral("section=database ") +
            (choice.server ? QStringLiteral("server=") + choice.config.describe() : QStringLiteral("file")));
    // The gravest outcome comes first: a server problem hides the other notes, while an
    // unencrypted connection is told together with the note on the password.
    if (choice.server && check.problem != ServerProblem::None)
        sheet(msgf("msg297", {choice.config.describe()}), serverProblemText(check));
    else if (choice.server && check.unencrypted)
        sheet(msg("msg171"),
              (passwordKept ? msg("msg295") : msg("msg296")) + QLatin1Char('\n') + msg("msg324"),
              QMessageBox::Warning);
    else
        sheet(msg("msg171"), passwordKept ? msg("msg295") : msg("msg296"),
              passwordKept ? QMessageBox::Information : QMessageBox::Warning);
    emit databaseSaved();
}

// open() returns at once, so code after a call runs while the sheet is still up. The box deletes
// itself on closing, so the returned pointer must not be kept beyond that.
QMessageBox *mySysSettingsController::sheet(const QString &message, const QString &informative,
                                            QMessageBox::Icon icon) {
    auto *box = new QMessageBox(icon, message, message, QMessageBox::NoButton, this);
    box->addButton(msg("msg002"), QMessageBox::AcceptRole);
    box->setInformativeText(informative);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return box;
}

// Unlike the sheets, this prompt blocks in exec() until it is answered. The address is written
// only on acceptance and is handed back as typed; checking it is left to the caller.
bool mySysSettingsController::askForAddress(QString *address) {
    QDialog prompt(this);
    prompt.setObjectName(QStringLiteral("addressPrompt"));
    prompt.setWindowTitle(msg("msg124"));
    prompt.setWindowModality(Qt::ApplicationModal);
    auto *layout = new QVBoxLayout(&prompt);
    auto *message = new QLabel(msg("msg124"), &prompt);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    layout->addWidget(message);
    layout->addWidget(new QLabel(msg("msg131"), &prompt));
    auto *field = new QLineEdit(&prompt);
    field->setObjectName(QStringLiteral("addressField"));
    field->setFixedSize(200, 24);
    layout->addWidget(field);
    auto *buttons = new QDialogButtonBox(&prompt);
    QPushButton *ok = buttons->addButton(msg("msg002"), QDialogButtonBox::AcceptRole);
    buttons->addButton(msg("msg003"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &prompt, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &prompt, &QDialog::reject);
    if (prompt.exec() != QDialog::Accepted)
        return false;
    *address = field->text();
    return true;
}

void mySysSettingsController::myAddEmailBoxAction() {
    // Tested before the prompt, so the user does not type an address that could not be added.
    if (nsMutaryOfDataObject.size() >= kMaxRecipients) {
        sheet(msg("msg124"), msg("msg132"));
        return;
    }
    tlog(QStringLiteral("myAddEmailBoxAction"));
    QString address;
    if (!askForAddress(&address))
        return;
    if (!isMailAddress(address)) {
        sheet(msg("msg124"), msg("msg130"));
        return;
    }
    // An address already in the list is dropped without a message. The comparison is exact, so two
    // spellings that differ in case count as two recipients.
    for (const myEmailAddressObject &o : nsMutaryOfDataObject)
        if (o.nsStrName1 == address)
            return;
    nsMutaryOfDataObject.append(myEmailAddressObject::initWithString1(address));
    reloadData();
}

void mySysSettingsController::myEmailRemoveAction() {
    const int row = myEmailTable->currentRow();
    // A table can keep a current row while nothing is selected, so the selection is tested as
    // well. Otherwise a row that is not highlighted could be offered for removal.
    if (row < 0 || row >= nsMutaryOfDataObject.size() || myEmailTable->selectedItems().isEmpty()) {
        sheet(msg("msg127"), msg("msg128"));
        return;
    }
    auto *box =
        new QMessageBox(QMessageBox::Critical, msg("msg127"), msg("msg127"), QMessageBox::NoButton, this);
    QAbstractButton *first = box->addButton(msg("msg002"), QMessageBox::AcceptRole);
    box->addButton(msg("msg003"), QMessageBox::RejectRole);
    box->setInformativeText(msg("msg129"));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The removal happens in alertDidEnd(), after the answer: 1000 stands for the first button and
    // 1001 for the other.
    connect(box, &QMessageBox::buttonClicked, this, [this, box, first](QAbstractButton *b) {
        alertDidEnd(box, b == first ? 1000 : 1001, &removeContext);
    });
    box->open();
}

void mySysSettingsController::alertDidEnd(QMessageBox *, int returnCode, int *) {
    if (returnCode != 1000)
        return;
    // The row is read again and checked against the list, because the list may have changed since
    // the sheet was opened.
    const int row = myEmailTable->currentRow();
    if (row < 0 || row >= nsMutaryOfDataObject.size())
        return;
    nsMutaryOfDataObject.removeAt(row);
    reloadData();
}

// All checks come before the first setSetting, so a refused entry leaves the stored mail settings
// as they were. The recipients were changed only in memory until now; this is where they are
// stored.
void mySysSettingsController::mySaveMailAction() {
    const QString password = myBoxPass->text(), sender = mySenderBox->text(), server = mySmtpSvr->text(),
                  subject = mySubject->text();
    if (password.isEmpty() || sender.isEmpty() || server.isEmpty() || subject.isEmpty() ||
        nsMutaryOfDataObject.isEmpty()) {
        sheet(msg("msg125"), msg("msg126"));
        return;
    }
    // The limit counts bytes in GBK, not characters: a Chinese character takes two, so ten of them
    // count as 20 while ten ASCII letters count as 10.
    if (subjectGbkBytes(subject) > kMaxSubjectGbkBytes) {
        sheet(msg("msg125"), msg("msg184"));
        return;
    }
    if (!isMailAddress(sender)) {
        sheet(msg("msg124"), msg("msg170"));
        return;
    }
    const MailConnection connection = typedMailConnection();
    if (!isMailPort(connection.port)) {
        sheet(msg("msg125"), msg("msg447"));
        return;
    }
    setSetting(keys::tamselsmtpsvr, server);
    storeMailConnection(connection);
    // The result is kept until the end: the other settings are stored even when the password is
    // not, and the closing message tells the two cases apart.
    const bool passwordStored = storeMailPassword(password);
    setSetting(keys::tamselsubject, subject);
    setSetting(keys::tamselsend, sender);
    // All slots are emptied before the list is written. With five recipients stored and two left
    // in the list, slots three to five would otherwise keep their old addresses and come back at
    // the next fill.
    for (const char *key : keys::tamselrecv)
        setSetting(key, QString());
    for (int i = 0; i < nsMutaryOfDataObject.size() && i < kMaxRecipients; ++i)
        setSetting(keys::tamselrecv[i], nsMutaryOfDataObject.at(i).nsStrName1);
    setSetting(keys::myExcel, onOff(myExcelBox->isChecked()));
    setSetting(keys::myWord, onOff(myWordBox->isChecked()));
    setSetting(keys::myTxt, onOff(myTxtBox->isChecked()));
    setSetting(keys::mypdf, onOff(myPdfBox->isChecked()));
    setSetting(keys::myTimeSubject, onOff(myTimebox->isChecked()));
    setSetting(keys::myUserSubject, onOff(myUserBox->isChecked()));
    // The note for the trail gives the number of recipients but neither their addresses nor the
    // password.
    if (settingsSaved)
        settingsSaved(QStringLiteral("section=mail server=%1:%2 sender=%3 recipients=%4")
                          .arg(server)
                          .arg(connection.port)
                          .arg(sender)
                          .arg(std::min<qsizetype>(nsMutaryOfDataObject.size(), kMaxRecipients)));
    // Without a credential store the password is not kept anywhere; say so instead of "saved".
    sheet(msg("msg125"), passwordStored ? msg("msg113") : msg("msg190"));
}

// Sends with what is typed now, saved or not, so an account can be tried before it is stored. Each
// recipient gets a separate mail, and the sheet appears after the last one has been attempted.
void mySysSettingsController::mySendTestMail() {
    const QString password = myBoxPass->text(), sender = mySenderBox->text(), server = mySmtpSvr->text(),
                  subject = mySubject->text();
    if (password.isEmpty() || sender.isEmpty() || server.isEmpty() || subject.isEmpty() ||
        nsMutaryOfDataObject.isEmpty()) {
        sheet(msg("msg133"), msg("msg111"));
        return;
    }
    const MailConnection connection = typedMailConnection();
    if (!isMailPort(connection.port)) {
        sheet(msg("msg133"), msg("msg447"));
        return;
    }
    const QString username = mailUserName(sender);
    const QString body = msg("msg136");
    tlog(QStringLiteral("mail user name %1").arg(username));
    QString result;
    QStringList logLines;
    for (const myEmailAddressObject &o : nsMutaryOfDataObject) {
        const QString &recipient = o.nsStrName1;
        const MailOutcome outcome = sendEmail(recipient, subject, {}, password, username, server,
                                              mailPort(connection.port), sender, body, connection.security);
        // Both result and logLines are carried through the whole loop, so one failed recipient
        // does not stop the others or hide their outcome.
        noteMailOutcome(outcome, subject, recipient, result, logLines);
    }
    tlog(logLines.join(QLatin1Char('\n'))); // the outcome of every recipient as one log entry
    sheet(msg("msg133"), result);
}

// Enables the field that belongs to the chosen format and disables the other; a tag that is
// neither of the two changes nothing.
void mySysSettingsController::myDateAction(int tag) {
    if (tag != kDefaultTag && tag != kCustomTag)
        return;
    myDefaultDateFormat->setEnabled(tag == kDefaultTag);
    myDateFormat->setEnabled(tag == kCustomTag);
}

void mySysSettingsController::myTimeAction(int tag) {
    if (tag != kDefaultTag && tag != kCustomTag)
        return;
    myDefaultTimeFormat->setEnabled(tag == kDefaultTag);
    myTimeFormat->setEnabled(tag == kCustomTag);
}

// A pattern may be empty as long as its custom format is not chosen. As in the mail group, both
// checks run before anything is stored.
void mySysSettingsController::mySaveSysSettingsAction() {
    const bool customDate = myCustomDateFormatCell->isChecked();
    const bool customTime = myCustomTimeFormatCell->isChecked();
    if ((customDate && myDateFormat->text().isEmpty()) || (customTime && myTimeFormat->text().isEmpty())) {
        sheet(msg("msg171"), msg("msg126"));
        return;
    }
    double activation = kDefaultActivation;
    // Text that cannot be parsed is refused, so the default assigned above is not stored in its
    // place.
    if (!parseActivation(myActivation->text(), &activation)) {
        sheet(msg("msg171"), msg("msg264"));
        return;
    }
    setSetting(keys::mymktactivation, QString::number(activation, 'g', 10));
    setSetting(keys::myautoupload, onOff(myAutoUpload->isChecked()));
    setSetting(keys::myautoclock, onOff(myAutoClock->isChecked()));
    setSetting(keys::mydateformat, onOff(customDate));
    setSetting(keys::mytimeformat, onOff(customTime));
    // Both patterns are stored even when the default formats are chosen. The on/off keys above
    // decide which format counts, and the patterns reappear in their fields next time.
    setSetting(keys::mytimeformatstr, myTimeFormat->text());
    setSetting(keys::mydateformatstr, myDateFormat->text());
    // In this note an empty date or time means the default format, even if a custom pattern is
    // stored.
    if (settingsSaved)
        settingsSaved(
            QStringLiteral("section=system activation=%1 autodownload=%2 autoclock=%3 date=%4 time=%5")
                .arg(QString::number(activation, 'g', 10), onOff(myAutoUpload->isChecked()),
                     onOff(myAutoClock->isChecked()), customDate ? myDateFormat->text() : QString(),
                     customTime ? myTimeFormat->text() : QString()));
    sheet(msg("msg171"), msg("msg172"));
}

void mySysSettingsController::myAction1() {
    accept(); // ends the modal run and hides the window
}

int mySysSettingsController::numberOfRowsInTableView() const {
    return int(nsMutaryOfDataObject.size());
}

// Gives the text of one cell for reloadData(). A row outside the list or another column identifier
// is logged and answered with an empty string.
QString mySysSettingsController::objectValueForTableColumn(const QString &column, int row) const {
    if (row < 0 || row >= nsMutaryOfDataObject.size()) {
        tlog("tableView:objectValueForTableColumn:row: objectAtIndex:%d = NULL", {row});
        return QString();
    }
    if (column != kColumn) {
        tlog(QStringLiteral("***ERROR** dropped through pTableColumn identifiers"));
        return QString();
    }
    return nsMutaryOfDataObject.at(row).nsStrName1;
}

void mySysSettingsController::setObjectValue(const QString &value, const QString &column, int row) {
    // An edited cell is taken as typed, without the address rule.
    if (column != kColumn || row < 0 || row >= nsMutaryOfDataObject.size())
        return;
    // Changes the list in memory only; the settings follow with mySaveMailAction().
    nsMutaryOfDataObject[row].nsStrName1 = value;
}

// Copies the list into the table and must be called after each addition or removal. The filling
// flag has to be up during the whole copy, because setText() emits itemChanged, which would write
// the cells back into the list.
void mySysSettingsController::reloadData() {
    filling = true;
    const int rows = numberOfRowsInTableView();
    myEmailTable->setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        auto *item = myEmailTable->item(r, 0);
        // A row that setRowCount has just added has no item yet; existing items are reused.
        if (!item) {
            item = new QTableWidgetItem;
            myEmailTable->setItem(r, 0, item);
        }
        item->setText(objectValueForTableColumn(kColumn, r));
    }
    filling = false;
}
