#pragma once
// The loggers present, one row per port, for downloading several at once: each port has a worker of
// its own (one line per port, so they may all download at the same time), and each row says the
// logger's number, user text, model and records from its status record, and where its download is.
//
// The rows live on the thread that made the roster (the window's main thread); every worker's call is
// queued there in call order (core/MainThreadInbox.h). The rows are in the order of the ports;
// rows are only ever added (onRowAdded says where), and a logger that leaves keeps its row, "gone",
// and takes it up again when it comes back on the same port.
//
// The window's own link keeps the port it has open: that row is fed from the link's host calls
// (linkHost) and downloads through the link's ask, so no port ever has two workers.
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "core/MainThreadInbox.h"
#include "logger/DownloadResult.h"
#include "logger/LoggerHost.h"
#include "logger/LoggerSource.h"
#include "logger/status_response.h"

class LoggerRoster : public QObject {
public:
    enum class State {
        Reading,     // found, its status being read (or read again for a download)
        Idle,        // its status read, nothing asked
        Downloading, // the header came: percent and received say how far
        Done,        // the whole history arrived: result holds it
        Failed,      // the download did not end whole: reason says why
        Gone,        // the port is gone, or another program holds it (reason)
    };
    struct Row {
        QString port;
        bool linked = false;    // the window's own link holds the port
        bool connected = false; // its worker has the logger's port open
        bool haveStatus = false;
        status_response status{};
        State state = State::Reading;
        int announced = 0, received = 0, percent = 0;
        QString reason;
        // The finished whole download, with the status record read for it.
        std::shared_ptr<const DownloadResult> result;
        status_response resultStatus{};
    };

    // ports: the ports present now, in their stable order (the default: every logger's port that
    // exists, logger/usb2uart.h). makeSource: a worker on one port (the default: the serial port).
    using PortList = std::function<QStringList()>;
    using SourceMaker = std::function<std::unique_ptr<LoggerSource>(LoggerHost &, usb2uart &)>;
    explicit LoggerRoster(PortList ports = {}, SourceMaker makeSource = {});
    ~LoggerRoster() override;
    LoggerRoster(const LoggerRoster &) = delete;
    LoggerRoster &operator=(const LoggerRoster &) = delete;

    // The window's link: how to ask it, and the ports it tries while it holds none (they are left to
    // it then). Its host calls go to linkHost() as well, with linkFound before its LoggerFound.
    void attachLink(std::function<bool(LoggerCommand)> ask, PortList candidates);
    LoggerHost &linkHost();
    // On the link's thread, before its LoggerFound: the port it opened.
    void linkFound(const QString &port);

    // Looks the ports up: each new one gets a row and a worker. watch() does it every ms.
    void rescan();
    void watch(int ms);
    // Ends every worker of the roster (the rows stay as they are); returns once they have ended.
    void stop();

    int count() const { return static_cast<int>(m_rows.size()); }
    const Row &row(int i) const { return m_rows[static_cast<size_t>(i)]->row; }
    // The row of the link's logger, -1 before the link has found one.
    int linkRow() const { return indexOf(-1); }
    // Rows not gone.
    int present() const;
    // Whether a worker of the roster holds this port; any thread.
    bool holds(const QString &port) const;

    // Whether row i can be downloaded now: its logger there, its status read, nothing under way.
    bool canDownload(int i) const;
    // Downloads row i (its status read again first); false when it cannot now.
    bool download(int i);
    // Every row that can download now, all at once; how many started.
    int downloadAll();

    // After a row changed, a row was added, a row's download finished whole.
    std::function<void(int row)> onRowChanged;
    std::function<void(int row)> onRowAdded;
    std::function<void(int row)> onFinished;

private:
    class RowHost;
    struct Entry {
        int id = 0; // what its worker's calls name it by, wherever the row is
        Row row;
        std::unique_ptr<usb2uart> uart;
        std::unique_ptr<RowHost> host;
        std::unique_ptr<LoggerSource> source; // null for the link's row
        bool downloadAsked = false;
        std::shared_ptr<const DownloadResult> pending;
        QString notice;
    };
    // What a worker said, on the roster's thread; by the row's id, -1: the link's row.
    void postEvent(int row, UiEvent event);
    void status(int row, const status_response &record);
    void header(int row, int announced);
    void progress(int row, int records, int percent);
    void downloaded(int row, std::shared_ptr<const DownloadResult> result);
    void notice(int row, const QString &text);
    void failed(Entry &e, const QString &reason);
    void changed(int row);
    Entry *entry(int id);
    int indexOf(int id) const;
    int find(const QString &port) const;
    int add(const QString &port, bool linked);
    bool ask(Entry &e, LoggerCommand command);
    // The link's ports while it holds none (it tries them); empty while it holds one.
    QStringList linkCandidates() const;
    void releaseToLink();

    MainThreadInbox m_inbox; // every worker's calls, in call order, on the roster's thread
    PortList m_ports;
    SourceMaker m_makeSource;
    std::unique_ptr<RowHost> m_linkHost; // made with the roster: the link calls it from its own thread
    std::function<bool(LoggerCommand)> m_linkAsk;
    PortList m_linkCandidates;
    int m_linkId = -1;
    int m_nextId = 0;
    QString m_linkPort; // the link's port: empty while it holds none
    std::vector<std::unique_ptr<Entry>> m_rows;
    mutable std::mutex m_heldLock;
    std::set<QString> m_held;
    class QTimer *m_watch = nullptr;
    bool m_stopped = false;
};
