// Curve geometry, the log-table summary and the data-table rules, without a window.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <clocale>
#include <string>
#include <vector>

#include "core/DateFormatter.h"
#include "core/localtime.h"
#include "core/mytamsel.h"
#include "display/CellNumber.h"
#include "display/ChartPoints.h"
#include "display/CurvePainter.h"
#include "display/CurvePieces.h"
#include "display/CurveScales.h"
#include "display/CurveViewState.h"
#include "display/DataTableRows.h"
#include "display/LogSummary.h"
#include "display/TimeLabels.h"
#include "logger/status_response.h"
#include "logger/tamseldevice.h"

#include "ViewsFixture.h"

namespace {
// Raw samples as chartPoints() takes them: x is the index of the reading and y its value in
// tenths. The mapping to chart coordinates happens later.
std::vector<ChartPoint> samples(std::initializer_list<int> values) {
    std::vector<ChartPoint> v;
    int i = 0;
    for (int x : values)
        v.push_back({static_cast<float>(i++), static_cast<float>(x)});
    return v;
}

// The same reading n times. The caller must keep the vector alive while a CurveData points into
// it, as the painter test does.
std::vector<ChartPoint> flat(int n, int value) {
    std::vector<ChartPoint> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = {static_cast<float>(i), static_cast<float>(value)};
    return v;
}

// Takes the lower end and the factor from either the temperature or the humidity side of the
// scales, so one helper serves both curves. The default view state is neither zoomed nor dragged.
curve::Placement placement(const CurveScales &s, bool temp, const CurveViewState &st = {}) {
    return curve::placement(st, temp ? s.tmin : s.hmin, temp ? s.tempfactor : s.humifactor);
}

// Keeps the pieces in the order curvePieces() emits them, which the tests rely on when they index
// into the list.
struct Collect : CurvePieceSink {
    std::vector<CurvePiece> pieces;
    void piece(const CurvePiece &p) override { pieces.push_back(p); }
};
} // namespace

// ---- scales ----

TEST(CurveScales, FlatTemperatureCurveLiesAtHeight209) {
    // The arguments are the highest and lowest temperature, the same for humidity, the plotaction,
    // the two sample counts and the two failure flags. A flat curve has no height of its own, so
    // the range is widened by 10 on either side: 240 to 260. At 17.1 points per tenth, 250 lies
    // 171 points above tmin, which itself sits at height 38, hence 209.
    const CurveScales s = CurveScales::compute(250, 250, 0, 0, 2, 100, 0, false, false);
    EXPECT_EQ(s.tmin, 240);
    EXPECT_EQ(s.heighttemp, 20); // 24.0 .. 26.0
    EXPECT_FLOAT_EQ(s.tempfactor, 17.1f);
    const auto pts = flat(100, 250);
    std::vector<ChartPoint> out(curve::kChartBuffer);
    const int n = curve::chartPoints(pts.data(), 100, placement(s, true), out.data());
    ASSERT_EQ(n, 100);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(static_cast<int>(out[i].y), 209) << i;
}

TEST(CurveScales, BothCurvesShareOneScale) {
    // Temperature runs from 200 to 500 and humidity from 400 to 900, so the shared range is 200 to
    // 900 and equal numbers lie at equal heights.
    const CurveScales s = CurveScales::compute(500, 200, 900, 400, 0, 10, 10, false, false);
    EXPECT_EQ(s.tmin, 200);
    EXPECT_EQ(s.hmin, 200);
    EXPECT_EQ(s.tmax, 900);
    EXPECT_FLOAT_EQ(s.tempfactor, s.humifactor);
    EXPECT_DOUBLE_EQ(s.yTemp(500, 1, 18), s.yHumi(500, 1, 18));
    // Temperature only keeps its own range.
    const CurveScales t = CurveScales::compute(500, 200, 900, 400, 2, 10, 10, false, false);
    EXPECT_EQ(t.tmin, 200);
    EXPECT_EQ(t.tmax, 500);
    EXPECT_NE(t.yTemp(500, 1, 18), t.yHumi(500, 1, 18));
}

TEST(CurveScales, FailureTextByCurveKind) {
    // 181 tells of a failed temperature sensor and 182 of a failed humidity sensor. With both
    // curves on show and both failed, temperature wins. A failure of the curve that is not drawn
    // gives 0: temperature with plotaction 1, humidity with plotaction 2.
    struct Case {
        int plotaction;
        bool ft, fh;
        int text;
    };
    for (const Case &c : {Case{0, true, true, 181}, Case{0, false, true, 182}, Case{1, true, false, 0},
                          Case{1, false, true, 182}, Case{2, false, true, 0}, Case{2, true, false, 181}})
        EXPECT_EQ(CurveScales::compute(300, 200, 600, 400, c.plotaction, 5, 5, c.ft, c.fh).failureText,
                  c.text)
            << c.plotaction << c.ft << c.fh;
}

TEST(CurveScales, GridStepsAndLineBand) {
    struct Case {
        int height, step;
    };
    // The heights are in tenths and stand on both sides of each change of step: 149 still has a
    // line every 10, 150 every 100, and 5000 is the last height before the step becomes 1000.
    for (const Case &c : {Case{20, 10}, Case{149, 10}, Case{150, 100}, Case{5000, 100}, Case{5001, 1000}})
        EXPECT_EQ(curve::gridStep(c.height), c.step) << c.height;
    struct Band {
        int y;
        bool view, full;
    };
    // Both modes leave out 20 and begin at 21. They differ at the top, where the view ends at 389
    // and the full band at 399.
    for (const Band &b : {Band{20, false, false}, Band{21, true, true}, Band{389, true, true},
                          Band{390, false, true}, Band{399, false, true}, Band{400, false, false}}) {
        EXPECT_EQ(curve::gridLineShown(b.y, false), b.view) << b.y;
        EXPECT_EQ(curve::gridLineShown(b.y, true), b.full) << b.y;
    }
}

TEST(CurveScales, FahrenheitLimitIsConverted) {
    // Tenths of °C to tenths of °F, cut toward zero: 25.6 °C = 78.08 °F, -10.3 °C = 13.46 °F.
    struct Case {
        int celsius, fahrenheit;
    };
    // The cut applies to the finished sum: -103 gives -185.4 + 320 = 134.6, so 134, while cutting
    // the product first would give 135. For -206 the sum is -50.8 and becomes -50, where rounding
    // down would give -51.
    for (const Case &c : {Case{300, 860}, Case{-100, 140}, Case{256, 780}, Case{-103, 134}, Case{254, 777},
                          Case{-200, -40}, Case{-206, -50}}) {
        // The same value serves as upper and lower limit, so one record checks both conversions.
        const status_response f = limitsRecord(c.celsius, c.celsius, 800, 200, true);
        EXPECT_EQ(curve::tempUpLimit(f), c.fahrenheit) << c.celsius;
        EXPECT_EQ(curve::tempDownLimit(f), c.fahrenheit) << c.celsius;
        EXPECT_EQ(datatable::limits(f).tempDown, c.fahrenheit) << c.celsius;
    }
    // The record holds its limits in Celsius whatever the unit; the unit only decides whether they
    // are converted when read. The same 300 is 860 in one record and stays 300 in the other.
    const status_response f = limitsRecord(300, -100, 800, 200, true);
    const status_response c = limitsRecord(300, -100, 800, 200, false);
    EXPECT_EQ(curve::tempUpLimit(c), 300);
    EXPECT_EQ(datatable::limits(f).tempUp, 860);
}

// ---- chart points ----

TEST(ChartPoints, OneSampleNoCurveTwoSamplesSpanThePlotArea) {
    const CurveScales s = CurveScales::compute(300, 200, 0, 0, 2, 2, 0, false, false);
    std::vector<ChartPoint> out(curve::kChartBuffer);
    const auto one = samples({250});
    // One reading gives no line to draw, so the count is 0 and nothing in the buffer may be used.
    EXPECT_EQ(curve::chartPoints(one.data(), 1, placement(s, true), out.data()), 0);
    const auto two = samples({200, 300});
    ASSERT_EQ(curve::chartPoints(two.data(), 2, placement(s, true), out.data()), 2);
    EXPECT_EQ(out[0].x, 30);
    EXPECT_EQ(out[1].x, 1200);
}

TEST(ChartPoints, PanKeepsPointsInsideWithEdgePointsAndFailureMarker) {
    const CurveScales s = CurveScales::compute(300, 200, 0, 0, 2, 11, 0, false, false);
    CurveViewState st;
    st.offsetx = 100; // dragged 100 points to the right
    const auto pts = samples({200, 210, 8888, 230, 240, 250, 260, 270, 280, 290, 300});
    std::vector<ChartPoint> out(curve::kChartBuffer);
    const int n = curve::chartPoints(pts.data(), 11, placement(s, true, st), out.data());
    // Samples sit every 117 points from x 130; the last one (1300) leaves the area: one edge point.
    ASSERT_EQ(n, 11);
    EXPECT_EQ(out[0].x, 130);
    // The marker of a failed reading passes through unscaled, because curvePieces() recognises a
    // gap by exactly this value.
    EXPECT_EQ(out[2].y, 8888);
    EXPECT_EQ(out[9].x, 1183);
    EXPECT_EQ(out[10].x, 1200);
    // Sample 9 is at x 1183 and sample 10 would be at 1300, so the edge point at 1200 lies 17/117
    // of the way between them. Its height has to be interpolated; taking that of sample 9 would
    // end the curve with a flat stub.
    const float y9 = out[9].y;
    EXPECT_GT(out[10].y, y9); // the edge point lies on the way up to sample 10
}

// ---- curve pieces ----

TEST(CurvePieces, SegmentFromBelowToAboveTheBandIsClippedAtItsLowerEndOnly) {
    const std::vector<ChartPoint> pts{{30, 10}, {60, 420}};
    Collect c;
    // The two numbers are the upper and lower limit in chart heights, here out of reach so that
    // only clipping acts. The first flag tells temperature from humidity and the second marks a
    // sensor that failed throughout.
    curve::curvePieces(pts.data(), 2, 1000, -1000, true, false, c);
    ASSERT_EQ(c.pieces.size(), 1u);
    EXPECT_FLOAT_EQ(c.pieces[0].y1, 20);
    // The line rises 410 over 30 points of x and reaches height 20 after 10 of them, at about x
    // 30.73.
    EXPECT_NEAR(c.pieces[0].x1, 30 + 10 * 30 / 410.0, 1e-4);
    EXPECT_FLOAT_EQ(c.pieces[0].y2, 420);
    EXPECT_EQ(c.pieces[0].kind, CurvePiece::Normal);
}

TEST(CurvePieces, LimitCrossingSplitsIntoNormalAndAlarm) {
    struct Case {
        float y0, y1;
        CurvePiece::Kind first, second;
        float at;
    };
    // Limits: upper at 200, lower at 50.
    for (const Case &c : {Case{100, 300, CurvePiece::Normal, CurvePiece::Alarm, 200},
                          Case{300, 100, CurvePiece::Alarm, CurvePiece::Normal, 200},
                          Case{100, 30, CurvePiece::Normal, CurvePiece::Alarm, 50},
                          Case{30, 100, CurvePiece::Alarm, CurvePiece::Normal, 50}}) {
        const std::vector<ChartPoint> pts{{30, c.y0}, {60, c.y1}};
        Collect col;
        curve::curvePieces(pts.data(), 2, 200, 50, true, false, col);
        ASSERT_EQ(col.pieces.size(), 2u) << c.y0 << "->" << c.y1;
        EXPECT_EQ(col.pieces[0].kind, c.first) << c.y0 << "->" << c.y1;
        EXPECT_FLOAT_EQ(col.pieces[0].y2, c.at);
        EXPECT_EQ(col.pieces[1].kind, c.second) << c.y0 << "->" << c.y1;
    }
}

TEST(CurvePieces, EqualLimitsMakeEveryPointOffTheLimitRed) {
    const std::vector<ChartPoint> pts{{30, 100}, {40, 150}, {50, 120}, {60, 350}, {70, 380}};
    Collect c;
    curve::curvePieces(pts.data(), 5, 300, 300, true, false, c);
    ASSERT_FALSE(c.pieces.empty());
    // The line from 120 to 350 is split at 300. A piece that ends on the limit itself is passed
    // over, and all others must be alarms whether they lie below or above it.
    for (const CurvePiece &p : c.pieces)
        if (p.y2 != 300) {
            EXPECT_EQ(p.kind, CurvePiece::Alarm) << p.x1 << "," << p.y1 << " -> " << p.x2 << "," << p.y2;
        }
    // Exactly on the limit has reached it, as in the data table.
    const std::vector<ChartPoint> on{{30, 300}, {60, 300}};
    Collect d;
    curve::curvePieces(on.data(), 2, 300, 300, true, false, d);
    ASSERT_EQ(d.pieces.size(), 1u);
    EXPECT_EQ(d.pieces[0].kind, CurvePiece::Alarm);
}

// The data table's rule, whatever the distance between the limits: a point a hair inside a limit is
// normal, a point on it or beyond it is an alarm.
TEST(CurvePieces, AlarmExactlyFromTheLimitOn) {
    struct Case {
        float up, down, y;
        CurvePiece::Kind kind;
    } cases[] = {
        {385.0f, 160.0f, 384.9f, CurvePiece::Normal}, // limits far apart (-40 to 185 °F at one tenth a point)
        {385.0f, 160.0f, 385.0f, CurvePiece::Alarm},  {385.0f, 160.0f, 160.1f, CurvePiece::Normal},
        {385.0f, 160.0f, 160.0f, CurvePiece::Alarm},  {200.0f, 50.0f, 199.9f, CurvePiece::Normal},
        {200.0f, 50.0f, 200.0f, CurvePiece::Alarm},   {200.0f, 50.0f, 50.0f, CurvePiece::Alarm},
        {200.0f, 50.0f, 50.1f, CurvePiece::Normal},
    };
    for (const Case &c : cases) {
        // Both ends have the same height, so no limit is crossed and the single piece takes its
        // kind from y alone.
        const std::vector<ChartPoint> pts{{30, c.y}, {60, c.y}};
        Collect col;
        curve::curvePieces(pts.data(), 2, c.up, c.down, true, false, col);
        ASSERT_EQ(col.pieces.size(), 1u) << c.y;
        EXPECT_EQ(col.pieces[0].kind, c.kind) << c.up << "/" << c.down << " at " << c.y;
    }
}

TEST(CurvePieces, GapsAndWholeFailure) {
    const std::vector<ChartPoint> pts{{30, 100}, {40, 8888}, {50, 8888}, {60, 100}, {70, 8888}};
    Collect c;
    curve::curvePieces(pts.data(), 5, 300, 50, false, false, c);
    // The normal line runs from one valid reading to the next, x 30 to 60, across both failed
    // ones. The gap piece follows it, starting at the first failed reading with the height of the
    // last valid one.
    ASSERT_EQ(c.pieces.size(), 2u); // the trailing failed reading draws nothing
    EXPECT_EQ(c.pieces[0].kind, CurvePiece::Normal);
    EXPECT_FLOAT_EQ(c.pieces[0].x1, 30);
    EXPECT_FLOAT_EQ(c.pieces[0].x2, 60);
    EXPECT_EQ(c.pieces[1].kind, CurvePiece::Gap);
    EXPECT_FLOAT_EQ(c.pieces[1].x1, 40);
    EXPECT_FLOAT_EQ(c.pieces[1].y1, 100);
    // A leading gap is bridged at the first valid point's height.
    const std::vector<ChartPoint> lead{{30, 8888}, {45, 150}, {60, 160}};
    Collect l;
    curve::curvePieces(lead.data(), 3, 300, 50, true, false, l);
    ASSERT_GE(l.pieces.size(), 1u);
    EXPECT_EQ(l.pieces[0].kind, CurvePiece::Gap);
    EXPECT_FLOAT_EQ(l.pieces[0].y1, 150);
    // A sensor that failed throughout: only the bar, at 100 for temperature and 200 for humidity.
    Collect f;
    // The failure flag outweighs the points: the list still holds two valid readings, yet only one
    // bar comes out, reaching to the last x.
    curve::curvePieces(pts.data(), 5, 300, 50, false, true, f);
    ASSERT_EQ(f.pieces.size(), 1u);
    EXPECT_EQ(f.pieces[0].kind, CurvePiece::Failure);
    EXPECT_FLOAT_EQ(f.pieces[0].y1, 200);
    EXPECT_FLOAT_EQ(f.pieces[0].x2, 70);
}

// ---- time labels ----

TEST(TimeLabels, CountPositionsAndSkipping) {
    EXPECT_EQ(curve::timeLabelCount(1170, 1.0f), 10);
    EXPECT_EQ(curve::timeLabelCount(1770, 1.0f), 15);
    // Label 1 of 10 lies 1170 / 10 = 117 along the axis, with the labels starting at x 20. The
    // picture's label 9 below follows the same spacing: 20 + 9 * 117 = 1073.
    EXPECT_EQ(curve::timeLabelX(1, 10, 1170, 0, 1.0f, 0), 137);
    // Label 5 of 10 stands at half of 1000 samples, that is 500 samples of 60 seconds each.
    EXPECT_EQ(curve::timeLabelSeconds(5, 10, 60, 1000), 30000);
    struct Case {
        int x;
        double w;
        bool shown;
    };
    // A label is drawn only if it fits whole: it may start at 0 and end at 1230. 1120 + 110 just
    // fits, and one point further it is left out.
    for (const Case &c :
         {Case{-1, 10, false}, Case{0, 10, true}, Case{1120, 110, true}, Case{1121, 110, false}})
        EXPECT_EQ(curve::timeLabelShown(c.x, c.w), c.shown) << c.x;
    EXPECT_EQ(curve::pictureLabelX(9), 1073);
}

// ---- zoom, stretch, drag, pointer ----

TEST(CurveViewState, ZoomStepsAndLimits) {
    CurveViewState st;
    ASSERT_TRUE(st.makeLarge());
    // One step divides the factor by 0.9, so the 1170 points of the plot become 1300, and half of
    // the extra 130 is taken off at the left to keep the middle in place. The vertical offset is
    // set anew, not moved on from 18, which would give -3.
    EXPECT_EQ(st.offsetx, -65);
    EXPECT_EQ(st.offsety, -21);
    ASSERT_TRUE(st.makeSmall());
    EXPECT_FLOAT_EQ(st.myfactor, 1.0f);
    EXPECT_EQ(st.offsetx, 0);
    EXPECT_EQ(st.offsety, 0); // not the default 18

    CurveViewState z;
    // Powers of 1 / 0.9. The tenth call must return false and leave the factor alone, so steps
    // counts only the calls that took effect.
    const double expected[] = {1.11, 1.23, 1.37, 1.52, 1.69, 1.88, 2.09, 2.32, 2.58};
    int steps = 0;
    for (int i = 0; i < 10; ++i)
        if (z.makeLarge()) {
            EXPECT_NEAR(z.myfactor, expected[steps], 0.006) << steps;
            ++steps;
        }
    EXPECT_EQ(steps, 9);
    CurveViewState o;
    steps = 0;
    // makeSmall() returns whether it zoomed, so the sum counts the steps taken: nine of twelve,
    // down to 0.9 to the ninth, about 0.387.
    for (int i = 0; i < 12; ++i)
        steps += o.makeSmall();
    EXPECT_EQ(steps, 9);
    EXPECT_NEAR(o.myfactor, 0.387, 0.001);

    CurveViewState h;
    for (int i = 0; i < 7; ++i)
        h.makeHLong();
    // Seven calls end at 6, so the stretch is capped there. Seven calls back then end at 6 - 7 =
    // -1, so the factor may fall below zero.
    EXPECT_EQ(h.deltafactor, 6);
    for (int i = 0; i < 7; ++i)
        h.makeHShort();
    EXPECT_EQ(h.deltafactor, -1);
}

TEST(CurveViewState, DragMovesByThePointerAndRestoreResets) {
    CurveViewState st;
    st.mouseDown(500, 200);
    st.mouseDragged(600, 200);
    EXPECT_EQ(st.offsetx, 100);
    EXPECT_EQ(st.offsety, 18);
    // Set by hand so that restore() has a pointer position and a stretch to undo besides the drag.
    st.mousex = 300;
    st.deltafactor = 3;
    st.restore();
    EXPECT_EQ(st.offsetx, 0);
    EXPECT_EQ(st.offsety, 18);
    EXPECT_EQ(st.mousex, -1);
    EXPECT_EQ(st.deltafactor, 0);
    EXPECT_EQ(st.deltaxlength, 100);
}

TEST(CurveViewState, PointerIndex) {
    CurveViewState st;
    struct Case {
        double x, y;
        bool valid;
        int index;
    };
    // The plot spans x 30 to 1200, so 615 is its middle: 585 / 1170 * 1000 = 500. The right edge
    // would give 1000 and is held at the last index, 999. In the rows that are not valid the index
    // is a filler and is not compared.
    for (const Case &c : {Case{615, 200, true, 500}, Case{1200, 200, true, 999}, Case{30, 200, true, 0},
                          Case{29, 200, false, 0}, Case{615, 19, false, 0}, Case{615, 401, false, 0}}) {
        const PointerIndex p = st.pointerIndex(c.x, c.y, 1000, 1000);
        EXPECT_EQ(p.valid, c.valid) << c.x << "," << c.y;
        if (c.valid) {
            EXPECT_EQ(p.temp, c.index) << c.x;
            EXPECT_EQ(p.humi, c.index) << c.x;
        }
    }
    // Dragged right by 100: the curve starts at 130, so the pointer at 100 reads nothing.
    st.offsetx = 100;
    EXPECT_FALSE(st.pointerIndex(100, 200, 1000, 1000).valid);
    // The drag is taken off first: 715 - 100 = 615, the middle again.
    EXPECT_EQ(st.pointerIndex(715, 200, 1000, 1000).temp, 500);
    // An empty data set gives index 0, never a negative one.
    EXPECT_EQ(CurveViewState().pointerIndex(615, 200, 0, 0).temp, 0);
}

// ---- painting ----

TEST(CurvePainter, PictureAndLabelSkipping) {
    tamseldevice dev;
    std::vector<int> t(1000), h(1000);
    for (int i = 0; i < 1000; ++i) {
        t[i] = 250;
        h[i] = 500;
    }
    fillDevice(dev, t, h);
    // Has to come after fillDevice(), since it works out the summary values from the readings just
    // stored.
    logtable::updateSummary(dev);
    const status_response s = limitsRecord(300, 100, 800, 200);
    const auto tp = flat(1000, 250);
    CurveData d;
    // CurveData only points to the samples, the device, the status and the formatter, so all of
    // them must outlive the paint calls.
    d.tmppt = tp.data();
    d.temp_count = 1000;
    d.plotaction = 2;
    d.dev = &dev;
    d.status = &s;
    const DateFormatter f(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    d.formatter = &f;
    CurvePainter painter;
    QImage img(1240, 440, QImage::Format_RGB32);
    struct Case {
        int offsetx;
        int drawn;
    };
    // Unmoved, the ten labels stand at 20, 137 and so on up to 1073. Moved by -30 the first starts
    // at -10 and is dropped. Moved by 200 the last two stand at 1156 and 1273 and no longer fit on
    // the right.
    for (const Case &c : {Case{0, 10}, Case{-30, 9}, Case{200, 8}}) {
        CurveViewState st;
        st.offsetx = c.offsetx;
        QPainter p(&img);
        painter.paint(p, img.width(), img.height(), d, st, CurvePainter::View);
        EXPECT_EQ(painter.lastTimeLabelsDrawn(), c.drawn) << c.offsetx;
    }
    // The flat curve is green at height 209 (bottom-left origin) in the middle of the chart.
    {
        // Painted again because the last case left the curve dragged by 200. The block ends the
        // painter before the pixels are read.
        QPainter p(&img);
        painter.paint(p, img.width(), img.height(), d, CurveViewState(), CurvePainter::View);
    }
    // The line straddles two pixel rows; the one above y = 209 is half covered.
    const QColor mid = img.pixelColor(600, img.height() - 1 - 209);
    EXPECT_GE(mid.green(), 200);
    EXPECT_LE(mid.red(), 160);
    EXPECT_LE(mid.blue(), 160);
}

TEST(CurvePainter, EmptyChartWithoutData) {
    CurvePainter painter;
    QImage img(1240, 440, QImage::Format_RGB32);
    QPainter p(&img);
    painter.paint(p, img.width(), img.height(), CurveData(), CurveViewState(), CurvePainter::View);
    // The painter lives until the end of the test, so painting has to be ended by hand before the
    // image is read.
    p.end();
    EXPECT_EQ(painter.lastTimeLabelsDrawn(), 0);
    // The three lines of the empty chart at heights 115, 210 and 305, and nothing between them.
    auto darkness = [&](int y) {
        int d = 0;
        for (int row = img.height() - 2 - y; row <= img.height() - y; ++row)
            d = std::max(d, 255 - qGray(img.pixel(600, row)));
        return d;
    };
    for (int y : {115, 210, 305})
        EXPECT_GT(darkness(y), 60) << y;
    EXPECT_EQ(darkness(160), 0);
    EXPECT_EQ(qGray(img.pixel(1220, 200)), 255); // white outside the plot area
}

// ---- log table ----

TEST(LogSummary, SummaryValues) {
    struct Case {
        std::vector<int> v;
        int max, min, avg;
    };
    // Failed readings (8888) are skipped, and with no valid reading left all three values are 0.
    // The average is cut toward zero: -202.5 becomes -202 and 7.5 becomes 7.
    for (const Case &c :
         {Case{{8888, 8888}, 0, 0, 0}, Case{{-205, -200}, -200, -205, -202},
          Case{{-205, 8888, -200}, -200, -205, -202}, Case{{}, 0, 0, 0}, Case{{7, 8}, 8, 7, 7}}) {
        std::vector<int16_t> a(c.v.begin(), c.v.end());
        const SampleSummary s = logtable::summarize(a.data(), static_cast<int>(a.size()));
        EXPECT_EQ(s.max, c.max);
        EXPECT_EQ(s.min, c.min);
        EXPECT_EQ(s.avg, c.avg);
    }
}

TEST(LogSummary, RowsOfAllFailedAndTemperatureOnly) {
    tamseldevice dev;
    fillDevice(dev, {8888, 8888, 8888}, {});
    logtable::updateSummary(dev);
    EXPECT_EQ(dev.imaxtemp, 0);
    EXPECT_EQ(dev.ipjtemp, 0);
    const status_response s = limitsRecord(300, 100, 800, 200);
    const DateFormatter df(QStringLiteral("yyyy-MM-dd")), tf(QStringLiteral("HH:mm:ss"));
    // The third argument picks the temperature reading and the fourth the humidity reading, both
    // counted from 0. Reading 1 at an interval of 60 seconds is therefore at 10:01:00, and column
    // 10 shows it as 2.
    const auto rows = logtable::rows(dev, s, 1, 0, df, tf);
    ASSERT_EQ(rows.size(), 1); // no humidity row
    EXPECT_EQ(rows[0].column(4), msg("msg187"));
    EXPECT_EQ(rows[0].column(1), QStringLiteral("2026-03-01"));
    EXPECT_EQ(rows[0].column(2), QStringLiteral("10:01:00"));
    EXPECT_EQ(rows[0].column(3), QStringLiteral("°C"));
    EXPECT_EQ(rows[0].column(10), QStringLiteral("2"));
}

TEST(LogSummary, FahrenheitLimitTextAndColour) {
    tamseldevice dev;
    fillDevice(dev, {770, 700}, {500, 900});
    logtable::updateSummary(dev);
    // The limits are given in Celsius and the readings are already in Fahrenheit: 250 becomes 770,
    // exactly the first reading, and -100 becomes 140.
    const status_response s = limitsRecord(250, -100, 800, 200, true);
    const DateFormatter df(QStringLiteral("yyyy-MM-dd")), tf(QStringLiteral("HH:mm:ss"));
    const auto rows = logtable::rows(dev, s, 0, 1, df, tf);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].column(3), QStringLiteral("°F"));
    EXPECT_EQ(rows[0].column(4), QStringLiteral("77.0"));
    EXPECT_EQ(rows[0].column(8), QStringLiteral("77.0"));
    EXPECT_EQ(rows[0].column(9), QStringLiteral("14.0"));
    EXPECT_EQ(logtable::rowColour(0, rows[0], s), QColor(Qt::red)); // at the limit counts as out
    EXPECT_EQ(rows[1].column(3), QStringLiteral("%RH"));
    EXPECT_EQ(rows[1].column(4), QStringLiteral("90.0"));
    EXPECT_EQ(rows[1].column(7), QStringLiteral("70.0"));
    EXPECT_EQ(logtable::rowColour(1, rows[1], s), QColor(Qt::red));
    // Picks the other reading of each quantity, 70.0 °F and 50.0 %RH, both within the limits.
    const auto inside = logtable::rows(dev, s, 1, 0, df, tf);
    EXPECT_NE(logtable::rowColour(0, inside[0], s), QColor(Qt::red));
    EXPECT_EQ(logtable::rowColour(1, inside[1], s), QColor(Qt::blue));
}

TEST(LogSummary, UserPatternsAreNormalised) {
    // In the formatter's patterns the case tells months (MM) from minutes (mm), so a user's date
    // pattern gets MM and a time pattern mm, however they were typed. The user's pattern counts
    // only when the first argument is "1"; otherwise the default is used.
    EXPECT_EQ(logtable::datePattern("1", "YYYY/mm/DD"), QStringLiteral("yyyy/MM/dd"));
    EXPECT_EQ(logtable::timePattern("1", "hh.MM.SS"), QStringLiteral("HH.mm.ss"));
    EXPECT_EQ(logtable::datePattern("0", "YYYY/mm/DD"), QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(logtable::timePattern("", "x"), QStringLiteral("HH:mm:ss"));
}

// ---- data table ----

TEST(DataTableRows, TextsAndColours) {
    const datatable::Limits lim = datatable::limits(limitsRecord(300, 100, 800, 200, true)); // 86.0 / 50.0 °F
    struct Case {
        int column;
        QString text;
        QColor colour;
    };
    // Column 2 is temperature and column 3 humidity; other columns get no colour. A value on a
    // limit is already red, as is a temperature text that is no number. A blank is left without
    // colour for temperature but is black for humidity.
    for (const Case &c :
         {Case{2, QStringLiteral("86.0"), Qt::red}, Case{2, QStringLiteral("85.9"), QColor(0, 160, 0)},
          Case{2, QStringLiteral("50.0"), Qt::red}, Case{2, QStringLiteral("Err"), Qt::red},
          Case{2, QStringLiteral(" "), QColor()}, Case{3, QStringLiteral(" "), Qt::black},
          Case{3, QStringLiteral("80.0"), Qt::red}, Case{3, QStringLiteral("50.0"), Qt::blue},
          Case{1, QStringLiteral("1.0"), QColor()}})
        EXPECT_EQ(datatable::cellColour(c.column, c.text, lim), c.colour)
            << c.column << " " << c.text.toStdString();
    EXPECT_EQ(datatable::tempText(8888), msg("msg187"));
    EXPECT_EQ(datatable::tempText(-5), QStringLiteral("-0.5"));
    EXPECT_EQ(datatable::humiText(500, false), QStringLiteral(" "));
    EXPECT_FLOAT_EQ(leadingFloat(QStringLiteral("  12.5abc")), 12.5f);
    // Taken as 0 because a real NaN compares false with every limit.
    EXPECT_FLOAT_EQ(leadingFloat(QStringLiteral("nan")), 0.0f);
}

// The toolkit sets the process locale from the environment; a German one reads "39.7" as 39.
TEST(DataTableRows, CellNumbersIgnoreTheProcessLocale) {
    // Copied into a string because a later setlocale() call may overwrite the text the returned
    // pointer refers to.
    const std::string was = std::setlocale(LC_ALL, nullptr);
    ASSERT_TRUE(std::setlocale(LC_ALL, "de_DE.UTF-8")) << "the de_DE.UTF-8 locale is not installed";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

    EXPECT_FLOAT_EQ(leadingFloat(QStringLiteral("39.7")), 39.7f);
    EXPECT_FLOAT_EQ(leadingFloat(QStringLiteral("-0.5")), -0.5f);
    EXPECT_FLOAT_EQ(leadingFloat(QStringLiteral("39,7")), 39.0f); // a comma ends the number
    // The limits lie between each value and its whole part, so a number cut at the point would
    // change colour: 39.7 is above 39.5 but 39 is not, -0.5 is below -0.3 but 0 is not, and 65.8
    // is above 65.5 but 65 is not.
    const status_response s = limitsRecord(395, -3, 655, 200);
    const datatable::Limits lim = datatable::limits(s);
    EXPECT_EQ(datatable::cellColour(2, QStringLiteral("39.7"), lim), QColor(Qt::red));
    EXPECT_EQ(datatable::cellColour(2, QStringLiteral("-0.5"), lim), QColor(Qt::red));
    EXPECT_EQ(datatable::cellColour(3, QStringLiteral("65.8"), lim), QColor(Qt::red));

    tamseldevice dev;
    fillDevice(dev, {397}, {658});
    logtable::updateSummary(dev);
    const DateFormatter df(QStringLiteral("yyyy-MM-dd")), tf(QStringLiteral("HH:mm:ss"));
    const auto rows = logtable::rows(dev, s, 0, 0, df, tf);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].column(4), QStringLiteral("39.7"));
    EXPECT_EQ(logtable::rowColour(0, rows[0], s), QColor(Qt::red));
    EXPECT_EQ(logtable::rowColour(1, rows[1], s), QColor(Qt::red));
    // The locale belongs to the whole process, so it is put back for the tests that run after this
    // one.
    std::setlocale(LC_ALL, was.c_str());
}

TEST(DataTableRows, AlarmOnlyBeyondALimit) {
    const status_response f = limitsRecord(300, 100, 800, 200, true); // temperature limits 860 / 500
    struct Case {
        std::vector<int> t, h;
        bool alarm;
    };
    // For the alarm a value on the limit is still inside, unlike in cellColour(), which paints it
    // red: 860 and 500 pass, 861 and 499 do not. A failed reading counts as an alarm.
    for (const Case &c :
         {Case{{700, 860}, {}, false}, Case{{700, 861}, {}, true}, Case{{700, 500}, {}, false},
          Case{{700, 499}, {}, true}, Case{{700, 8888}, {}, true}, Case{{700, 700}, {500, 801}, true},
          Case{{700, 700}, {500, 800}, false}}) {
        tamseldevice dev;
        fillDevice(dev, c.t, c.h);
        if (c.h.empty()) // humidity left in the arrays does not count without humidity samples
            dev.humi[0] = 9999;
        EXPECT_EQ(datatable::outOfLimits(dev, datatable::limits(f)), c.alarm) << c.t[1];
    }
}

TEST(DataTableRows, FilterKeepsInclusiveBounds) {
    tamseldevice dev;
    fillDevice(dev, {100, 200, 300, 250, 400, 500, 600, 260, 700}, {});
    const time_t t0 = datatable::sampleTime(dev, 0);
    EXPECT_EQ(t0, tamselLocalTime(2026, 3, 1, 10, 0, 0));
    // Open on both quantities and times around the data set: everything.
    EXPECT_EQ(datatable::filter(dev, 100001, -100001, 100001, -100001, t0 - 1, t0 + 10000).size(), 9u);
    // The value range keeps samples 3 and 7 (indices 3 and 7 here).
    const auto kept = datatable::filter(dev, 260, 250, 100001, -100001, t0, t0 + 10000);
    // Readings 3 and 7 are 250 and 260, exactly the two bounds. The result lists indices into the
    // data set in time order.
    ASSERT_EQ(kept, (std::vector<int>{3, 7}));
    // Samples exactly at the start and the end instant are kept.
    const auto window = datatable::filter(dev, 100001, -100001, 100001, -100001,
                                          datatable::sampleTime(dev, 2), datatable::sampleTime(dev, 4));
    EXPECT_EQ(window, (std::vector<int>{2, 3, 4}));
}

int main(int argc, char **argv) {
    // Must exist before the painter tests draw text, since Qt needs the application object for
    // fonts. The language is set before any test runs, so the message texts are the same on every
    // computer.
    QGuiApplication app(argc, argv);
    mytamsel::setLanguage(QStringLiteral("en"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
