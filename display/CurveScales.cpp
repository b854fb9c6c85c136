/*
 * Turns the summary values of a data set into the bounds and the points per tenth that place
 * values on the chart. The order in compute matters: bounds are merged for a joint chart before
 * the spans are taken, and small spans are widened before the factors are derived from them.
 */
#include "display/CurveScales.h"

#include <algorithm>

CurveScales CurveScales::compute(int imaxtemp, int imintemp, int imaxhumi, int iminhumi, int plotaction,
                                 int temp_count, int humi_count, bool failTemp, bool failHumi) {
    CurveScales s;
    s.tmax = imaxtemp;
    s.tmin = imintemp;
    s.hmax = imaxhumi;
    s.hmin = iminhumi;
    // Both curves in one chart share one scale, so equal values lie at equal heights.
    if (plotaction == 0 && humi_count >= 1) {
        const int lo = std::min(s.tmin, s.hmin);
        const int hi = std::max(s.tmax, s.hmax);
        s.tmin = s.hmin = lo;
        s.tmax = s.hmax = hi;
    }
    s.heighttemp = s.tmax - s.tmin;
    s.heighthumi = s.hmax - s.hmin;
    // A scale never spans less than 2.0 units.
    if (humi_count >= 1 && s.heighthumi <= 19) {
        s.heighthumi = 20;
        if (s.hmin > s.hmax - 10)
            s.hmin = s.hmax - 10;
    }
    // With 253 over 250 the span 3 becomes 20 and tmin drops to 243, so the maximum sits halfway
    // up the scale.
    if (temp_count >= 1 && s.heighttemp <= 19) {
        s.heighttemp = 20;
        if (s.tmin > s.tmax - 10)
            s.tmin = s.tmax - 10;
    }
    // 380 is the height of the plot band 20 to 400; a zero or negative span must not reach the
    // division.
    s.humifactor = (humi_count > 0 && s.heighthumi > 0) ? static_cast<float>(380.0 / s.heighthumi) : 1.0f;
    s.tempfactor = s.heighttemp > 0 ? static_cast<float>(380.0 / s.heighttemp) : 1.0f;
    switch (plotaction) {
    case 0:
        // The smaller factor serves both curves; without humidity points humifactor is just 1.0
        // and must not count.
        if (humi_count > 0 && s.tempfactor > s.humifactor)
            s.tempfactor = s.humifactor;
        s.tempfactor = static_cast<float>(s.tempfactor * 0.9);
        s.humifactor = s.tempfactor;
        s.failureText = failTemp ? 181 : (failHumi ? 182 : 0);
        break;
    case 1:
        s.humifactor = static_cast<float>(s.humifactor * 0.9);
        s.failureText = failHumi ? 182 : 0;
        break;
    case 2:
        s.tempfactor = static_cast<float>(s.tempfactor * 0.9);
        s.failureText = failTemp ? 181 : 0;
        break;
    default:
        break;
    }
    return s;
}

namespace curve {
// A span of 149 gets lines every 1.0 unit, one of 150 every 10.0.
int gridStep(int height) {
    if (height <= 149)
        return 10;
    if (height <= 5000)
        return 100;
    return 1000;
}

int tempUpLimit(const status_response &s) {
    return status::limitInUnit(s, status::upTemp(s));
}
int tempDownLimit(const status_response &s) {
    return status::limitInUnit(s, status::downTemp(s));
}
} // namespace curve
