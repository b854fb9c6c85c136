/*
 * Keeps the zoom, stretch and pan of the chart and maps a pointer position back to sample indices.
 * The zoom steps overwrite the pan, a stretch step leaves it alone, and a drag needs mouseDown
 * before mouseDragged.
 */
#include "display/CurveViewState.h"

#include <algorithm>

void CurveViewState::restore() {
    myfactor = 1.0f;
    deltafactor = 0;
    mousex = -1;
    offsetx = 0;
    offsety = 18;
    begindownx = 0;
    begindowny = 0;
}

// Zooming keeps the chart centred on the middle of the plot area; any earlier pan is dropped.
void CurveViewState::zoomOffsets() {
    const double z = myfactor;
    // Zoom 2 gives -585 and -190, half of what the plot area grows by.
    offsetx = static_cast<int32_t>((1.0 - z) * 0.5 * 1170);
    offsety = static_cast<int32_t>((1.0 - z) * 0.5 * 380);
}

bool CurveViewState::makeLarge() {
    // The test comes before the step, so the zoom can end past the limit: nine steps from 1.0
    // reach about 2.58.
    if (!(myfactor < 2.5f))
        return false;
    myfactor = static_cast<float>(myfactor * 1.1111111111111112);
    zoomOffsets();
    return true;
}

bool CurveViewState::makeSmall() {
    if (!(myfactor > 0.4f))
        return false;
    myfactor = static_cast<float>(myfactor * 0.9);
    zoomOffsets();
    return true;
}

bool CurveViewState::makeHLong() {
    if (deltafactor >= 6)
        return false;
    ++deltafactor;
    return true;
}

bool CurveViewState::makeHShort() {
    if (deltafactor <= -6)
        return false;
    --deltafactor;
    return true;
}

// Stores the grip point relative to the pan: pressing at 500 with offsetx 20 keeps 480, and
// dragging to 530 then gives offsetx 50.
void CurveViewState::mouseDown(double px, double py) {
    begindownx = static_cast<int32_t>(px - offsetx);
    begindowny = static_cast<int32_t>(py - offsety);
}

void CurveViewState::mouseDragged(double px, double py) {
    offsetx = static_cast<int32_t>(px - begindownx);
    offsety = static_cast<int32_t>(py - begindowny);
}

PointerIndex CurveViewState::pointerIndex(double px, double py, int temp_count, int humi_count) const {
    PointerIndex r;
    const float zoom = myfactor;
    const int h = H();
    const double left = (30 - h) * zoom + offsetx;
    const double right = (1200 + h) * zoom + offsetx;
    if (px < left || px > right || py < 20 || py > 400 || px < 30 || px > 1200)
        return r;
    // In the default view px 615 gives rel 585 of w 1170, so 200 samples yield index 100.
    const float rel = static_cast<float>(px - (30 - h) * zoom - offsetx);
    const float w = static_cast<float>(static_cast<int>(zoom * (D() + 1170)));
    if (w <= 0)
        return r;
    int hi = static_cast<int>(humi_count * rel / w);
    int ti = static_cast<int>(rel * temp_count / w);
    // A pointer at the very right end gives the count itself; no index reaches past the last sample.
    hi = std::max(0, std::min(hi, humi_count - 1));
    // A count of 0 also ends at index 0 with valid set, so callers must check the count before
    // reading a sample.
    ti = std::max(0, std::min(ti, temp_count - 1));
    r.valid = true;
    r.temp = ti;
    r.humi = hi;
    return r;
}
