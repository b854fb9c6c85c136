#include "core/tlog.h"

#include <cstdio>
#include <mutex>

void tlog(const QString &line) {
    static std::mutex lock;
    const QByteArray bytes = line.toUtf8();
    std::lock_guard<std::mutex> l(lock);
    std::fwrite(bytes.constData(), 1, bytes.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}
