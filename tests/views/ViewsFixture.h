#pragma once
// Shared helpers of the view tests: a status record with limits and a data set from given readings.
#include <vector>

#include "logger/status_response.h"
#include "logger/tamseldevice.h"

// A status record of a temperature-and-humidity model with the given limits (tenths, in the unit).
inline status_response limitsRecord(int up, int down, int hup, int hdown, bool fahrenheit = false) {
    status_response s{};
    s.product_type[1] = 42;
    setBe16(s.iUptemp, up);
    setBe16(s.iDowntemp, down);
    setBe16(s.iupshidu, hup);
    setBe16(s.idownshidu, hdown);
    s.iTemp = fahrenheit ? kFahrenheitUnit : 0;
    return s;
}

// The readings from 2026-03-01 10:00:00, one every interval seconds; humidity when h is not empty.
inline void fillDevice(tamseldevice &d, const std::vector<int> &t, const std::vector<int> &h,
                       int interval = 60) {
    d.year = 2026;
    d.mon = 3;
    d.day = 1;
    d.hour = 10;
    d.min = 0;
    d.sec = 0;
    d.recordinterval = interval;
    for (size_t i = 0; i < t.size(); ++i)
        d.temp[i] = static_cast<int16_t>(t[i]);
    for (size_t i = 0; i < h.size(); ++i)
        d.humi[i] = static_cast<int16_t>(h[i]);
    d.iDowntempCount = static_cast<int>(t.size());
    d.iDownhumiCount = static_cast<int>(h.size());
    d.havehumi = h.empty() ? 0 : 1;
}
