// The controller's selectors that the toolbar, the menus and the panel's buttons reach; most forward to
// the collaborator whose job they are.
#include "app/myToolbarController.h"

#include "app/EventDispatcher.h"
#include "app/LoggerCommands.h"
#include "app/LoggerLink.h"
#include "app/MainToolbar.h"
#include "app/myMovieController.h"
#include "commands/DatabaseCommands.h"
#include "commands/MailCommands.h"
#include "commands/ReportCommands.h"
#include "core/mytamsel.h"
#include "core/tlog.h"
#include "settings/SettingsKeys.h"
#include "views/myLogTabController.h"
#include "views/mySysSettingsController.h"
#include "views/status/MyStatusArrayController.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMainWindow>
#include <QUrl>

// ---------------------------------------------------------------------------------------------
// Toolbar, window and About

void myToolbarController::setupToolbar() {
    m_toolbarUi->setupToolbar();
}
void myToolbarController::customizeToolbar() {
    m_toolbarUi->customizeToolbar();
}
QToolBar *myToolbarController::toolbar() const {
    // The toolbar object is created in loadWindowLayout, so a caller that comes earlier gets null
    // and has to check for it.
    return m_toolbarUi ? m_toolbarUi->toolbar() : nullptr;
}
DownloadDialog *myToolbarController::downloadDialog() const {
    return m_link->downloadDialog();
}
long long myToolbarController::devclocktime() const {
    return m_link->devclocktime();
}
void myToolbarController::setDevClockTime(long long seconds) {
    m_link->setDevClockTime(seconds);
}
void myToolbarController::waitForPdf() {
    m_dispatcher->waitForPdf();
}

// Common entry for the toolbar buttons and the report entries of the File menu, which send the
// same numbers. A tag's meaning is fixed by this switch, so renumbering a case means changing the
// menu's tag table in loadWindowLayout as well. Unknown tags do nothing.
void myToolbarController::myAction1(int tag) {
    if (ctx.locked)
        return; // its button is off: nothing of the record while locked
    switch (tag) {
    case 0:
        connectButton();
        break;
    case 1:
        uploaddata();
        break;
    case 2:
        settingsbt();
        break;
    case 3:
        syssettingsclick();
        break;
    case 4:
        m_database->browseStoredSets();
        break;
    case 5:
        save2database();
        break;
    case 6:
        mySaveExcel();
        break;
    case 7:
        mySavePdf();
        break;
    case 8:
        mySaveTxt();
        break;
    case 9:
        // Passes the fixed work file path set by createworkdirectory, not a path chosen by the
        // user.
        printpdf(ctx.pdfFile);
        break;
    case 10:
        mydeletedatabase();
        break;
    case 11:
        mymailaction();
        break;
    case 12:
        mystoprecord();
        break;
    default:
        break;
    }
}

void myToolbarController::syssettingsclick() {
    // Read before the dialog opens, because the dialog can change the setting and the comparison
    // below needs the old value.
    const bool autoClockBefore = IsAutoClock();
    {
        // The inner block destroys the dialog, and with it the callbacks, before the new settings
        // are acted on.
        mySysSettingsController settings(m_mainWindow);
        // Runs while the dialog is open. The check already made is handed on by address and is
        // valid only during this call; the outcome of the switch comes back through the check
        // pointer and the return value.
        settings.applyDatabase = [this](std::optional<ServerConfig> server, const ServerCheck &found,
                                        ServerCheck *check) {
            return m_database->switchStore(std::move(server), check, &found);
        };
        settings.settingsSaved = [this](const QString &detail) {
            ctx.recordAction(proof::Action::SystemSettings, detail);
        };
        settings.exec();
    }
    // Only a change from off to on sets the logger's clock at once. If the setting was on before
    // and still is, or has been switched off, no command is sent from here.
    if (IsAutoClock() && !autoClockBefore) {
        tlog("mySetClockAction");
        mySetClockAction();
    }
    // Done however the dialog was closed. The formats are renewed first, so that the status
    // panel's UpdateUI works with the new one.
    myStatusController->UpdateDateTimeFormat();
    myLogTabCtrl->UpdateDateTimeFormat();
    myStatusController->UpdateUI();
}

void myToolbarController::aboutclick() {
    // The dialog lives on the stack: exec returns only when it is closed, and it is destroyed
    // here, before its parent window.
    myMovieController about(m_mainWindow);
    about.exec();
}

void myToolbarController::myHelp() {
    // The file name comes from the message table, so each language can name its own help document.
    const QString name = msg("msg183") + QStringLiteral(".pdf");
    const QString dir = QCoreApplication::applicationDirPath();
    // The first existing file wins. For a program in /opt/t/bin the order is /opt/t/help,
    // /opt/t/bin/help, then /opt/t/share/tamsel/help.
    for (const QString &candidate :
         {dir + "/../help/" + name, dir + "/help/" + name, dir + "/../share/tamsel/help/" + name}) {
        if (QFileInfo::exists(candidate)) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(candidate).absoluteFilePath()));
            return;
        }
    }
    // A missing help document opens nothing.
}

bool myToolbarController::IsAutoload() {
    return settingIsOne(keys::myautoupload);
}
bool myToolbarController::IsAutoClock() {
    return settingIsOne(keys::myautoclock);
}

// Makes automatic upload the default: a missing or empty setting becomes 1, while a stored 0 is
// neither missing nor empty and stays. awakeFromNib calls this at start-up; the clock setting gets
// no such default here.
void myToolbarController::checkautoupload() {
    if (!hasSetting(keys::myautoupload) || settingValue(keys::myautoupload).isEmpty())
        setSetting(keys::myautoupload, QStringLiteral("1"));
}

// ---------------------------------------------------------------------------------------------
// Logger commands

void myToolbarController::connectButton() {
    // The logger commands and the link are created in the constructor, so they exist before the
    // window does.
    m_commands->connectButton();
}
void myToolbarController::connectdev() {
    m_commands->connectdev();
}
void myToolbarController::uploaddata() {
    m_commands->uploaddata();
}
bool myToolbarController::addcmd(LoggerCommand command, const QByteArray &frame) {
    // The link's result goes back to the caller unchanged; the frame is empty unless the caller
    // supplies one.
    return m_link->ask(command, frame);
}
void myToolbarController::settingsbt() {
    m_commands->settingsbt();
}
void myToolbarController::myexitsettings() {
    m_commands->myexitsettings();
}
void myToolbarController::mySaveSettings() {
    m_commands->mySaveSettings();
}
void myToolbarController::mySetClockAction() {
    m_commands->mySetClockAction();
}
void myToolbarController::mySetNumberAction() {
    m_commands->mySetNumberAction();
}
void myToolbarController::mySetUserInfAction() {
    m_commands->mySetUserInfAction();
}
void myToolbarController::mystoprecord() {
    m_commands->mystoprecord();
}

// ---------------------------------------------------------------------------------------------
// Other subsystems

void myToolbarController::showdatabase(const QByteArray *name) {
    // Unlike the logger commands, the database, report and mail objects exist only after
    // loadWindowLayout. This call and those below dereference them unchecked, so none may come
    // earlier.
    m_database->showdatabase(name);
}
void myToolbarController::save2database() {
    m_database->save2database();
}
void myToolbarController::mydeletedatabase() {
    m_database->mydeletedatabase();
}
void myToolbarController::myCopyDatabase() {
    m_database->myCopyDatabase();
}
void myToolbarController::myRestoreDatabase() {
    m_database->myRestoreDatabase();
}
void myToolbarController::mySaveExcel() {
    m_reports->mySaveExcel();
}
void myToolbarController::mySavePdf() {
    m_reports->mySavePdf();
}
void myToolbarController::mySaveTxt() {
    m_reports->mySaveTxt();
}
void myToolbarController::printpdf(const QString &path) {
    m_reports->printpdf(path);
}
void myToolbarController::mymailaction() {
    // quit waits for a mail run still in progress before it closes the database.
    m_mail->mymailaction();
}
