#pragma once
// One recording: the time of its first sample, the interval and the samples in tenths.
#include <cstdint>
#include <vector>

class tamseldevice {
public:
    static constexpr int kCapacity = 64000;

    tamseldevice();
    // A working copy (the worker's download buffer, a mail run's copy): the same arrays, without the
    // "tamseldevice init" line, which marks the creation of the application's one data set.
    struct WorkingCopy {};
    explicit tamseldevice(WorkingCopy);

    int32_t stationid = 0;
    // Records announced by the history header, up to the capacity (the header's count is unsigned).
    int32_t data_number = 0;
    int16_t year = 0;
    int32_t mon = 0, day = 0, hour = 0, min = 0, sec = 0;
    std::vector<int16_t> temp; // kCapacity samples, tenths in the data set's unit
    std::vector<int16_t> humi; // kCapacity samples, tenths of a percent
    uint8_t havehumi = 0;
    int32_t recordinterval = 0;
    int32_t imaxtemp = 0, imintemp = 0;
    int32_t iminhumi = 0, imaxhumi = 0;
    int32_t ipjtemp = 0, ipjhumi = 0;
    int32_t iDowntempCount = 0;
    int32_t iDownhumiCount = 0;

    // Sets every sample from position n on to 0 in both arrays.
    void initself(int n);
    void set_station_id(int n) { stationid = n; }
};
