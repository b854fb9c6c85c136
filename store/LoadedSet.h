#pragma once
// What every engine does with the rows of a stored data set it has read: the header into the data set,
// the samples with the sensor-failure flags, and the data set put on show only when it is whole.
#include <algorithm>
#include <cstdint>

#include "logger/DataSetSummary.h"
#include "logger/status_response.h"
#include "logger/tamseldevice.h"

// The header row into dev; the stored sample count is returned as it stands.
inline long long takeHeader(tamseldevice &dev, long long stored, long long year, long long mon, long long day,
                            long long hour, long long min, long long sec, long long havehumi) {
    // The views index the sample arrays by these counts: keep them within the capacity.
    const int count = static_cast<int>(std::clamp<long long>(stored, 0, tamseldevice::kCapacity));
    dev.iDowntempCount = count;
    dev.iDownhumiCount = count;
    dev.year = static_cast<int16_t>(year & 0xFFFF);
    dev.mon = static_cast<int>(mon);
    dev.day = static_cast<int>(day);
    dev.hour = static_cast<int>(hour);
    dev.min = static_cast<int>(min);
    dev.sec = static_cast<int>(sec);
    dev.havehumi = static_cast<uint8_t>(havehumi);
    if (dev.havehumi == 0)
        dev.iDownhumiCount = 0;
    return stored;
}

// The sample rows in the order they were written; rows beyond the capacity are counted, not kept.
class SampleRows {
public:
    explicit SampleRows(tamseldevice &dev) : m_dev(dev), m_failHumi(dev.havehumi != 0) {}
    void add(long long temp, long long humi) {
        if (m_rows < tamseldevice::kCapacity) {
            const int16_t t = static_cast<int16_t>(temp & 0xFFFF);
            m_dev.temp[m_rows] = t;
            if (t != kSensorFailure)
                m_failTemp = false;
            if (m_dev.havehumi) {
                const int16_t h = static_cast<int16_t>(humi);
                m_dev.humi[m_rows] = h;
                if (h != kSensorFailure)
                    m_failHumi = false;
            }
        }
        ++m_rows;
    }
    long long rows() const { return m_rows; }

    // Puts the record and the data set, read whole, on show with their summary and the two
    // sensor-failure flags (a data set without samples, or without humidity, has no failed sensor).
    void putOnShow(const status_response &rec, status_response &liveRec, tamseldevice &liveDev,
                   bool &failureTemp, bool &failureHumi) {
        if (m_rows == 0)
            m_failTemp = m_failHumi = false;
        liveRec = rec;
        updateSummary(m_dev);
        liveDev = std::move(m_dev);
        failureTemp = m_failTemp;
        failureHumi = m_failHumi;
    }

private:
    tamseldevice &m_dev;
    long long m_rows = 0;
    bool m_failTemp = true, m_failHumi;
};
