#pragma once
// Paints the curve chart, for the curve view and for the 1204 × 428 curve picture, on any QPainter.
// The drawing keeps the chart's own coordinates (origin bottom left, y upwards) through one transform
// that flips y. Nothing is allocated per redraw: the chart points of both curves are built in one
// buffer made once.
#include <QFont>
#include <QSize>
#include <QString>
#include <vector>

#include "views/ChartPoint.h"
#include "views/CurveScales.h"
#include "views/CurveViewState.h"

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

    // Paints the whole chart in an area of size (sw, sh). For the picture, viewSize is the size of the
    // view it stands for (its dashed inner frame follows the view) and the state should be the default.
    void paint(QPainter &p, int sw, int sh, const CurveData &d, const CurveViewState &st, Target target,
               QSize viewSize = QSize());

    // The scales of the last paint (for the read-out and the tests).
    const CurveScales &lastScales() const { return m_scales; }
    int lastTimeLabelsDrawn() const { return m_labelsDrawn; }

private:
    void text(QPainter &p, double x, double y, const QString &s, const QFont &f, const QColor &c);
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
};
