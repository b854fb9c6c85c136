/*
 * Turns what several workers report from their own threads into one list of rows. A worker's call
 * passes through its RowHost into the inbox, and on the roster's thread the row is looked up by
 * id, changed and announced through onRowChanged. rescan() gives a port its row and worker, and
 * download() queues the commands; from then on the row moves only as calls arrive: the header,
 * progress, the result, then the event that ends the download. The link's row has no worker here
 * and is reached by id -1 and the link's own ask. The set of held ports is shared with other
 * threads and has its own lock.
 */
#include "logger/LoggerRoster.h"

#include "core/mytamsel.h"
#include "logger/usb2uart.h"

#include <QFileInfo>
#include <QTimer>

#include <utility>

// One worker's host: every call queued to the roster's thread, in call order.
class LoggerRoster::RowHost : public LoggerHost {
public:
    // The id is fixed for the row's life, whereas its index shifts when a row is inserted before
    // it. The link's host has -1, which indexOf() turns into the link's current row only when the
    // queued call runs.
    RowHost(LoggerRoster &roster, int id) : r(roster), m_row(id) {}

    void postEvent(UiEvent event) override {
        queue([row = m_row, event](LoggerRoster &r) { r.postEvent(row, event); });
    }
    void setFoundDevice(bool) override {}
    void acceptStatus(const status_response &record) override {
        queue([row = m_row, record](LoggerRoster &r) { r.status(row, record); });
    }
    void setDevClockTime(long long) override {}
    void acceptHeader(int data_number, int, int, int, int, int, int) override {
        queue([row = m_row, data_number](LoggerRoster &r) { r.header(row, data_number); });
    }
    void downloadProgress(int records, int percent, const QString &) override {
        queue([row = m_row, records, percent](LoggerRoster &r) { r.progress(row, records, percent); });
    }
    void acceptDownload(std::shared_ptr<const DownloadResult> result) override {
        queue([row = m_row, result](LoggerRoster &r) { r.downloaded(row, result); });
    }
    void downloadNotice(const QString &text) override {
        queue([row = m_row, text](LoggerRoster &r) { r.notice(row, text); });
    }
    void curveHandOver() override {}
    void redrawCurve() override {}
    void statusRequestSent() override {}
    bool cancelRequested() override { return false; }

private:
    // What is posted holds the roster's address and copies of the id and arguments, never this
    // host, so a record or text passed by reference need not outlive the worker's call.
    template <class F> void queue(F &&f) {
        LoggerRoster *roster = &r;
        r.m_inbox.post([roster, f = std::forward<F>(f)] { f(*roster); });
    }
    LoggerRoster &r;
    int m_row;
};

namespace {
QStringList presentPorts() {
    QStringList found;
    for (const QString &p : loggerPorts())
        if (QFileInfo::exists(p))
            found << p;
    return found;
}
} // namespace

// The default source gets the row's own port as its candidates, so it does not look up adapters
// and open a port belonging to another row.
LoggerRoster::LoggerRoster(PortList ports, SourceMaker makeSource)
    : m_ports(ports ? std::move(ports) : PortList(presentPorts)), m_makeSource(std::move(makeSource)),
      m_linkHost(std::make_unique<RowHost>(*this, -1)) {
    if (!m_makeSource)
        m_makeSource = [](LoggerHost &host, usb2uart &uart) {
            return serialSource(host, uart, PortCandidates{uart.fDescription, {}});
        };
}

LoggerRoster::~LoggerRoster() {
    // Every worker ends before the rows it tells go; what it queued is dropped with this object.
    stop();
}

void LoggerRoster::stop() {
    if (m_watch)
        m_watch->stop();
    // From here on rescan() starts no worker and canDownload() refuses. The stopped sources stay
    // in their entries.
    m_stopped = true;
    for (auto &e : m_rows)
        if (e->source)
            e->source->stop();
}

void LoggerRoster::attachLink(std::function<bool(LoggerCommand)> ask, PortList candidates) {
    m_linkAsk = std::move(ask);
    m_linkCandidates = std::move(candidates);
}

LoggerHost &LoggerRoster::linkHost() {
    return *m_linkHost;
}

// Posted to the same inbox as the link's host calls, so m_linkId is set before the LoggerFound
// that follows is looked up. In the other order the first LoggerFound would match no row and be
// dropped.
void LoggerRoster::linkFound(const QString &port) {
    m_inbox.post([this, port] {
        m_linkPort = port;
        int i = find(port);
        if (i < 0)
            i = add(port, true);
        m_rows[static_cast<size_t>(i)]->row.linked = true;
        m_linkId = m_rows[static_cast<size_t>(i)]->id;
    });
}

// Calling this again only changes the interval, since the timer is made once. The first scan is
// done at once, not after ms.
void LoggerRoster::watch(int ms) {
    if (!m_watch) {
        m_watch = new QTimer(this);
        connect(m_watch, &QTimer::timeout, this, &LoggerRoster::rescan);
    }
    m_watch->start(ms);
    rescan();
}

void LoggerRoster::rescan() {
    if (m_stopped)
        return;
    const QStringList ports = m_ports();
    const QStringList linkTries = linkCandidates();
    for (const QString &port : ports) {
        if (port == m_linkPort || linkTries.contains(port))
            continue;
        int i = find(port);
        // A worker stays with its row when the logger leaves, so a port that comes back is not
        // given a second one.
        if (i >= 0 && m_rows[static_cast<size_t>(i)]->source)
            continue;
        if (i < 0)
            i = add(port, false);
        Entry &e = *m_rows[static_cast<size_t>(i)];
        e.row.linked = false;
        e.uart = std::make_unique<usb2uart>(port);
        e.source = m_makeSource(*e.host, *e.uart);
        {
            // The port is marked as held before the worker starts, so a thread that asks holds()
            // sees it taken before it can be opened.
            std::lock_guard<std::mutex> l(m_heldLock);
            m_held.insert(port);
        }
        e.source->start();
    }
}

QStringList LoggerRoster::linkCandidates() const {
    return m_linkAsk && m_linkPort.isEmpty() && m_linkCandidates ? m_linkCandidates() : QStringList();
}

void LoggerRoster::releaseToLink() {
    // The link tries its ports again: those the roster holds without a download under way are let go,
    // so that a single logger left on one of them is the window's again, as it would be alone.
    const QStringList tries = linkCandidates();
    for (auto &e : m_rows) {
        if (!e->source || e->downloadAsked || !tries.contains(e->row.port))
            continue;
        // The order matters: stop() returns once the worker's thread has ended, the source goes
        // before the uart it works through, and only then is the port no longer held. The row
        // stays without a source, so if the link opens another of its ports, the next rescan() can
        // give this one a new worker.
        e->source->stop();
        e->source.reset();
        e->uart.reset();
        {
            std::lock_guard<std::mutex> l(m_heldLock);
            m_held.erase(e->row.port);
        }
        e->row.connected = false;
        if (e->row.state != State::Failed)
            e->row.state = State::Gone;
    }
}

// Returns the new row's index, good only until the next insertion. With ports A, B, C and rows A,
// C, adding B gives at = 1: A's place 0 is passed, C's place 2 is greater, so B goes in at 1. Rows
// whose port is not listed now count as last, and a new port that is itself not listed is
// appended.
int LoggerRoster::add(const QString &port, bool linked) {
    auto e = std::make_unique<Entry>();
    e->id = m_nextId++;
    e->row.port = port;
    e->row.linked = linked;
    e->host = std::make_unique<RowHost>(*this, e->id);
    // In the order of the ports, wherever the port comes in.
    const QStringList order = m_ports();
    const int at = order.indexOf(port);
    int i = count();
    for (int k = 0; at >= 0 && k < count(); ++k) {
        const int other = order.indexOf(m_rows[static_cast<size_t>(k)]->row.port);
        if (other < 0 || other > at) {
            i = k;
            break;
        }
    }
    m_rows.insert(m_rows.begin() + i, std::move(e));
    if (onRowAdded)
        onRowAdded(i);
    return i;
}

int LoggerRoster::find(const QString &port) const {
    for (int i = 0; i < count(); ++i)
        if (m_rows[static_cast<size_t>(i)]->row.port == port)
            return i;
    return -1;
}

LoggerRoster::Entry *LoggerRoster::entry(int id) {
    const int i = indexOf(id);
    return i >= 0 ? m_rows[static_cast<size_t>(i)].get() : nullptr;
}

// A negative id stands for the link's row. Before the link has found a logger m_linkId is -1 too,
// so the loop does not run and the answer is -1.
int LoggerRoster::indexOf(int id) const {
    if (id < 0)
        id = m_linkId;
    for (int i = 0; id >= 0 && i < count(); ++i)
        if (m_rows[static_cast<size_t>(i)]->id == id)
            return i;
    return -1;
}

// A failed row counts as present even when its logger has been pulled out, because it keeps the
// state Failed.
int LoggerRoster::present() const {
    int n = 0;
    for (const auto &e : m_rows)
        n += e->row.state != State::Gone;
    return n;
}

bool LoggerRoster::holds(const QString &port) const {
    std::lock_guard<std::mutex> l(m_heldLock);
    return m_held.count(port) > 0;
}

// A row without a source can be asked only if it is the link's and the link has a port open;
// otherwise the command is refused.
bool LoggerRoster::ask(Entry &e, LoggerCommand command) {
    if (e.source)
        return e.source->ask(command);
    const bool theLinks = m_linkId >= 0 && e.id == m_linkId;
    return theLinks && !m_linkPort.isEmpty() && m_linkAsk && m_linkAsk(command);
}

bool LoggerRoster::canDownload(int i) const {
    if (i < 0 || i >= count() || m_stopped)
        return false;
    const Entry &e = *m_rows[static_cast<size_t>(i)];
    // A row that is Done or Failed may be downloaded again. Reading is excluded because haveStatus
    // may still be true from an earlier connection.
    return e.row.connected && e.row.haveStatus && !e.downloadAsked && e.row.state != State::Reading;
}

bool LoggerRoster::download(int i) {
    Entry *e = canDownload(i) ? m_rows[static_cast<size_t>(i)].get() : nullptr;
    if (!e)
        return false;
    // The status is read again first, as the window's download does: the samples are decoded by it.
    if (!ask(*e, LoggerCommand::ReadStatus) || !ask(*e, LoggerCommand::Download))
        return false;
    e->downloadAsked = true;
    // Leftovers of an earlier attempt are cleared, or its notice could be given as the reason for
    // a failure of this one.
    e->pending.reset();
    e->notice.clear();
    Row &r = e->row;
    r.state = State::Reading;
    r.announced = r.received = r.percent = 0;
    r.reason.clear();
    r.result.reset();
    changed(e->id);
    return true;
}

int LoggerRoster::downloadAll() {
    int started = 0;
    for (int i = 0; i < count(); ++i)
        started += download(i);
    return started;
}

void LoggerRoster::changed(int id) {
    if (const int row = indexOf(id); onRowChanged && row >= 0)
        onRowChanged(row);
}

// Leaves connected alone and announces nothing; the caller calls changed().
void LoggerRoster::failed(Entry &e, const QString &reason) {
    e.downloadAsked = false;
    e.pending.reset();
    e.row.result.reset();
    e.row.state = State::Failed;
    e.row.reason = reason;
}

void LoggerRoster::postEvent(int row, UiEvent event) {
    Entry *e = entry(row);
    if (!e)
        return;
    Row &r = e->row;
    switch (event) {
    case UiEvent::LoggerFound:
        r.connected = true;
        r.state = State::Reading;
        r.reason.clear();
        // The window's link reads the status of a logger it finds itself.
        if (e->source)
            e->source->ask(LoggerCommand::ReadStatus);
        break;
    case UiEvent::StatusRead:
    case UiEvent::ConnectedTitle:
    case UiEvent::StatusShown:
        // The status read at the start of a download raises these events too; without the
        // downloadAsked test the row would fall back to Idle.
        if (!e->downloadAsked && r.state == State::Reading)
            r.state = State::Idle;
        break;
    case UiEvent::LoggerLost:
        r.connected = false;
        // A failure stays said until the logger is back.
        if (e->downloadAsked)
            failed(*e, msgf("msg677", {r.received, r.announced}));
        else if (r.state != State::Failed)
            r.state = State::Gone;
        if (row < 0) {
            // Cleared first, because linkCandidates() is empty while the link has a port and
            // nothing would be released. m_linkId is kept, so the row can still be found. Several
            // rows may change here, hence the announcement for each.
            m_linkPort.clear();
            releaseToLink();
            for (const auto &other : m_rows)
                changed(other->id);
            return;
        }
        break;
    case UiEvent::DownloadTitle: {
        // The download ended with records: whole, or not shown as if it were.
        auto result = std::exchange(e->pending, nullptr);
        if (!e->downloadAsked)
            break;
        if (result && result->whole(r.announced)) {
            e->downloadAsked = false;
            r.state = State::Done;
            // The count is read before the result is moved into the row.
            r.received = result->data.iDowntempCount;
            r.percent = 100;
            r.result = std::move(result);
            r.resultStatus = r.status;
            changed(row);
            if (onFinished)
                onFinished(indexOf(row));
            return;
        }
        failed(*e, msgf("msg678", {result ? result->recordsInPlace() : 0, r.announced}));
        break;
    }
    case UiEvent::DownloadShort:
        // The worker says why, also after a part of the records was handed over.
        failed(*e, e->notice.isEmpty() ? msgf("msg678", {r.received, r.announced}) : e->notice);
        break;
    case UiEvent::NoRecords:
        failed(*e, msg("msg107"));
        break;
    case UiEvent::DownloadFailed:
        failed(*e, e->notice.isEmpty() ? msg("msg043") : e->notice);
        break;
    case UiEvent::PortBusy:
        r.connected = false;
        if (e->downloadAsked)
            failed(*e, msg("msg679"));
        else
            r.state = State::Gone;
        // Set for both branches: failed() has already given this reason, but a row that is merely
        // Gone needs it too.
        r.reason = msg("msg679");
        break;
    default:
        return;
    }
    changed(row);
}

// Leaves the state alone; the status events change it. During a download this record becomes
// resultStatus when the history arrives whole.
void LoggerRoster::status(int row, const status_response &record) {
    if (Entry *e = entry(row)) {
        e->row.status = record;
        e->row.haveStatus = true;
        changed(row);
    }
}

void LoggerRoster::header(int row, int announced) {
    if (Entry *e = entry(row)) {
        e->downloadAsked = true; // also one the window's toolbar started on the link's logger
        e->row.announced = announced;
        e->row.state = State::Downloading;
        changed(row);
    }
}

void LoggerRoster::progress(int row, int records, int percent) {
    // Progress that arrives after the download has ended or failed is ignored, so it cannot
    // overwrite the final numbers.
    if (Entry *e = entry(row); e && e->downloadAsked) {
        e->row.received = records;
        e->row.percent = percent;
        changed(row);
    }
}

// Only set aside: DownloadTitle decides whether the result is whole, and nothing visible has
// changed yet.
void LoggerRoster::downloaded(int row, std::shared_ptr<const DownloadResult> result) {
    if (Entry *e = entry(row))
        e->pending = std::move(result);
}

// Kept until a failure event uses it as the reason, or the next download() clears it.
void LoggerRoster::notice(int row, const QString &text) {
    if (Entry *e = entry(row))
        e->notice = text;
}
