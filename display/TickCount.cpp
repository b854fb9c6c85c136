/*
 * Combines seconds and microseconds in 64 bits, so that only the final cast wraps.
 */
#include "display/TickCount.h"

#include <sys/time.h>

uint32_t GetTicKCount() {
    struct timeval tv {};
    if (gettimeofday(&tv, nullptr) != 0)
        return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(tv.tv_sec) * 1000u +
                                 static_cast<uint64_t>(tv.tv_usec) / 1000u);
}
