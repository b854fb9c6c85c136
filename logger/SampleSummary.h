#pragma once
// The highest, lowest and average sample of a data set. Computed once, where a download or a load
// completes; the views and the reports only read it.
#include <cstdint>

class tamseldevice;

struct SampleSummary {
    int max = 0, min = 0, avg = 0; // all 0 when no sample is valid
    int valid = 0;
};

// Highest, lowest and truncated average of samples[0..n), failed readings (8888) left out.
SampleSummary summarize(const int16_t *samples, int n);
// Writes imaxtemp/imintemp/ipjtemp and imaxhumi/iminhumi/ipjhumi into the data set.
void updateSummary(tamseldevice &dev);
