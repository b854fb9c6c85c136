#include "cli/LoggerSession.h"

#include "logger/usb2uartworkthread.h"

#include <chrono>

std::atomic<bool> LoggerSession::interrupted{false};

namespace {
// The worker pauses at most a few seconds between two calls of its host (a block asked again, the
// history header tried three times); this much silence means it is stuck.
constexpr auto kQuiet = std::chrono::seconds(60);
} // namespace

LoggerSession::LoggerSession(const QString &port, const QString &second) : m_uart(port) {
    if (!second.isEmpty())
        m_uart.addfDescription(second);
    m_worker = std::make_unique<usb2uartworkthread>(&m_uart, &m_list, this);
    m_worker->setFixedPorts({port, second.isEmpty() ? QString() : second});
}

LoggerSession::~LoggerSession() {
    m_worker->stop();
    if (m_thread.joinable())
        m_thread.join();
}

void LoggerSession::postEvent(const QString &code) {
    {
        std::lock_guard<std::mutex> l(m_lock);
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

void LoggerSession::downloadProgress(int percent, const QString &text) {
    {
        std::lock_guard<std::mutex> l(m_lock);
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

QString LoggerSession::waitForAny(const QStringList &codes, int from) {
    std::unique_lock<std::mutex> l(m_lock);
    long long seen = m_activity;
    auto quietSince = std::chrono::steady_clock::now();
    for (;;) {
        for (int i = from; i < m_events.size(); ++i)
            if (codes.contains(m_events[i]))
                return m_events[i];
        if (interrupted.load())
            return QString();
        if (m_activity != seen) {
            seen = m_activity;
            quietSince = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - quietSince > kQuiet) {
            return QString();
        }
        m_changed.wait_for(l, std::chrono::milliseconds(100));
    }
}

LoggerSession::Outcome LoggerSession::connect() {
    usb2uartworkthread *worker = m_worker.get();
    m_thread = std::thread([worker] { worker->run(); });
    // The worker reports the first opening ("5") or the first failure to open ("4").
    return waitForAny({QStringLiteral("5"), QStringLiteral("4")}, 0) == QLatin1String("5")
               ? Outcome::Ok
               : Outcome::NoLogger;
}

LoggerSession::Outcome LoggerSession::readStatus() {
    const int from = eventCount();
    // A status request that is not answered posts nothing; the clock read after it always posts
    // "22", so by then the status record has either arrived or not.
    m_list.addcmd(6);
    m_list.addcmd(16);
    const QString code = waitForAny({QStringLiteral("22"), QStringLiteral("4")}, from);
    std::lock_guard<std::mutex> l(m_lock);
    const bool answered = m_haveStatus && m_events.mid(from).contains(QStringLiteral("1"));
    return code == QLatin1String("22") && answered ? Outcome::Ok : Outcome::NoAnswer;
}

void LoggerSession::downloadNotice(const QString &text) {
    std::lock_guard<std::mutex> l(m_lock);
    m_notice = text;
}

QString LoggerSession::notice() const {
    std::lock_guard<std::mutex> l(m_lock);
    return m_notice;
}

LoggerSession::Outcome LoggerSession::download() {
    const int from = eventCount();
    m_list.addcmd(2);
    // "27" alone: the header was refused, or not one block could be read.
    const QString code = waitForAny({QStringLiteral("24"), QStringLiteral("23"), QStringLiteral("17"),
                                     QStringLiteral("21"), QStringLiteral("4"), QStringLiteral("27")},
                                    from);
    std::lock_guard<std::mutex> l(m_lock);
    if (code == QLatin1String("23"))
        return Outcome::Empty;
    if (code == QLatin1String("17"))
        return Outcome::NoAnswer;
    if (code != QLatin1String("24") || !m_result) {
        m_received = 0;
        return m_announced > 0 ? Outcome::Incomplete : Outcome::NoAnswer;
    }
    m_received = m_result->data.iDowntempCount;
    // Every record announced must have arrived, each in its place: a skipped block would leave a gap
    // that reads like samples.
    int covered = 0;
    for (const auto &[first, last] : m_result->decoded) {
        if (first != covered)
            break;
        covered = last;
    }
    if (m_result->cancelled || m_received < m_announced || covered < m_received) {
        m_received = std::min(m_received, covered);
        return Outcome::Incomplete;
    }
    return Outcome::Ok;
}

LoggerSession::Outcome LoggerSession::setClock() {
    const int from = eventCount();
    m_list.addcmd(7);
    const QString code = waitForAny({QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("4")}, from);
    return code == QLatin1String("6") ? Outcome::Ok : Outcome::NoAnswer;
}
