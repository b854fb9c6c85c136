#pragma once
// The figures that sum a data set up in one line: its first and last sample, records, highest, lowest
// and average, mean kinetic temperature and the time its samples spent at or beyond the limits. The
// stored-set listing and the comparison of several sets both take them from here.
#include <QString>

#include <ctime>
#include <optional>

#include "logger/status_response.h"

class tamseldevice;

struct QuantityFigures {
    int high = 0, low = 0, average = 0; // tenths; average truncated as the curve tab's
    int valid = 0;                      // samples that are readings (sensor failures left out)
    long long beyondSeconds = 0;        // samples at or beyond a limit, times the interval
};

struct SetFigures {
    int records = 0;
    bool fahrenheit = false;             // temperatures in tenths of °F
    time_t first = 0, last = 0;          // local times of the first and last sample; only with records
    std::optional<QuantityFigures> temp; // none when no sample is a reading
    std::optional<QuantityFigures> humi; // none without humidity, or without a reading
    std::optional<double> mkt;           // in the set's unit
};

// A time beyond the limits as hours, minutes and seconds ("26:05:00").
QString beyondText(long long seconds);

// activation: ΔH/R in kelvin, as the settings give it.
SetFigures setFigures(const status_response &st, const tamseldevice &dev, double activation);
