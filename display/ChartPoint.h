#pragma once
// One chart point: x is the sample index (or a view x), y the value in tenths (or a view height).
struct ChartPoint {
    float x = 0;
    float y = 0;
};
