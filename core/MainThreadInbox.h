#pragma once
// How work on other threads hands its answers to the main thread: each answer waits in a queue under a
// lock of our own, and a byte written to a pipe wakes the main thread, which runs the answers in the
// order posted. Nothing of the toolkit's is made on the other threads: the lock is the whole hand-over,
// and ThreadSanitizer sees it (it does not see inside the toolkit's event queue).
#include <QObject>
#include <deque>
#include <functional>
#include <mutex>

class QSocketNotifier;

class MainThreadInbox : public QObject {
    Q_OBJECT
public:
    // On the thread that is to run the answers.
    explicit MainThreadInbox(QObject *parent = nullptr);
    ~MainThreadInbox() override;

    // Any thread. The answer runs on the thread this object lives on, unless it has gone by then.
    void post(std::function<void()> answer);

private:
    void deliver();

    int m_wake[2] = {-1, -1}; // the pipe: read end, write end
    QSocketNotifier *m_notifier = nullptr;
    std::mutex m_lock;
    std::deque<std::function<void()>> m_answers;
};
