#pragma once
// The pending command list: ten slots, first in first out, shared by the main thread (adding) and the
// logger worker (taking) under one lock.
#include <QByteArray>
#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

struct PendingCommand {
    int code = 0;     // 0 = nothing pending
    QByteArray frame; // the complete request of commands 13, 14 and 15, built on the main thread
};

class devcmdlist {
public:
    static constexpr int kSlots = 10;

    // Stores the command in the first empty slot; false (and dropped) when all ten are taken or the
    // code is 0, which reads as an empty slot.
    bool addcmd(int code, const QByteArray &frame = {});
    // The first command (code 0 when the list is empty), removed from the list.
    PendingCommand getnextcmd();
    // Shifts the slots one place forward; the last becomes empty.
    void removecmd();
    int count() const;
    // Waits at most span for a command to be queued; wake() makes the wait look at stop again. True
    // when a command is pending.
    bool waitForCommand(std::chrono::duration<double, std::milli> span, const std::function<bool()> &stop);
    void wake();

private:
    void removeFirst();

    mutable std::mutex m_lock;
    std::condition_variable m_added;
    std::array<PendingCommand, kSlots> m_slots;
};
