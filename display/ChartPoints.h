#pragma once
// Chart points of one curve: the samples placed on the time axis and a value scale, keeping only the
// points inside the plot area plus one edge point on each side where the curve leaves it.
#include "display/ChartPoint.h"
#include "display/CurveViewState.h"

namespace curve {
// Room for every sample of a data set plus the edge points; one buffer serves both curves.
constexpr int kChartBuffer = 80000;

struct Placement {
    int L = 1170; // time-axis length before zoom
    int H = 0;    // half the stretch
    float zoom = 1.0f;
    int offsetx = 0;
    int offsety = 18;
    int minimum = 0;  // scale minimum, tenths
    float factor = 1; // points per tenth before zoom
};

// The placement of a curve in the chart as the view state has it, on the scale minimum and factor given.
Placement placement(const CurveViewState &st, int minimum, float factor);

// x of sample j of n on the time axis.
int sampleX(const Placement &pl, int j, int n);
// Height of a value.
double valueY(const Placement &pl, double v);

// Writes the points of samples[0..n) into out (room for kChartBuffer points) and returns how many.
// A failed reading keeps the marker value 8888 as its y. Allocates nothing.
int chartPoints(const ChartPoint *samples, int n, const Placement &pl, ChartPoint *out);
} // namespace curve
