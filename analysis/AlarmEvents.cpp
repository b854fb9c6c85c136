/*
 * Turns a data set's samples into alarm runs and extreme positions. One pass per quantity feeds
 * every sample to an upper and a lower run counter, which write straight into the result; sample
 * counts become seconds once the pass is over.
 */
#include "analysis/AlarmEvents.h"

#include "core/localtime.h"
#include "logger/DataSetClock.h"
#include "logger/tamseldevice.h"

#include <algorithm>

namespace {
struct RunCounter {
    LimitEvents &out;
    int run = 0;
    // Flags 0,1,1,0,1 give 2 events, firstIndex 1, samplesBeyond 3 and longestSamples 2.
    void step(bool beyond, int i) {
        if (beyond) {
            if (run == 0) {
                ++out.events;
                if (out.firstIndex < 0)
                    out.firstIndex = i;
            }
            ++run;
            ++out.samplesBeyond;
            out.longestSamples = std::max(out.longestSamples, run);
        } else {
            run = 0;
        }
    }
};

QuantityAnalysis analyse(const int16_t *v, int n, int upper, int lower, long long interval) {
    QuantityAnalysis q;
    q.present = true;
    RunCounter up{q.upper}, down{q.lower};
    for (int i = 0; i < n; ++i) {
        const int x = v[i];
        const bool valid = x != kSensorFailure;
        // A failed reading still goes to both counters, as not beyond: skipping it here would join
        // the runs on either side of it.
        up.step(valid && limitrule::atOrAboveUpper(x, upper), i);
        down.step(valid && limitrule::atOrBelowLower(x, lower), i);
        if (!valid)
            continue;
        // Strict comparisons keep the earliest index among equal values.
        if (q.highestIndex < 0 || x > v[q.highestIndex])
            q.highestIndex = i;
        if (q.lowestIndex < 0 || x < v[q.lowestIndex])
            q.lowestIndex = i;
    }
    for (LimitEvents *e : {&q.upper, &q.lower}) {
        e->totalSeconds = e->samplesBeyond * interval;
        e->longestSeconds = e->longestSamples * interval;
    }
    return q;
}
} // namespace

DataSetAnalysis analyseAlarms(const tamseldevice &dev, const AlarmLimits &lim) {
    DataSetAnalysis a;
    const int n = std::clamp(dev.iDowntempCount, 0, tamseldevice::kCapacity);
    const long long interval = std::max(dev.recordinterval, 0);
    a.temp = analyse(dev.temp.data(), n, lim.tempUp, lim.tempDown, interval);
    // Without humidity samples a.humi keeps its defaults, so its zero events leave withinLimits()
    // to the temperature.
    if (dev.iDownhumiCount > 0)
        a.humi =
            analyse(dev.humi.data(), std::min(n, dev.iDownhumiCount), lim.humiUp, lim.humiDown, interval);
    return a;
}

time_t analysisSampleTime(const tamseldevice &dev, int i) {
    return dataclock::sampleTime(dev, i);
}
