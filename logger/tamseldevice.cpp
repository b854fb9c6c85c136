/*
 * Sizes both sample arrays to full capacity and clears their tails on request.
 */
#include "logger/tamseldevice.h"

#include "core/tlog.h"

#include <algorithm>

tamseldevice::tamseldevice() : tamseldevice(WorkingCopy{}) {
    tlog("tamseldevice init");
}

tamseldevice::tamseldevice(WorkingCopy) : temp(kCapacity, 0), humi(kCapacity, 0) {
    initself(0);
}

void tamseldevice::initself(int n) {
    // A negative n clears everything; one past the capacity clears nothing.
    n = std::clamp(n, 0, kCapacity);
    std::fill(temp.begin() + n, temp.end(), 0);
    std::fill(humi.begin() + n, humi.end(), 0);
}
