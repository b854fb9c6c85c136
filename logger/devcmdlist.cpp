/*
 * A bounded queue kept packed towards slot 0, so the first slot alone tells whether a command is
 * pending. Adding notifies the waiting worker, and taking shifts the rest forward.
 */
#include "logger/devcmdlist.h"

#include <utility>

bool devcmdlist::addcmd(int code, const QByteArray &frame) {
    if (code == 0)
        return false;
    std::lock_guard<std::mutex> l(m_lock);
    for (auto &slot : m_slots) {
        if (slot.code == 0) {
            slot.code = code;
            slot.frame = frame;
            m_added.notify_all();
            return true;
        }
    }
    return false;
}

bool devcmdlist::waitForCommand(std::chrono::duration<double, std::milli> span,
                                const std::function<bool()> &stop) {
    std::unique_lock<std::mutex> l(m_lock);
    // stop is called with the lock held, so it must not call back into this list.
    m_added.wait_for(l, span, [&] { return m_slots[0].code != 0 || stop(); });
    return m_slots[0].code != 0;
}

void devcmdlist::wake() {
    // Taking the lock keeps the notice from falling between a waiter's look at stop and its sleep.
    std::lock_guard<std::mutex> l(m_lock);
    m_added.notify_all();
}

PendingCommand devcmdlist::getnextcmd() {
    std::lock_guard<std::mutex> l(m_lock);
    PendingCommand first = std::move(m_slots[0]);
    m_slots[0] = PendingCommand{};
    removeFirst();
    return first;
}

void devcmdlist::removecmd() {
    std::lock_guard<std::mutex> l(m_lock);
    removeFirst();
}

int devcmdlist::count() const {
    std::lock_guard<std::mutex> l(m_lock);
    int n = 0;
    for (const auto &slot : m_slots)
        n += slot.code != 0 ? 1 : 0;
    return n;
}

// The caller must hold m_lock, which cannot be locked twice by one thread.
void devcmdlist::removeFirst() {
    for (int i = 0; i + 1 < kSlots; ++i)
        m_slots[i] = std::move(m_slots[i + 1]);
    m_slots[kSlots - 1] = PendingCommand{};
}
