/*
 * Runs the conversation with the logger: a loop opens the port, takes commands one by one, turns
 * each into request frames and posts the outcome to the host. A status read fills m_status and the
 * station number in m_dev, and the download takes its model, unit and station from there, so the
 * status has to be read first. A download goes from the header through the numbered blocks into
 * m_dev, and ends with a result object handed to the host. stop may come from another thread and
 * wakes the worker in either place where it waits.
 */
#include "logger/usb2uartworkthread.h"

#include "core/localtime.h"
#include "core/mytamsel.h"
#include "core/tlog.h"
#include "logger/LoggerFrames.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

namespace {
// The name is only for the log: a code without an entry yields null and runCommand logs nothing
// for it. The dispatch itself is the separate switch in runCommand.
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

constexpr int kAckLength = 3;
// The record's size in memory is also the number of bytes asked of the logger, so changing the
// struct's layout changes the exchange.
constexpr int kStatusLength = static_cast<int>(sizeof(status_response));
} // namespace

// The line gets two callbacks instead of values, so a later setPacing or stop reaches it too. They
// read m_pacing and m_stop, which the class declares before m_line and which therefore exist
// first.
usb2uartworkthread::usb2uartworkthread(LoggerPort &port, devcmdlist *list, LoggerHost *host)
    : m_port(port), m_list(list), m_host(host),
      m_line(
          port, [this] { return m_pacing.load(); }, [this] { return stopped(); }) {
    bool ok = false;
    const double env = qEnvironmentVariable("TAMSEL_PACING").toDouble(&ok);
    // An unset, non-numeric or negative value keeps the default of 1.0; "0" is accepted and
    // removes the scaled pauses.
    if (ok && env >= 0)
        m_pacing = env;
}

// A negative factor becomes 0. A wait already under way keeps the length it was started with.
void usb2uartworkthread::setPacing(double factor) {
    m_pacing = std::max(0.0, factor);
}

void usb2uartworkthread::stop() {
    {
        // The flag is atomic but is still set under the lock: otherwise rest could test it, find
        // it false, and miss the notification just before falling asleep, then sleep out its whole
        // span.
        std::lock_guard<std::mutex> l(m_waitLock);
        m_stop = true;
    }
    m_wake.notify_all();
    // The worker may be waiting in the command queue instead of in rest, and m_wake does not reach
    // it there.
    m_list->wake();
}

// The result keeps fractions: 500 ms at a factor of 0.001 is 0.5 ms, not 0.
std::chrono::duration<double, std::milli> usb2uartworkthread::scaled(int ms) const {
    return std::chrono::duration<double, std::milli>(ms * m_pacing.load());
}

bool usb2uartworkthread::pause(int ms) {
    return rest(scaled(ms));
}

// The predicate keeps a spurious wake-up from ending the wait early. A span of zero or less
// returns at once, as does a call made after stop.
bool usb2uartworkthread::rest(std::chrono::duration<double, std::milli> span) {
    std::unique_lock<std::mutex> l(m_waitLock);
    m_wake.wait_for(l, span, [this] { return m_stop.load(); });
    return !m_stop.load();
}

// The outer loop covers one opening of the port, the inner one the commands served while it is
// open. After a stop, portLost returns without waiting, so both loops end promptly.
void usb2uartworkthread::run() {
    while (!stopped()) {
        tlog("enter open rs232");
        const bool opened = m_port.open();
        tlog("leave open");
        if (!opened) {
            portLost();
            continue;
        }
        m_host->setFoundDevice(true);
        // The flags make the messages alternate: an opening arms the loss message and disarms this
        // one, and portLost arms this one again. Repeated failed attempts therefore post nothing
        // new.
        if (bPopupMsgFoundDev) {
            m_host->postEvent(UiEvent::LoggerFound);
            bPopupMsgNoDev = true;
            bPopupMsgFoundDev = false;
        }
        bPopupMsgBusy = true;
        m_line.reset();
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
    m_port.close();
}

// Reports the loss, then waits up to five scaled seconds before run tries to open again.
void usb2uartworkthread::portLost() {
    m_host->setFoundDevice(false);
    if (!m_port.busy().isEmpty()) {
        // Another program holds the port: said once, then tried again like an absent one, so the port is
        // taken once that program lets it go.
        if (bPopupMsgBusy) {
            bPopupMsgBusy = false;
            bPopupMsgNoDev = true; // a logger then pulled out is said to be gone
            bPopupMsgFoundDev = true;
            m_host->postEvent(UiEvent::PortBusy);
        }
    } else if (bPopupMsgNoDev) {
        bPopupMsgNoDev = false;
        bPopupMsgBusy = true;
        bPopupMsgFoundDev = true;
        m_host->postEvent(UiEvent::LoggerLost);
    }
    // A logger plugged in meanwhile is taken at once. A node that is there but did not open is tried
    // again only after the whole pause, so a device that refuses is not asked many times a second.
    using namespace std::chrono;
    // Only a change from absent to present cuts the wait short, so the state at the start counts:
    // a node present all along waits the full time, while one seen to vanish and return is tried
    // at once.
    bool present = m_port.findable();
    const auto end = steady_clock::now() + duration_cast<steady_clock::duration>(scaled(5000));
    for (;;) {
        const duration<double, std::milli> left = end - steady_clock::now();
        // The last step is cut to what remains, so 40 ms left means a rest of 40 ms, not 100. The
        // check interval itself is not scaled by the pacing.
        if (left.count() <= 0 || !rest(std::min(left, duration<double, std::milli>(kPlugCheckMs))))
            return;
        const bool now = m_port.findable();
        if (now && !present)
            return;
        present = now;
    }
}

LoggerLine::Reply usb2uartworkthread::exchange(const QByteArray &frame, int pauseMs, int length,
                                               bool (*check)(const uint8_t *, int)) {
    return m_line.ask(frame, {length, pauseMs, check});
}

// An unanswered or refused request still returns Done, its failure being told by events where
// there are any. PortLost comes only from the idle check and the download, and sends run back to
// opening the port.
usb2uartworkthread::Outcome usb2uartworkthread::runCommand(const PendingCommand &cmd) {
    if (const char *name = commandName(cmd.code))
        tlog(cmd.code == 0 ? lcTamselPoll() : tlogCategory(__FILE__), QString::fromLatin1(name));
    m_line.forgetTrouble(); // each command judges the logger by its own exchanges
    switch (cmd.code) {
    case 0:
        // The idle check sends nothing to the logger; it only looks whether the port is still
        // there. The port is closed here because run goes on to open it anew.
        if (!m_port.present()) {
            m_port.close();
            bPopupMsgNoDev = true;
            return Outcome::PortLost;
        }
        return Outcome::Done;
    case 2:
        return downloadHistory();
    case 6:
        // Commands 6, 17 and 18 share this read and differ in the events posted on success; a
        // failed read posts none from here.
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
        const auto reply = exchange(buildClockFrame(station(), local), 500, kAckLength);
        if (reply == LoggerLine::Reply::Answer && isAck(m_line.data(), kAckLength, kAckClock)) {
            // The status is queued to be read again, so that m_status and the host follow the
            // change just made.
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
        // Any answer of three bytes.
        if (!cmd.frame.isEmpty() && exchange(cmd.frame, 500, kAckLength) == LoggerLine::Reply::Answer) {
            m_host->postEvent(UiEvent::SettingsWritten);
            m_list->addcmd(6);
        } else {
            m_host->postEvent(UiEvent::SettingsNotWritten);
        }
        return Outcome::Done;
    }
    case 19:
        exchange(buildHandshakeFrame(), 500, kAckLength); // the answer is not examined
        return Outcome::Done;
    default:
        return Outcome::Done;
    }
}

void usb2uartworkthread::acknowledged(const QByteArray &frame, uint8_t ack, UiEvent ok, UiEvent failed) {
    // A command queued without its frame has nothing to send and fails like an unanswered one.
    const bool acked = !frame.isEmpty() && exchange(frame, 500, kAckLength) == LoggerLine::Reply::Answer &&
                       isAck(m_line.data(), kAckLength, ack);
    m_host->postEvent(acked ? ok : failed);
}

// The pointer returned leads into the line's own buffer, so callers must copy what they need
// before the next exchange.
const uint8_t *usb2uartworkthread::askStatus(bool logBytes, bool tellHost) {
    const QByteArray frame = buildStatusFrame();
    for (int attempt = 1; attempt <= kStatusTries && !stopped(); ++attempt) {
        // Handed to the line with each attempt, so that a repeated request can be reported and
        // logged again.
        const auto sent = [&] {
            if (tellHost)
                m_host->statusRequestSent();
            if (logBytes)
                for (int i = 0; i < frame.size(); ++i)
                    tlog("%d,%x", {i, static_cast<int>(static_cast<uint8_t>(frame[i]))});
        };
        const auto reply = m_line.ask(frame, {kStatusLength, 500, statusChecksumOk}, sent);
        if (logBytes) {
            // Logs the low byte of the running sum beside each byte: 144 then 128 add up to 272,
            // logged as 16. The loop covers what was received, so a short answer is logged too.
            unsigned sum = 0;
            for (int i = 0; i < m_line.received(); ++i) {
                sum += m_line.data()[i];
                tlog("%d,%d,%d", {i, static_cast<int>(m_line.data()[i]), static_cast<int>(sum & 0xFF)});
            }
        }
        if (reply == LoggerLine::Reply::Answer)
            return m_line.data();
        if (reply == LoggerLine::Reply::Stopped)
            return nullptr;
        tlog("status answer refused, request status again %d", {attempt});
    }
    return nullptr;
}

bool usb2uartworkthread::readStatus(bool logBytes) {
    const uint8_t *answer = askStatus(logBytes, true);
    if (!answer || !acceptStatusAnswer(m_status, answer, kStatusLength))
        return false;
    // The download addresses the logger by m_dev's station number, so it is copied over here; a
    // failed read leaves m_dev as it was.
    m_dev.set_station_id(status::station(m_status));
    m_dev.recordinterval = status::intervalSeconds(m_status);
    m_host->acceptStatus(m_status);
    return true;
}

void usb2uartworkthread::readClock() {
    if (const uint8_t *answer = askStatus(false, false)) {
        // The answer goes into a local record, not m_status, so reading the clock does not replace
        // the status that other commands build on.
        status_response clock{};
        std::memcpy(&clock, answer, sizeof clock);
        m_host->setDevClockTime(static_cast<long long>(tamselLocalTime(
            status::year4(clock), clock.iMon4, clock.iDay4, clock.iHour4, clock.iMin4, clock.iSecs4)));
    }
    m_host->postEvent(UiEvent::ClockRead);
}

bool usb2uartworkthread::readHistoryHeader(HistoryHeader &header) {
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const auto reply =
            exchange(buildHistoryHeaderFrame(static_cast<uint8_t>(m_dev.stationid)), 1000, kHeaderLength);
        // A stop leaves without an event; only three failed attempts are told to the host as a
        // failed download.
        if (stopped())
            return false;
        if (reply == LoggerLine::Reply::Answer && parseHistoryHeader(m_line.data(), kHeaderLength, header))
            return true;
        tlog("error ocurr ,request connect again %d", {attempt});
    }
    m_host->postEvent(UiEvent::DownloadFailed);
    return false;
}

bool usb2uartworkthread::takeHistoryHeader(const HistoryHeader &header, int model) {
    if (header.count == 0) {
        m_dev.data_number = 0;
        m_host->acceptHeader(0, m_dev.year, m_dev.mon, m_dev.day, m_dev.hour, m_dev.min, m_dev.sec);
        m_host->postEvent(UiEvent::NoRecords);
        return false;
    }
    // More records than the logger holds, or more blocks than one byte can number, would make the block
    // numbers wrap and fill the data set with copies of earlier records: such a header is refused.
    const int limit =
        std::min({status::capacity(model), 256 * historyBlockSize(model), tamseldevice::kCapacity});
    if (header.count > limit) {
        tlog("history header refused: %d records, at most %d", {header.count, limit});
        m_host->downloadNotice(msgf("msg206", {header.count, limit}));
        m_host->postEvent(UiEvent::DownloadShort);
        return false;
    }
    m_dev.data_number = header.count;
    m_dev.year = static_cast<int16_t>(header.year);
    m_dev.mon = header.mon;
    m_dev.day = header.day;
    m_dev.hour = header.hour;
    m_dev.min = header.min;
    m_dev.sec = header.sec;
    m_host->acceptHeader(header.count, header.year, header.mon, header.day, header.hour, header.min,
                         header.sec);
    tlog("%d,%d,%d,%d,%d,%d", {header.year, header.mon, header.day, header.hour, header.min, header.sec});
    return true;
}

// Asks for the same block until one answer is taken or a limit is reached. The two counters are
// separate and neither is reset: silence, a checksum error and silence again end the block, as the
// second silence counts.
usb2uartworkthread::BlockRead usb2uartworkthread::readBlock(int k, int expected, int wait,
                                                            QByteArray &previous) {
    const uint8_t st = static_cast<uint8_t>(m_dev.stationid);
    int silent = 0;
    int wrong = 0;
    QByteArray repeated; // an answer to this block that repeated the one before
    for (;;) {
        // Looked at before each request, so a cancel takes effect between exchanges. A stop
        // noticed here also returns Cancelled; downloadHistory tells the two apart by testing
        // stopped after its loop.
        if (m_host->cancelRequested() || stopped())
            return BlockRead::Cancelled;
        if (!m_port.present())
            return BlockRead::PortLost;
        const auto reply = exchange(buildBlockFrame(st, k), wait, expected, blockChecksumOk);
        if (stopped())
            return BlockRead::Stopped;
        if (reply == LoggerLine::Reply::Silent) {
            ++silent;
            if (silent >= 2) {
                tlog("error %d ocurr ,cancel history data %d", {silent, k});
                return BlockRead::Unreadable;
            }
            tlog("error %d ocurr ,request history data again %d", {silent, k});
            continue;
        }
        if (reply != LoggerLine::Reply::Answer) {
            // The distinction serves the log only; all three kinds count towards the same limit,
            // the tenth ending the block.
            if (reply == LoggerLine::Reply::OutOfStep)
                tlog("answer out of step ,request history data again %d", {k});
            else if (m_line.received() != expected)
                tlog("length error %d ocurr ,request history data again %d", {m_line.received(), k});
            else
                tlog("checksum error ocurr ,request history data again %d", {k});
            if (++wrong >= kMaxChecksumTries) {
                tlog("checksum error %d ocurr ,cancel history data %d", {wrong, k});
                return BlockRead::Unreadable;
            }
            continue;
        }
        // An answer that repeats the one taken for the block before may be that answer sent twice, late
        // enough to look like this one's: once the line has fallen quiet it is asked for again, and
        // taken when the logger gives the same bytes afresh (its records are then the same).
        const QByteArray answer(reinterpret_cast<const char *>(m_line.data()), expected);
        // The first repeat is remembered and asked for again; the same bytes a second time equal
        // repeated and are taken. For block 0 previous is empty and cannot match, and a shorter
        // last block cannot equal a full one.
        if (answer == previous && answer != repeated) {
            tlog("answer repeats block %d ,request history data again %d", {k - 1, k});
            m_line.settle({expected, wait});
            repeated = answer;
            if (++wrong >= kMaxChecksumTries)
                return BlockRead::Unreadable;
            continue;
        }
        previous = answer;
        return BlockRead::Taken;
    }
}

usb2uartworkthread::Outcome usb2uartworkthread::downloadHistory() {
    HistoryHeader header;
    if (!readHistoryHeader(header))
        return Outcome::Done;
    const int model = status::modelCode(m_status);
    if (!takeHistoryHeader(header, model))
        return Outcome::Done;
    const bool fahrenheit = status::fahrenheit(m_status);
    const int s = historySampleSize(model);
    const int b = historyBlockSize(model);
    const int n = header.count;
    if (!pause(200))
        return Outcome::Done;
    tlog("uart->rdevice->data_number=%d", {static_cast<int>(m_dev.data_number)});

    // Rounds up, so a partly filled last block counts: 1200 records in blocks of 500 give 1699 /
    // 500 = 3. The limit in takeHistoryHeader keeps k within one byte.
    const int blocks = (n + b - 1) / b;
    const int wait = b == 500 ? 800 : 200;
    int t = 0, h = 0;
    QByteArray previous; // the answer taken for the block before
    bool cancelled = false;
    bool unreadable = false; // a block that never arrived whole ended the download
    std::vector<std::pair<int, int>> decoded;

    for (int k = 0; k < blocks && !cancelled && !unreadable; ++k) {
        // Two bytes beyond the samples, and the last block holds only the rest: with 1200 records
        // of 4 bytes in blocks of 500, block 2 is 2 + 4 * 200 = 802 bytes.
        const int expected = 2 + s * std::min(b, n - k * b);
        const BlockRead read = readBlock(k, expected, wait, previous);
        if (read == BlockRead::Stopped)
            return Outcome::Done;
        if (read == BlockRead::PortLost) {
            m_host->postEvent(UiEvent::DownloadClosed);
            m_port.close();
            bPopupMsgNoDev = true;
            return Outcome::PortLost;
        }
        cancelled = read == BlockRead::Cancelled;
        unreadable = read == BlockRead::Unreadable;
        if (read != BlockRead::Taken)
            break;
        const int q = decodeBlock(m_line.data(), expected, model, fahrenheit, k, m_dev);
        // Each pair is a start and an end one past the last record: a full block 1 of 500 records
        // gives 500 and 1000.
        decoded.emplace_back(k * b, k * b + q);
        t = std::min(t + q, n);
        if (s == 4)
            h = std::min(h + q, n);
        // For block 1 of 500 with 1200 records, p is 1000 and the bar shows 83 percent.
        const long long p = static_cast<long long>(k) * b + q;
        m_host->downloadProgress(t, static_cast<int>(p * 100 / n), msgf("msg115", {t, n}));
        if (p >= n)
            pause(1000); // the full bar stays in view a moment
    }
    // A stop drops the records read so far, while a cancel or an unreadable block goes on to hand
    // them over.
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
    // all_of is true for an empty range, so without the h > 0 test a download with no humidity
    // values would be reported as a failed sensor. For temperature, the return above already
    // ensures t > 0.
    const bool humiFailed = h > 0 && std::all_of(m_dev.humi.begin(), m_dev.humi.begin() + h,
                                                 [](int16_t v) { return v == kSensorFailure; });
    m_dev.iDowntempCount = t;
    m_dev.iDownhumiCount = h;
    auto result = std::make_shared<DownloadResult>(DownloadResult{m_dev, tempFailed, humiFailed});
    result->decoded = std::move(decoded);
    // The host is asked again because a cancel may arrive after the last block was taken, for
    // instance during the pause at the full bar.
    result->cancelled = cancelled || m_host->cancelRequested();
    if (result->cancelled)
        result->data.initself(t);
    // The result is moved away and must not be used after this line. It is handed over before the
    // events that show it, so the host has the data when they are handled.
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
