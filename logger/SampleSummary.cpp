/*
 * Reduces a data set's temperature and humidity samples to highest, lowest and average, and stores
 * them in the data set.
 */
#include "logger/SampleSummary.h"

#include "logger/status_response.h"
#include "logger/tamseldevice.h"

#include <algorithm>

SampleSummary summarize(const int16_t *samples, int n) {
    SampleSummary r;
    if (!samples || n <= 0)
        return r;
    long long sum = 0;
    int hi = 0, lo = 0, count = 0;
    for (int i = 0; i < n; ++i) {
        const int v = samples[i];
        if (v == kSensorFailure)
            continue;
        // The first valid sample sets both limits; starting from 0 would give -50 and -20 a
        // highest value of 0.
        if (count == 0) {
            hi = lo = v;
        } else {
            hi = std::max(hi, v);
            lo = std::min(lo, v);
        }
        sum += v;
        ++count;
    }
    if (count == 0)
        return r;
    r.max = hi;
    r.min = lo;
    // For example, -5 and -10 sum to -15 and average -7.
    r.avg = static_cast<int>(sum / count); // integer division truncates toward zero
    r.valid = count;
    return r;
}

void updateSummary(tamseldevice &dev) {
    // The counts are clamped so that the scan stays inside the sample arrays.
    const int nh = std::clamp(dev.iDownhumiCount, 0, tamseldevice::kCapacity);
    const int nt = std::clamp(dev.iDowntempCount, 0, tamseldevice::kCapacity);
    const SampleSummary h = summarize(dev.humi.data(), nh);
    dev.imaxhumi = h.max;
    dev.iminhumi = h.min;
    dev.ipjhumi = h.avg;
    const SampleSummary t = summarize(dev.temp.data(), nt);
    dev.imaxtemp = t.max;
    dev.imintemp = t.min;
    dev.ipjtemp = t.avg;
}
