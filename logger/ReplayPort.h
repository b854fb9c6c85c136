#pragma once
// A recorded exchange (logger/ExchangeRecording.h) played back as the logger's port, under the same worker
// and line as a real one: each request the worker sends must be the next one the recording holds, and the
// logger's bytes then come as they came when it was recorded, at their times after the request. So a
// replayed answer passes the same checks, and a logger that answered late, twice or with bytes of its own
// does so again.
//
// The logger takes one request at a time and sends its bytes in the order recorded: a request that comes
// while it is still sending what the one before brought (a late answer, a copy) is taken once that is out,
// as the recorded logger did, and its answer never overtakes them. A request that comes while the logger is
// pulled out reaches nobody. A request that is not the next one recorded (the time
// in a clock frame aside: it is the computer's), or one after the last, ends the replay: the logger is then
// gone for good, and ended is told why, as it is when the recording cannot be read.
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

#include "logger/ExchangeRecording.h"
#include "logger/LoggerPort.h"

class ReplayPort : public LoggerPort {
public:
    using Ended = std::function<void(const QString &why)>;
    // The recording is read at once; ended is called on the worker's thread.
    ReplayPort(const QString &path, Ended ended);

    bool open() override;
    void close() override;
    bool present() override;
    bool findable() override;
    bool write(const uint8_t *data, int len) override;
    int read(uint8_t *buffer, int capacity, std::chrono::duration<double, std::milli> wait) override;
    QString opened() const override { return m_open ? m_path : QString(); }

    // The request and the recorded one are the same to the logger.
    static bool sameRequest(const QByteArray &sent, const QByteArray &recorded);

private:
    using Clock = std::chrono::steady_clock;
    struct Due {
        Clock::time_point at;
        QByteArray bytes;
    };
    struct Change {
        Clock::time_point at;
        bool plugged;
    };
    void schedule(const std::vector<RecordedEvent> &events, Clock::time_point from);
    void applyChanges(); // the plug changes due by now
    void end(const QString &why);

    QString m_path;
    Ended m_ended;
    std::optional<ExchangeRecording> m_recording;
    QString m_problem;   // why the recording cannot be replayed
    bool m_told = false; // ended has been called
    size_t m_next = 0;   // the next request expected
    bool m_open = false, m_openedOnce = false;
    bool m_plugged = true;       // now
    bool m_pluggedAtLast = true; // once everything scheduled has happened
    Clock::time_point m_busyUntil{};
    std::deque<Due> m_bytes;
    std::deque<Change> m_changes;
};
