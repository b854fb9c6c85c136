#pragma once
// A finished history download as the worker hands it to the main thread.
#include <utility>
#include <vector>

#include "logger/tamseldevice.h"

struct DownloadResult {
    tamseldevice data; // samples, counts, havehumi and the header fields of the finished download
    bool bFailureTempSensor = false;
    bool bFailureHumiSensor = false;
    // The sample positions [first, last) this download decoded, in order.
    std::vector<std::pair<int, int>> decoded{};
    bool cancelled = false;

    // The records from the first on that arrived each in its place: a skipped block ends them there,
    // since the gap behind it would read like samples.
    int recordsInPlace() const;
    // Every one of the announced records arrived, each in its place, and nothing cancelled it.
    bool whole(int announced) const {
        return !cancelled && data.iDowntempCount >= announced && recordsInPlace() >= data.iDowntempCount;
    }

    // The download over the samples `before`: positions the download did not decode (a skipped
    // block, past the count) keep the samples `before` held there, not those of the worker's earlier
    // downloads; a cancelled download leaves 0 past its count. The station and the interval are those
    // of the last status record. The summary (highest, lowest, average) is computed here, once. One
    // copy of the download's samples.
    tamseldevice appliedOver(const tamseldevice &before, int stationid, int recordinterval) const;
};
