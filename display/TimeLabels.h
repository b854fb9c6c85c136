#pragma once
// Positions and times of the time-axis labels.
namespace curve {
// Number of labels for a time axis of length L at a zoom: 10 at the default view.
int timeLabelCount(int L, float zoom);
// x of label i of n.
int timeLabelX(int i, int n, int L, int H, float zoom, int offsetx);
// Seconds after the first sample for label i of n.
long long timeLabelSeconds(int i, int n, int recordinterval, int temp_count);
// A label shows only when it starts at x >= 0 and ends by x = 1230.
inline bool timeLabelShown(int x, double width) {
    return x >= 0 && x + width <= 1230;
}
// The picture's fixed ten labels.
inline int pictureLabelX(int i) {
    return 20 + (i * 1170) / 10;
}
} // namespace curve
