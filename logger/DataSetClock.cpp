/*
 * Derives every time from the first sample's date fields plus a number of seconds, passed through
 * SampleClock::afterFirst to tamselLocalTime.
 */
#include "logger/DataSetClock.h"

#include "core/localtime.h"
#include "logger/status_response.h"
#include "logger/tamseldevice.h"

namespace dataclock {
SampleClock SampleClock::of(const tamseldevice &dev) {
    return {dev.year, dev.mon, dev.day, dev.hour, dev.min, dev.sec, dev.recordinterval};
}

time_t SampleClock::afterFirst(long long seconds) const {
    return tamselLocalTime(year, mon, day, hour, min, sec + seconds);
}

time_t timeAfterFirst(const tamseldevice &dev, long long seconds) {
    return SampleClock::of(dev).afterFirst(seconds);
}

time_t sampleTime(const tamseldevice &dev, int i) {
    return SampleClock::of(dev).sample(i);
}

time_t lastDownloadedSample(const tamseldevice &dev) {
    return sampleTime(dev, dev.iDowntempCount - 1);
}

// With equal intervals this agrees with lastDownloadedSample: 10 samples at 60 s give 600 - 60 =
// 540 s. If the status record's interval differs from the stored one, the two rules part.
time_t lastDownloadedAtLoggerInterval(const status_response &st, const tamseldevice &dev) {
    const long long span = static_cast<long long>(status::intervalSeconds(st)) * dev.iDowntempCount;
    return timeAfterFirst(dev, span - dev.recordinterval);
}
} // namespace dataclock
