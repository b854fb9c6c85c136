#pragma once
// Runs the event loop until a condition holds, for tests of what is queued to the main thread.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

// False after ms.
inline bool waitFor(const std::function<bool()> &done, int ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
