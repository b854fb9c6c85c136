#include "cli/LoggerSession.h"

#include <algorithm>

#include <chrono>

std::atomic<bool> LoggerSession::interrupted{false};

namespace {
// The worker pauses at most a few seconds between two calls of its host (a block asked again, the
// history header tried three times); this much silence means it is stuck.
constexpr auto kQuiet = std::chrono::seconds(60);
} // namespace

LoggerSession::LoggerSession(const QString &port, const QString &second)
    : m_uart(port), m_source(loggerSource(*this, m_uart, PortCandidates{port, second})) {}

LoggerSession::~LoggerSession() {
    m_source->stop();
}

void LoggerSession::postEvent(UiEvent code) {
    {
        std::lock_guard<std::mutex> l(m_lock);
        // Read on the source's thread, which alone changes its port.
        if (code == UiEvent::LoggerFound)
            m_opened = m_source->openedPort();
        else if (code == UiEvent::PortBusy)
            m_busy = m_source->busyPort();
        m_events << code;
        ++m_activity;
    }
    m_changed.notify_all();
}

void LoggerSession::acceptStatus(const status_response &record) {
    std::lock_guard<std::mutex> l(m_lock);
    m_status = record;
    m_haveStatus = true;
    ++m_activity;
}

void LoggerSession::acceptHeader(int data_number, int, int, int, int, int, int) {
    std::lock_guard<std::mutex> l(m_lock);
    m_announced = data_number;
    ++m_activity;
}

void LoggerSession::downloadProgress(int records, int percent, const QString &text) {
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_arrived = records;
        ++m_activity;
    }
    if (onProgress)
        onProgress(percent, text);
}

void LoggerSession::acceptDownload(std::shared_ptr<const DownloadResult> result) {
    std::lock_guard<std::mutex> l(m_lock);
    m_result = std::move(result);
    ++m_activity;
}

int LoggerSession::eventCount() const {
    std::lock_guard<std::mutex> l(m_lock);
    return static_cast<int>(m_events.size());
}

std::optional<UiEvent> LoggerSession::waitForAny(std::initializer_list<UiEvent> codes, int from,
                                                 bool untilAnswered) {
    std::unique_lock<std::mutex> l(m_lock);
    long long seen = m_activity;
    auto quietSince = std::chrono::steady_clock::now();
    for (;;) {
        for (int i = from; i < m_events.size(); ++i)
            if (std::find(codes.begin(), codes.end(), m_events[i]) != codes.end())
                return m_events[i];
        if (interrupted.load() && !untilAnswered)
            return std::nullopt;
        if (m_activity != seen) {
            seen = m_activity;
            quietSince = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - quietSince > kQuiet) {
            return std::nullopt;
        }
        m_changed.wait_for(l, std::chrono::milliseconds(100));
    }
}

LoggerSession::Outcome LoggerSession::connect() {
    m_source->start();
    // The worker reports the first opening ("5"), or the first failure to open: no port ("4"), or one
    // that another program holds ("28").
    const auto code = waitForAny({UiEvent::LoggerFound, UiEvent::LoggerLost, UiEvent::PortBusy}, 0);
    if (code == UiEvent::LoggerFound)
        return Outcome::Ok;
    return code == UiEvent::PortBusy ? Outcome::Busy : Outcome::NoLogger;
}

QString LoggerSession::openedPort() const {
    std::lock_guard<std::mutex> l(m_lock);
    return m_opened;
}

QString LoggerSession::busyPort() const {
    std::lock_guard<std::mutex> l(m_lock);
    return m_busy;
}

LoggerSession::Outcome LoggerSession::readStatus() {
    const int from = eventCount();
    // A status request that is not answered posts nothing; the clock read after it always posts
    // "22", so by then the status record has either arrived or not.
    m_source->ask(LoggerCommand::ReadStatus);
    m_source->ask(LoggerCommand::ReadClock);
    const auto code = waitForAny({UiEvent::ClockRead, UiEvent::LoggerLost}, from);
    std::lock_guard<std::mutex> l(m_lock);
    const bool answered = m_haveStatus && m_events.mid(from).contains(UiEvent::StatusRead);
    return code == UiEvent::ClockRead && answered ? Outcome::Ok : Outcome::NoAnswer;
}

void LoggerSession::downloadNotice(const QString &text) {
    std::lock_guard<std::mutex> l(m_lock);
    m_notice = text;
}

void LoggerSession::sourceEnded(const QString &why) {
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_ended = why;
        ++m_activity;
    }
    m_changed.notify_all();
}

QString LoggerSession::ended() const {
    std::lock_guard<std::mutex> l(m_lock);
    return m_ended;
}

QString LoggerSession::notice() const {
    std::lock_guard<std::mutex> l(m_lock);
    return m_notice;
}

LoggerSession::Outcome LoggerSession::download() {
    {
        // Nothing of an earlier download may answer for this one.
        std::lock_guard<std::mutex> l(m_lock);
        m_result.reset();
        m_announced = m_received = m_arrived = 0;
        m_notice.clear();
    }
    const int from = eventCount();
    m_source->ask(LoggerCommand::Download);
    // "27" alone: the header was refused, or not one block could be read.
    const auto code = waitForAny({UiEvent::DownloadTitle, UiEvent::NoRecords, UiEvent::DownloadFailed,
                                  UiEvent::DownloadClosed, UiEvent::LoggerLost, UiEvent::DownloadShort},
                                 from);
    std::lock_guard<std::mutex> l(m_lock);
    if (code == UiEvent::NoRecords)
        return Outcome::Empty;
    if (code == UiEvent::DownloadFailed)
        return Outcome::NoAnswer;
    if (code != UiEvent::DownloadTitle || !m_result) {
        // Unplugged part-way, say: the records that had arrived are not kept, but they did arrive.
        m_received = m_arrived;
        return m_announced > 0 ? Outcome::Incomplete : Outcome::NoAnswer;
    }
    m_received = m_result->data.iDowntempCount;
    if (!m_result->whole(m_announced)) {
        m_received = m_result->recordsInPlace();
        return Outcome::Incomplete;
    }
    return Outcome::Ok;
}

LoggerSession::Outcome LoggerSession::setClock() {
    const int from = eventCount();
    m_source->ask(LoggerCommand::SetClock);
    // Once the frame may be on its way, the answer is waited for: whether the clock was set is then
    // known and said, also when the program was interrupted meanwhile.
    const auto code = waitForAny({UiEvent::ClockSet, UiEvent::ClockNotSet, UiEvent::LoggerLost}, from, true);
    return code == UiEvent::ClockSet ? Outcome::Ok : Outcome::NoAnswer;
}
