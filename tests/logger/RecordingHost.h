/*
 * Stores what the worker reports through the LoggerHost overrides, so that a test on another
 * thread can wait for it and read it back. Most overrides go through note(), which changes the
 * lists and values under one mutex and then wakes the waiters; the read accessors copy the state
 * out under the same mutex. Separately from the lists, m_trace keeps the relative order of events
 * and hand-overs. The count of status requests and the cancel flag are atomics outside that mutex,
 * so changing them wakes no waiter.
 */
#pragma once
// A LoggerHost that records what the worker tells it, for the tests; every member is thread-safe.
#include "logger/LoggerHost.h"

#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

class RecordingHost : public LoggerHost {
    // The change and its trace entry are made under one lock, so a reader never sees one without
    // the other. An empty traceEntry changes the state but leaves the trace alone, as for the
    // clock or progress.
    template <class F> void note(const QString &traceEntry, F &&change) {
        {
            std::lock_guard<std::mutex> l(m_lock);
            change();
            if (!traceEntry.isEmpty())
                m_trace << traceEntry;
        }
        // All waiters are woken, since each may be waiting for a different condition and has to
        // test its own again.
        m_changed.notify_all();
    }
    // The auto return type yields a value, so the copy is finished before the lock is released and
    // the caller holds no reference into the lists.
    template <class F> auto locked(F &&read) const {
        std::lock_guard<std::mutex> l(m_lock);
        return read();
    }

public:
    struct Progress {
        int percent;
        QString text;
    };

    // Called on the worker thread after an event or a progress step is recorded.
    std::function<void(const QString &code)> onEvent;
    // steps is the length of the progress list, so it starts again at 1 after clear().
    std::function<void(int steps)> onProgress;

    void postEvent(UiEvent event) override {
        const QString code = eventCode(event);
        note(code, [&] { m_events << code; });
        // The callback runs after note() has released the mutex, which is not recursive, so it may
        // itself call accessors such as events().
        if (onEvent)
            onEvent(code);
    }
    void setFoundDevice(bool found) override {
        // Each report of a missing port adds one to m_lost, even when the port was already
        // missing: false, false, true, false gives 3.
        note({}, [&] {
            m_found = found;
            m_lost += found ? 0 : 1;
        });
    }
    void acceptStatus(const status_response &record) override {
        note(QStringLiteral("status"), [&] { m_statuses.push_back(record); });
    }
    void setDevClockTime(long long seconds) override {
        note({}, [&] { m_clock = seconds; });
    }
    void acceptHeader(int n, int year, int mon, int day, int hour, int min, int sec) override {
        note({}, [&] { m_header = {n, year, mon, day, hour, min, sec}; });
    }
    void downloadProgress(int, int percent, const QString &text) override {
        // The count is taken under the lock and carried out in a local, because the callback runs
        // unlocked.
        int steps = 0;
        note({}, [&] {
            m_progress.push_back({percent, text});
            steps = static_cast<int>(m_progress.size());
        });
        if (onProgress)
            onProgress(steps);
    }
    void acceptDownload(std::shared_ptr<const DownloadResult> result) override {
        note(QStringLiteral("data"), [&] { m_results.push_back(std::move(result)); });
    }
    void downloadNotice(const QString &text) override {
        note(QStringLiteral("notice"), [&] { m_notices << text; });
    }
    void curveHandOver() override {
        note(QStringLiteral("curve"), [] {});
    }
    void redrawCurve() override {
        note(QStringLiteral("redraw"), [] {});
    }
    void sourceEnded(const QString &why) override {
        note(QStringLiteral("ended"), [&] { m_ended << why; });
    }
    void statusRequestSent() override { ++m_statusSent; }
    bool cancelRequested() override { return m_cancel.load(); }

    void setCancel(bool c) { m_cancel = c; }
    int statusSent() const { return m_statusSent.load(); }

    // Waits until the events posted so far satisfy the predicate; false on timeout.
    bool waitFor(const std::function<bool(const QStringList &)> &done, int ms = 15000) {
        std::unique_lock<std::mutex> l(m_lock);
        // The predicate is tested before the first wait, so events already recorded count. It runs
        // with the mutex held and must use the list it is given, not call events() or another
        // locking member.
        return m_changed.wait_for(l, std::chrono::milliseconds(ms), [&] { return done(m_events); });
    }
    // Waits until the worker has found the port missing count times in all (every failed attempt to
    // open it counts).
    bool waitForLost(int count, int ms = 15000) {
        std::unique_lock<std::mutex> l(m_lock);
        return m_changed.wait_for(l, std::chrono::milliseconds(ms), [&] { return m_lost >= count; });
    }
    int lost() const {
        return locked([&] { return m_lost; });
    }
    // Waits until the event has been posted count times in all.
    bool waitForEvent(const QString &code, int count = 1, int ms = 15000) {
        return waitFor([&](const QStringList &e) { return e.count(code) >= count; }, ms);
    }

    QStringList events() const {
        return locked([&] { return m_events; });
    }
    // Events and hand-overs in order ("status", "data", "curve", "redraw" between the event codes).
    QStringList trace() const {
        return locked([&] { return m_trace; });
    }
    std::vector<status_response> statuses() const {
        return locked([&] { return m_statuses; });
    }
    std::vector<std::shared_ptr<const DownloadResult>> results() const {
        return locked([&] { return m_results; });
    }
    QStringList notices() const {
        return locked([&] { return m_notices; });
    }
    // Why the source ended, each time it said so.
    QStringList ended() const {
        return locked([&] { return m_ended; });
    }
    std::vector<Progress> progress() const {
        return locked([&] { return m_progress; });
    }
    std::vector<int> header() const {
        return locked([&] { return m_header; });
    }
    long long clock() const {
        return locked([&] { return m_clock; });
    }
    bool found() const {
        return locked([&] { return m_found; });
    }
    // Empties the lists and the header only. The lost count, found flag, clock, status request
    // count and cancel flag keep their values, so waitForLost() counts from construction, while
    // waitForEvent() counts from the last clear().
    void clear() {
        note({}, [&] {
            m_events.clear();
            m_trace.clear();
            m_statuses.clear();
            m_results.clear();
            m_progress.clear();
            m_header.clear();
            m_notices.clear();
            m_ended.clear();
        });
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    QStringList m_events, m_trace, m_notices, m_ended;
    int m_lost = 0;
    std::vector<status_response> m_statuses;
    std::vector<std::shared_ptr<const DownloadResult>> m_results;
    std::vector<Progress> m_progress;
    std::vector<int> m_header;
    long long m_clock = 0;
    bool m_found = false;
    std::atomic<int> m_statusSent{0};
    std::atomic<bool> m_cancel{false};
};
