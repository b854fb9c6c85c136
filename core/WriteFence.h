#pragma once
// A file that another thread is writing: whoever reads it waits until the write under way has ended,
// so that a reader never takes the file as it was before (the curve picture of the data set shown
// before, say). Writes are counted: several may be under way.
#include <condition_variable>
#include <mutex>

class WriteFence {
public:
    void begin() {
        std::lock_guard<std::mutex> l(m_lock);
        ++m_writing;
    }
    void end() {
        {
            std::lock_guard<std::mutex> l(m_lock);
            --m_writing;
        }
        m_done.notify_all();
    }
    // Any thread; returns at once when nothing is being written.
    void wait() const {
        std::unique_lock<std::mutex> l(m_lock);
        m_done.wait(l, [this] { return m_writing == 0; });
    }

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_done;
    int m_writing = 0;
};
