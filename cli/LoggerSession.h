#pragma once
// The logger as the command-line program uses it: the application's own logger source (the worker on its
// own thread), driven through the LoggerHost interface, with blocking calls that wait for its events.
#include <QList>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <optional>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "logger/DownloadResult.h"
#include "logger/LoggerHost.h"
#include "logger/LoggerSource.h"
#include "logger/status_response.h"
#include "logger/usb2uart.h"

class LoggerSession : public LoggerHost {
public:
    enum class Outcome {
        Ok,
        NoLogger,   // the port did not open
        Busy,       // another program holds the port
        NoAnswer,   // the logger did not answer (or refused)
        Incomplete, // the download ended before every record arrived
        Empty,      // the logger holds no records
    };

    // The logger on these ports, or the replay of the recording TAMSEL_REPLAY names.
    LoggerSession(const QString &port, const QString &second);
    ~LoggerSession() override;

    // Opens the port through the worker; NoLogger when it did not open, Busy when another program holds it.
    Outcome connect();
    // Reads the status record into status().
    Outcome readStatus();
    // Downloads the history into result(); the status must have been read.
    Outcome download();
    // Sets the logger's clock to the computer's.
    Outcome setClock();

    // The recording replayed instead of the ports (empty: the ports).
    QString replayed() const { return m_source->replayed(); }
    const status_response &status() const { return m_status; }
    // The port the source opened (a replay's: its recording), and the one it found held by another program.
    QString openedPort() const;
    QString busyPort() const;
    std::shared_ptr<const DownloadResult> result() const { return m_result; }
    // The history header's record count and the records that arrived (for Incomplete).
    int announced() const { return m_announced; }
    int received() const { return m_received; }
    // What the worker said when it could not download the history whole (empty when it said nothing).
    QString notice() const;
    // Why the source ended of its own accord (a replay that came to a request it does not hold), or empty.
    QString ended() const;

    // Progress of the download, called on the worker thread.
    std::function<void(int percent, const QString &text)> onProgress;
    // Set from a signal handler: the download is cancelled and every wait ends.
    static std::atomic<bool> interrupted;

    // LoggerHost, called on the worker thread.
    void postEvent(UiEvent code) override;
    void setFoundDevice(bool) override {}
    void acceptStatus(const status_response &record) override;
    void setDevClockTime(long long) override {}
    void acceptHeader(int data_number, int, int, int, int, int, int) override;
    void downloadProgress(int records, int percent, const QString &text) override;
    void acceptDownload(std::shared_ptr<const DownloadResult> result) override;
    void downloadNotice(const QString &text) override;
    void curveHandOver() override {}
    void redrawCurve() override {}
    void sourceEnded(const QString &why) override;
    void statusRequestSent() override {}
    bool cancelRequested() override { return interrupted.load(); }

private:
    // Waits until one of the codes is posted after position from; returns it, or "" when the
    // worker went quiet for too long or the program was interrupted.
    // untilAnswered: an interrupt does not end the wait (the logger may already be changing).
    std::optional<UiEvent> waitForAny(std::initializer_list<UiEvent> codes, int from,
                                      bool untilAnswered = false);
    int eventCount() const;

    usb2uart m_uart;
    std::unique_ptr<LoggerSource> m_source;

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    QList<UiEvent> m_events;
    long long m_activity = 0; // bumped by every call of the worker
    status_response m_status{};
    bool m_haveStatus = false;
    std::shared_ptr<const DownloadResult> m_result;
    int m_announced = 0, m_received = 0;
    int m_arrived = 0; // records received, as the last progress said
    QString m_notice;
    QString m_ended;
    QString m_opened, m_busy; // as the source found them when it posted LoggerFound or PortBusy
};
