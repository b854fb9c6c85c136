#pragma once
// The main controller: owns the serial link with its data set, the status record, the database handle
// and the work files (the pending command list is the logger source's, in LoggerLink); it builds the window
// and hands each job to one collaborator (dispatcher, confirmations, logger commands, toolbar, view
// placement, worker link, database, reports, mail). Its selectors are the entry points the window's controls
// and tests use.
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <memory>

#include "app/Confirmations.h"
#include "app/DownloadDialog.h"
#include "commands/AppContext.h"
#include "logger/LoggerSource.h"
#include "logger/status_response.h"

class QAction;
class QMainWindow;
class QTabWidget;
class QToolBar;
class QWidget;

class usb2uart;
class MyStatusArrayController;
class MyTableController;
class myLogTabController;
class myTamselplotView;
class tamselstatus;
class DatabaseCommands;
class ReportCommands;
class AutoExportCommands;
class MailCommands;
class ProofCommands;
class EventDispatcher;
class LoggerCommands;
class LoggerLink;
class MainToolbar;
class ViewPlacement;
class WindowShell;
class SessionLock;

class myToolbarController : public QObject {
    Q_OBJECT
public:
    // The download dialog's button, as alertDidEnd knows it.
    static constexpr int kClassicDefault = 1;

    myToolbarController();
    ~myToolbarController() override;

    // Start-up, in this order: the window layout, then awakeFromNib, then the end of launch.
    void loadWindowLayout();
    void awakeFromNib();
    void applicationDidFinishLaunching();

    void createworkdirectory();
    void start_rs232_read_write();
    void UpdateTitle(const QString &text);
    void replaceenterline();
    void exitAppbt();
    void mywarningbox();

    // The dispatcher and the answers of the sheets.
    Q_INVOKABLE void UpdateUI(const QString &code);
    void alertDidEnd(QMessageBox *alert, int returnCode, const SheetAnswer *answer = nullptr);

    // Toolbar and window.
    void setupToolbar();
    void myAction1(int tag);
    void settingsbt();
    void myexitsettings();
    void syssettingsclick();
    void aboutclick();
    void myHelp();
    static bool IsAutoload();
    static bool IsAutoClock();
    static void checkautoupload();
    void customizeToolbar();

    // Serial link and download.
    void connectButton();
    void connectdev();
    void uploaddata();
    bool addcmd(LoggerCommand command, const QByteArray &frame = {});

    // Logger configuration commands.
    void mySaveSettings();
    void mySetClockAction();
    void mySetNumberAction();
    void mySetUserInfAction();
    void mystoprecord();

    // Operations of the other subsystems, reached from the toolbar and the dispatcher.
    void showdatabase(const QByteArray *name);
    void save2database();
    void mySaveExcel();
    void mySavePdf();
    QAction *exportCsvAction() const { return m_exportCsv; }
    QAction *saveXlsxAction() const { return m_saveXlsx; }
    QAction *auditTrailAction() const { return m_auditTrail; }
    QAction *approveAction() const { return m_approve; }
    void mySaveTxt();
    void printpdf(const QString &path);
    void mydeletedatabase();
    void mymailaction();
    void myCopyDatabase();
    void myRestoreDatabase();

    // For tests and the shell.
    QMainWindow *mainWindow() const { return m_mainWindow; }
    AppContext &context() { return ctx; }
    const status_response &status() const { return status100; }
    // The samples of the data set on show, and the holder that owns it.
    const tamseldevice &dataSet() const;
    DataSetHolder &dataSets() { return m_dataSets; }
    QToolBar *toolbar() const;
    QWidget *statusview() const { return m_statusview; }
    QTabWidget *myTabView() const { return m_myTabView; }
    DownloadDialog *downloadDialog() const;
    MyStatusArrayController *statusController() const { return myStatusController; }
    myTamselplotView *plotView() const { return myPlotView; }
    myLogTabController *logTabController() const { return myLogTabCtrl; }
    MyTableController *tableController() const { return myTableControl; }
    tamselstatus *reportController() const { return myReportControl; }
    DatabaseCommands *databaseCommands() const { return m_database.get(); }
    ProofCommands *proofCommands() const { return m_proof.get(); }
    ReportCommands *reportCommands() const { return m_reports.get(); }
    SessionLock *sessionLock() const { return m_session.get(); }
    long long devclocktime() const;
    // The logger's clock as the worker hands it over (queued, like the worker's).
    void setDevClockTime(long long seconds);
    void stopWorker();
    // Waits until the automatic PDF report in progress, if any, is written.
    void waitForPdf();

    // What the window shell and the logger commands work with, besides the views above: the sheets,
    // the worker link, the placement of the two main views (from the end of launch on), and the user
    // text as the titles show it.
    Confirmations &sheets() const { return *m_sheets; }
    LoggerLink &link() const { return *m_link; }
    ViewPlacement &placement() const { return *m_placement; }
    QString shortUserText() const;

signals:
    // Emitted after the dispatcher has handled an event (for tests and the mail run's wait).
    void eventHandled(const QString &code);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The dispatcher and the worker link still work on the controller's state: the views it hands the
    // data set to, the status record the worker's copy replaces, the serial link they start and stop.
    friend class EventDispatcher;
    friend class LoggerLink;
    friend class LoggerList;

    void setupContext();
    void quit();

    // Fields in the order the rest of the system knows them.
    QMainWindow *m_mainWindow = nullptr;
    QTabWidget *m_myTabView = nullptr;
    QWidget *m_statusview = nullptr;
    MyTableController *myTableControl = nullptr;
    MyStatusArrayController *myStatusController = nullptr;
    myLogTabController *myLogTabCtrl = nullptr;
    myTamselplotView *myPlotView = nullptr;
    tamselstatus *myReportControl = nullptr;
    QAction *m_exportCsv = nullptr;  // File → Export CSV…
    QAction *m_saveXlsx = nullptr;   // File → Save Excel Workbook (.xlsx)…
    QAction *m_auditTrail = nullptr; // File → Audit Trail
    QAction *m_approve = nullptr;    // File → Review or Approve…
    std::unique_ptr<usb2uart> uart;
    status_response status100{};
    DataSetHolder m_dataSets; // the data set on show
    AppContext ctx;           // flags, work files, database handle and services shared with the subsystems
    struct sqlite3 *tamseldb = nullptr;
    QWidget *mainview = nullptr;
    bool m_quitting = false; // the exit question was answered with its first button

    std::unique_ptr<Confirmations> m_sheets;
    std::unique_ptr<WindowShell> m_shell;
    std::unique_ptr<MainToolbar> m_toolbarUi;
    std::unique_ptr<ViewPlacement> m_placement;
    std::unique_ptr<LoggerLink> m_link;
    std::unique_ptr<LoggerCommands> m_commands;
    std::unique_ptr<EventDispatcher> m_dispatcher;
    std::unique_ptr<SessionLock> m_session; // after the commands, whose answers it takes, have gone
    // Last, so that they go first: their background threads post through the shell and the link.
    std::unique_ptr<DatabaseCommands> m_database;
    std::unique_ptr<ProofCommands> m_proof; // on m_database
    std::unique_ptr<ReportCommands> m_reports;
    std::unique_ptr<MailCommands> m_mail;
    std::unique_ptr<AutoExportCommands> m_autoExport;
};
