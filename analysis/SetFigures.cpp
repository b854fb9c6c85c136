/*
 * Condenses a data set into one SetFigures value by combining the sample summary, the alarm
 * analysis and the mean kinetic temperature. Each quantity is empty rather than zero when it has
 * no valid reading.
 */
#include "analysis/SetFigures.h"

#include "analysis/AlarmEvents.h"
#include "analysis/MeanKinetic.h"
#include "logger/DataSetClock.h"
#include "logger/SampleSummary.h"
#include "logger/tamseldevice.h"

#include <algorithm>

namespace {
std::optional<QuantityFigures> quantity(const std::vector<int16_t> &samples, int n, const LimitEvents &up,
                                        const LimitEvents &down) {
    const SampleSummary s = summarize(samples.data(), n);
    if (s.valid == 0)
        return std::nullopt;
    // The order must match the fields of QuantityFigures. With a 60 second interval, 3 samples at
    // the upper limit and 2 at the lower give 300 seconds.
    return QuantityFigures{s.max, s.min, s.avg, s.valid, up.totalSeconds + down.totalSeconds};
}
} // namespace

QString beyondText(long long seconds) {
    return QString::asprintf("%02lld:%02lld:%02lld", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
}

SetFigures setFigures(const status_response &st, const tamseldevice &dev, double activation) {
    SetFigures f;
    f.fahrenheit = status::fahrenheit(st);
    f.records = std::clamp(dev.iDowntempCount, 0, tamseldevice::kCapacity);
    // There is no sample 0 to take a time from; the times stay 0 and the optionals empty.
    if (f.records == 0)
        return f;
    f.first = dataclock::sampleTime(dev, 0);
    f.last = dataclock::lastDownloadedSample(dev);
    const DataSetAnalysis alarms = analyseAlarms(dev, alarmLimits(st));
    // analyseAlarms clamps the count the same way, so extremes and alarm time cover the same
    // samples.
    f.temp = quantity(dev.temp, f.records, alarms.temp.upper, alarms.temp.lower);
    if (dev.havehumi)
        f.humi = quantity(dev.humi, std::clamp(dev.iDownhumiCount, 0, tamseldevice::kCapacity),
                          alarms.humi.upper, alarms.humi.lower);
    f.mkt = meanKineticTemperature(dev, f.fahrenheit, activation);
    return f;
}
