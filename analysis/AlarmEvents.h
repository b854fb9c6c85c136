#pragma once
// Alarm events of a data set: runs of consecutive samples at or beyond a limit, for temperature and
// (where the data set has it) humidity, each for the upper and the lower limit; and where the
// highest and lowest values were first reached.
#include <ctime>

#include "analysis/AlarmLimits.h"

class tamseldevice;

struct LimitEvents {
    int events = 0;               // runs of consecutive samples at or beyond the limit
    int samplesBeyond = 0;        // samples in those runs
    int longestSamples = 0;       // samples in the longest run
    int firstIndex = -1;          // first sample of the first run; -1 when the limit was never reached
    long long totalSeconds = 0;   // samplesBeyond × interval
    long long longestSeconds = 0; // longestSamples × interval
};

struct QuantityAnalysis {
    bool present = false; // humidity: only for data sets with humidity samples
    LimitEvents upper, lower;
    int highestIndex = -1, lowestIndex = -1; // first sample of the highest and lowest valid value
};

struct DataSetAnalysis {
    QuantityAnalysis temp, humi;
    // No sample of any quantity at or beyond any limit.
    bool withinLimits() const {
        return temp.upper.events == 0 && temp.lower.events == 0 && humi.upper.events == 0 &&
               humi.lower.events == 0;
    }
};

// A sensor failure is no reading: it is never counted as beyond a limit and it ends a run.
DataSetAnalysis analyseAlarms(const tamseldevice &dev, const AlarmLimits &limits);

// Local time of sample i: the first sample's date and time plus i intervals.
time_t analysisSampleTime(const tamseldevice &dev, int i);
