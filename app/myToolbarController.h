#pragma once
// The main controller: owns the serial link with its data set, the status record, the pending command
// list, the database handle, the work files and the flags shared with the logger worker; it is the
// dispatcher of the events the background work posts and the one handler of every confirmation.
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "app/DownloadDialog.h"
#include "app/core/AppContext.h"
#include "logger/LoggerHost.h"
#include "logger/RecordSettings.h"
#include "logger/devcmdlist.h"
#include "logger/status_response.h"

class QAction;

class QLabel;
class QMainWindow;

class QProgressBar;
class QTabWidget;
class QToolBar;
class QWidget;

class usb2uart;
class usb2uartworkthread;
class MyStatusArrayController;
class MyTableController;
class myLogTabController;
class myTamselplotView;
class tamselstatus;
class DatabaseCommands;
class ReportCommands;
class MailCommands;

class myToolbarController : public QObject, public LoggerHost {
    Q_OBJECT
public:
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

    // The dispatcher and the confirmations.
    Q_INVOKABLE void UpdateUI(const QString &code);
    // What a sheet's answer does: the first and the second button (either may do nothing).
    struct SheetAnswer {
        std::function<void()> first;
        std::function<void()> second;
    };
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
    bool addcmd(int code, const QByteArray &frame = {});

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
    tamseldevice &dataSet();
    ::devcmdlist &commandList() { return devcmdlist; }
    QToolBar *toolbar() const { return m_toolbar; }
    QWidget *statusview() const { return m_statusview; }
    QTabWidget *myTabView() const { return m_myTabView; }
    DownloadDialog *downloadDialog() const { return downloadldlg; }
    MyStatusArrayController *statusController() const { return myStatusController; }
    myTamselplotView *plotView() const { return myPlotView; }
    myLogTabController *logTabController() const { return myLogTabCtrl; }
    MyTableController *tableController() const { return myTableControl; }
    tamselstatus *reportController() const { return myReportControl; }
    DatabaseCommands *databaseCommands() const { return m_database.get(); }
    long long devclocktime() const { return m_devclocktime; }
    void stopWorker();
    // Waits until the automatic PDF report in progress, if any, is written.
    void waitForPdf() { m_pdfWriter.waitForDone(); }

    // LoggerHost: called on the worker thread; queued to the main thread in order.
    void postEvent(UiEvent event) override;
    void setFoundDevice(bool found) override;
    void acceptStatus(const status_response &record) override;
    void setDevClockTime(long long seconds) override;
    void acceptHeader(int data_number, int year, int mon, int day, int hour, int min, int sec) override;
    void downloadProgress(int percent, const QString &text) override;
    void acceptDownload(std::shared_ptr<const DownloadResult> result) override;
    void downloadNotice(const QString &text) override;
    void curveHandOver() override;
    void redrawCurve() override;
    void statusRequestSent() override;
    bool cancelRequested() override;

signals:
    // Emitted after the dispatcher has handled an event (for tests and the mail run's wait).
    void eventHandled(const QString &code);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A critical sheet on the main window; its answer reaches alertDidEnd with what it does.
    QMessageBox *sheet(const QString &message, const QString &informative, bool twoButtons,
                       SheetAnswer answer = {});
    void confirm(Confirmation about, const QString &message, const QString &informative, bool twoButtons,
                 SheetAnswer answer);
    void handleEvent(UiEvent event);
    void quit();
    void closeDownloadDialog();
    void showDataViews();
    void clockCheck();
    QString shortUserText() const;
    void placeViews();
    void applyToolbarOrder(const QList<int> &tags);
    void setupContext();
    void writeReportPdfInBackground();

    // Fields in the order the rest of the system knows them.
    QMainWindow *m_mainWindow = nullptr;
    QTabWidget *m_myTabView = nullptr;
    QWidget *m_statusview = nullptr;
    MyTableController *myTableControl = nullptr;
    MyStatusArrayController *myStatusController = nullptr;
    myLogTabController *myLogTabCtrl = nullptr;
    myTamselplotView *myPlotView = nullptr;
    tamselstatus *myReportControl = nullptr;
    QToolBar *m_toolbar = nullptr;
    QList<QAction *> m_toolbarItems; // by tag
    QAction *m_exportCsv = nullptr; // File → Export CSV…
    std::unique_ptr<usb2uart> uart;
    status_response status100{};
    QPointer<DownloadDialog> downloadldlg;
    QProgressBar *downloadprogress = nullptr;
    std::atomic<bool> bCancelDownload{false};
    ::devcmdlist devcmdlist;
    AppContext ctx; // flags, work files, database handle and services shared with the subsystems
    struct sqlite3 *tamseldb = nullptr;
    QWidget *mainview = nullptr;
    long long m_devclocktime = 0;
    QString m_downloadNotice; // why the last download could not be done whole (event "27")
    RecordSettings m_pendingSettings; // the checked settings awaiting their confirmation
    bool m_quitting = false;          // the exit question was answered with its first button

    std::unique_ptr<DatabaseCommands> m_database;
    std::unique_ptr<ReportCommands> m_reports;
    std::unique_ptr<MailCommands> m_mail;

    QThreadPool m_pdfWriter; // one thread: the automatic reports are written in the order asked
    std::unique_ptr<usb2uartworkthread> m_worker;
    std::thread m_workerThread;
};
