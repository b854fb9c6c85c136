/*
 * Maps samples to chart coordinates in one pass. placement() gathers the view's numbers, sampleX()
 * and valueY() apply them, and chartPoints() keeps x from 30 to 1200 and interpolates where the
 * curve crosses either edge.
 */
#include "display/ChartPoints.h"

#include "logger/status_response.h"

namespace curve {
Placement placement(const CurveViewState &st, int minimum, float factor) {
    Placement pl;
    pl.L = st.L();
    pl.H = st.H();
    pl.zoom = st.myfactor;
    pl.offsetx = st.offsetx;
    pl.offsety = st.offsety;
    pl.minimum = minimum;
    pl.factor = factor;
    return pl;
}

// Needs n of at least 2, as it divides by n - 1. The product is widened first so it cannot
// overflow int. With the default Placement, sample 5 of 11 lands at 1170 * 5 / 10 + 30 = 615.
int sampleX(const Placement &pl, int j, int n) {
    const double along = static_cast<double>(static_cast<long long>(pl.L) * j) / (n - 1);
    return static_cast<int>((along + 30 - pl.H) * static_cast<double>(pl.zoom) + pl.offsetx);
}

double valueY(const Placement &pl, double v) {
    return (v - pl.minimum) * static_cast<double>(pl.factor) * static_cast<double>(pl.zoom) + pl.offsety + 20;
}

int chartPoints(const ChartPoint *samples, int n, const Placement &pl, ChartPoint *out) {
    if (n < 2 || !samples)
        return 0; // one sample has no place on the time axis
    int count = 0;
    auto yInt = [&](int k) { return static_cast<long long>(valueY(pl, samples[k].y)); };
    int xPrev = 0;
    int x = sampleX(pl, 0, n);
    for (int j = 0; j < n && count < kChartBuffer; ++j) {
        const int xNext = j + 1 < n ? sampleX(pl, j + 1, n) : 0;
        const float v = samples[j].y;
        if (x >= 30 && x <= 1200) {
            out[count++] = {static_cast<float>(x), v == kSensorFailure ? static_cast<float>(kSensorFailure)
                                                                       : static_cast<float>(valueY(pl, v))};
        } else if (x <= 29 && j + 1 < n) {
            // A next x of exactly 30 is drawn as a sample itself. From x 20 to 40 with heights 100
            // and 200, the edge height is 100 + 100 * 10 / 20 = 150.
            if (xNext >= 31) {
                // The edge point on the whole-pixel grid, as the other points are.
                const long long y0 = yInt(j), y1 = yInt(j + 1);
                const long long y = y0 + (y1 - y0) * (30 - x) / (xNext - x);
                out[count++] = {30.0f, static_cast<float>(y)};
            }
        } else if (x >= 1201 && j >= 1) {
            // Only the first sample beyond the edge passes. A segment spanning the whole plot gets
            // both edge points, one per iteration.
            if (xPrev <= 1199) {
                const long long y0 = yInt(j), y1 = yInt(j - 1);
                const long long y = y0 + (y1 - y0) * (1200 - x) / (xPrev - x);
                out[count++] = {1200.0f, static_cast<float>(y)};
            }
        }
        xPrev = x;
        x = xNext;
    }
    return count;
}
} // namespace curve
