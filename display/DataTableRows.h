#pragma once
// The data table's computations: cell texts of a sample, the alarm test of the whole data set, the
// filter of the search tab and the cell colours.
#include <QColor>
#include <QString>
#include <ctime>
#include <vector>

#include "analysis/AlarmLimits.h"

class tamseldevice;
class DateFormatter;
struct status_response;

namespace datatable {
using Limits = AlarmLimits;
inline Limits limits(const status_response &s) {
    return alarmLimits(s);
}

// Time of sample i: the first sample's local date and time plus i intervals.
time_t sampleTime(const tamseldevice &dev, int i);
QString timeText(const tamseldevice &dev, int i, const DateFormatter &f);
QString tempText(int v);
// hasHumi: the data set has humidity samples; otherwise one blank.
QString humiText(int v, bool hasHumi);

// True when a sample lies beyond a limit (strictly); humidity only when the data set has humidity.
bool outOfLimits(const tamseldevice &dev, const Limits &lim);

// Indices of the samples kept by a value range and a time window, all bounds inclusive.
std::vector<int> filter(const tamseldevice &dev, int tempMax, int tempMin, int humiMax, int humiMin,
                        time_t start, time_t end);

// Text colour of a cell of column 2 (temperature) or 3 (humidity); an invalid colour leaves it as it is.
QColor cellColour(int column, const QString &text, const Limits &lim);
} // namespace datatable
