#include "logger/usb2uartworkthread.h"

#include "core/localtime.h"
#include "core/mytamsel.h"
#include "core/tlog.h"
#include "logger/LoggerFrames.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <thread>

namespace {
const char *commandName(int code) {
    switch (code) {
    case 0:
        return "IDLE_STATUS";
    case 2:
        return "ASK_FOR_HOSTORY_DATA";
    case 6:
        return "ASK_FOR_CONNECT";
    case 7:
        return "SET_DEVICE_CLOCK";
    case 12:
        return "ASK_FOR_STOP_RECORD";
    case 13:
        return "SET_USER_INF";
    case 14:
        return "SET_USER_NUMBER";
    case 15:
        return "SAVE_RECORD_SETTINGS";
    case 16:
        return "ASK_FOR_CLOCK";
    case 17:
        return "ASK_FOR_CONNECT_AUTO";
    case 18:
        return "ASK_FOR_SET_AGAIN";
    case 19:
        return "ASK_FOR_SHAKEHAND";
    default:
        return nullptr;
    }
}

constexpr int kExchangeCapacity = 500;
constexpr int kHistoryCapacity = 2048;

// An answer is complete once it holds this many bytes.
usb2uartworkthread::Complete atLeast(int bytes) {
    return [bytes](const uint8_t *, int len) { return len >= bytes; };
}
} // namespace

usb2uartworkthread::usb2uartworkthread(usb2uart *uart, devcmdlist *list, LoggerHost *host)
    : m_uart(uart), m_list(list), m_host(host) {
    bool ok = false;
    const double env = qEnvironmentVariable("TAMSEL_PACING").toDouble(&ok);
    if (ok && env >= 0)
        m_pacing = env;
}

void usb2uartworkthread::setPacing(double factor) {
    m_pacing = std::max(0.0, factor);
}

void usb2uartworkthread::setAdapterLookup(const AdapterLookup &lookup) {
    m_lookup = lookup;
}

void usb2uartworkthread::setFixedPorts(const PortCandidates &ports) {
    m_fixedPorts = ports;
}

PortCandidates usb2uartworkthread::candidates() const {
    return m_fixedPorts ? *m_fixedPorts : lookupPorts(m_lookup);
}

void usb2uartworkthread::stop() {
    {
        std::lock_guard<std::mutex> l(m_waitLock);
        m_stop = true;
    }
    m_wake.notify_all();
    m_list->wake();
}

std::chrono::duration<double, std::milli> usb2uartworkthread::scaled(int ms) const {
    return std::chrono::duration<double, std::milli>(ms * m_pacing.load());
}

bool usb2uartworkthread::pause(int ms) {
    return rest(scaled(ms));
}

bool usb2uartworkthread::rest(std::chrono::duration<double, std::milli> span) {
    std::unique_lock<std::mutex> l(m_waitLock);
    m_wake.wait_for(l, span, [this] { return m_stop.load(); });
    return !m_stop.load();
}

void usb2uartworkthread::lookUpPorts() {
    // Looked up afresh every time, so that each newly plugged logger is found, wherever it appears.
    const PortCandidates ports = candidates();
    m_uart->fDescription = ports.first;
    m_uart->addfDescription(ports.second);
}

void usb2uartworkthread::run() {
    while (!stopped()) {
        tlog("enter open rs232");
        lookUpPorts();
        const bool opened = m_uart->open();
        tlog("leave open");
        if (!opened) {
            portLost();
            continue;
        }
        m_host->setFoundDevice(true);
        if (bPopupMsgFoundDev) {
            m_host->postEvent(UiEvent::LoggerFound);
            bPopupMsgNoDev = true;
            bPopupMsgFoundDev = false;
        }
        m_answer.fill(0);
        // A queued command is taken at once; with none, the port is checked once a second.
        for (;;) {
            m_list->waitForCommand(scaled(1000), [this] { return stopped(); });
            if (stopped())
                break;
            if (runCommand(m_list->getnextcmd()) == Outcome::PortLost) {
                portLost();
                break;
            }
        }
    }
    m_uart->close();
}

void usb2uartworkthread::portLost() {
    m_host->setFoundDevice(false);
    if (bPopupMsgNoDev) {
        bPopupMsgNoDev = false;
        bPopupMsgFoundDev = true;
        m_host->postEvent(UiEvent::LoggerLost);
    }
    m_uart->addfDescription(QString());
    // A logger plugged in meanwhile is taken at once. A node that is there but did not open is tried
    // again only after the whole pause, so a device that refuses is not asked many times a second.
    using namespace std::chrono;
    bool present = candidates().present();
    const auto end = steady_clock::now() + duration_cast<steady_clock::duration>(scaled(5000));
    for (;;) {
        const duration<double, std::milli> left = end - steady_clock::now();
        if (left.count() <= 0 || !rest(std::min(left, duration<double, std::milli>(kPlugCheckMs))))
            return;
        const bool now = candidates().present();
        if (now && !present)
            return;
        present = now;
    }
}

int usb2uartworkthread::exchange(const QByteArray &frame, int waitMs, int capacity,
                                 const Complete &complete) {
    send(frame);
    return receive(waitMs, capacity, complete);
}

void usb2uartworkthread::send(const QByteArray &frame) {
    const auto ready = m_answered + std::chrono::milliseconds(kGuardMs);
    if (const auto now = std::chrono::steady_clock::now(); now < ready)
        std::this_thread::sleep_for(ready - now);
    m_uart->discardInput(); // the late tail of an earlier answer is never taken for this one
    m_uart->writeData(reinterpret_cast<const uint8_t *>(frame.constData()), static_cast<int>(frame.size()));
}

int usb2uartworkthread::receive(int waitMs, int capacity, const Complete &complete) {
    // The logger's pause is the deadline: a quick answer is taken as soon as it is whole, a slow one
    // gets all the time it had. After a failure in a download the whole pause is always waited.
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + duration_cast<steady_clock::duration>(scaled(waitMs));
    int len = 0;
    bool hungUp = false;
    for (;;) {
        if (stopped())
            return 0;
        if (!m_fullPauses && complete(m_answer.data(), len))
            break;
        const double left = duration<double, std::milli>(deadline - steady_clock::now()).count();
        const int slice = static_cast<int>(std::clamp(std::ceil(left), 0.0, 20.0)); // stop() is seen soon
        if (len >= capacity || hungUp) {
            if (left <= 0 || !rest(duration<double, std::milli>(slice)))
                break;
            continue;
        }
        pollfd p{m_uart->iHandle, POLLIN, 0};
        const int ready = ::poll(&p, 1, slice);
        if (ready > 0 && (p.revents & POLLIN)) {
            const int n = m_uart->readData(m_answer.data() + len, capacity - len);
            len += n;
            hungUp = n == 0; // readable without data: the adapter has gone; the port check tells
        } else if (ready > 0) {
            hungUp = true;
        }
        if (left <= 0)
            break;
    }
    if (len == 0)
        tlog("read error");
    m_answered = steady_clock::now();
    return len;
}

usb2uartworkthread::Outcome usb2uartworkthread::runCommand(const PendingCommand &cmd) {
    if (const char *name = commandName(cmd.code))
        tlog(cmd.code == 0 ? lcTamselPoll() : tlogCategory(__FILE__), QString::fromLatin1(name));
    switch (cmd.code) {
    case 0:
        if (!m_uart->IsExist()) {
            m_uart->close();
            bPopupMsgNoDev = true;
            return Outcome::PortLost;
        }
        return Outcome::Done;
    case 2:
        return downloadHistory();
    case 6:
        if (readStatus(false))
            m_host->postEvent(UiEvent::StatusRead);
        return Outcome::Done;
    case 17:
        if (readStatus(true)) {
            m_host->postEvent(UiEvent::StatusRead);
            m_host->postEvent(UiEvent::ConnectedTitle);
        }
        return Outcome::Done;
    case 18:
        if (readStatus(false))
            m_host->postEvent(UiEvent::StatusShown);
        return Outcome::Done;
    case 16:
        readClock();
        return Outcome::Done;
    case 7: {
        // The clock frame carries the computer's local time at the moment it is sent.
        const time_t now = time(nullptr);
        struct tm local {};
        localtime_r(&now, &local);
        const int len = exchange(buildClockFrame(station(), local), 500, kExchangeCapacity, atLeast(3));
        if (isAck(m_answer.data(), len, kAckClock)) {
            m_list->addcmd(6);
            m_host->postEvent(UiEvent::ClockSet);
        } else {
            m_host->postEvent(UiEvent::ClockNotSet);
        }
        return Outcome::Done;
    }
    case 12:
        acknowledged(buildStopFrame(station()), kAckStop, UiEvent::Stopped, UiEvent::NotStopped);
        return Outcome::Done;
    case 13:
        acknowledged(cmd.frame, kAckUserInf, UiEvent::UserInfWritten, UiEvent::UserInfNotWritten);
        return Outcome::Done;
    case 14:
        acknowledged(cmd.frame, kAckNumber, UiEvent::NumberWritten, UiEvent::NumberNotWritten);
        return Outcome::Done;
    case 15: {
        const int len = cmd.frame.isEmpty() ? 0 : exchange(cmd.frame, 500, kExchangeCapacity, atLeast(3));
        if (len == 3) {
            m_host->postEvent(UiEvent::SettingsWritten);
            m_list->addcmd(6);
        } else {
            m_host->postEvent(UiEvent::SettingsNotWritten);
        }
        return Outcome::Done;
    }
    case 19:
        exchange(buildHandshakeFrame(), 500, kExchangeCapacity, atLeast(3)); // the answer is not examined
        return Outcome::Done;
    default:
        return Outcome::Done;
    }
}

void usb2uartworkthread::acknowledged(const QByteArray &frame, uint8_t ack, UiEvent ok, UiEvent failed) {
    // A command queued without its frame has nothing to send and fails like an unanswered one.
    const int len = frame.isEmpty() ? 0 : exchange(frame, 500, kExchangeCapacity, atLeast(3));
    m_host->postEvent(isAck(m_answer.data(), len, ack) ? ok : failed);
}

bool usb2uartworkthread::readStatus(bool logBytes) {
    const QByteArray frame = buildStatusFrame();
    send(frame);
    m_host->statusRequestSent();
    if (logBytes)
        for (int i = 0; i < frame.size(); ++i)
            tlog("%d,%x", {i, static_cast<int>(static_cast<uint8_t>(frame[i]))});
    const int len = receive(500, kExchangeCapacity, atLeast(static_cast<int>(sizeof(status_response))));
    if (stopped())
        return false;
    if (logBytes) {
        unsigned sum = 0;
        for (int i = 0; i < len; ++i) {
            sum += m_answer[i];
            tlog("%d,%d,%d", {i, static_cast<int>(m_answer[i]), static_cast<int>(sum & 0xFF)});
        }
    }
    if (!acceptStatusAnswer(m_status, m_answer.data(), len))
        return false;
    m_dev.set_station_id(status::station(m_status));
    m_dev.recordinterval = status::intervalSeconds(m_status);
    m_host->acceptStatus(m_status);
    return true;
}

void usb2uartworkthread::readClock() {
    const int len = exchange(buildStatusFrame(), 500, kExchangeCapacity,
                             atLeast(static_cast<int>(sizeof(status_response))));
    if (len == static_cast<int>(sizeof(status_response))) {
        status_response clock{};
        std::memcpy(&clock, m_answer.data(), sizeof clock);
        m_host->setDevClockTime(static_cast<long long>(tamselLocalTime(
            status::year4(clock), clock.iMon4, clock.iDay4, clock.iHour4, clock.iMin4, clock.iSecs4)));
    }
    m_host->postEvent(UiEvent::ClockRead);
}

usb2uartworkthread::Outcome usb2uartworkthread::downloadHistory() {
    // Quick reads only until the first failed answer of this download.
    m_fullPauses = false;
    struct QuickAgain {
        bool &full;
        ~QuickAgain() { full = false; }
    } quickAgain{m_fullPauses};

    // Header: three attempts.
    HistoryHeader header;
    bool haveHeader = false;
    for (int attempt = 1; attempt <= 3 && !haveHeader; ++attempt) {
        const int len = exchange(buildHistoryHeaderFrame(static_cast<uint8_t>(m_dev.stationid)), 1000,
                                 kHistoryCapacity, atLeast(kHeaderLength));
        if (stopped())
            return Outcome::Done;
        haveHeader = parseHistoryHeader(m_answer.data(), len, header);
        if (!haveHeader) {
            m_fullPauses = true;
            tlog("error ocurr ,request connect again %d", {attempt});
        }
    }
    if (!haveHeader) {
        m_host->postEvent(UiEvent::DownloadFailed);
        return Outcome::Done;
    }
    if (header.count == 0) {
        m_dev.data_number = 0;
        m_host->acceptHeader(0, m_dev.year, m_dev.mon, m_dev.day, m_dev.hour, m_dev.min, m_dev.sec);
        m_host->postEvent(UiEvent::NoRecords);
        return Outcome::Done;
    }
    const int model = status::modelCode(m_status);
    const bool fahrenheit = status::fahrenheit(m_status);
    const int s = historySampleSize(model);
    const int b = historyBlockSize(model);
    // More records than the logger holds, or more blocks than one byte can number, would make the block
    // numbers wrap and fill the data set with copies of earlier records: such a header is refused.
    const int limit = std::min({status::capacity(model), 256 * b, tamseldevice::kCapacity});
    if (header.count > limit) {
        tlog("history header refused: %d records, at most %d", {header.count, limit});
        m_host->downloadNotice(msgf("msg206", {header.count, limit}));
        m_host->postEvent(UiEvent::DownloadShort);
        return Outcome::Done;
    }
    const int n = header.count;
    m_dev.data_number = n;
    m_dev.year = static_cast<int16_t>(header.year);
    m_dev.mon = header.mon;
    m_dev.day = header.day;
    m_dev.hour = header.hour;
    m_dev.min = header.min;
    m_dev.sec = header.sec;
    m_host->acceptHeader(n, header.year, header.mon, header.day, header.hour, header.min, header.sec);
    tlog("%d,%d,%d,%d,%d,%d", {header.year, header.mon, header.day, header.hour, header.min, header.sec});
    if (!pause(200))
        return Outcome::Done;
    tlog("uart->rdevice->data_number=%d", {static_cast<int>(m_dev.data_number)});

    const int blocks = (n + b - 1) / b;
    const int wait = b == 500 ? 800 : 200;
    const uint8_t st = static_cast<uint8_t>(m_dev.stationid);
    int t = 0, h = 0;
    bool cancelled = false;
    bool unreadable = false; // a block that never arrived whole ended the download
    std::vector<std::pair<int, int>> decoded;

    for (int k = 0; k < blocks && !cancelled && !unreadable; ++k) {
        const int expected = 2 + s * std::min(b, n - k * b);
        const Complete whole = [expected](const uint8_t *a, int len) {
            return len == expected && blockChecksumOk(a, len);
        };
        int r = 0;
        int wrong = 0;
        for (;;) {
            if (m_host->cancelRequested() || stopped()) {
                cancelled = true;
                break;
            }
            if (!m_uart->IsExist()) {
                m_host->postEvent(UiEvent::DownloadClosed);
                m_uart->close();
                bPopupMsgNoDev = true;
                return Outcome::PortLost;
            }
            const int len = exchange(buildBlockFrame(st, k), wait, kHistoryCapacity, whole);
            if (stopped())
                return Outcome::Done;
            if (len == 0) {
                m_fullPauses = true;
                ++r;
                if (r >= 2) {
                    tlog("error %d ocurr ,cancel history data %d", {r, k});
                    unreadable = true;
                    break;
                }
                tlog("error %d ocurr ,request history data again %d", {r, k});
                continue;
            }
            if (len != expected || !blockChecksumOk(m_answer.data(), len)) {
                m_fullPauses = true;
                if (len != expected)
                    tlog("length error %d ocurr ,request history data again %d", {len, k});
                else
                    tlog("checksum error ocurr ,request history data again %d", {k});
                if (++wrong >= kMaxChecksumTries) {
                    tlog("checksum error %d ocurr ,cancel history data %d", {wrong, k});
                    unreadable = true;
                    break;
                }
                continue;
            }
            const int q = decodeBlock(m_answer.data(), len, model, fahrenheit, k, m_dev);
            decoded.emplace_back(k * b, k * b + q);
            t = std::min(t + q, n);
            if (s == 4)
                h = std::min(h + q, n);
            const long long p = static_cast<long long>(k) * b + q;
            m_host->downloadProgress(static_cast<int>(p * 100 / n), msgf("msg115", {t, n}));
            if (p >= n)
                pause(1000); // the full bar stays in view a moment
            break;
        }
    }
    if (stopped())
        return Outcome::Done;
    // The records before the unreadable block are kept; the user is told how many of how many.
    const auto tellUnreadable = [&] {
        if (unreadable) {
            m_host->downloadNotice(msgf("msg205", {t, n}));
            m_host->postEvent(UiEvent::DownloadShort);
        }
    };
    if (t <= 0) {
        tellUnreadable();
        return Outcome::Done;
    }
    const bool tempFailed = std::all_of(m_dev.temp.begin(), m_dev.temp.begin() + t,
                                        [](int16_t v) { return v == kSensorFailure; });
    const bool humiFailed = h > 0 && std::all_of(m_dev.humi.begin(), m_dev.humi.begin() + h,
                                                 [](int16_t v) { return v == kSensorFailure; });
    m_dev.iDowntempCount = t;
    m_dev.iDownhumiCount = h;
    auto result = std::make_shared<DownloadResult>(DownloadResult{m_dev, tempFailed, humiFailed});
    result->decoded = std::move(decoded);
    result->cancelled = cancelled || m_host->cancelRequested();
    if (result->cancelled)
        result->data.initself(t);
    m_host->acceptDownload(std::move(result));
    m_host->postEvent(UiEvent::DownloadTitle);
    m_host->postEvent(UiEvent::ShowDataViews);
    tellUnreadable();
    m_host->curveHandOver();
    m_host->postEvent(UiEvent::CurvePicture);
    m_host->redrawCurve();
    pause(1000);
    m_host->postEvent(UiEvent::ReportReady);
    return Outcome::Done;
}
