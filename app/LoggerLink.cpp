/*
 * Stands between the logger source and the window. Commands go in through ask(); what the source
 * reports comes back through the host methods, which mostly queue their work onto this object's
 * thread, where the window's data may be changed. Calls queued from one thread run in the order
 * they were made, and the window relies on that: status before download, clock time before its
 * event. When there is a logger list, it is handed many of the reports directly, ahead of the
 * window.
 */
#include "app/LoggerLink.h"

#include "app/Confirmations.h"
#include "app/LoggerList.h"
#include "app/myToolbarController.h"
#include "core/mytamsel.h"
#include "display/SettingsChecks.h"
#include "views/myTamselplotView.h"
#include "views/status/MyStatusArrayController.h"

#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

#include <utility>

LoggerLink::LoggerLink(myToolbarController &controller) : c(controller) {}

// The source reports into this object, so it is stopped while the members are still there.
LoggerLink::~LoggerLink() {
    stop();
}

void LoggerLink::start() {
    // A replay runs without the list, so m_list stays null and every use of it has to allow for
    // that. A second start keeps the list it has.
    if (qEnvironmentVariable("TAMSEL_REPLAY").isEmpty() && !m_list) {
        m_list = std::make_unique<LoggerList>(c);
        m_list->roster().attachLink(
            [this](LoggerCommand command) {
                if (command == LoggerCommand::Download)
                    m_cancel = false; // a cancel of an earlier download does not end this one
                return ask(command);
            },
            [] {
                const PortCandidates tried = lookupPorts();
                return QStringList{tried.first, tried.second};
            });
    }
    m_source = loggerSource(*this, *c.uart);
    m_source->start();
    if (m_list)
        m_list->start();
}

// The list goes first because its roster sends commands through ask() to the source.
void LoggerLink::stop() {
    if (m_list)
        m_list->stop();
    if (m_source)
        m_source->stop();
}

LoggerHost *LoggerLink::listed() const {
    return m_list ? &m_list->roster().linkHost() : nullptr;
}

bool LoggerLink::ask(LoggerCommand command, const QByteArray &frame) {
    // Nothing is asked before the source starts, at the end of launch.
    return m_source && m_source->ask(command, frame);
}

// A second call while a dialog is open changes nothing, not even the cancel flag. Otherwise the
// flag is cleared here, so an earlier cancel does not end the new download.
void LoggerLink::openDownloadDialog() {
    if (m_dialog)
        return;
    auto *dlg = new DownloadDialog(msg("Toolbar2"), msg("msg103"), msg("msg003"), c.m_mainWindow);
    m_dialog = dlg;
    m_progress = dlg->progressBar();
    m_cancel = false;
    dlg->setWindowModality(Qt::ApplicationModal);
    const auto cancel = [this] { c.alertDidEnd(nullptr, myToolbarController::kClassicDefault); };
    connect(dlg->cancelButton(), &QPushButton::clicked, this, cancel);
    // Escape or closing the window rejects the dialog without a click on the button, so both
    // signals lead to the same cancel.
    connect(dlg, &QDialog::rejected, this, cancel);
    dlg->open();
}

// Harmless without an open dialog, which matters because several events call it whether or not a
// download was shown.
void LoggerLink::closeDownloadDialog() {
    if (m_dialog) {
        DownloadDialog *dlg = m_dialog;
        dlg->disconnect(this); // a close from here is not the user's cancel
        dlg->cancelButton()->disconnect(this);
        dlg->hide();
        // Deletion waits for the event loop, since the call may come from one of the dialog's own
        // signals.
        dlg->deleteLater();
    }
    m_dialog = nullptr;
    m_progress = nullptr;
}

// Unlike closeDownloadDialog(), this also raises the flag the source polls through
// cancelRequested(), even when no dialog is open.
void LoggerLink::cancelDownload() {
    if (m_dialog) {
        DownloadDialog *dlg = m_dialog;
        m_dialog = nullptr;
        m_progress = nullptr;
        dlg->hide();
        dlg->deleteLater();
    }
    m_cancel = true;
}

void LoggerLink::postEvent(UiEvent event) {
    // A port the list's own worker holds is not another program's: the link tries its other port.
    if (event == UiEvent::PortBusy && m_list && m_list->roster().holds(m_source->busyPort()))
        return;
    if (LoggerHost *list = listed()) {
        // The roster learns which port was opened before the list receives the event itself.
        if (event == UiEvent::LoggerFound)
            m_list->roster().linkFound(m_source->openedPort());
        list->postEvent(event);
    }
    QMetaObject::invokeMethod(
        this, [this, event] { c.UpdateUI(eventCode(event)); }, Qt::QueuedConnection);
    // Why the source ended is shown once the logger is said to be gone, which follows, so that it is the
    // sheet on top.
    if (event == UiEvent::LoggerLost && !m_ended.isEmpty())
        QMetaObject::invokeMethod(
            this, [this, why = std::exchange(m_ended, {})] { c.m_sheets->sheet(msg("msg435"), why, false); },
            Qt::QueuedConnection);
}

// Queued like the events, so a LoggerFound posted afterwards already finds the flag set; the
// automatic download it may start checks that flag.
void LoggerLink::setFoundDevice(bool found) {
    QMetaObject::invokeMethod(
        this, [this, found] { c.ctx.bFoundDevice = found; }, Qt::QueuedConnection);
}

void LoggerLink::acceptStatus(const status_response &record) {
    if (LoggerHost *list = listed())
        list->acceptStatus(record);
    // The record is captured by value, so the caller's copy may change or go before the window
    // takes it over.
    QMetaObject::invokeMethod(
        this,
        [this, record] {
            c.status100 = record;
            c.replaceenterline();
        },
        Qt::QueuedConnection);
}

// Must be called before ClockRead is posted, as the clock check reads this value when that event
// is handled.
void LoggerLink::setDevClockTime(long long seconds) {
    QMetaObject::invokeMethod(
        this, [this, seconds] { m_devclocktime = seconds; }, Qt::QueuedConnection);
}

void LoggerLink::acceptHeader(int data_number, int year, int mon, int day, int hour, int min, int sec) {
    if (LoggerHost *list = listed())
        list->acceptHeader(data_number, year, mon, day, hour, min, sec);
    // The download brings the header with its samples (acceptDownload): the data set on show stays
    // as it is until a download has finished.
}

void LoggerLink::downloadProgress(int records, int percent, const QString &text) {
    if (LoggerHost *list = listed())
        list->downloadProgress(records, percent, text);
    QMetaObject::invokeMethod(
        this,
        [this, percent, text] {
            // Updates may still be queued when the dialog closes, so both pointers are tested when
            // the call runs, not when it is queued.
            if (m_progress)
                m_progress->setValue(percent);
            if (m_dialog)
                m_dialog->setInformativeText(text);
        },
        Qt::QueuedConnection);
}

void LoggerLink::acceptDownload(std::shared_ptr<const DownloadResult> result) {
    if (LoggerHost *list = listed())
        list->acceptDownload(result);
    // The shared pointer in the capture keeps the samples alive until the window has built its
    // data set from them.
    QMetaObject::invokeMethod(
        this,
        [this, result] {
            // The status record read for this download came before it (acceptStatus).
            c.m_dataSets.show(DataSet::downloaded(*c.m_dataSets.current(), c.status100, *result));
            // The list is told only once the new data set is on show.
            if (m_list)
                m_list->linkShown();
        },
        Qt::QueuedConnection);
}

// Has to come before DownloadShort is posted, because that event's sheet shows this text.
void LoggerLink::downloadNotice(const QString &text) {
    if (LoggerHost *list = listed())
        list->downloadNotice(text);
    QMetaObject::invokeMethod(
        this, [this, text] { m_downloadNotice = text; }, Qt::QueuedConnection);
}

// On this object's own thread the curve has its data set on return. From another thread the call
// is queued and takes whichever set is current when it runs.
void LoggerLink::curveHandOver() {
    const auto handOver = [this] { c.myPlotView->setDataSet(c.m_dataSets.current()); };
    if (QThread::currentThread() == thread())
        handOver();
    else
        QMetaObject::invokeMethod(this, handOver, Qt::QueuedConnection);
}

void LoggerLink::redrawCurve() {
    QMetaObject::invokeMethod(
        this, [this] { c.myPlotView->update(); }, Qt::QueuedConnection);
}

// Must precede the LoggerLost event, which takes the text out and empties it, so one reason is
// shown once.
void LoggerLink::sourceEnded(const QString &why) {
    m_ended = why; // on the worker's thread, as postEvent
}

void LoggerLink::statusRequestSent() {
    c.myStatusController->UpdateTime();
}

// The flag stays raised until a new download dialog opens or the list asks for a download.
bool LoggerLink::cancelRequested() {
    return m_cancel;
}
