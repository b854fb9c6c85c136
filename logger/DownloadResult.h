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

    // Writes the download into the application's data set. Positions the download did not decode (a
    // skipped block, past the count) keep the samples the data set held there, not those of the
    // worker's earlier downloads; a cancelled download leaves 0 past its count. The station and the
    // interval come with every status record and stay as the last one left them. The summary
    // (highest, lowest, average) is computed here, once. The arrays keep their place: the curve view
    // holds pointers into them (put_temp, put_humi); the other views and the reports reach them through
    // the data set.
    void applyTo(tamseldevice &d) const;
};
