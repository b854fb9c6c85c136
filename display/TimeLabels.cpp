/*
 * Spaces labels evenly along the axis; n below 1 gives offset 0 instead of a division by zero.
 */
#include "display/TimeLabels.h"

namespace curve {
int timeLabelCount(int L, float zoom) {
    return static_cast<int>(static_cast<float>(L) * zoom * 10.0f / 1170.0f);
}

int timeLabelX(int i, int n, int L, int H, float zoom, int offsetx) {
    const int along = n > 0 ? (i * L) / n : 0;
    return static_cast<int>(static_cast<float>(along - H + 20) * zoom + static_cast<float>(offsetx));
}

// Multiplies before dividing: label 5 of 10 over 100 samples at 60 s gives 3000.
long long timeLabelSeconds(int i, int n, int recordinterval, int temp_count) {
    if (n <= 0)
        return 0;
    return (static_cast<long long>(i) * recordinterval * temp_count) / n;
}
} // namespace curve
