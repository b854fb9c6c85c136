#pragma once
// The value scales of the curve chart: bounds, points per tenth, the grid step and which grid lines
// show, and the alarm limits in the data set's unit.
#include "logger/status_response.h"

struct CurveScales {
    int tmin = 0, tmax = 0, hmin = 0, hmax = 0;
    int heighttemp = 0, heighthumi = 0;
    float tempfactor = 1.0f, humifactor = 1.0f;
    // Which sensor-failure text the chart shows: 0 none, 181 temperature, 182 humidity.
    int failureText = 0;

    // From the data set's summary values, the curve kind and the counts of chart points.
    static CurveScales compute(int imaxtemp, int imintemp, int imaxhumi, int iminhumi, int plotaction,
                               int temp_count, int humi_count, bool failTemp, bool failHumi);

    // Height of a value on each scale at a zoom and vertical pan.
    double yTemp(double v, float zoom, int offsety) const {
        return (v - tmin) * tempfactor * zoom + offsety + 20;
    }
    double yHumi(double v, float zoom, int offsety) const {
        return (v - hmin) * humifactor * zoom + offsety + 20;
    }
};

namespace curve {
// Grid step in tenths for a scale height in tenths.
int gridStep(int height);
// Highest grid line height drawn: humidity-only charts and the picture use the full band.
inline int gridTop(bool fullBand) {
    return fullBand ? 399 : 389;
}
inline bool gridLineShown(int y, bool fullBand) {
    return y >= 21 && y <= gridTop(fullBand);
}

// Temperature limits in the data set's unit (tenths of °F for a Fahrenheit logger).
int tempUpLimit(const status_response &s);
int tempDownLimit(const status_response &s);
inline int humiUpLimit(const status_response &s) {
    return status::upHumiSigned(s);
}
inline int humiDownLimit(const status_response &s) {
    return status::downHumiSigned(s);
}
} // namespace curve
