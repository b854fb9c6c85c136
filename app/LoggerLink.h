#pragma once
// The window's logger source (logger/LoggerSource.h): its lifecycle, the commands it is asked, and what
// it hands over. The source runs on a thread of its own; every hand-over is queued to the main thread in
// call order, so the data is in place before the event that follows it is handled. The download dialog
// lives here too: the worker drives its progress and reads its cancel.
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <memory>

#include "app/DownloadDialog.h"
#include "logger/LoggerHost.h"
#include "logger/LoggerSource.h"

class LoggerList;
class QProgressBar;
class myToolbarController;

class LoggerLink : public QObject, public LoggerHost {
public:
    explicit LoggerLink(myToolbarController &controller);
    ~LoggerLink() override;

    void start();
    void stop();
    // Queues a command for the logger; false when it was dropped (see LoggerSource::ask).
    bool ask(LoggerCommand command, const QByteArray &frame = {});

    // The download dialog, modal for the application while the worker's events go on being handled.
    void openDownloadDialog();
    void closeDownloadDialog();
    // The user cancelled the download (the dialog's button or its close).
    void cancelDownload();
    DownloadDialog *downloadDialog() const { return m_dialog; }
    // The list of several loggers (null on a replay, which is one logger).
    LoggerList *loggerList() const { return m_list.get(); }

    long long devclocktime() const { return m_devclocktime; }
    void clearDevClockTime() { m_devclocktime = 0; }
    const QString &downloadNoticeText() const { return m_downloadNotice; }

    // LoggerHost: called on the worker thread.
    void postEvent(UiEvent event) override;
    void setFoundDevice(bool found) override;
    void acceptStatus(const status_response &record) override;
    void setDevClockTime(long long seconds) override;
    void acceptHeader(int data_number, int year, int mon, int day, int hour, int min, int sec) override;
    void downloadProgress(int records, int percent, const QString &text) override;
    void acceptDownload(std::shared_ptr<const DownloadResult> result) override;
    void downloadNotice(const QString &text) override;
    void curveHandOver() override;
    void redrawCurve() override;
    void sourceEnded(const QString &why) override;
    void statusRequestSent() override;
    bool cancelRequested() override;

private:
    // The list's row of this link's logger, told all the link is told.
    LoggerHost *listed() const;

    myToolbarController &c;
    QPointer<DownloadDialog> m_dialog;
    QProgressBar *m_progress = nullptr;
    std::atomic<bool> m_cancel{false};
    long long m_devclocktime = 0;
    QString m_downloadNotice; // why the last download could not be done whole
    QString m_ended;          // why the source ended, until the logger is said to be gone (worker thread)
    std::unique_ptr<LoggerList> m_list; // made before the source starts, so every call of it sees it
    std::unique_ptr<LoggerSource> m_source;
};
