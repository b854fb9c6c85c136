#include "display/CurvePainter.h"

#include <QColor>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QPointF>

#include <algorithm>

#include "core/DateFormatter.h"
#include "core/localtime.h"
#include "core/mytamsel.h"
#include "core/tlog.h"
#include "display/ChartPoints.h"
#include "display/CurvePieces.h"
#include "display/TimeLabels.h"
#include "logger/DataSetClock.h"
#include "logger/status_response.h"
#include "logger/tamseldevice.h"

namespace {
const QColor kGapColour(184, 145, 138);

QFont helvetica(int px) {
    QFont f(QStringLiteral("Helvetica"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(px); // chart units are pixels of the view and of the picture alike
    return f;
}

// Strokes the pieces of one curve, joining consecutive pieces of one kind into one polyline so that a
// long curve costs few strokes.
class StrokeSink : public CurvePieceSink {
public:
    StrokeSink(QPainter &p, std::vector<QPointF> &buf, const QColor &normal)
        : m_p(p), m_buf(buf), m_normal(normal) {
        m_buf.clear();
    }
    ~StrokeSink() override { flush(); }

    void piece(const CurvePiece &pc) override {
        const QPointF a(pc.x1, pc.y1), b(pc.x2, pc.y2);
        if (pc.kind != m_kind || m_buf.empty() || m_buf.back().x() != a.x() || m_buf.back().y() != a.y()) {
            flush();
            m_kind = pc.kind;
            startColumn(a);
        }
        add(b);
    }

    void flush() {
        if (m_buf.size() >= 2) {
            QPen pen;
            pen.setCapStyle(Qt::FlatCap);
            switch (m_kind) {
            case CurvePiece::Normal:
                pen.setColor(m_normal);
                pen.setWidthF(1);
                break;
            case CurvePiece::Alarm:
                pen.setColor(Qt::red);
                pen.setWidthF(1);
                break;
            case CurvePiece::Gap:
            case CurvePiece::Failure:
                pen.setColor(kGapColour);
                pen.setWidthF(3);
                break;
            }
            m_p.setPen(pen);
            m_p.drawPolyline(m_buf.data(), static_cast<int>(m_buf.size()));
        }
        m_buf.clear();
    }

private:
    // A dense curve puts many points on one x. The stroke of a run of points on one vertical line
    // covers exactly the span from its lowest to its highest point, so each such column keeps only
    // its first point, its lowest, its highest and its last: the same pixels at a fraction of the cost.
    void startColumn(const QPointF &p) {
        m_colStart = m_buf.size();
        m_colCount = 1;
        m_lo = m_hi = p.y();
        m_buf.push_back(p);
    }
    void add(const QPointF &p) {
        if (p.x() != m_buf[m_colStart].x())
            return startColumn(p);
        ++m_colCount;
        m_lo = std::min(m_lo, p.y());
        m_hi = std::max(m_hi, p.y());
        if (m_colCount <= 4) {
            m_buf.push_back(p);
            return;
        }
        m_buf[m_colStart + 1] = QPointF(p.x(), m_lo);
        m_buf[m_colStart + 2] = QPointF(p.x(), m_hi);
        m_buf[m_colStart + 3] = p;
    }

    size_t m_colStart = 0;
    int m_colCount = 0;
    double m_lo = 0, m_hi = 0;
    QPainter &m_p;
    std::vector<QPointF> &m_buf;
    QColor m_normal;
    CurvePiece::Kind m_kind = CurvePiece::Normal;
};

void line(QPainter &p, double x1, double y1, double x2, double y2) {
    p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

// The thin dashed state of the frame, the grid and the pointer line.
QPen thinDashed(const QColor &c) {
    QPen pen(c);
    pen.setWidthF(0.1);
    pen.setCosmetic(false);
    pen.setDashPattern({10.0, 50.0}); // Qt counts dashes in pen widths: 1 on, 5 off
    pen.setDashOffset(100.0);
    return pen;
}

// The grid and the pointer line's light colour.
const QColor kGridColour(0, 0, 0, 110);

// The dashed frame just inside the view the chart stands for.
void innerFrame(QPainter &p, QSize viewSize) {
    p.setPen(thinDashed(Qt::black));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(10, 10, viewSize.width() - 20, viewSize.height() - 20));
}
} // namespace

CurvePainter::CurvePainter()
    : m_fontText(helvetica(12)), m_fontFailure(helvetica(30)), m_fontTime(helvetica(11)),
      m_points(curve::kChartBuffer) {
    m_polyline.reserve(2 * curve::kChartBuffer + 2);
}

void CurvePainter::text(QPainter &p, double x, double y, const QString &s, const QFont &f, const QColor &c) {
    // The text's box has its bottom-left corner at (x, y): the baseline lies one descent above it.
    p.save();
    p.translate(x, y);
    p.scale(1, -1);
    p.setFont(f);
    p.setPen(c);
    p.drawText(QPointF(0, -QFontMetricsF(f).descent()), s);
    p.restore();
}

void CurvePainter::curve(QPainter &p, const ChartPoint *samples, int n, int minimum, float factor,
                         const CurveViewState &st, float up, float down, bool isTemp, bool failed,
                         const QColor &normal) {
    const curve::Placement pl = curve::placement(st, minimum, factor);
    const int count = curve::chartPoints(samples, n, pl, m_points.data());
    StrokeSink sink(p, m_polyline, normal);
    curve::curvePieces(m_points.data(), count, up, down, isTemp, failed, sink);
}

void CurvePainter::say(const char *format, std::initializer_list<FmtArg> args) {
    if (!m_telling)
        return;
    const QString line = tsformat(QString::fromUtf8(format), args);
    tlog(line);
    m_redrawLog << line;
}

void CurvePainter::relog() const {
    for (const QString &line : m_redrawLog)
        tlog(line);
}

bool CurvePainter::pointerOnTop(const CurveData &d) {
    return !(d.temp_count > 0 && d.tmppt && d.dev);
}

// The chart is drawn in its parts, in this order: background, header and legend; value scale; time
// labels; frame and value grid; pointer line; temperature curve; humidity curve; the empty chart.
void CurvePainter::paint(QPainter &p, int sw, int sh, const CurveData &d, const CurveViewState &st,
                         Target target, QSize viewSize, int layers) {
    const bool picture = target == Picture;
    if (!viewSize.isValid())
        viewSize = QSize(sw, sh);
    const bool under = layers & Under, over = layers & Over, pointer = layers & Pointer;
    if (under)
        m_redrawLog.clear();
    // Only the layers asked for are drawn; what a redraw tells the log is told with the layer under
    // the pointer, where the chart is worked out.
    m_telling = under;
    p.save();
    // One flip: from here on the chart's own coordinates, origin bottom left.
    p.translate(0, sh);
    p.scale(1, -1);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);

    say("SW=%d,SH=%d", {sw, sh});
    if (under)
        header(p, sw, sh);
    valueScale(p, d, picture, under);

    const bool haveTemp = d.temp_count > 0 && d.tmppt && d.dev;
    // The time axis's title stands in for missing labels.
    const bool labelsAsked = haveTemp && (picture || curve::timeLabelCount(st.L(), st.myfactor) > 0);
    if (under)
        m_labelsDrawn = 0;
    if (haveTemp && under) {
        timeLabels(p, d, st, picture);
        valueGrid(p, d, st, picture, viewSize);
    }
    if (haveTemp && pointer)
        pointerLine(p, st);
    if (haveTemp && d.plotaction != 1 && (over || under))
        temperatureCurve(p, d, st, picture, over);
    if (d.humi_count > 0 && d.humpt && d.plotaction != 2 && over) // also without temperature data
        humidityCurve(p, d, st);
    if (!labelsAsked && !picture && over)
        text(p, 585, 2, msg("msg158"), m_fontText, Qt::black);
    if (!haveTemp && over)
        emptyChart(p, viewSize);
    if (!haveTemp && pointer)
        pointerLine(p, st);
    m_telling = false;
    p.restore();
}

void CurvePainter::header(QPainter &p, int sw, int sh) {
    const QColor black(Qt::black);
    p.fillRect(QRectF(0, 0, sw, sh), Qt::white);
    int o[6];
    static const char *offsetKeys[6] = {"msg174", "msg175", "msg176", "msg177", "msg178", "msg179"};
    for (int i = 0; i < 6; ++i)
        o[i] = leadingInt(msg(offsetKeys[i]));
    text(p, 30, sh - 20, msg("msg164"), m_fontText, black);
    text(p, 130 + o[0], sh - 20, msg("msg162"), m_fontText, black);
    text(p, 250 + o[1], sh - 20, msg("msg163"), m_fontText, black);
    text(p, 390 + o[2], sh - 20, msg("msg165"), m_fontText, black);
    p.setPen(QPen(black, 1));
    const QPointF frame[4] = {{30, 20}, {1200, 20}, {1200, 400}, {30, 400}};
    p.drawPolygon(frame, 4);
    const double legendY = sh - 15;
    p.setPen(QPen(QColor(0, 255, 0), 1));
    line(p, 185 + o[3], legendY, 205 + o[3], legendY);
    p.setPen(QPen(QColor(0, 0, 255), 1));
    line(p, 305 + o[4], legendY, 325 + o[4], legendY);
    p.setPen(QPen(QColor(255, 0, 0), 1));
    line(p, 445 + o[5], legendY, 465 + o[5], legendY);
}

void CurvePainter::valueScale(QPainter &p, const CurveData &d, bool picture, bool under) {
    const tamseldevice *dev = d.dev;
    const int imaxtemp = dev ? dev->imaxtemp : 0, imintemp = dev ? dev->imintemp : 0;
    const int imaxhumi = dev ? dev->imaxhumi : 0, iminhumi = dev ? dev->iminhumi : 0;
    if (picture) {
        say("%d,%d,%d,%d", {imaxtemp, imintemp, imaxhumi, iminhumi});
        say("%d,%d,%d,%d", {imaxtemp, imintemp, imaxhumi, iminhumi});
    } else {
        say("maxtmp=%d,mintemp=%d,maxhumi=%d,minhumi=%d", {imaxtemp, imintemp, imaxhumi, iminhumi});
    }
    m_scales = CurveScales::compute(imaxtemp, imintemp, imaxhumi, iminhumi, d.plotaction, d.temp_count,
                                    d.humi_count, d.failTemp, d.failHumi);
    const CurveScales &sc = m_scales;
    if (picture) {
        say("%d,%d,%d,%d", {sc.tmax, sc.tmin, sc.hmax, sc.hmin});
        say("aaaa,%d,%d,%d,%d,%3.1f", {sc.tmax, sc.tmin, sc.hmax, sc.hmin, sc.tempfactor});
    } else {
        say("imaxtemp=%d,imintemp=%d,imaxhumi=%d,iminhumi=%d", {sc.tmax, sc.tmin, sc.hmax, sc.hmin});
        say("tempfactor=%3.1f,humifactor=%3.1f,heighthumi=%d,heighttemp=%d",
            {sc.tempfactor, sc.humifactor, sc.heighthumi, sc.heighttemp});
    }
    if (under && sc.failureText == 181)
        text(p, 500, 115, msg("msg181"), m_fontFailure, Qt::red);
    else if (under && sc.failureText == 182)
        text(p, 500, 215, msg("msg182"), m_fontFailure, Qt::red);
}

void CurvePainter::timeLabels(QPainter &p, const CurveData &d, const CurveViewState &st, bool picture) {
    const tamseldevice *dev = d.dev;
    const float zoom = st.myfactor;
    const int L = st.L(), H = st.H();
    const int n = picture ? 10 : curve::timeLabelCount(L, zoom);
    static const DateFormatter fallback;
    const DateFormatter &fmt = d.formatter ? *d.formatter : fallback;
    // Labels stand about 117 points apart; a font wider than the one the layout was made for (long
    // date patterns, other sans faces) is narrowed so neighbours never run into each other.
    QFont timeFont = m_fontTime;
    {
        const QString sample = fmt.format(dataclock::timeAfterFirst(*dev, 0));
        const double w = QFontMetricsF(timeFont).horizontalAdvance(sample);
        const double room = 117.0 - 10.0;
        if (w > room)
            timeFont.setStretch(std::max(55, static_cast<int>(100.0 * room / w)));
    }
    const QFontMetricsF fm(timeFont);
    for (int i = 0; i < n; ++i) {
        const long long secs = curve::timeLabelSeconds(i, n, dev->recordinterval, d.temp_count);
        const QString label = fmt.format(dataclock::timeAfterFirst(*dev, secs));
        if (!picture)
            say("rdev->recordinterval=%d", {dev->recordinterval});
        const int x = picture ? curve::pictureLabelX(i) : curve::timeLabelX(i, n, L, H, zoom, st.offsetx);
        if (picture || curve::timeLabelShown(x, fm.horizontalAdvance(label))) {
            text(p, x, 2, label, timeFont, Qt::black);
            ++m_labelsDrawn;
        }
    }
}

void CurvePainter::valueGrid(QPainter &p, const CurveData &d, const CurveViewState &st, bool picture,
                             QSize viewSize) {
    const CurveScales &sc = m_scales;
    const float zoom = st.myfactor;
    p.save();
    innerFrame(p, viewSize);
    const bool humiOnly = d.plotaction == 1;
    const int step = curve::gridStep(humiOnly && !picture ? sc.heighthumi : sc.heighttemp);
    // The grid takes the thin state too: light, so the curves stand out.
    QPen gridPen(kGridColour, 0);
    gridPen.setCosmetic(true);
    gridPen.setDashPattern({1.0, 5.0});
    for (int v = -10000; v <= 9999; v += step) {
        int y = 0;
        bool fullBand = false;
        if (!humiOnly) {
            y = static_cast<int>(sc.yTemp(v, zoom, st.offsety));
            fullBand = picture;
        } else if (d.humi_count >= 1) {
            y = static_cast<int>(sc.yHumi(v, zoom, st.offsety));
            fullBand = true;
        } else {
            break;
        }
        if (!curve::gridLineShown(y, fullBand))
            continue;
        p.setPen(gridPen);
        line(p, 30, y, 1200, y);
        text(p, 0, y, tsformat(QStringLiteral("%3.1f"), {v * 0.1}), m_fontText, Qt::black);
    }
    p.restore();
}

void CurvePainter::pointerLine(QPainter &p, const CurveViewState &st) {
    QPen pointerPen(Qt::black, 0);
    pointerPen.setCosmetic(true);
    p.save();
    p.setPen(pointerPen);
    line(p, st.mousex, 20, st.mousex, 400);
    p.restore();
}

void CurvePainter::temperatureCurve(QPainter &p, const CurveData &d, const CurveViewState &st, bool picture,
                                    bool over) {
    const CurveScales &sc = m_scales;
    const status_response *s = d.status;
    const int up = s ? curve::tempUpLimit(*s) : 0;
    const int down = s ? curve::tempDownLimit(*s) : 0;
    const float upY = static_cast<float>(sc.yTemp(up, st.myfactor, st.offsety));
    const float downY = static_cast<float>(sc.yTemp(down, st.myfactor, st.offsety));
    if (picture)
        say("image:%d,%d,%3.1f,%3.1f", {up, down, upY, downY});
    else
        say("curve:%d,%d,%3.1f,%3.1f", {up, down, upY, downY});
    if (over)
        curve(p, d.tmppt, d.temp_count, sc.tmin, sc.tempfactor, st, upY, downY, true, d.failTemp,
              QColor(0, 255, 0));
}

void CurvePainter::humidityCurve(QPainter &p, const CurveData &d, const CurveViewState &st) {
    const CurveScales &sc = m_scales;
    const status_response *s = d.status;
    const int up = s ? curve::humiUpLimit(*s) : 0;
    const int down = s ? curve::humiDownLimit(*s) : 0;
    curve(p, d.humpt, d.humi_count, sc.hmin, sc.humifactor, st,
          static_cast<float>(sc.yHumi(up, st.myfactor, st.offsety)),
          static_cast<float>(sc.yHumi(down, st.myfactor, st.offsety)), false, d.failHumi, QColor(0, 0, 255));
}

void CurvePainter::emptyChart(QPainter &p, QSize viewSize) {
    p.save();
    innerFrame(p, viewSize);
    QPen pen(Qt::black, 0);
    pen.setCosmetic(true);
    p.setPen(pen);
    for (int y : {115, 210, 305})
        line(p, 30, y, 1200, y);
    p.restore();
}
