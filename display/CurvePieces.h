#pragma once
// Turns the chart points of one curve into the pieces that are stroked: normal and alarm stretches
// (split where the curve crosses a limit, clipped to the plot band 20..400), the thick bars over gaps
// of failed readings and the bar that stands in for a sensor that failed for the whole data set.
#include "display/ChartPoint.h"

struct CurvePiece {
    enum Kind { Normal, Alarm, Gap, Failure };
    Kind kind = Normal;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

class CurvePieceSink {
public:
    virtual ~CurvePieceSink() = default;
    virtual void piece(const CurvePiece &p) = 0;
};

namespace curve {
// up and down are the heights of the upper and the lower limit; failed: the sensor failed for the
// whole data set (only the failure bar is drawn, at 100 for temperature and 200 for humidity).
void curvePieces(const ChartPoint *pts, int n, float up, float down, bool isTemp, bool failed,
                 CurvePieceSink &sink);
} // namespace curve
