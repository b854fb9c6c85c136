/*
 * Passes closures through a locked deque, with a pipe as the wake-up. post() queues first and
 * writes its byte second; the notifier on the read end calls deliver(), which empties the pipe
 * before the queue. An answer posted meanwhile is therefore either taken by the running loop or
 * leaves a byte that causes another call.
 */
#include "core/MainThreadInbox.h"

#include "core/tlog.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

MainThreadInbox::MainThreadInbox(QObject *parent) : QObject(parent) {
    if (::pipe(m_wake) != 0) {
        tlog("MainThreadInbox pipe: %s", {QString::fromLocal8Bit(std::strerror(errno))});
        m_wake[0] = m_wake[1] = -1;
    }
    // Non-blocking at both ends: the drain loop stops at an empty pipe, and a full pipe does not
    // hold up the poster.
    for (int fd : m_wake)
        if (fd >= 0) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    if (m_wake[0] >= 0) {
        m_notifier = new QSocketNotifier(m_wake[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &MainThreadInbox::deliver);
    }
}

MainThreadInbox::~MainThreadInbox() {
    // The notifier goes before the descriptor it watches is closed.
    delete m_notifier;
    for (int fd : m_wake)
        if (fd >= 0)
            ::close(fd);
}

void MainThreadInbox::post(std::function<void()> answer) {
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_answers.push_back(std::move(answer));
    }
    const char byte = 1;
    if (m_wake[1] >= 0) {
        const ssize_t written = ::write(m_wake[1], &byte, 1);
        (void)written; // a full pipe already holds a wake not yet taken: this answer goes with it
    }
}

void MainThreadInbox::deliver() {
    char drain[64];
    while (::read(m_wake[0], drain, sizeof drain) > 0) {
    }
    for (;;) {
        std::function<void()> answer;
        {
            std::lock_guard<std::mutex> l(m_lock);
            if (m_answers.empty())
                return;
            answer = std::move(m_answers.front());
            m_answers.pop_front();
        }
        // Runs with the lock released, so an answer may itself call post().
        answer();
    }
}
