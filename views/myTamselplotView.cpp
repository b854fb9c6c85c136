#include "views/myTamselplotView.h"

#include <QImage>
#include <QLayout>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSaveFile>
#include <QStackedWidget>

#include "core/DateFormatter.h"
#include "core/tlog.h"
#include "dataset/DataSet.h"
#include "logger/status_response.h"
#include "logger/tamseldevice.h"
#include "views/myLogTabController.h"

#include "reports/PdfReport.h"
#include "reports/ReportInput.h"

myTamselplotView::myTamselplotView(QWidget *parent) : QWidget(parent) {
    tlog(QStringLiteral("gggggggggggggggggggggggggggggggggggg"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    // The chart has fixed coordinates; extra height would only push the header away from it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Room for a full data set, so a hand-over replaces points without growing the arrays.
    m_tmppt.reserve(tamseldevice::kCapacity);
    m_humpt.reserve(tamseldevice::kCapacity);
    m_set = std::make_shared<const DataSet>(); // no samples until the first hand-over
}

myTamselplotView::~myTamselplotView() = default;

static void fill(std::vector<ChartPoint> &pts, const int16_t *values, int n) {
    pts.clear();
    if (n <= 0 || !values)
        return;
    pts.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        pts[i] = {static_cast<float>(i), static_cast<float>(values[i])};
}

void myTamselplotView::put_temp(const int16_t *values, int n) {
    n = values ? std::max(0, n) : 0;
    fill(m_tmppt, values, n);
    m_temp_count = n;
    tlog("put_temp %d", {n});
    redrawAll();
}

void myTamselplotView::put_humi(const int16_t *values, int n) {
    n = values ? std::max(0, n) : 0;
    fill(m_humpt, values, n);
    m_humi_count = n;
    m_state.mousex = -1;
    tlog("put_humi %d", {n});
    redrawAll();
}

void myTamselplotView::setDataSet(std::shared_ptr<const DataSet> set) {
    if (!set)
        return;
    m_set = std::move(set);
    const tamseldevice &d = m_set->samples;
    put_humi(d.humi.data(), d.iDownhumiCount);
    put_temp(d.temp.data(), d.iDowntempCount);
    settempfailure(m_set->failureTemp, m_set->failureHumi);
}

void myTamselplotView::settempfailure(bool temp, bool humi) {
    m_failTemp = temp;
    m_failHumi = humi;
    redrawAll();
}

void myTamselplotView::setPlotaction(int action) {
    m_plotaction = action;
    redrawAll();
}

void myTamselplotView::MakeLarge() {
    if (m_state.makeLarge())
        redrawAll();
}
void myTamselplotView::MakeSmall() {
    if (m_state.makeSmall())
        redrawAll();
}
void myTamselplotView::MakeRestore() {
    m_state.restore();
    redrawAll();
}
void myTamselplotView::MakebtHLong() {
    if (m_state.makeHLong())
        redrawAll();
}
void myTamselplotView::MakebtHShort() {
    if (m_state.makeHShort())
        redrawAll();
}

void myTamselplotView::setupmouse() {
    if (!hasMouseTracking()) {
        setFocus();
        setMouseTracking(true);
        tlog(QStringLiteral("no accept mouse event"));
    } else {
        tlog(QStringLiteral(" accept mouse event"));
    }
}

CurveData myTamselplotView::data() const {
    CurveData d;
    d.tmppt = tmppt();
    d.temp_count = m_temp_count;
    d.humpt = humpt();
    d.humi_count = m_humi_count;
    d.plotaction = m_plotaction;
    d.failTemp = m_failTemp;
    d.failHumi = m_failHumi;
    d.dev = &m_set->samples;
    d.status = &m_set->status;
    d.formatter = dateformter;
    return d;
}

QImage myTamselplotView::render(bool picture) {
    if (picture)
        return drawPicture(copiedInputs());
    QImage img(size(), QImage::Format_RGB32);
    QPainter p(&img);
    m_painter.paint(p, img.width(), img.height(), data(), m_state, CurvePainter::View);
    return img;
}

// A view on a tab page that has not been shown yet was never laid out, so its size says nothing (the
// picture's frame follows it): lay the page out at the size the tab view gives its pages.
void myTamselplotView::layOutIfNeverShown() {
    if (isVisible())
        return;
    QList<QWidget *> chain;
    QStackedWidget *stack = nullptr;
    for (QWidget *w = parentWidget(); w && !stack; w = w->parentWidget()) {
        stack = qobject_cast<QStackedWidget *>(w);
        if (!stack)
            chain << w;
    }
    if (!stack || chain.isEmpty())
        return;
    chain.last()->resize(stack->size());
    for (auto it = chain.crbegin(); it != chain.crend(); ++it)
        if (QLayout *l = (*it)->layout())
            l->setGeometry((*it)->rect());
}

void myTamselplotView::drawLabel1() {
    writeCurvePicture(curvePicture(), tmpplotFile);
}

myTamselplotView::PictureInputs myTamselplotView::pictureInputs() {
    tlog(QStringLiteral("draw NSView Image"));
    layOutIfNeverShown();
    return copiedInputs();
}

myTamselplotView::PictureInputs myTamselplotView::copiedInputs() const {
    PictureInputs in;
    in.temp.assign(m_tmppt.begin(), m_tmppt.begin() + m_temp_count);
    in.humi.assign(m_humpt.begin(), m_humpt.begin() + m_humi_count);
    in.plotaction = m_plotaction;
    in.failTemp = m_failTemp;
    in.failHumi = m_failHumi;
    in.set = m_set;
    in.datePattern = dateformter ? dateformter->pattern() : DateFormatter().pattern();
    in.viewSize = size();
    in.state = m_state;
    return in;
}

QImage myTamselplotView::drawPicture(const PictureInputs &in) {
    CurveData d;
    d.tmppt = in.temp.empty() ? nullptr : in.temp.data();
    d.temp_count = static_cast<int>(in.temp.size());
    d.humpt = in.humi.empty() ? nullptr : in.humi.data();
    d.humi_count = static_cast<int>(in.humi.size());
    d.plotaction = in.plotaction;
    d.failTemp = in.failTemp;
    d.failHumi = in.failHumi;
    d.dev = in.set ? &in.set->samples : nullptr;
    d.status = in.set ? &in.set->status : nullptr;
    const DateFormatter formatter(in.datePattern);
    d.formatter = &formatter;
    QImage img(CurvePainter::kPictureWidth, CurvePainter::kPictureHeight, QImage::Format_RGB32);
    QPainter p(&img);
    // The picture always shows the default view: the user's zoom, pan and pointer stay out of it.
    CurveViewState st = in.state;
    st.restore();
    CurvePainter painter; // of its own: the picture may be drawn on another thread
    painter.paint(p, img.width(), img.height(), d, st, CurvePainter::Picture, in.viewSize);
    return img;
}

bool myTamselplotView::writeCurvePicture(const QImage &img, const QString &path) {
    if (path.isEmpty())
        return false;
    // Written beside the old picture and renamed over it, so readers never see half a file.
    QSaveFile f(path);
    // flush() before commit(): the last buffered bytes fail there, and commit() alone would not say so.
    if (!f.open(QIODevice::WriteOnly) || !img.save(&f, "PNG") || !f.flush()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

bool myTamselplotView::MyCreatePDFFile(const QString &path) {
    const ReportData d =
        reportInput(shownSet ? shownSet() : m_set,
                    dateformter ? dateformter->pattern() : DateFormatter().pattern(), tmpplotFile);
    return writePdfReportFile(path, d);
}

void myTamselplotView::paintEvent(QPaintEvent *e) {
    // The chart is drawn whole into its two layers, except for a paint that only a pointer move asked
    // for: that one takes the layers as they are and draws the line anew (and tells the log as the
    // whole redraw did).
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    const bool pointerOnly = !m_layersStale && !m_pointerRegion.isEmpty() && m_under.size() == pixels &&
                             (e->region() - m_pointerRegion).isEmpty();
    m_pointerRegion -= e->region();
    const CurveData d = data();
    const bool onTop = CurvePainter::pointerOnTop(d);
    if (pointerOnly) {
        m_painter.relog();
    } else {
        m_layersStale = false;
        // Under the line: everything but the curves, or with no temperature curve everything.
        const auto layer = [&](QImage &img, QImage::Format format) {
            if (img.size() != pixels || img.format() != format) // the same images from one redraw to the next
                img = QImage(pixels, format);
            img.setDevicePixelRatio(dpr);
        };
        layer(m_under, QImage::Format_RGB32);
        QPainter u(&m_under);
        m_painter.paint(u, width(), height(), d, m_state, CurvePainter::View, QSize(),
                        onTop ? CurvePainter::Under | CurvePainter::Over : CurvePainter::Under);
        u.end();
        m_overShown = !onTop;
        if (!onTop) {
            layer(m_over, QImage::Format_ARGB32_Premultiplied);
            m_over.fill(Qt::transparent);
            QPainter o(&m_over);
            m_painter.paint(o, width(), height(), d, m_state, CurvePainter::View, QSize(),
                            CurvePainter::Over);
        }
    }
    QPainter p(this);
    p.setClipRegion(e->region());
    p.drawImage(QPointF(0, 0), m_under);
    m_painter.paint(p, width(), height(), d, m_state, CurvePainter::View, QSize(), CurvePainter::Pointer);
    if (m_overShown)
        p.drawImage(QPointF(0, 0), m_over);
}

void myTamselplotView::redrawAll() {
    m_layersStale = true;
    update();
}

QRect myTamselplotView::pointerStrip(int chartX) const {
    // The line is one pixel wide with its antialiased edge: a few pixels either side hold all of it.
    return QRect(chartX - 3, 0, 7, height());
}

QPointF myTamselplotView::chartPos(const QPointF &w) const {
    return QPointF(w.x(), height() - w.y());
}

void myTamselplotView::mouseDownAt(double x, double y) {
    m_state.mouseDown(x, y);
    tlog("mouseDown %f,%f", {x, y});
}

void myTamselplotView::mouseDraggedAt(double x, double y) {
    m_state.mouseDragged(x, y);
    tlog("mouse Dragged %f,%f", {x, y});
    redrawAll();
}

void myTamselplotView::mouseUpAt(double x, double y) {
    tlog("mouseUp %f,%f", {x, y});
}

void myTamselplotView::mouseMovedAt(double x, double y) {
    const PointerIndex idx = m_state.pointerIndex(x, y, m_temp_count, m_humi_count);
    if (!idx.valid)
        return;
    tlog("mouse moved %d %d", {idx.humi, idx.temp});
    if (logctrl)
        logctrl->UpdateTemp(idx.temp, idx.humi);
    const int was = m_state.mousex;
    m_state.mousex = static_cast<int32_t>(x);
    // Only the line moves: the strips it leaves and enters are drawn again.
    const QRegion strips = QRegion(pointerStrip(was)) + pointerStrip(m_state.mousex);
    m_pointerRegion += strips;
    update(strips);
}

void myTamselplotView::mousePressEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(e);
    const QPointF p = chartPos(e->position());
    mouseDownAt(p.x(), p.y());
}

void myTamselplotView::mouseMoveEvent(QMouseEvent *e) {
    const QPointF p = chartPos(e->position());
    if (e->buttons() & Qt::LeftButton)
        mouseDraggedAt(p.x(), p.y());
    else
        mouseMovedAt(p.x(), p.y());
}

void myTamselplotView::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(e);
    const QPointF p = chartPos(e->position());
    mouseUpAt(p.x(), p.y());
}
