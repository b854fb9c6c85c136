#pragma once
// Paints the curve chart, for the curve view and for the 1204 × 428 curve picture, on any QPainter.
// The drawing keeps the chart's own coordinates (origin bottom left, y upwards) through one transform
// that flips y. Nothing is allocated per redraw: the chart points of both curves are built in one
// buffer made once.
#include <QFont>
#include <QSize>
#include <QString>
#include <QStringList>
#include <vector>

#include "core/MessageFormat.h"
#include "display/ChartPoint.h"
#include "display/CurveScales.h"
#include "display/CurveViewState.h"

class QPainter;
class QPointF;
class QColor;
class DateFormatter;
class tamseldevice;
struct status_response;

struct CurveData {
    const ChartPoint *tmppt = nullptr;
    int temp_count = 0;
    const ChartPoint *humpt = nullptr;
    int humi_count = 0;
    int plotaction = 0; // 0 both curves, 1 humidity only, 2 temperature only
    bool failTemp = false;
    bool failHumi = false;
    const tamseldevice *dev = nullptr;
    const status_response *status = nullptr;
    const DateFormatter *formatter = nullptr; // time labels; the default pattern when null
};

class CurvePainter {
public:
    enum Target { View, Picture };
    static constexpr int kPictureWidth = 1204;
    static constexpr int kPictureHeight = 428;

    CurvePainter();

    // The chart in three layers, so that a pointer move redraws only what it changes: everything
    // under the pointer line, the line, and what lies over it (the curves). Where there is no
    // temperature curve the line lies over everything (pointerOnTop).
    enum Layer { Under = 1, Pointer = 2, Over = 4, All = 7 };
    static bool pointerOnTop(const CurveData &d);

    // Paints the chart's layers (all of them: the whole chart) in an area of size (sw, sh). For the
    // picture, viewSize is the size of the view it stands for (its dashed inner frame follows the
    // view) and the state should be the default. The developer log hears of it with the layer Under.
    void paint(QPainter &p, int sw, int sh, const CurveData &d, const CurveViewState &st, Target target,
               QSize viewSize = QSize(), int layers = All);
    // Writes again what the last paint with the layer Under told the developer log, for a redraw that
    // takes that layer as it was.
    void relog() const;

    // The scales of the last paint (for the read-out and the tests).
    const CurveScales &lastScales() const { return m_scales; }
    int lastTimeLabelsDrawn() const { return m_labelsDrawn; }

private:
    void text(QPainter &p, double x, double y, const QString &s, const QFont &f, const QColor &c);
    // Tells the developer log, while the layer Under is drawn.
    void say(const char *format, std::initializer_list<FmtArg> args);
    // The parts of the chart, each drawn by paint where its layers ask for it.
    void header(QPainter &p, int sw, int sh);
    void valueScale(QPainter &p, const CurveData &d, bool picture, bool under);
    void timeLabels(QPainter &p, const CurveData &d, const CurveViewState &st, bool picture);
    void valueGrid(QPainter &p, const CurveData &d, const CurveViewState &st, bool picture, QSize viewSize);
    void pointerLine(QPainter &p, const CurveViewState &st);
    void temperatureCurve(QPainter &p, const CurveData &d, const CurveViewState &st, bool picture, bool over);
    void humidityCurve(QPainter &p, const CurveData &d, const CurveViewState &st);
    void emptyChart(QPainter &p, QSize viewSize);
    void curve(QPainter &p, const ChartPoint *samples, int n, int minimum, float factor,
               const CurveViewState &st, float up, float down, bool isTemp, bool failed,
               const QColor &normal);

    QFont m_fontText;                 // the default text attributes
    QFont m_fontFailure;              // sensor-failure texts
    QFont m_fontTime;                 // time labels
    std::vector<ChartPoint> m_points; // kChartBuffer, shared by both curves
    std::vector<QPointF> m_polyline;  // batched strokes of one colour
    CurveScales m_scales;
    int m_labelsDrawn = 0;
    QStringList m_redrawLog; // what the last full paint told the developer log
    bool m_telling = false;  // the paint under way tells the developer log
};
