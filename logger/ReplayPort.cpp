/*
 * Plays a recorded exchange back through the port calls. open() queues the recording's opening
 * events once; write() matches a request against the next recorded one and queues the events that
 * followed it. Bytes and plug changes wait in two queues with their due times, from which read()
 * hands out due bytes and applyChanges() takes over the plug state. Once end() has dropped the
 * recording, the port cannot be opened again.
 */
#include "logger/ReplayPort.h"

#include "core/mytamsel.h"
#include "core/tlog.h"
#include "logger/LoggerFrames.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace {
constexpr uint8_t kClockCommand = 0x07;
constexpr int kClockFrameLength = 12;

QString hexText(const QByteArray &bytes) {
    return QString::fromLatin1(recordingHex(bytes));
}
} // namespace

ReplayPort::ReplayPort(const QString &path, Ended ended) : m_path(path), m_ended(std::move(ended)) {
    m_recording = readExchangeRecording(path, &m_problem);
    if (m_recording)
        tlog("replay %@: %d requests", {path, static_cast<int>(m_recording->requests.size())});
}

bool ReplayPort::sameRequest(const QByteArray &sent, const QByteArray &recorded) {
    if (sent == recorded)
        return true;
    // A clock frame carries the computer's time of the moment: the same frame if all else is, and whole.
    const auto *s = reinterpret_cast<const uint8_t *>(sent.constData());
    // The length test comes first because s[2] and s[11] are read unchecked. Bytes 4 to 10 may
    // differ; the first four must match, and byte 11 must be the check value of the 11 before it.
    return sent.size() == kClockFrameLength && recorded.size() == kClockFrameLength &&
           s[2] == kClockCommand && sent.left(4) == recorded.left(4) &&
           check_buffer(s, kClockFrameLength - 1) == s[kClockFrameLength - 1];
}

// A port that is open at this moment stays open: later writes are accepted and reads run out with
// 0, while present() and a new open() return false.
void ReplayPort::end(const QString &why) {
    m_recording.reset();
    m_bytes.clear();
    m_changes.clear();
    m_plugged = m_pluggedAtLast = false;
    tlog("%@", {why});
    if (!m_told && m_ended) {
        m_told = true;
        m_ended(why);
    }
}

void ReplayPort::applyChanges() {
    const auto now = Clock::now();
    while (!m_changes.empty() && m_changes.front().at <= now) {
        m_plugged = m_changes.front().plugged;
        m_changes.pop_front();
    }
}

void ReplayPort::schedule(const std::vector<RecordedEvent> &events, Clock::time_point from) {
    // Times count from the end of what is already queued. If the logger is busy for another 30 ms
    // and the answer was recorded 50 ms after its request, the bytes fall due 80 ms from now.
    m_busyUntil = std::max(m_busyUntil, from);
    for (const RecordedEvent &e : events) {
        const auto at = from + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double, std::milli>(e.afterMs));
        m_busyUntil = std::max(m_busyUntil, at);
        if (e.kind == RecordedEvent::Kind::Bytes) {
            m_bytes.push_back({at, e.bytes});
        } else {
            // This runs ahead of m_plugged, which changes when the time comes, so write() can tell
            // whether the logger will still be there after the queued events.
            m_pluggedAtLast = e.kind == RecordedEvent::Kind::Back;
            m_changes.push_back({at, m_pluggedAtLast});
        }
    }
}

bool ReplayPort::open() {
    if (!m_recording) {
        if (!m_told && !m_problem.isEmpty())
            end(m_problem);
        return false;
    }
    applyChanges();
    if (!m_plugged)
        return false;
    m_open = true;
    // Reopening after a close or a replug must not play the opening events again.
    if (!m_openedOnce) {
        m_openedOnce = true;
        schedule(m_recording->opening, Clock::now());
    }
    tlog("open %@ OK", {m_path});
    return true;
}

void ReplayPort::close() {
    m_open = false;
    m_bytes.clear(); // what was on its way to a closed port is lost
}

bool ReplayPort::present() {
    applyChanges();
    return m_recording && m_plugged;
}

bool ReplayPort::findable() {
    return present();
}

bool ReplayPort::write(const uint8_t *data, int len) {
    if (!m_open)
        return false;
    tlog("write data %d", {len});
    // Heard only by a logger that is there once it has done with the request before.
    if (!m_recording || !m_pluggedAtLast)
        return true;
    const QByteArray sent(reinterpret_cast<const char *>(data), len);
    const auto &requests = m_recording->requests;
    if (m_next >= requests.size()) {
        end(msgf("msg431", {requests.empty() ? 1 : requests.back().line, hexText(sent)}));
        return true;
    }
    const RecordedRequest &want = requests[m_next];
    if (!sameRequest(sent, want.bytes)) {
        end(msgf("msg430", {want.line, hexText(sent), hexText(want.bytes)}));
        return true;
    }
    ++m_next;
    // Started from m_busyUntil when that is later than now, so this answer queues behind the one
    // before.
    schedule(want.after, std::max(Clock::now(), m_busyUntil));
    return true;
}

int ReplayPort::read(uint8_t *buffer, int capacity, std::chrono::duration<double, std::milli> wait) {
    if (!m_open)
        return -1;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(wait);
    for (;;) {
        const auto now = Clock::now();
        int n = 0;
        // Due chunks are joined up to capacity, and a chunk that does not fit keeps its rest. With
        // 8 and 6 bytes due and room for 10, this returns 10 and leaves 4 for the next call.
        while (n < capacity && !m_bytes.empty() && m_bytes.front().at <= now) {
            QByteArray &b = m_bytes.front().bytes;
            const int take = std::min(capacity - n, static_cast<int>(b.size()));
            std::copy_n(b.constData(), take, reinterpret_cast<char *>(buffer) + n);
            n += take;
            b.remove(0, take);
            if (b.isEmpty())
                m_bytes.pop_front();
        }
        if (n > 0) {
            tlog("read %d bytes", {n});
            return n;
        }
        // Tested after the queue, so a wait of 0 still delivers bytes already due.
        if (now >= deadline)
            return 0;
        std::this_thread::sleep_until(m_bytes.empty() ? deadline : std::min(deadline, m_bytes.front().at));
    }
}
