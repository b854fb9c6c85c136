#include "app/myToolbarController.h"

#include "app/DownloadDialog.h"
#include "app/ToolbarCustomizeDialog.h"
#include "app/core/DateFormatter.h"
#include "app/core/mytamsel.h"
#include "app/core/textcodec.h"
#include "app/core/tlog.h"
#include "app/myMovieController.h"
#include "app/ui/Localize.h"
#include "logger/LoggerFrames.h"
#include "logger/usb2uart.h"
#include "logger/usb2uartworkthread.h"
#include "reports/PdfReport.h"
#include "reports/ReportCommands.h"
#include "settings/MailCommands.h"
#include "settings/SettingsKeys.h"
#include "settings/mySysSettingsController.h"
#include "store/DatabaseCommands.h"
#include "store/tamselstatus.h"
#include "ui_mainwindow.h"
#include "views/MyTableController.h"
#include "views/myLogTabController.h"
#include "views/myTamselplotView.h"
#include "views/status/MyStatusArrayController.h"
#include "views/status/SettingsChecks.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QThread>
#include <QToolBar>
#include <QUrl>

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {
// Toolbar items by tag: identifier key and image.
struct ToolbarItem {
    const char *key;
    const char *image;
};
constexpr ToolbarItem kToolbarItems[13] = {
    {"Toolbar1", "image003"},  {"Toolbar2", "image004"},  {"Toolbar3", "image005"},
    {"Toolbar4", "image006"},  {"Toolbar5", "image007"},  {"Toolbar6", "image008"},
    {"Toolbar7", "image009"},  {"Toolbar8", "image010"},  {"Toolbar9", "image012"},
    {"Toolbar10", "image013"}, {"Toolbar11", "image014"}, {"Toolbar12", "image015"},
    {"Toolbar13", "image016"},
};
constexpr int kFirstButton = 1000;
constexpr int kSecondButton = 1001;
constexpr int kClassicDefault = 1;
} // namespace

myToolbarController::myToolbarController() {
    // init: the status record starts zeroed.
    std::memset(&status100, 0, sizeof status100);
    m_pdfWriter.setMaxThreadCount(1);
}

myToolbarController::~myToolbarController() {
    stopWorker();
    m_pdfWriter.waitForDone();
}

tamseldevice &myToolbarController::dataSet() {
    return *uart->rdevice;
}

// ---------------------------------------------------------------------------------------------
// Start-up

void myToolbarController::loadWindowLayout() {
    m_mainWindow = new QMainWindow;
    auto *ui = new Ui::MainWindow;
    ui->setupUi(m_mainWindow);
    localizeTree(m_mainWindow);
    for (QMenu *menu : {ui->menuFile, ui->menuHelp})
        menu->setTitle(msg(menu->title().toLatin1().constData()));
    for (QAction *a : {ui->actionBackup, ui->actionRestore, ui->actionCustomize, ui->actionQuit,
                       ui->actionHelp, ui->actionAbout})
        a->setText(msg(a->text().toLatin1().constData()));
    mainview = ui->mainview;
    m_myTabView = ui->myTabView;

    // The views of the window, created with it.
    myStatusController = new MyStatusArrayController(this);
    m_statusview = myStatusController->statusview();
    myTableControl = new MyTableController(this);
    myLogTabCtrl = new myLogTabController(this);
    myPlotView = myLogTabCtrl->plotView();
    myReportControl = new tamselstatus(this);
    ui->tabTableLayout->addWidget(myTableControl->tableTab());
    ui->tabCurveLayout->addWidget(myLogTabCtrl->curveTab());
    ui->tabReportLayout->addWidget(myReportControl->reportTab());

    setupContext();
    m_database = std::make_unique<DatabaseCommands>(ctx);
    m_database->setReportControl(myReportControl);
    m_reports = std::make_unique<ReportCommands>(ctx);
    m_mail = std::make_unique<MailCommands>(ctx);

    myReportControl->onSearch = [this](int tmax, int tmin, int hmax, int hmin, time_t start, time_t end) {
        myTableControl->UpdateUITempMax(tmax, tmin, hmax, hmin, start, end);
    };
    myReportControl->onSearchKindChanged = [this] { myTableControl->UpdateUI(); };
    // The analysis figures and the CSV export.
    myReportControl->activation = [] { return mktActivation(); };
    myReportControl->recordCheck = [this] { return ctx.currentRecordCheck(); };
    myReportControl->onExportCsv = [this] { m_reports->mySaveCsv(); };
    myLogTabCtrl->recordCheck = [this] { return ctx.currentRecordCheck(); };
    m_exportCsv = ui->menuFile->addAction(msg("msg261"));
    m_exportCsv->setObjectName(QStringLiteral("actionExportCsv"));
    ui->menuFile->insertAction(ui->actionBackup, m_exportCsv);
    connect(m_exportCsv, &QAction::triggered, this, [this] { m_reports->mySaveCsv(); });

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
    delete ui;
}

void myToolbarController::setupContext() {
    ctx.mainWindow = m_mainWindow;
    ctx.status100 = &status100;
    ctx.tamseldb = &tamseldb;
    ctx.dateformter = myStatusController->dateformter();
    ctx.postEvent = [this](UiEvent event) { postEvent(event); };
    ctx.runEvent = [this](UiEvent event) { UpdateUI(eventCode(event)); };
    ctx.postEventAndWait = [this](UiEvent event) {
        QMetaObject::invokeMethod(
            this, [this, event] { UpdateUI(eventCode(event)); }, Qt::BlockingQueuedConnection);
    };
    ctx.updateTitle = [this](const QString &text) { UpdateTitle(text); };
    ctx.windowTitle = [this] { return m_mainWindow->windowTitle(); };
    ctx.criticalSheet = [this](const QString &message, const QString &informative) {
        sheet(message, informative, false);
    };
    ctx.confirmSheet = [this](Confirmation about, const QString &message, const QString &informative,
                              std::function<void()> onYes) { confirm(about, message, informative, true, {onYes}); };
    ctx.showStatusView = [this](bool statusPanel) {
        m_statusview->setVisible(statusPanel);
        m_myTabView->setVisible(!statusPanel);
    };
    ctx.handCurveOver = [this] {
        curveHandOver();
        myPlotView->update();
    };
    ctx.writePdf = [this](const QString &path) { myPlotView->MyCreatePDFFile(path); };
    myPlotView->completeReport = [this](ReportData &d) {
        d.activation = mktActivation();
        d.check = ctx.currentRecordCheck();
    };
}

void myToolbarController::awakeFromNib() {
    m_mainWindow->installEventFilter(this);
    downloadldlg = nullptr;
    downloadprogress = nullptr;
    bCancelDownload = false;
    // devcmdlist starts with its ten slots empty.
    ctx.alertconxt = Confirmation::None;
    tamseldb = nullptr;
    ctx.databasedeviceid = 0;
    ctx.strMailMsg.clear();
    ctx.bMailSending = false;
    ctx.bSaveDatabase = false;
    ctx.bFoundDevice = false;
    ctx.bHaveData = false;
    checkautoupload();
    createworkdirectory();
    ctx.bFailureTempSensor = false;
    ctx.bFailureHumiSensor = false;
    ctx.iLoggerWorkStates = 1;
    ctx.iLoggerStationid = 0;
    m_database->createdatabase();
}

void myToolbarController::createworkdirectory() {
    ctx.strWorkDir = QDir::homePath() + QStringLiteral("/Tamsel");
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
    if (QScreen *screen = QGuiApplication::primaryScreen())
        m_mainWindow->setGeometry(screen->availableGeometry());
    m_mainWindow->show();
    ctx.mBviewDatabase = false;

    // Port set-up: the first candidate, and a second one when the scan finds it.
    uart = std::make_unique<usb2uart>(defaultFirstPort());
    const QString second = showusb2serdevicelist();
    if (!second.isEmpty())
        uart->addfDescription(second);
    ctx.rdev = uart->rdevice.get();

    // Shared pointers into this controller for the views.
    myStatusController->attachStatus(&status100);
    myTableControl->setRdev(ctx.rdev);
    myTableControl->setStatus100(&status100);
    myTableControl->setDateformter(myStatusController->dateformter());
    myLogTabCtrl->setRdev(ctx.rdev);
    myLogTabCtrl->setStatus100(&status100);
    myPlotView->setRdev(ctx.rdev);
    myPlotView->setLogctrl(myLogTabCtrl);
    myPlotView->setTmpplotFile(ctx.tmpplotFile);
    myPlotView->setStatus100(&status100);
    myPlotView->setDateformter(myStatusController->dateformter());
    myReportControl->setStatus002(&status100);
    myReportControl->setTamseldb(&tamseldb);
    myReportControl->setRdev(ctx.rdev);
    myReportControl->setDateformter(myStatusController->dateformter());

    ctx.rdev->iDowntempCount = 0;
    ctx.rdev->iDownhumiCount = 0;
    ctx.rdev->havehumi = 0;
    myReportControl->inittime();

    start_rs232_read_write();

    m_statusview->setParent(mainview);
    m_myTabView->setParent(mainview);
    m_statusview->hide();
    m_myTabView->hide();
    mainview->installEventFilter(this);
    placeViews();
}

void myToolbarController::placeViews() {
    // Centred horizontally, 80 points below the top edge; the tab view keeps the window's width so
    // that the chart and the tables have room on any screen.
    const int W = mainview->width();
    const int H = mainview->height();
    const QSize ps = m_statusview->sizeHint().expandedTo(m_statusview->minimumSize());
    const int top = std::max(0, std::min(80, H - ps.height()));
    m_statusview->setGeometry(std::max(0, (W - ps.width()) / 2), top, ps.width(), ps.height());
    m_myTabView->setGeometry(6, 6, std::max(0, W - 12), std::max(0, H - 12));
}

void myToolbarController::start_rs232_read_write() {
    m_worker = std::make_unique<usb2uartworkthread>(uart.get(), &devcmdlist, this);
    if (const QByteArray pace = qgetenv("TAMSEL_PACING"); !pace.isEmpty())
        m_worker->setPacing(pace.toDouble());
    usb2uartworkthread *worker = m_worker.get();
    m_workerThread = std::thread([worker] { worker->run(); });
}

void myToolbarController::stopWorker() {
    if (m_worker)
        m_worker->stop();
    if (m_workerThread.joinable())
        m_workerThread.join();
}

void myToolbarController::UpdateTitle(const QString &text) {
    const char *key = status::modelNameKey(status::modelCode(status100));
    m_mainWindow->setWindowTitle(key ? tsformat("%@-[%@]", {msg(key), text}) : QString());
}

void myToolbarController::replaceenterline() {
    status::cleanUserText(status100);
    ctx.iLoggerWorkStates = status100.iWorkstats;
    ctx.iLoggerStationid = status100.iStation;
}

QString myToolbarController::shortUserText() const {
    return shortenUserText(status100);
}

void myToolbarController::exitAppbt() {
    sheet(msg("msg001"), msg("msg024"), true, {[this] { quit(); }});
}

void myToolbarController::mywarningbox() {
    sheet(msg("msg001"), msg("msg116"), true);
}

bool myToolbarController::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_mainWindow && event->type() == QEvent::Close && !m_quitting) {
        // Closing the main window asks the exit question; only its first button ends the application.
        event->ignore();
        exitAppbt();
        return true;
    }
    if (watched == mainview && event->type() == QEvent::Resize) {
        placeViews();
        tlog("windowDidResize");
    }
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Sheets and the confirmation handler

QMessageBox *myToolbarController::sheet(const QString &message, const QString &informative, bool twoButtons,
                                        SheetAnswer answer) {
    auto *box =
        new QMessageBox(QMessageBox::Critical, QString(), message, QMessageBox::NoButton, m_mainWindow);
    QAbstractButton *first = box->addButton(msg("msg002"), QMessageBox::AcceptRole);
    if (twoButtons)
        box->addButton(msg("msg003"), QMessageBox::RejectRole);
    box->setDefaultButton(static_cast<QPushButton *>(first));
    box->setInformativeText(informative);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // What the answer does travels with the sheet, so it always reaches the question it belongs to.
    if (answer.first || answer.second)
        connect(box, &QMessageBox::buttonClicked, this, [this, box, first, answer](QAbstractButton *b) {
            alertDidEnd(box, b == first ? kFirstButton : kSecondButton, &answer);
        });
    box->open();
    return box;
}

void myToolbarController::confirm(Confirmation about, const QString &message, const QString &informative,
                                  bool twoButtons, SheetAnswer answer) {
    ctx.alertconxt = about;
    sheet(message, informative, twoButtons, std::move(answer));
}

void myToolbarController::alertDidEnd(QMessageBox *, int returnCode, const SheetAnswer *answer) {
    if (returnCode == kClassicDefault) {
        // The download dialog's button: the user cancels the download.
        if (downloadldlg) {
            DownloadDialog *dlg = downloadldlg;
            downloadldlg = nullptr;
            downloadprogress = nullptr;
            dlg->hide();
            dlg->deleteLater();
        }
        bCancelDownload = true;
        return;
    }
    if (!answer)
        return;
    const std::function<void()> &then = returnCode == kFirstButton ? answer->first : answer->second;
    if (then)
        then();
}

void myToolbarController::quit() {
    // A mail run in progress gets its last recipients sent (it may need the main thread; the user can
    // start nothing meanwhile), and a running store finishes before the database closes.
    m_mail->waitForMailRun(30000);
    m_database->waitForStore();
    if (tamseldb) {
        sqlite3_close_v2(tamseldb);
        tamseldb = nullptr;
    }
    stopWorker();
    // Everything is shut down: the window closes and the application ends, whatever a window would say
    // to a close.
    m_quitting = true;
    m_mainWindow->close();
    QCoreApplication::exit(0);
}

// ---------------------------------------------------------------------------------------------
// The dispatcher

void myToolbarController::UpdateUI(const QString &code) {
    tlog("UpdateUI %@", {code});
    if (QString::number(code.toInt()) != code)
        return;
    if (const std::optional<UiEvent> event = parseEvent(code))
        handleEvent(*event);
    emit eventHandled(code);
}

void myToolbarController::handleEvent(UiEvent event) {
    const QString shortText = shortUserText();
    switch (event) {
    case UiEvent::StatusRead:
        myStatusController->UpdateUI();
        break;
    case UiEvent::ShowDataViews:
        showDataViews();
        break;
    case UiEvent::CurvePicture:
        myLogTabCtrl->saveNSView2Img();
        if (QPixmap picture(ctx.tmpplotFile); !picture.isNull())
            myReportControl->setReportPicture(picture);
        break;
    case UiEvent::LoggerLost:
        myexitsettings();
        sheet(msg("msg029"), msg("msg114"), false);
        break;
    case UiEvent::LoggerFound:
        addcmd(17);
        if (IsAutoload())
            uploaddata();
        else
            confirm(Confirmation::LoadAfterConnect, msg("msg029"), msg("msg030"), false, {[this] {
                        if (IsAutoClock()) {
                            tlog("mySetClockAction");
                            mySetClockAction();
                        }
                    }});
        break;
    case UiEvent::ClockSet:
        sheet(msg("msg031"), msg("msg032"), false);
        break;
    case UiEvent::ClockNotSet:
        sheet(msg("msg031"), msg("msg033"), false);
        break;
    case UiEvent::UserInfWritten: {
        sheet(msg("msg034"), msg("msg035"), false);
        // The new text goes into the status record so that the panel and titles show it at once.
        QByteArray gbk = toGBK(myStatusController->userInfText()).left(100);
        std::memset(status100.userinf, 0, sizeof status100.userinf);
        std::memcpy(status100.userinf, gbk.constData(), gbk.size());
        UpdateTitle(tsformat("%@-%@", {msg("msg009"), shortUserText()}));
        ctx.bHaveData = false;
        break;
    }
    case UiEvent::UserInfNotWritten:
        sheet(msg("msg034"), msg("msg036"), false);
        break;
    case UiEvent::NumberWritten:
        sheet(msg("msg037"), msg("msg038"), false);
        break;
    case UiEvent::NumberNotWritten:
        sheet(msg("msg037"), msg("msg039"), false);
        break;
    case UiEvent::Stopped:
        if (!ctx.mBviewDatabase)
            addcmd(6);
        else
            ctx.iLoggerWorkStates = 2;
        sheet(msg("Toolbar13"), msg("msg040"), false);
        break;
    case UiEvent::NotStopped:
        sheet(msg("Toolbar13"), msg("msg041"), false);
        break;
    case UiEvent::ReportReady:
        myPlotView->setupmouse();
        writeReportPdfInBackground();
        break;
    case UiEvent::MailRunEnded:
        ctx.bMailSending = false;
        confirm(Confirmation::MailNotice, msg("Toolbar12"), ctx.strMailMsg, false, {});
        break;
    case UiEvent::StoreEnded:
        ctx.bSaveDatabase = false;
        m_database->storeFinished();
        break;
    case UiEvent::DownloadFailed:
        closeDownloadDialog();
        sheet(msg("Toolbar2"), msg("msg043"), false);
        break;
    case UiEvent::SettingsWritten:
        sheet(msg("msg044"), msg("msg113"), false);
        break;
    case UiEvent::SettingsNotWritten:
        sheet(msg("msg044"), msg("msg112"), false);
        break;
    case UiEvent::MailSettingsIncomplete:
        confirm(Confirmation::MailSettings, msg("Toolbar12"), msg("msg111"), false, {});
        break;
    case UiEvent::DownloadClosed:
        closeDownloadDialog();
        break;
    case UiEvent::ClockRead:
        clockCheck();
        break;
    case UiEvent::NoRecords:
        closeDownloadDialog();
        sheet(msg("msg108"), msg("msg107"), false);
        break;
    case UiEvent::DownloadTitle:
        if (ctx.bFailureTempSensor)
            UpdateTitle(tsformat("%@-%@", {msg("Toolbar2"), msg("msg181")}));
        else if (ctx.bFailureHumiSensor)
            UpdateTitle(tsformat("%@-%@", {msg("Toolbar2"), msg("msg182")}));
        else
            UpdateTitle(tsformat("%@-%@", {msg("Toolbar2"), shortText}));
        ctx.mBviewDatabase = false;
        ctx.bHaveData = true;
        myReportControl->EnableDatasource(false);
        break;
    case UiEvent::ConnectedTitle:
        UpdateTitle(msgf("msg106", {shortText}));
        break;
    case UiEvent::DownloadShort: // the worker's notice says why
        closeDownloadDialog();
        sheet(msg("Toolbar2"), m_downloadNotice, false);
        break;
    case UiEvent::StatusShown:
        myStatusController->UpdateUI();
        m_statusview->show();
        m_myTabView->hide();
        myStatusController->EnableGUI(true);
        UpdateTitle(tsformat("%@-%@", {msg("msg009"), shortText}));
        break;
    }
}

void myToolbarController::showDataViews() {
    QButtonGroup *curve = myLogTabCtrl->mytempHumiRadio();
    QButtonGroup *search = myReportControl->mySearchMatrix();
    const auto cell = [](QButtonGroup *g, int id) { return g ? g->button(id) : nullptr; };
    const auto enable = [&](QButtonGroup *g, int id, bool on) {
        if (QAbstractButton *b = cell(g, id))
            b->setEnabled(on);
    };
    const auto select = [&](QButtonGroup *g, int id) {
        if (QAbstractButton *b = cell(g, id))
            b->setChecked(true);
    };
    if (ctx.rdev->havehumi) {
        myPlotView->setPlotaction(0);
        select(curve, 0);
        enable(curve, 0, true);
        enable(curve, 1, true);
        enable(curve, 2, true);
        select(search, 1);
        enable(search, 1, true);
        enable(search, 2, true);
    } else {
        myPlotView->setPlotaction(2);
        select(curve, 1);
        enable(curve, 0, false);
        enable(curve, 2, false);
        enable(curve, 1, true);
        enable(search, 1, true);
        enable(search, 2, false);
        select(search, 1);
    }
    m_statusview->hide();
    m_myTabView->show();
    m_myTabView->setCurrentIndex(0);
    tlog("updateui 2 start");
    closeDownloadDialog();
    tlog("updateui 2 end");
    myTableControl->UpdateUI();
    myLogTabCtrl->UpdateTemp(0, 0);
    myLogTabCtrl->UpdateAnalysis();
    myReportControl->UpdateGUI();
}

void myToolbarController::writeReportPdfInBackground() {
    // A report of 64000 samples takes seconds to write: it is written on a thread of its own from
    // copies, into a temporary file that replaces the report in one step, so that a mail or a print
    // never takes a half-written file and the window never freezes.
    auto status = std::make_shared<const status_response>(status100);
    auto dev = std::make_shared<const tamseldevice>(*ctx.rdev);
    const ReportData data{status.get(), dev.get(), ctx.dateformter->pattern(), ctx.tmpplotFile, mktActivation(),
                          ctx.currentRecordCheck()};
    const int tempCount = myPlotView->temp_count();
    const int humiCount = myPlotView->humi_count();
    const QString path = ctx.pdfFile;
    m_pdfWriter.start(
        [status, dev, data, tempCount, humiCount, path] { writePdfReportFile(path, data, tempCount, humiCount); });
}

void myToolbarController::closeDownloadDialog() {
    if (downloadldlg) {
        DownloadDialog *dlg = downloadldlg;
        dlg->disconnect(this); // a close from here is not the user's cancel
        dlg->cancelButton()->disconnect(this);
        dlg->hide();
        dlg->deleteLater();
    }
    downloadldlg = nullptr;
    downloadprogress = nullptr;
}

void myToolbarController::clockCheck() {
    if (m_devclocktime > 0) {
        const long long now = static_cast<long long>(std::time(nullptr));
        tlog("%d,%d", {m_devclocktime, now});
        if (m_devclocktime - now > 5 || now - m_devclocktime > 5) {
            confirm(Confirmation::ClockDiffers, msg("msg110"), msg("msg109"), true,
                    {[this] {
                         mySetClockAction();
                         connectdev();
                     },
                     [this] { connectdev(); }});
            return;
        }
    }
    connectdev();
}

// ---------------------------------------------------------------------------------------------
// Toolbar, window and About

void myToolbarController::setupToolbar() {
    m_toolbar = new QToolBar(msg("Toolbar1"), m_mainWindow);
    m_toolbar->setObjectName(QLatin1String(keys::mainToolbar1));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setIconSize(QSize(32, 32));
    m_toolbar->setMovable(false);
    m_toolbar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_toolbar, &QToolBar::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu menu;
        menu.addAction(msg("msg192"), this, &myToolbarController::customizeToolbar);
        menu.exec(m_toolbar->mapToGlobal(pos));
    });
    // Each item is made once for its identifier: the same identifier always gets the same image and tag.
    for (int tag = 0; tag < 13; ++tag) {
        const QString id = msg(kToolbarItems[tag].key);
        auto *item =
            new QAction(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(kToolbarItems[tag].image))),
                        id, m_toolbar);
        item->setObjectName(QLatin1String(kToolbarItems[tag].key));
        item->setData(tag);
        item->setToolTip(id);
        item->setEnabled(true);
        connect(item, &QAction::triggered, this, [this, item] { myAction1(item->data().toInt()); });
        m_toolbarItems << item;
    }
    QList<int> order;
    const QString saved = settingValue(keys::mainToolbar1);
    if (hasSetting(keys::mainToolbar1)) {
        for (const QString &part : saved.split(',', Qt::SkipEmptyParts)) {
            bool ok = false;
            const int tag = part.toInt(&ok);
            if (ok && tag >= 0 && tag < 13 && !order.contains(tag))
                order << tag;
        }
    } else {
        for (int tag = 0; tag < 13; ++tag)
            order << tag;
    }
    applyToolbarOrder(order);
    m_mainWindow->addToolBar(Qt::TopToolBarArea, m_toolbar);
}

void myToolbarController::applyToolbarOrder(const QList<int> &tags) {
    for (QAction *a : m_toolbar->actions())
        m_toolbar->removeAction(a);
    for (int tag : tags)
        m_toolbar->addAction(m_toolbarItems[tag]);
}

void myToolbarController::customizeToolbar() {
    QStringList names;
    for (QAction *a : m_toolbarItems)
        names << a->text();
    QList<int> shown;
    for (QAction *a : m_toolbar->actions())
        shown << a->data().toInt();
    ToolbarCustomizeDialog dlg(names, shown, m_mainWindow);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const QList<int> chosen = dlg.chosen();
    applyToolbarOrder(chosen);
    QStringList parts;
    for (int tag : chosen)
        parts << QString::number(tag);
    setSetting(keys::mainToolbar1, parts.join(','));
}

void myToolbarController::myAction1(int tag) {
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
        showdatabase(nullptr);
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

void myToolbarController::settingsbt() {
    if (ctx.bFoundDevice) {
        addcmd(18);
        ctx.bHaveData = false;
    } else {
        sheet(msg("msg009"), msg("msg005"), false);
    }
}

void myToolbarController::myexitsettings() {
    ctx.bHaveData = false;
    m_statusview->hide();
    m_myTabView->hide();
    UpdateTitle(tsformat("%@-%@", {msg("msg010"), shortUserText()}));
}

void myToolbarController::syssettingsclick() {
    const bool autoClockBefore = IsAutoClock();
    {
        mySysSettingsController settings(m_mainWindow);
        settings.exec();
    }
    if (IsAutoClock() && !autoClockBefore) {
        tlog("mySetClockAction");
        mySetClockAction();
    }
    myStatusController->UpdateDateTimeFormat();
    myLogTabCtrl->UpdateDateTimeFormat();
    myStatusController->UpdateUI();
}

void myToolbarController::aboutclick() {
    myMovieController about(m_mainWindow);
    about.exec();
}

void myToolbarController::myHelp() {
    const QString name = msg("msg183") + QStringLiteral(".pdf");
    const QString dir = QCoreApplication::applicationDirPath();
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

void myToolbarController::checkautoupload() {
    if (!hasSetting(keys::myautoupload) || settingValue(keys::myautoupload).isEmpty())
        setSetting(keys::myautoupload, QStringLiteral("1"));
}

// ---------------------------------------------------------------------------------------------
// Serial link and download

void myToolbarController::connectButton() {
    if (!ctx.bFoundDevice) {
        sheet(msg("msg004"), msg("msg005"), false);
        return;
    }
    m_devclocktime = 0;
    addcmd(16);
}

void myToolbarController::connectdev() {
    m_statusview->show();
    m_myTabView->hide();
    const QString shortText = shortUserText();
    addcmd(6);
    myStatusController->EnableGUI(false);
    UpdateTitle(tsformat("%@-%@", {msg("msg028"), shortText}));
    ctx.bHaveData = false;
}

bool myToolbarController::addcmd(int code, const QByteArray &frame) {
    return devcmdlist.addcmd(code, frame);
}

void myToolbarController::uploaddata() {
    if (!ctx.bFoundDevice) {
        sheet(msg("Toolbar2"), msg("msg005"), false);
        return;
    }
    if (ctx.bSaveDatabase) {
        sheet(msg("Toolbar2"), msg("msg105"), false);
        return;
    }
    addcmd(6);
    addcmd(2);
    if (downloadldlg)
        return;
    auto *dlg = new DownloadDialog(msg("Toolbar2"), msg("msg103"), msg("msg003"), m_mainWindow);
    downloadldlg = dlg;
    downloadprogress = dlg->progressBar();
    bCancelDownload = false;
    // Modal for the application, while the event loop goes on handling the worker's events.
    dlg->setWindowModality(Qt::ApplicationModal);
    connect(dlg->cancelButton(), &QPushButton::clicked, this,
            [this] { alertDidEnd(nullptr, kClassicDefault); });
    connect(dlg, &QDialog::rejected, this, [this] { alertDidEnd(nullptr, kClassicDefault); });
    dlg->open();
}

// ---------------------------------------------------------------------------------------------
// Logger configuration commands

void myToolbarController::mySaveSettings() {
    const CheckResult r = checkRecordSettings(myStatusController->settingsInput(),
                                              status::modelCode(status100), &m_pendingSettings);
    if (!r.ok) {
        sheet(msg(r.title ? r.title : "msg044"), msg(r.key), false);
        myStatusController->focusField(r.focus);
        return;
    }
    confirm(Confirmation::SaveSettings, msg("msg092"), msg("msg091"), true,
            {[this] { addcmd(15, buildSettingsFrame(status100.iStation, m_pendingSettings)); }});
}

void myToolbarController::mySetClockAction() {
    addcmd(7);
}

void myToolbarController::mySetNumberAction() {
    const QString text = myStatusController->numberText();
    const CheckResult r = checkNumberText(text);
    if (!r.ok) {
        sheet(msg("msg037"), msg(r.key), false);
        return;
    }
    addcmd(14, buildNumberFrame(status100.iStation, text.toLatin1()));
}

void myToolbarController::mySetUserInfAction() {
    const QString text = myStatusController->userInfText();
    QByteArray gbk; // the check logs the text and its length
    const CheckResult r = checkUserText(text, &gbk);
    if (!r.ok) {
        sheet(msg("msg034"), msg(r.key), false);
        return;
    }
    addcmd(13, buildUserInfFrame(status100.iStation, gbk));
}

void myToolbarController::mystoprecord() {
    const CheckResult r = checkStopRecord(ctx.bFoundDevice, ctx.iLoggerWorkStates);
    if (!r.ok) {
        sheet(msg("Toolbar13"), msg(r.key), false);
        return;
    }
    confirm(Confirmation::StopRecord, msg("msg049"), msg("msg050"), true, {[this] { addcmd(12); }});
}

// ---------------------------------------------------------------------------------------------
// Other subsystems

void myToolbarController::showdatabase(const QByteArray *name) {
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
    m_mail->mymailaction();
}

// ---------------------------------------------------------------------------------------------
// What the logger worker hands over (worker thread → main thread, in order)

void myToolbarController::postEvent(UiEvent event) {
    QMetaObject::invokeMethod(
        this, [this, event] { UpdateUI(eventCode(event)); }, Qt::QueuedConnection);
}

void myToolbarController::setFoundDevice(bool found) {
    QMetaObject::invokeMethod(
        this, [this, found] { ctx.bFoundDevice = found; }, Qt::QueuedConnection);
}

void myToolbarController::acceptStatus(const status_response &record) {
    QMetaObject::invokeMethod(
        this,
        [this, record] {
            status100 = record;
            replaceenterline();
            uart->rdevice->stationid = status100.iStation;
            uart->rdevice->recordinterval = status::intervalSeconds(status100);
        },
        Qt::QueuedConnection);
}

void myToolbarController::setDevClockTime(long long seconds) {
    QMetaObject::invokeMethod(
        this, [this, seconds] { m_devclocktime = seconds; }, Qt::QueuedConnection);
}

void myToolbarController::acceptHeader(int data_number, int year, int mon, int day, int hour, int min,
                                       int sec) {
    QMetaObject::invokeMethod(
        this,
        [=, this] {
            tamseldevice &d = *uart->rdevice;
            d.data_number = data_number;
            if (data_number == 0)
                return; // nothing recorded: the header brings no first-sample time
            d.year = static_cast<int16_t>(year);
            d.mon = mon;
            d.day = day;
            d.hour = hour;
            d.min = min;
            d.sec = sec;
        },
        Qt::QueuedConnection);
}

void myToolbarController::downloadProgress(int percent, const QString &text) {
    QMetaObject::invokeMethod(
        this,
        [this, percent, text] {
            if (downloadprogress)
                downloadprogress->setValue(percent);
            if (downloadldlg)
                downloadldlg->setInformativeText(text);
        },
        Qt::QueuedConnection);
}

void myToolbarController::acceptDownload(std::shared_ptr<const DownloadResult> result) {
    QMetaObject::invokeMethod(
        this,
        [this, result] {
            result->applyTo(*uart->rdevice);
            ctx.bFailureTempSensor = result->bFailureTempSensor;
            ctx.bFailureHumiSensor = result->bFailureHumiSensor;
        },
        Qt::QueuedConnection);
}

void myToolbarController::downloadNotice(const QString &text) {
    QMetaObject::invokeMethod(
        this, [this, text] { m_downloadNotice = text; }, Qt::QueuedConnection);
}

void myToolbarController::curveHandOver() {
    const auto handOver = [this] {
        const tamseldevice &d = *uart->rdevice;
        myPlotView->put_humi(d.humi.data(), d.iDownhumiCount);
        myPlotView->put_temp(d.temp.data(), d.iDowntempCount);
        myPlotView->settempfailure(ctx.bFailureTempSensor, ctx.bFailureHumiSensor);
    };
    if (QThread::currentThread() == thread())
        handOver();
    else
        QMetaObject::invokeMethod(this, handOver, Qt::QueuedConnection);
}

void myToolbarController::redrawCurve() {
    QMetaObject::invokeMethod(
        this, [this] { myPlotView->update(); }, Qt::QueuedConnection);
}

void myToolbarController::statusRequestSent() {
    myStatusController->UpdateTime();
}

bool myToolbarController::cancelRequested() {
    return bCancelDownload;
}
