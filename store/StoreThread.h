#pragma once
// One thread for the operations on a store that may take seconds to answer (a database server that
// does not answer waits out its connect timeout): each operation's work runs there, in the order
// given, and its answer is handed back through post (to the main thread) in the same order. The work
// fills its own copies; the answer reads them once the work is done.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class StoreThread {
public:
    using Post = std::function<void(std::function<void()>)>;
    explicit StoreThread(Post post);
    // Work that has not started is dropped (its answer never comes); the work under way is waited for.
    ~StoreThread();
    StoreThread(const StoreThread &) = delete;
    StoreThread &operator=(const StoreThread &) = delete;

    void run(std::function<void()> work, std::function<void()> answer);
    // True while work is queued or under way.
    bool busy() const;

private:
    struct Job {
        std::function<void()> work, answer;
    };
    void loop();

    Post m_post;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_running = false; // a job's work is under way
    bool m_stopping = false;
    std::thread m_thread;
};
