/*
 * Lays a finished download over the samples held before it, and measures how far its records run
 * without a gap. Both walk `decoded`, the half-open position ranges the download filled; what lies
 * between two ranges was skipped.
 */
#include "logger/DownloadResult.h"

#include "logger/SampleSummary.h"

#include <algorithm>

tamseldevice DownloadResult::appliedOver(const tamseldevice &d, int stationid, int recordinterval) const {
    tamseldevice next = data;
    next.stationid = stationid;
    next.recordinterval = recordinterval;
    const int keepUpTo =
        cancelled ? std::clamp(next.iDowntempCount, 0, tamseldevice::kCapacity) : tamseldevice::kCapacity;
    const auto keep = [&](int from, int to) {
        to = std::min(to, keepUpTo);
        if (from >= to)
            return;
        std::copy(d.temp.begin() + from, d.temp.begin() + to, next.temp.begin() + from);
        if (next.havehumi)
            std::copy(d.humi.begin() + from, d.humi.begin() + to, next.humi.begin() + from);
    };
    if (!next.havehumi) // a temperature-only download writes no humidity
        std::copy(d.humi.begin(), d.humi.begin() + keepUpTo, next.humi.begin());
    int from = 0;
    // With the ranges [0, 100) and [200, 300) the loop restores positions 100 to 199, and the call
    // after it those from 300 on, up to keepUpTo.
    for (const auto &[first, last] : decoded) {
        keep(from, first);
        from = std::max(from, last);
    }
    keep(from, tamseldevice::kCapacity);
    updateSummary(next);
    return next;
}

int DownloadResult::recordsInPlace() const {
    int covered = 0;
    for (const auto &[first, last] : decoded) {
        if (first != covered)
            break;
        covered = last;
    }
    return std::min(covered, data.iDowntempCount);
}
