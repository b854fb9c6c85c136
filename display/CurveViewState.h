#pragma once
// How the curve chart is looked at: zoom, time stretch, pan and the pointer line. Plain state with the
// operations that change it, so both the view and the tests drive it without a window.
#include <cstdint>

struct PointerIndex {
    bool valid = false;
    int temp = 0;
    int humi = 0;
};

struct CurveViewState {
    int32_t deltaxlength = 100; // points per stretch step
    int32_t deltafactor = 0;    // stretch steps, -6 .. 6
    int32_t mousex = -1;        // x of the pointer line, -1 for none
    int32_t offsetx = 0;
    int32_t offsety = 18;
    int32_t begindownx = 0;
    int32_t begindowny = 0;
    float myfactor = 1.0f; // zoom

    // The default view (deltaxlength is kept).
    void restore();
    static CurveViewState defaults() { return CurveViewState(); }

    // Each returns false when the request is ignored at its limit (no redraw wanted then).
    bool makeLarge();
    bool makeSmall();
    bool makeHLong();
    bool makeHShort();

    // Drag: positions in the chart's own coordinates (origin bottom left).
    void mouseDown(double px, double py);
    void mouseDragged(double px, double py);

    // Derived quantities of a redraw.
    int D() const { return deltafactor * deltaxlength; }
    int H() const { return D() / 2; }
    int L() const { return 1170 + D(); }

    // The samples under the pointer; invalid when the pointer is outside the curve or the plot area.
    PointerIndex pointerIndex(double px, double py, int temp_count, int humi_count) const;

private:
    void zoomOffsets();
};
