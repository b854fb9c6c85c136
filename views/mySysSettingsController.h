#pragma once
// The system settings window ("SysSettings"): mail account, recipients, attachments and subject
// options, automatic download and clock, date and time patterns, and where the database is. Created anew each
// time it is opened and run modally with exec(); nothing is stored until one of the two save actions
// succeeds.
#include <QDialog>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "settings/DatabaseChoice.h"
#include "settings/MailServer.h"
#include "views/myEmailAddressObject.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTableWidgetItem;
namespace Ui {
class SysSettings;
}

class mySysSettingsController : public QDialog {
    Q_OBJECT
public:
    explicit mySysSettingsController(QWidget *parent = nullptr);
    ~mySysSettingsController() override;

    // Outlets of the window.
    QPushButton *exitabout = nullptr, *exitbutton = nullptr;
    QCheckBox *myExcelBox = nullptr, *myPdfBox = nullptr, *myTxtBox = nullptr, *myWordBox = nullptr;
    QLineEdit *myBoxPass = nullptr, *mySenderBox = nullptr, *mySmtpSvr = nullptr, *mySubject = nullptr;
    // The mail server's port and the connection's security (item data: the MailSecurity), with a line
    // under them while the choice may send the reports in plain text.
    QLineEdit *mySmtpPort = nullptr;
    QComboBox *mySmtpSecurity = nullptr;
    QLabel *mySmtpWarning = nullptr;
    QTableWidget *myEmailTable = nullptr;
    QCheckBox *myAutoClock = nullptr, *myAutoUpload = nullptr;
    QLineEdit *myDateFormat = nullptr;
    QButtonGroup *myDateMatrix = nullptr; // ids are the cell tags: 1 default, 2 custom
    QLabel *myDefaultDateFormat = nullptr, *myDefaultTimeFormat = nullptr;
    QLineEdit *myTimeFormat = nullptr;
    QLineEdit *myActivation = nullptr; // ΔH/R of the mean kinetic temperature
    QButtonGroup *myTimeMatrix = nullptr;
    QRadioButton *myCustomDateFormatCell = nullptr, *myCustomTimeFormatCell = nullptr;
    QRadioButton *myDefaultDateFormatCell = nullptr, *myDefaultTimeFormatCell = nullptr;
    QCheckBox *myTimebox = nullptr, *myUserBox = nullptr;
    QList<myEmailAddressObject> nsMutaryOfDataObject; // the recipients, at most five
    // The database: this computer's file or a server.
    QRadioButton *myDbLocal = nullptr, *myDbServer = nullptr;
    QLineEdit *myDbHost = nullptr, *myDbPort = nullptr, *myDbName = nullptr, *myDbUser = nullptr,
              *myDbPass = nullptr;
    QComboBox *myDbTls = nullptr;    // item data: the TLS mode
    QLineEdit *myDbCaFile = nullptr; // the certificate authority's certificate, for verify-full
    QPushButton *myDbCaChoose = nullptr;
    QLabel *myDbTlsWarning = nullptr; // shown while the chosen mode may send the password in plain text
    QPushButton *myDbTest = nullptr, *myDbSave = nullptr;

    // Set by the main window: puts a saved database choice into use (no server: the file). *found is
    // what a connection test of that server found a moment ago. False when refused because a store is
    // under way; else *check tells whether the server can be used.
    std::function<bool(std::optional<ServerConfig> server, const ServerCheck &found, ServerCheck *check)>
        applyDatabase;
    // Set by the main window: a section of the settings was saved, with what it holds now (never a
    // password), for the audit trail.
    std::function<void(const QString &detail)> settingsSaved;

    // Fills the window from the stored settings (done by the constructor).
    void awakeFromNib();

    void myAddEmailBoxAction();
    void myEmailRemoveAction();
    // Answer of the removal confirmation: 1000 first button (remove), 1001 second.
    void alertDidEnd(QMessageBox *alert, int returnCode, int *contextInfo);
    void mySaveMailAction();
    void mySendTestMail();
    void myDateAction(int tag);
    void myTimeAction(int tag);
    void mySaveSysSettingsAction();
    // Tries the typed server settings on a background thread; the button is disabled meanwhile.
    void myTestConnection();
    void mySaveDatabaseAction();
    // Ends the modal run and hides the window.
    void myAction1();

    // The recipient table's data source (one column, identifier "00").
    int numberOfRowsInTableView() const;
    QString objectValueForTableColumn(const QString &column, int row) const;
    void setObjectValue(const QString &value, const QString &column, int row);
    void reloadData();

signals:
    // The connection test has finished and its message is up.
    void connectionChecked();
    // The database choice was saved (or refused) and its message is up.
    void databaseSaved();

private:
    // The security chosen: the port follows it while it holds the standard port of the choice before.
    void mySecurityAction();
    MailConnection typedMailConnection() const;
    void myEngineAction();
    // What is typed into the database fields (port 0 when it is not a number).
    DatabaseChoice typedDatabaseChoice() const;
    // The message key when the typed server settings cannot be right, else nullptr.
    const char *badServerEntry() const;
    // Runs checkServer off the main thread; then() gets the answer on the main thread.
    void checkInBackground(const ServerConfig &config, std::function<void(const ServerCheck &)> then);
    void connectionResult(const ServerCheck &check);
    void applyDatabaseChoice(const DatabaseChoice &choice, const ServerCheck &found);

    // A critical sheet on this window with the one button msg002.
    // Critical, as the window's alerts are; good news of the database group is told as information.
    QMessageBox *sheet(const QString &message, const QString &informative,
                       QMessageBox::Icon icon = QMessageBox::Critical);
    // The application-modal prompt for a new address; false unless confirmed with the default button.
    bool askForAddress(QString *address);

    std::unique_ptr<Ui::SysSettings> ui;
    int removeContext = 0;
    bool filling = false;
    MailSecurity shownSecurity = MailSecurity::StartTls; // the choice the port field was filled for
    std::thread m_check; // the connection check under way, joined before the next one and on closing
};
