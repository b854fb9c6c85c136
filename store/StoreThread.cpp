/*
 * Runs queued jobs one at a time on a single thread; run, busy, loop and the destructor share the
 * queue and flags under m_lock.
 */
#include "store/StoreThread.h"

// The thread enters loop at once, so m_thread must stay the last member: lock, queue and flags
// have to exist before it.
StoreThread::StoreThread(Post post) : m_post(std::move(post)), m_thread([this] { loop(); }) {}

StoreThread::~StoreThread() {
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_stopping = true;
        m_jobs.clear();
    }
    m_wake.notify_all();
    m_thread.join();
}

void StoreThread::run(std::function<void()> work, std::function<void()> answer) {
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_jobs.push_back({std::move(work), std::move(answer)});
    }
    m_wake.notify_all();
}

bool StoreThread::busy() const {
    std::lock_guard<std::mutex> l(m_lock);
    return m_running || !m_jobs.empty();
}

void StoreThread::loop() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> l(m_lock);
            m_wake.wait(l, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_running = true;
        }
        // Called without the lock, so run and busy need not wait for slow work.
        if (job.work)
            job.work();
        {
            std::lock_guard<std::mutex> l(m_lock);
            m_running = false;
            // Stopping during the work drops this job's answer too.
            if (m_stopping)
                return;
        }
        if (job.answer)
            m_post(std::move(job.answer));
    }
}
