#include "app/EventDispatcher.h"

#include "analysis/AnalysisText.h"
#include "app/AutoExportCommands.h"
#include "app/Confirmations.h"
#include "app/LoggerLink.h"
#include "app/ViewPlacement.h"
#include "app/myToolbarController.h"
#include "commands/DatabaseCommands.h"
#include "core/DateFormatter.h"
#include "core/MessageFormat.h"
#include "core/mytamsel.h"
#include "core/textcodec.h"
#include "core/tlog.h"
#include "display/SettingsChecks.h"
#include "reports/PdfReport.h"
#include "reports/ReportInput.h"
#include "settings/SettingsKeys.h"
#include "views/MyTableController.h"
#include "views/myLogTabController.h"
#include "views/myTamselplotView.h"
#include "views/status/MyStatusArrayController.h"
#include "views/tamselstatus.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTabWidget>

#include <cstring>
#include <ctime>
#include <utility>

EventDispatcher::EventDispatcher(myToolbarController &controller) : c(controller) {
    m_pdfWriter.setMaxThreadCount(1);
}

EventDispatcher::~EventDispatcher() {
    m_pdfWriter.waitForDone();
}

namespace {
// The events that only say how a command went: a notice sheet, after leaving the settings or closing
// the download dialog where the event ends those.
struct Notice {
    UiEvent event;
    const char *title, *text;
    enum Before { Nothing, LeaveSettings, CloseDownload } before;
};
constexpr Notice kNotices[] = {
    {UiEvent::LoggerLost, "msg029", "msg114", Notice::LeaveSettings},
    // No logger for this window until the other program lets the port go.
    {UiEvent::PortBusy, "msg029", "msg421", Notice::LeaveSettings},
    {UiEvent::ClockSet, "msg031", "msg032", Notice::Nothing},
    {UiEvent::ClockNotSet, "msg031", "msg033", Notice::Nothing},
    {UiEvent::UserInfNotWritten, "msg034", "msg036", Notice::Nothing},
    {UiEvent::NumberWritten, "msg037", "msg038", Notice::Nothing},
    {UiEvent::NumberNotWritten, "msg037", "msg039", Notice::Nothing},
    {UiEvent::NotStopped, "Toolbar13", "msg041", Notice::Nothing},
    {UiEvent::DownloadFailed, "Toolbar2", "msg043", Notice::CloseDownload},
    {UiEvent::SettingsWritten, "msg044", "msg113", Notice::Nothing},
    {UiEvent::SettingsNotWritten, "msg044", "msg112", Notice::Nothing},
    {UiEvent::NoRecords, "msg108", "msg107", Notice::CloseDownload},
};

// The writes the logger acknowledged, as the audit trail names them.
struct Acknowledged {
    UiEvent event;
    proof::Action action;
};
constexpr Acknowledged kAcknowledged[] = {
    {UiEvent::ClockSet, proof::Action::LoggerClock},
    {UiEvent::UserInfWritten, proof::Action::LoggerUserText},
    {UiEvent::NumberWritten, proof::Action::LoggerNumber},
    {UiEvent::Stopped, proof::Action::LoggerStop},
    {UiEvent::SettingsWritten, proof::Action::LoggerSettings},
};
} // namespace

void EventDispatcher::recordAcknowledged(UiEvent event) {
    for (const Acknowledged &a : kAcknowledged) {
        if (a.event != event)
            continue;
        // Which logger (its number as the status said it) and what was written.
        QString detail =
            QStringLiteral("logger=") + QString::fromLatin1(fieldBytes(c.status100.productinf, 10));
        if (a.action == proof::Action::LoggerClock)
            detail += QStringLiteral(" clock=") + QDateTime::currentDateTime().toString(Qt::ISODate);
        else if (a.action == proof::Action::LoggerUserText)
            detail += QStringLiteral(" text=") + c.myStatusController->userInfText();
        else if (a.action == proof::Action::LoggerNumber)
            detail += QStringLiteral(" number=") + c.myStatusController->numberText();
        c.ctx.recordAction(a.action, detail);
    }
}

void EventDispatcher::handle(UiEvent event) {
    recordAcknowledged(event);
    for (const Notice &n : kNotices)
        if (n.event == event) {
            if (n.before == Notice::LeaveSettings)
                c.myexitsettings();
            else if (n.before == Notice::CloseDownload)
                c.m_link->closeDownloadDialog();
            c.m_sheets->sheet(msg(n.title), msg(n.text), false);
            return;
        }
    switch (event) {
    case UiEvent::StatusRead:
        c.myStatusController->UpdateUI();
        break;
    case UiEvent::ShowDataViews:
        showDataViews();
        break;
    case UiEvent::CurvePicture:
        writeCurvePictureInBackground();
        break;
    case UiEvent::LoggerFound:
        loggerFound();
        break;
    case UiEvent::UserInfWritten:
        userInfWritten();
        break;
    case UiEvent::Stopped:
        // The record of a data set the database holds stays as stored.
        if (!c.ctx.storedOnShow())
            c.addcmd(LoggerCommand::ReadStatus);
        else
            c.ctx.iLoggerWorkStates = 2;
        c.m_sheets->sheet(msg("Toolbar13"), msg("msg040"), false);
        break;
    case UiEvent::ReportReady:
        c.myPlotView->setupmouse();
        writeReportPdfInBackground();
        if (std::exchange(m_exportPending, false) && !c.ctx.storedOnShow())
            c.m_autoExport->afterDownload();
        break;
    case UiEvent::MailRunEnded:
        c.ctx.work.endMailRun();
        c.m_sheets->confirm(Confirmation::MailNotice, msg("Toolbar12"), c.ctx.strMailMsg, false, {});
        break;
    case UiEvent::StoreEnded:
        c.ctx.work.endStore();
        c.m_database->storeFinished();
        break;
    case UiEvent::MailSettingsIncomplete:
        c.m_sheets->confirm(Confirmation::MailSettings, msg("Toolbar12"), msg("msg111"), false, {});
        break;
    case UiEvent::DownloadClosed:
        c.m_link->closeDownloadDialog();
        break;
    case UiEvent::ClockRead:
        clockCheck();
        break;
    case UiEvent::DownloadTitle:
        downloadTitle();
        break;
    case UiEvent::ConnectedTitle:
        c.UpdateTitle(msgf("msg106", {c.shortUserText()}));
        break;
    case UiEvent::DownloadShort: // the worker's notice says why
        c.m_link->closeDownloadDialog();
        c.m_sheets->sheet(msg("Toolbar2"), c.m_link->downloadNoticeText(), false);
        break;
    case UiEvent::StatusShown:
        c.myStatusController->UpdateUI();
        c.m_placement->showStatusPanel();
        c.myStatusController->EnableGUI(true);
        c.UpdateTitle(tsformat("%@-%@", {msg("msg009"), c.shortUserText()}));
        break;
    case UiEvent::LoggerLost: // the notices above
    case UiEvent::PortBusy:
    case UiEvent::ClockSet:
    case UiEvent::ClockNotSet:
    case UiEvent::UserInfNotWritten:
    case UiEvent::NumberWritten:
    case UiEvent::NumberNotWritten:
    case UiEvent::NotStopped:
    case UiEvent::DownloadFailed:
    case UiEvent::SettingsWritten:
    case UiEvent::SettingsNotWritten:
    case UiEvent::NoRecords:
        break;
    }
}

void EventDispatcher::loggerFound() {
    c.addcmd(LoggerCommand::ReadStatusOnArrival);
    if (c.ctx.locked)
        return; // no download, and no question about one, while nobody is signed in
    if (myToolbarController::IsAutoload())
        c.uploaddata();
    else
        c.m_sheets->confirm(Confirmation::LoadAfterConnect, msg("msg029"), msg("msg030"), false, {[this] {
                                if (myToolbarController::IsAutoClock()) {
                                    tlog("mySetClockAction");
                                    c.mySetClockAction();
                                }
                            }});
}

void EventDispatcher::userInfWritten() {
    c.m_sheets->sheet(msg("msg034"), msg("msg035"), false);
    // The new text goes into the status record so that the panel and titles show it at once.
    QByteArray gbk = toGBK(c.myStatusController->userInfText()).left(100);
    std::memset(c.status100.userinf, 0, sizeof c.status100.userinf);
    std::memcpy(c.status100.userinf, gbk.constData(), gbk.size());
    c.UpdateTitle(tsformat("%@-%@", {msg("msg009"), c.shortUserText()}));
    c.ctx.dataLeftView();
}

void EventDispatcher::downloadTitle() {
    const auto set = c.ctx.shownSet();
    QString shown = c.shortUserText();
    if (set->failureTemp)
        shown = msg("msg181");
    else if (set->failureHumi)
        shown = msg("msg182");
    if (const auto s = downloadShortfall(set->samples, RecordCheck{}))
        shown += QLatin1Char(' ') + msgf("msg302", {s->received, s->announced});
    c.UpdateTitle(tsformat("%@-%@", {msg("Toolbar2"), shown}));
    c.ctx.downloadShown();
    m_exportPending = true;
    c.myReportControl->EnableDatasource(false);
}

void EventDispatcher::showDataViews() {
    QButtonGroup *curve = c.myLogTabCtrl->mytempHumiRadio();
    QButtonGroup *search = c.myReportControl->mySearchMatrix();
    const auto cell = [](QButtonGroup *g, int id) { return g ? g->button(id) : nullptr; };
    const auto enable = [&](QButtonGroup *g, int id, bool on) {
        if (QAbstractButton *b = cell(g, id))
            b->setEnabled(on);
    };
    const auto select = [&](QButtonGroup *g, int id) {
        if (QAbstractButton *b = cell(g, id))
            b->setChecked(true);
    };
    if (c.ctx.shownSet()->samples.havehumi) {
        c.myPlotView->setPlotaction(0);
        select(curve, 0);
        enable(curve, 0, true);
        enable(curve, 1, true);
        enable(curve, 2, true);
        select(search, 1);
        enable(search, 1, true);
        enable(search, 2, true);
    } else {
        c.myPlotView->setPlotaction(2);
        select(curve, 1);
        enable(curve, 0, false);
        enable(curve, 2, false);
        enable(curve, 1, true);
        enable(search, 1, true);
        enable(search, 2, false);
        select(search, 1);
    }
    c.m_placement->showTabView();
    c.m_myTabView->setCurrentIndex(0);
    tlog("updateui 2 start");
    c.m_link->closeDownloadDialog();
    tlog("updateui 2 end");
    c.myTableControl->UpdateUI();
    c.myLogTabCtrl->UpdateTemp(0, 0);
    c.myLogTabCtrl->UpdateAnalysis();
    c.myReportControl->UpdateGUI();
}

void EventDispatcher::writeReportPdfInBackground() {
    // A report of 64000 samples takes seconds to write: it is written on a thread of its own from the
    // data set on show (which the input keeps), into a temporary file that replaces the report in one
    // step, so that a mail or a print never takes a half-written file and the window never freezes.
    const ReportData data = reportInput(c.ctx.shownSet(), c.ctx.dateformter->pattern(), c.ctx.tmpplotFile);
    const QString path = c.ctx.pdfFile;
    // The curve picture of the data set on show is written on this same one thread, queued before
    // this report: it is in place when the report starts. (Waiting here for pictures begun later would
    // wait for work queued behind this one, for ever.)
    m_pdfWriter.start([data, path] {
        // The report of the data set shown before must not stay to be mailed or printed as this one's.
        if (!writePdfReportFile(path, data) && QFile::remove(path))
            tlog(QStringLiteral("cannot write %1: removed").arg(path));
    });
}

void EventDispatcher::writeCurvePictureInBackground() {
    // A long curve takes a while to draw and longer to encode: the picture is drawn from copies and
    // written on the report writer's thread, ahead of the reports queued after it, and every other
    // reader of the file waits for it; the report tab shows it once it is drawn.
    auto inputs = std::make_shared<const myTamselplotView::PictureInputs>(c.myPlotView->pictureInputs());
    const QString path = c.ctx.tmpplotFile;
    WriteFence *fence = &c.ctx.curvePicture;
    tamselstatus *tab = c.myReportControl;
    fence->begin();
    m_pdfWriter.start([inputs, path, fence, tab] {
        const QImage picture = myTamselplotView::drawPicture(*inputs);
        if (!myTamselplotView::writeCurvePicture(picture, path))
            tlog(QStringLiteral("cannot write %1").arg(path));
        fence->end();
        QMetaObject::invokeMethod(
            tab, [tab, picture] { tab->setReportPicture(QPixmap::fromImage(picture)); },
            Qt::QueuedConnection);
    });
}

void EventDispatcher::clockCheck() {
    if (c.m_link->devclocktime() > 0) {
        const long long now = static_cast<long long>(std::time(nullptr));
        tlog("%d,%d", {c.m_link->devclocktime(), now});
        if (c.m_link->devclocktime() - now > 5 || now - c.m_link->devclocktime() > 5) {
            c.m_sheets->confirm(Confirmation::ClockDiffers, msg("msg110"), msg("msg109"), true,
                                {[this] {
                                     c.mySetClockAction();
                                     c.connectdev();
                                 },
                                 [this] { c.connectdev(); }});
            return;
        }
    }
    c.connectdev();
}
