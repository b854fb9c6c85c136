#include "logger/usb2uartworkthread.h"

#include "app/core/localtime.h"
#include "app/core/mytamsel.h"
#include "app/core/tlog.h"
#include "logger/LoggerFrames.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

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

void usb2uartworkthread::stop() {
    {
        std::lock_guard<std::mutex> l(m_waitLock);
        m_stop = true;
    }
    m_wake.notify_all();
}

bool usb2uartworkthread::pause(int ms) {
    const auto span = std::chrono::duration<double, std::milli>(ms * m_pacing.load());
    std::unique_lock<std::mutex> l(m_waitLock);
    m_wake.wait_for(l, span, [this] { return m_stop.load(); });
    return !m_stop.load();
}

void usb2uartworkthread::run() {
    while (!stopped()) {
        tlog("enter open rs232");
        if (!m_uart->havewch()) {
            const QString second = showusb2serdevicelist();
            if (!second.isEmpty())
                m_uart->addfDescription(second);
        }
        const bool opened = m_uart->open();
        tlog("leave open");
        if (!opened) {
            portLost();
            continue;
        }
        m_host->setFoundDevice(true);
        if (bPopupMsgFoundDev) {
            m_host->postEvent(QStringLiteral("5"));
            bPopupMsgNoDev = true;
            bPopupMsgFoundDev = false;
        }
        m_answer.fill(0);
        while (pause(1000)) {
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
        m_host->postEvent(QStringLiteral("4"));
    }
    m_uart->addfDescription(QString());
    pause(5000);
}

int usb2uartworkthread::exchange(const QByteArray &frame, int waitMs, int capacity) {
    m_uart->discardInput();
    m_uart->writeData(reinterpret_cast<const uint8_t *>(frame.constData()), static_cast<int>(frame.size()));
    if (!pause(waitMs))
        return 0;
    return m_uart->readData(m_answer.data(), capacity);
}

usb2uartworkthread::Outcome usb2uartworkthread::runCommand(const PendingCommand &cmd) {
    if (const char *name = commandName(cmd.code))
        tlog(QString::fromLatin1(name));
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
            m_host->postEvent(QStringLiteral("1"));
        return Outcome::Done;
    case 17:
        if (readStatus(true)) {
            m_host->postEvent(QStringLiteral("1"));
            m_host->postEvent(QStringLiteral("25"));
        }
        return Outcome::Done;
    case 18:
        if (readStatus(false))
            m_host->postEvent(QStringLiteral("26"));
        return Outcome::Done;
    case 16:
        readClock();
        return Outcome::Done;
    case 7: {
        // The clock frame carries the computer's local time at the moment it is sent.
        const time_t now = time(nullptr);
        struct tm local {};
        localtime_r(&now, &local);
        const int len = exchange(buildClockFrame(station(), local), 500, kExchangeCapacity);
        if (isAck(m_answer.data(), len, kAckClock)) {
            m_list->addcmd(6);
            m_host->postEvent(QStringLiteral("6"));
        } else {
            m_host->postEvent(QStringLiteral("7"));
        }
        return Outcome::Done;
    }
    case 12:
        acknowledged(buildStopFrame(station()), kAckStop, "12", "13");
        return Outcome::Done;
    case 13:
        acknowledged(cmd.frame, kAckUserInf, "8", "9");
        return Outcome::Done;
    case 14:
        acknowledged(cmd.frame, kAckNumber, "10", "11");
        return Outcome::Done;
    case 15: {
        const int len = cmd.frame.isEmpty() ? 0 : exchange(cmd.frame, 500, kExchangeCapacity);
        if (len == 3) {
            m_host->postEvent(QStringLiteral("18"));
            m_list->addcmd(6);
        } else {
            m_host->postEvent(QStringLiteral("19"));
        }
        return Outcome::Done;
    }
    case 19:
        exchange(buildHandshakeFrame(), 500, kExchangeCapacity); // the answer is not examined
        return Outcome::Done;
    default:
        return Outcome::Done;
    }
}

void usb2uartworkthread::acknowledged(const QByteArray &frame, uint8_t ack, const char *ok,
                                      const char *failed) {
    // A command queued without its frame has nothing to send and fails like an unanswered one.
    const int len = frame.isEmpty() ? 0 : exchange(frame, 500, kExchangeCapacity);
    m_host->postEvent(QString::fromLatin1(isAck(m_answer.data(), len, ack) ? ok : failed));
}

bool usb2uartworkthread::readStatus(bool logBytes) {
    const QByteArray frame = buildStatusFrame();
    m_uart->discardInput();
    m_uart->writeData(reinterpret_cast<const uint8_t *>(frame.constData()), static_cast<int>(frame.size()));
    m_host->statusRequestSent();
    if (logBytes)
        for (int i = 0; i < frame.size(); ++i)
            tlog("%d,%x", {i, static_cast<int>(static_cast<uint8_t>(frame[i]))});
    if (!pause(500))
        return false;
    const int len = m_uart->readData(m_answer.data(), kExchangeCapacity);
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
    const int len = exchange(buildStatusFrame(), 500, kExchangeCapacity);
    if (len == static_cast<int>(sizeof(status_response))) {
        status_response clock{};
        std::memcpy(&clock, m_answer.data(), sizeof clock);
        m_host->setDevClockTime(static_cast<long long>(tamselLocalTime(
            status::year4(clock), clock.iMon4, clock.iDay4, clock.iHour4, clock.iMin4, clock.iSecs4)));
    }
    m_host->postEvent(QStringLiteral("22"));
}

usb2uartworkthread::Outcome usb2uartworkthread::downloadHistory() {
    // Header: three attempts.
    HistoryHeader header;
    bool haveHeader = false;
    for (int attempt = 1; attempt <= 3 && !haveHeader; ++attempt) {
        const int len =
            exchange(buildHistoryHeaderFrame(static_cast<uint8_t>(m_dev.stationid)), 1000, kHistoryCapacity);
        if (stopped())
            return Outcome::Done;
        haveHeader = parseHistoryHeader(m_answer.data(), len, header);
        if (!haveHeader)
            tlog("error ocurr ,request connect again %d", {attempt});
    }
    if (!haveHeader) {
        m_host->postEvent(QStringLiteral("17"));
        return Outcome::Done;
    }
    if (header.count == 0) {
        m_dev.data_number = 0;
        m_host->acceptHeader(0, m_dev.year, m_dev.mon, m_dev.day, m_dev.hour, m_dev.min, m_dev.sec);
        m_host->postEvent(QStringLiteral("23"));
        return Outcome::Done;
    }
    // The count travels unsigned; more records than the data set holds are not asked for.
    const int n = std::min(header.count, tamseldevice::kCapacity);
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

    const int model = status::modelCode(m_status);
    const bool fahrenheit = status::fahrenheit(m_status);
    const int s = historySampleSize(model);
    const int b = historyBlockSize(model);
    const int blocks = (n + b - 1) / b;
    const int wait = b == 500 ? 800 : 200;
    const uint8_t st = static_cast<uint8_t>(m_dev.stationid);
    int t = 0, h = 0;
    bool cancelled = false;
    std::vector<std::pair<int, int>> decoded;

    for (int k = 0; k < blocks && !cancelled; ++k) {
        int r = 0;
        int badSums = 0;
        for (;;) {
            if (m_host->cancelRequested() || stopped()) {
                cancelled = true;
                break;
            }
            if (!m_uart->IsExist()) {
                m_host->postEvent(QStringLiteral("21"));
                m_uart->close();
                bPopupMsgNoDev = true;
                return Outcome::PortLost;
            }
            const int len = exchange(buildBlockFrame(st, k), wait, kHistoryCapacity);
            if (len == 0) {
                ++r;
                if (r >= 2) {
                    tlog("error %d ocurr ,cancel history data %d", {r, k});
                    break;
                }
                tlog("error %d ocurr ,request history data again %d", {r, k});
                continue;
            }
            if (!blockChecksumOk(m_answer.data(), len)) {
                tlog("checksum error ocurr ,request history data again %d", {k});
                // A block that never arrives whole would otherwise hold the download for good.
                if (++badSums >= kMaxChecksumTries) {
                    tlog("checksum error %d ocurr ,cancel history data %d", {badSums, k});
                    break;
                }
                continue;
            }
            const int q = decodeBlock(m_answer.data(), len, model, fahrenheit, k, m_dev);
            const int first = std::min(k * b, tamseldevice::kCapacity);
            if (const int last = std::min(k * b + q, tamseldevice::kCapacity); last > first)
                decoded.emplace_back(first, last);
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

    // Records past the capacity were dropped by the decoder; the counts never claim them.
    t = std::min(t, tamseldevice::kCapacity);
    h = std::min(h, tamseldevice::kCapacity);
    if (t <= 0)
        return Outcome::Done;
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
    m_host->postEvent(QStringLiteral("24"));
    m_host->postEvent(QStringLiteral("2"));
    m_host->curveHandOver();
    m_host->postEvent(QStringLiteral("3"));
    m_host->redrawCurve();
    pause(1000);
    m_host->postEvent(QStringLiteral("14"));
    return Outcome::Done;
}
