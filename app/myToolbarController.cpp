/*
 * Builds the logger's main window, wires views, menus and collaborators together, and runs
 * start-up and shutdown. loadWindowLayout creates the objects, awakeFromNib resets the shared
 * context and opens the database, and applicationDidFinishLaunching shows the window, creates the
 * port object and starts the worker link; each step dereferences pointers set by the one before.
 * The command objects work on the shared AppContext, which points back into this controller. Event
 * codes enter at UpdateUI and go to the dispatcher, while sheet answers come back through
 * alertDidEnd. A confirmed exit ends in quit, which lets running work finish before it closes the
 * database.
 */
#include "app/myToolbarController.h"

#include "app/AutoExportCommands.h"
#include "app/Confirmations.h"
#include "app/EventDispatcher.h"
#include "app/LoggerCommands.h"
#include "app/LoggerLink.h"
#include "app/MainToolbar.h"
#include "app/SessionLock.h"
#include "app/ViewPlacement.h"
#include "app/WindowShell.h"
#include "app/myMovieController.h"
#include "commands/DatabaseCommands.h"
#include "commands/MailCommands.h"
#include "commands/ProofCommands.h"
#include "commands/ReportCommands.h"
#include "core/DateFormatter.h"
#include "core/MessageFormat.h"
#include "core/mytamsel.h"
#include "core/tlog.h"
#include "display/SettingsChecks.h"
#include "logger/LoggerFrames.h"
#include "logger/usb2uart.h"
#include "reports/PdfReport.h"
#include "reports/ReportSettings.h"
#include "settings/DatabaseChoice.h"
#include "settings/SettingsKeys.h"
#include "ui_mainwindow.h"
#include "views/MyTableController.h"
#include "views/myLogTabController.h"
#include "views/mySysSettingsController.h"
#include "views/myTamselplotView.h"
#include "views/status/MyStatusArrayController.h"
#include "views/tamselstatus.h"
#include "widgets/Localize.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <QTabWidget>
#include <QUrl>

#include <sqlite3.h>

#include <cstring>

// The three collaborators receive a reference to a controller still under construction: the window
// and view pointers are null at that point and the other collaborators do not exist, so their
// constructors must not use them.
myToolbarController::myToolbarController()
    : m_link(std::make_unique<LoggerLink>(*this)), m_commands(std::make_unique<LoggerCommands>(*this)),
      m_dispatcher(std::make_unique<EventDispatcher>(*this)) {
    // init: the status record starts zeroed.
    std::memset(&status100, 0, sizeof status100);
}

// The body runs while all members are still alive, so the worker is stopped and the PDF wait is
// over before the objects they may use are destroyed.
myToolbarController::~myToolbarController() {
    stopWorker();
    m_dispatcher->waitForPdf();
}

// The reference points into the data set on show and lives only as long as somebody holds that
// set. Code that must keep the samples across a change of set should hold the shared pointer from
// the holder instead.
const tamseldevice &myToolbarController::dataSet() const {
    return m_dataSets.current()->samples;
}

// ---------------------------------------------------------------------------------------------
// Start-up

void myToolbarController::loadWindowLayout() {
    m_mainWindow = new QMainWindow;
    auto *ui = new Ui::MainWindow;
    ui->setupUi(m_mainWindow);
    localizeTree(m_mainWindow);
    // The form's titles are themselves keys of the message table, and msg replaces them with the
    // text. This works once per window: a second pass would look up the translated text as if it
    // were a key.
    for (QMenu *menu : {ui->menuFile, ui->menuHelp})
        menu->setTitle(msg(menu->title().toLatin1().constData()));
    for (QAction *a : {ui->actionSaveTxt, ui->actionSaveExcel, ui->actionSavePdf, ui->actionPrint,
                       ui->actionMail, ui->actionBackup, ui->actionRestore, ui->actionCustomize,
                       ui->actionQuit, ui->actionHelp, ui->actionAbout})
        a->setText(msg(a->text().toLatin1().constData()));
    mainview = ui->mainview;
    m_myTabView = ui->myTabView;

    // The views of the window, created with it.
    myStatusController = new MyStatusArrayController(this);
    m_statusview = myStatusController->statusview();
    myTableControl = new MyTableController(this);
    myLogTabCtrl = new myLogTabController(this);
    // The plot view is obtained from the log tab controller, so that one has to be created first.
    myPlotView = myLogTabCtrl->plotView();
    myReportControl = new tamselstatus(this);
    ui->tabTableLayout->addWidget(myTableControl->tableTab());
    ui->tabCurveLayout->addWidget(myLogTabCtrl->curveTab());
    ui->tabReportLayout->addWidget(myReportControl->reportTab());

    m_sheets = std::make_unique<Confirmations>(
        m_mainWindow, ctx.alertconxt,
        [this](QMessageBox *box, int rc, const SheetAnswer *answer) { alertDidEnd(box, rc, answer); });
    m_toolbarUi = std::make_unique<MainToolbar>(m_mainWindow, [this](int tag) { myAction1(tag); });
    // Has to stand between the two groups: it takes the date formatter from the status controller
    // created above, and the command objects below are constructed with the context it fills.
    setupContext();
    m_database = std::make_unique<DatabaseCommands>(ctx);
    m_database->setReportControl(myReportControl);
    m_database->activation = [] { return mktActivation(); };
    // The proof commands keep to the same database object, so m_database must exist before this
    // line.
    m_proof = std::make_unique<ProofCommands>(ctx, *m_database);
    m_session = std::make_unique<SessionLock>(*this);
    // Set only after m_session has been created, because the callback dereferences it without a
    // check.
    m_database->onPolicy = [this](const proof::PolicyRead &read) { m_session->policyRead(read); };
    m_reports = std::make_unique<ReportCommands>(ctx);
    m_mail = std::make_unique<MailCommands>(ctx);
    m_autoExport = std::make_unique<AutoExportCommands>(ctx);

    myReportControl->onSearch = [this](int tmax, int tmin, int hmax, int hmin, time_t start, time_t end) {
        myTableControl->UpdateUITempMax(tmax, tmin, hmax, hmin, start, end);
    };
    myReportControl->onSearchKindChanged = [this] { myTableControl->UpdateUI(); };
    // The analysis figures and the CSV export.
    myReportControl->activation = [] { return mktActivation(); };
    myReportControl->onExportCsv = [this] { m_reports->mySaveCsv(); };
    myReportControl->onSaveXlsx = [this] { m_reports->mySaveXlsx(); };
    m_exportCsv = ui->menuFile->addAction(msg("msg261"));
    m_exportCsv->setObjectName(QStringLiteral("actionExportCsv"));
    m_exportCsv->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+C")));
    // addAction above put the entry at the end of the menu. Inserting the same action again moves
    // it before Print; it does not appear twice.
    ui->menuFile->insertAction(ui->actionPrint, m_exportCsv);
    connect(m_exportCsv, &QAction::triggered, this, [this] { m_reports->mySaveCsv(); });
    // The workbook with numbers and date-times, after the Excel 97-2003 report.
    m_saveXlsx = new QAction(msg("msg569"), ui->menuFile);
    m_saveXlsx->setObjectName(QStringLiteral("actionSaveXlsx"));
    m_saveXlsx->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+W")));
    ui->menuFile->insertAction(ui->actionSavePdf, m_saveXlsx);
    connect(m_saveXlsx, &QAction::triggered, this, [this] { m_reports->mySaveXlsx(); });
    // The proof: the audit trail's window and signing the stored data set on show, after the backup.
    m_auditTrail = new QAction(msg("msg600"), ui->menuFile);
    m_auditTrail->setObjectName(QStringLiteral("actionAuditTrail"));
    m_approve = new QAction(msg("msg618"), ui->menuFile);
    m_approve->setObjectName(QStringLiteral("actionApprove"));
    // Each insertion lands directly before Customize, so the calls give the order in which the
    // entries appear: audit trail, approve, separator, Customize.
    ui->menuFile->insertAction(ui->actionCustomize, m_auditTrail);
    ui->menuFile->insertAction(ui->actionCustomize, m_approve);
    ui->menuFile->insertSeparator(ui->actionCustomize);
    connect(m_auditTrail, &QAction::triggered, this, [this] { m_proof->showAuditTrail(); });
    connect(m_approve, &QAction::triggered, this, [this] { m_proof->approveShown(); });
    myReportControl->onApprove = [this] { m_proof->approveShown(); };
    // The report commands of the toolbar, also in the File menu with their shortcuts.
    const std::pair<QAction *, int> reportItems[] = {{ui->actionSaveTxt, 8},
                                                     {ui->actionSaveExcel, 6},
                                                     {ui->actionSavePdf, 7},
                                                     {ui->actionPrint, 9},
                                                     {ui->actionMail, 11}};
    // The menu entries use the toolbar's tags, so Save PDF sends 7 just as its button does and
    // passes the same lock check in myAction1. The capture is written tag = tag because C++17 does
    // not let a lambda capture a structured binding directly.
    for (const auto &[action, tag] : reportItems)
        connect(action, &QAction::triggered, this, [this, tag = tag] { myAction1(tag); });

    connect(myStatusController, &MyStatusArrayController::saveSettingsClicked, this,
            &myToolbarController::mySaveSettings);
    connect(myStatusController, &MyStatusArrayController::setClockClicked, this,
            &myToolbarController::mySetClockAction);
    connect(myStatusController, &MyStatusArrayController::setNumberClicked, this,
            &myToolbarController::mySetNumberAction);
    connect(myStatusController, &MyStatusArrayController::setUserInfClicked, this,
            &myToolbarController::mySetUserInfAction);

    connect(ui->actionBackup, &QAction::triggered, this, &myToolbarController::myCopyDatabase);
    connect(ui->actionRestore, &QAction::triggered, this, &myToolbarController::myRestoreDatabase);
    connect(ui->actionCustomize, &QAction::triggered, this, &myToolbarController::customizeToolbar);
    connect(ui->actionQuit, &QAction::triggered, this, &myToolbarController::exitAppbt);
    connect(ui->actionHelp, &QAction::triggered, this, &myToolbarController::myHelp);
    connect(ui->actionAbout, &QAction::triggered, this, &myToolbarController::aboutclick);
    // Only the struct of pointers goes; the widgets and actions belong to the window. The lambdas
    // above capture this and the tag but never ui, so none of them is left with a dangling
    // pointer.
    delete ui;
}

// The context gets addresses of the controller's own members, not copies. A database handle or
// status record that changes later is therefore seen through the same pointers, which stay valid
// only while the controller lives.
void myToolbarController::setupContext() {
    ctx.mainWindow = m_mainWindow;
    ctx.status100 = &status100;
    ctx.dataSets = &m_dataSets;
    ctx.tamseldb = &tamseldb;
    ctx.dateformter = myStatusController->dateformter();
    m_shell = std::make_unique<WindowShell>(*this);
    ctx.shell = m_shell.get();
}

void myToolbarController::awakeFromNib() {
    // From here on a close of the main window passes through eventFilter, which turns it into the
    // exit question.
    m_mainWindow->installEventFilter(this);
    // The logger source's command list starts with its ten slots empty.
    ctx.alertconxt = Confirmation::None;
    tamseldb = nullptr;
    ctx.databasedeviceid = 0;
    ctx.strMailMsg.clear();
    ctx.work.endMailRun();
    ctx.work.endStore();
    ctx.bFoundDevice = false;
    ctx.bHaveData = false;
    checkautoupload();
    createworkdirectory();
    ctx.iLoggerWorkStates = 1;
    ctx.iLoggerStationid = 0;
    // Opening the database comes last: the lines above set the handle to null and clear the flags,
    // which would wipe the result of an earlier opening, and createworkdirectory has just set the
    // path of the database file.
    const DatabaseChoice db = storedDatabaseChoice();
    if (db.server)
        m_database->createdatabaseInBackground(db.config);
    else
        m_database->createdatabase();
}

void myToolbarController::createworkdirectory() {
    ctx.strWorkDir = QDir::homePath() + QStringLiteral("/Tamsel");
    // The lambda reads strWorkDir when it is called, so the directory must be assigned first. With
    // the home directory /home/u, the name tamsellog.db becomes /home/u/Tamsel/tamsellog.db.
    const auto path = [this](const char *name) { return tsformat("%@/%@", {ctx.strWorkDir, name}); };
    ctx.pdfFile = path("Text1.pdf");
    ctx.txtFile = path("Text1.txt");
    ctx.xlsFile = path("Text1.xls");
    ctx.mydbFile = path("tamsellog.db");
    ctx.tmpplotFile = path("tmpplot.png");
    QDir().mkpath(ctx.strWorkDir); // an existing directory or a failure is not reported
}

void myToolbarController::applicationDidFinishLaunching() {
    setupToolbar();
    // Without a primary screen the window keeps the size from its layout.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        m_mainWindow->setGeometry(screen->availableGeometry());
    m_mainWindow->show();
    ctx.mBviewDatabase = false;

    // Port set-up: the first candidate, and a second one when the scan finds it.
    uart = std::make_unique<usb2uart>(defaultFirstPort());
    // An empty result means that the scan found no second candidate, and the port object keeps the
    // first one alone.
    const QString second = showusb2serdevicelist();
    if (!second.isEmpty())
        uart->addfDescription(second);

    // The status panel shows the logger's record; the data views take the data set on show from its
    // holder, and keep the one they were given until the next.
    myStatusController->attachStatus(&status100);
    // All three views get the same shared pointer, so they show the same set, and it stays alive
    // while one of them holds it.
    const auto showSet = [this](const std::shared_ptr<const DataSet> &set) {
        myTableControl->setDataSet(set);
        myLogTabCtrl->setDataSet(set);
        myReportControl->setDataSet(set);
    };
    // The signal reports later changes only, so the set already in the holder is handed over once
    // by hand.
    showSet(m_dataSets.current());
    connect(&m_dataSets, &DataSetHolder::changed, this, showSet);
    myTableControl->setDateformter(myStatusController->dateformter());
    myPlotView->setLogctrl(myLogTabCtrl);
    myPlotView->setTmpplotFile(ctx.tmpplotFile);
    myPlotView->setDateformter(myStatusController->dateformter());
    // Asks the holder at each call, so the plot gets the set on show at that moment and not the
    // one from start-up.
    myPlotView->shownSet = [this] { return m_dataSets.current(); };
    myReportControl->setDateformter(myStatusController->dateformter());
    myReportControl->inittime();

    // The worker starts only after the port object, the views and their data set are in place,
    // since the link works on this state of the controller.
    start_rs232_read_write();
    // Until this line has run, placement() would dereference a null pointer.
    m_placement = std::make_unique<ViewPlacement>(mainview, m_statusview, m_myTabView);
    m_session->windowUp();
}

void myToolbarController::start_rs232_read_write() {
    m_link->start();
}

// One exit can come here three times: from quit, from main after the event loop, and from the
// destructor. Stopping a link that is already stopped must therefore stay harmless.
void myToolbarController::stopWorker() {
    m_link->stop();
}

// The title joins model name and text: a model named M with the text Cellar gives M-[Cellar]. A
// model code without a name key clears the title.
void myToolbarController::UpdateTitle(const QString &text) {
    const char *key = status::modelNameKey(status::modelCode(status100));
    m_mainWindow->setWindowTitle(key ? tsformat("%@-[%@]", {msg(key), text}) : QString());
}

// Cleans the user text in the status record in place, then copies work state and station into the
// context. Those two are copies, so they stay at their old values after the record changes until
// this runs again.
void myToolbarController::replaceenterline() {
    status::cleanUserText(status100);
    ctx.iLoggerWorkStates = status100.iWorkstats;
    ctx.iLoggerStationid = status100.iStation;
}

QString myToolbarController::shortUserText() const {
    return shortenUserText(status100);
}

void myToolbarController::exitAppbt() {
    m_sheets->sheet(msg("msg001"), msg("msg024"), true, {[this] { quit(); }});
}

void myToolbarController::mywarningbox() {
    m_sheets->sheet(msg("msg001"), msg("msg116"), true);
}

bool myToolbarController::eventFilter(QObject *watched, QEvent *event) {
    // The event is consumed here, so the window stays open while the question is asked. Once quit
    // has set m_quitting, the condition fails and the close goes through normally.
    if (watched == m_mainWindow && event->type() == QEvent::Close && !m_quitting) {
        // Closing the main window asks the exit question; only its first button ends the application.
        event->ignore();
        exitAppbt();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Answers and the dispatcher

void myToolbarController::alertDidEnd(QMessageBox *, int returnCode, const SheetAnswer *answer) {
    // Checked before the answer is looked at, so a sheet whose button returned this same code
    // would cancel the download and never run its own action.
    if (returnCode == kClassicDefault) {
        m_link->cancelDownload(); // the download dialog's button
        return;
    }
    if (answer)
        Confirmations::run(returnCode, *answer);
}

// The order matters: mail run and store may still need the database, so both are waited for before
// the handle is closed, and the window goes last.
void myToolbarController::quit() {
    // A mail run in progress gets its last recipients sent (it may need the main thread; the user can
    // start nothing meanwhile), and a running store finishes before the database closes.
    m_mail->waitForMailRun(30000);
    m_database->waitForStore();
    if (tamseldb) {
        sqlite3_close_v2(tamseldb);
        // The context points to this field, so clearing it shows the subsystems that the database
        // is closed, and a second call does not close it again.
        tamseldb = nullptr;
    }
    stopWorker();
    // Everything is shut down: the window closes and the application ends, whatever a window would say
    // to a close.
    m_quitting = true;
    // m_quitting must be set before this call, or the event filter would swallow the close and ask
    // the exit question again.
    m_mainWindow->close();
    // Closing the window does not end the event loop, because main turns off quitting on the last
    // closed window. This call makes exec return 0 there.
    QCoreApplication::exit(0);
}

void myToolbarController::UpdateUI(const QString &code) {
    tlog("UpdateUI %@", {code});
    // Accepts only the plain decimal form of an integer: 12 passes, while 012 turns into 12 and
    // 12a into 0, so neither matches its own text. Such codes return without the signal below.
    if (QString::number(code.toInt()) != code)
        return;
    if (const std::optional<UiEvent> event = parseEvent(code))
        m_dispatcher->handle(*event);
    // Sent for every well-formed number, even when parseEvent knows no event for it, so a listener
    // must not take the signal as proof that something was done.
    emit eventHandled(code);
}
