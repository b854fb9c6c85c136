#pragma once
// The clock of a data set: the local time of each sample, and the end-time rules the reports and the
// report tab follow. Samples lie one stored interval apart from the first sample's time; daylight
// saving is the platform's.
#include <ctime>

class tamseldevice;
struct status_response;

namespace dataclock {
// The clock alone: the first sample's time and the interval, for a reader that keeps no data set.
struct SampleClock {
    int year = 0, mon = 0, day = 0, hour = 0, min = 0, sec = 0;
    int interval = 0; // seconds between samples
    static SampleClock of(const tamseldevice &dev);
    time_t afterFirst(long long seconds) const;
    time_t sample(int i) const { return afterFirst(static_cast<long long>(i) * interval); }
};

// The local time `seconds` after the first sample.
time_t timeAfterFirst(const tamseldevice &dev, long long seconds);
// The local time of sample i.
time_t sampleTime(const tamseldevice &dev, int i);

// End-time rules; each report names the one it follows.
// The last sample downloaded: count − 1 intervals after the first.
time_t lastDownloadedSample(const tamseldevice &dev);
// The samples downloaded at the logger's own interval, less one stored interval.
time_t lastDownloadedAtLoggerInterval(const status_response &st, const tamseldevice &dev);
} // namespace dataclock
