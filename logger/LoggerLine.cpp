#include "logger/LoggerLine.h"

#include "core/tlog.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
// Waits are cut into slices this long, so that a stop is seen soon.
constexpr double kSliceMs = 20;
} // namespace

LoggerLine::LoggerLine(LoggerPort &port, std::function<double()> pacing, std::function<bool()> stopped)
    : m_port(port), m_pacing(std::move(pacing)), m_stopped(std::move(stopped)) {}

void LoggerLine::reset() {
    m_last.clear();
    m_owed = 0;
    m_len = 0;
}

int LoggerLine::readFor(Millis span, bool keep) {
    std::array<uint8_t, 512> scratch{};
    const bool into = keep && m_len < kCapacity;
    const Millis wait(std::clamp(span.count(), 0.0, kSliceMs));
    const int n = into ? m_port.read(m_buf.data() + m_len, kCapacity - m_len, wait)
                       : m_port.read(scratch.data(), static_cast<int>(scratch.size()), wait);
    if (n <= 0)
        return n;
    m_lastByte = Clock::now();
    if (into)
        m_len += n;
    return n;
}

bool LoggerLine::quietFor(Millis quiet, Clock::time_point limit) {
    int discarded = 0;
    for (;;) {
        const auto now = Clock::now();
        const Millis silent = now - m_lastByte;
        if (silent >= quiet)
            break;
        if (now >= limit || m_stopped()) {
            m_troubled = true;
            tlog("the line did not fall quiet: %d bytes discarded", {discarded});
            return false;
        }
        const int n = readFor(std::min(quiet - silent, Millis(limit - now)), false);
        if (n < 0)
            break; // nothing more can come
        discarded += n;
    }
    if (discarded > 0) {
        m_troubled = true;
        tlog("%d bytes out of turn discarded", {discarded});
    }
    return true;
}

void LoggerLine::drain() {
    // The answers still owed to the last request are discarded until their time is up. Not sooner
    // once bytes enough for them have come: a logger that repeats its answers would have a copy
    // counted for the answer still on its way.
    int discarded = 0;
    while (!m_stopped()) {
        const auto now = Clock::now();
        if (now >= m_owedUntil)
            break;
        const int n = readFor(m_owedUntil - now, false);
        if (n < 0)
            break;
        discarded += n;
    }
    if (discarded > 0) {
        m_troubled = true;
        tlog("%d bytes of a late answer discarded", {discarded});
    }
    m_owed = 0;
}

void LoggerLine::settle(const Expect &expect) {
    const Millis longer = std::max(scaled(expect.pauseMs), scaled(kLongerWaitMs));
    const Millis quiet = m_troubled ? longer : std::max(Millis(kGuardMs), scaled(expect.pauseMs));
    quietFor(quiet, Clock::now() + span(quiet + longer));
}

LoggerLine::Reply LoggerLine::outOfStep(const Expect &expect, int bytes) {
    // Whatever is still coming belongs to the same confusion: it goes too, before anything is asked.
    settle(expect);
    m_troubled = true;
    tlog("answer out of step: %d bytes where %d were due, discarded", {bytes, expect.length});
    // The bytes held the answers of as many sendings as they could.
    m_owed -= std::min(m_owed, std::max(1, bytes / std::max(1, expect.length)));
    m_len = 0;
    return Reply::OutOfStep;
}

LoggerLine::Reply LoggerLine::whole(const Expect &expect, Millis pause, bool late) {
    // Alone only if nothing follows within the guard time.
    int more = 0;
    for (Millis silent(Clock::now() - m_lastByte); silent < Millis(kGuardMs);
         silent = Clock::now() - m_lastByte) {
        const int n = readFor(Millis(kGuardMs) - silent, true);
        if (n < 0)
            break;
        more += n;
    }
    if (more > 0)
        return outOfStep(expect, m_len);
    --m_owed;
    m_troubled = m_troubled || late;
    if (expect.check && !expect.check(m_buf.data(), m_len)) {
        m_troubled = true;
        return Reply::Wrong;
    }
    if (m_owed > 0) // another sending of this request may still be answered
        m_owedUntil = std::max(m_owedUntil, Clock::now() + (Clock::now() - m_firstOwed) + span(pause));
    return Reply::Answer;
}

LoggerLine::Reply LoggerLine::ask(const QByteArray &request, const Expect &expect,
                                  const std::function<void()> &sent) {
    const Millis pause = scaled(expect.pauseMs);
    const Millis longer = std::max(pause, scaled(kLongerWaitMs));
    if (m_owed > 0 && request != m_last)
        drain();
    m_len = 0;
    if (!quietFor(Millis(kGuardMs), Clock::now() + span(longer)))
        return m_stopped() ? Reply::Stopped : Reply::OutOfStep;
    m_port.write(reinterpret_cast<const uint8_t *>(request.constData()), static_cast<int>(request.size()));
    const auto at = Clock::now();
    if (sent)
        sent();
    if (request != m_last) {
        m_last = request;
        m_owed = 0;
    }
    if (m_owed++ == 0)
        m_firstOwed = at;

    const auto due = at + span(pause);
    const auto end = at + span(longer);
    bool late = false;
    for (;;) {
        if (m_stopped())
            return Reply::Stopped;
        if (m_len > expect.length)
            return outOfStep(expect, m_len);
        if (m_len == expect.length)
            return whole(expect, pause, late || Clock::now() >= due);
        const auto now = Clock::now();
        if (now >= end)
            break;
        if (now >= due && !late) {
            late = m_troubled = true;
            tlog("answer late: %d bytes after %d ms, waiting up to %d ms",
                 {m_len, static_cast<int>(pause.count()), static_cast<int>(longer.count())});
        }
        // Once late, a logger that has gone is not waited for.
        if (late && !m_port.present())
            break;
        if (readFor(end - now, true) < 0)
            break;
    }
    m_troubled = true;
    if (m_len == 0) {
        tlog("read error");
        m_owedUntil = std::max(m_owedUntil, Clock::now() + span(longer));
        return Reply::Silent;
    }
    --m_owed; // a part of an answer, the rest lost or still coming: what comes is out of turn
    return Reply::Wrong;
}
