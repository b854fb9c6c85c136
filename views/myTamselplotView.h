#pragma once
// The curve view: temperature and humidity against time with the alarm limits, zoom, time stretch,
// drag, a pointer read-out for the curve tab, the curve picture and the PDF report.
#include <QImage>
#include <QRegion>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "display/ChartPoint.h"
#include "display/CurvePainter.h"
#include "display/CurveViewState.h"

class tamseldevice;
struct DataSet;
struct status_response;
class myLogTabController;
class DateFormatter;

class myTamselplotView : public QWidget {
    Q_OBJECT
public:
    explicit myTamselplotView(QWidget *parent = nullptr);
    ~myTamselplotView() override;

    // Data hand-over (main thread): each call replaces the chart points of one curve.
    void put_temp(const int16_t *values, int n);
    void put_humi(const int16_t *values, int n);
    void settempfailure(bool temp, bool humi);

    // 0 both curves, 1 humidity only, 2 temperature only.
    void setPlotaction(int action);
    int plotaction() const { return m_plotaction; }

    void MakeLarge();
    void MakeSmall();
    void MakeRestore();
    void MakebtHLong();
    void MakebtHShort();
    void setupmouse();

    // Writes the curve picture (1204 × 428 PNG, default view) to the picture path in one step.
    void drawLabel1();
    // drawLabel1 in its steps, so that the picture may be drawn and written off the main thread: what
    // it is drawn from, copied (main thread), the picture from that and the file from the picture (any
    // thread; false when the file could not be written whole).
    struct PictureInputs {
        std::vector<ChartPoint> temp, humi;
        int plotaction = 0;
        bool failTemp = false, failHumi = false;
        std::shared_ptr<const DataSet> set; // what the curves were handed over from
        QString datePattern;
        QSize viewSize;
        CurveViewState state;
    };
    PictureInputs pictureInputs();
    static QImage drawPicture(const PictureInputs &in);
    QImage curvePicture() { return drawPicture(pictureInputs()); }
    static bool writeCurvePicture(const QImage &picture, const QString &path);
    // Writes the PDF report of the data set on show, put in place once whole; false when it could not.
    bool MyCreatePDFFile(const QString &path);
    // The data set on show, which the PDF report is written of (the one handed over, when not set).
    std::function<std::shared_ptr<const DataSet>()> shownSet;

    // The hand-over: the curves of the data set's downloaded samples, and its failed sensors.
    void setDataSet(std::shared_ptr<const DataSet> set);
    void setLogctrl(myLogTabController *c) { logctrl = c; }
    void setDateformter(const DateFormatter *f) { dateformter = f; }
    void setTmpplotFile(const QString &path) { tmpplotFile = path; }
    QString tmpplot() const { return tmpplotFile; }

    int temp_count() const { return m_temp_count; }
    int humi_count() const { return m_humi_count; }
    const ChartPoint *tmppt() const { return m_temp_count > 0 ? m_tmppt.data() : nullptr; }
    const ChartPoint *humpt() const { return m_humi_count > 0 ? m_humpt.data() : nullptr; }
    bool bFailureTempSensor() const { return m_failTemp; }
    bool bFailureHumiSensor() const { return m_failHumi; }
    const CurveViewState &viewState() const { return m_state; }
    float myfactor() const { return m_state.myfactor; }
    int deltafactor() const { return m_state.deltafactor; }
    int offsetx() const { return m_state.offsetx; }
    int offsety() const { return m_state.offsety; }
    int mousex() const { return m_state.mousex; }
    const CurveScales &lastScales() const { return m_painter.lastScales(); }

    // Pointer events in the chart's own coordinates (origin bottom left), as the mouse handlers call them.
    void mouseDownAt(double x, double y);
    void mouseDraggedAt(double x, double y);
    void mouseUpAt(double x, double y);
    void mouseMovedAt(double x, double y);

    // Paints the chart of the view as it stands (or, picture = true, the curve picture) into an image.
    QImage render(bool picture);

    QSize sizeHint() const override { return QSize(1240, 440); }
    QSize minimumSizeHint() const override { return QSize(1240, 440); }

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    void layOutIfNeverShown();
    CurveData data() const;
    QPointF chartPos(const QPointF &widgetPos) const;
    QRect pointerStrip(int chartX) const;
    // Every change but the pointer's: the whole chart is drawn again at the next paint.
    void redrawAll();
    PictureInputs copiedInputs() const;

    std::vector<ChartPoint> m_tmppt;
    std::vector<ChartPoint> m_humpt;
    int m_temp_count = 0;
    int m_humi_count = 0;
    int m_plotaction = 0;
    std::shared_ptr<const DataSet> m_set; // the data set the curves were handed over from
    myLogTabController *logctrl = nullptr;
    const DateFormatter *dateformter = nullptr;
    CurveViewState m_state;
    QString tmpplotFile;
    bool m_failTemp = false;
    bool m_failHumi = false;
    CurvePainter m_painter;
    // The chart's layers as the last whole redraw drew them, and what pointer moves asked to redraw.
    QImage m_under, m_over;
    bool m_overShown = false; // m_over holds the curves (not so where the line lies over everything)
    QRegion m_pointerRegion;
    bool m_layersStale = true;
};
