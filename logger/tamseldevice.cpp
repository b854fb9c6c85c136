#include "logger/tamseldevice.h"

#include "app/core/tlog.h"

#include <algorithm>

tamseldevice::tamseldevice() : temp(kCapacity, 0), humi(kCapacity, 0) {
    initself(0);
    tlog("tamseldevice init");
}

void tamseldevice::initself(int n) {
    n = std::clamp(n, 0, kCapacity);
    std::fill(temp.begin() + n, temp.end(), 0);
    std::fill(humi.begin() + n, humi.end(), 0);
}
