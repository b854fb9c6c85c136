#include "views/myTamselplotView.h"

#include <QImage>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>
#include <QStackedWidget>

#include "core/DateFormatter.h"
#include "core/tlog.h"
#include "logger/status_response.h"
#include "logger/tamseldevice.h"
#include "views/myLogTabController.h"

#include "reports/PdfReport.h"

myTamselplotView::myTamselplotView(QWidget *parent) : QWidget(parent) {
    tlog(QStringLiteral("gggggggggggggggggggggggggggggggggggg"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    // The chart has fixed coordinates; extra height would only push the header away from it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Room for a full data set, so a hand-over replaces points without growing the arrays.
    m_tmppt.reserve(tamseldevice::kCapacity);
    m_humpt.reserve(tamseldevice::kCapacity);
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
    update();
}

void myTamselplotView::put_humi(const int16_t *values, int n) {
    n = values ? std::max(0, n) : 0;
    fill(m_humpt, values, n);
    m_humi_count = n;
    m_state.mousex = -1;
    tlog("put_humi %d", {n});
    update();
}

void myTamselplotView::settempfailure(bool temp, bool humi) {
    m_failTemp = temp;
    m_failHumi = humi;
    update();
}

void myTamselplotView::setPlotaction(int action) {
    m_plotaction = action;
    update();
}

void myTamselplotView::MakeLarge() {
    if (m_state.makeLarge())
        update();
}
void myTamselplotView::MakeSmall() {
    if (m_state.makeSmall())
        update();
}
void myTamselplotView::MakeRestore() {
    m_state.restore();
    update();
}
void myTamselplotView::MakebtHLong() {
    if (m_state.makeHLong())
        update();
}
void myTamselplotView::MakebtHShort() {
    if (m_state.makeHShort())
        update();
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
    d.dev = rdev;
    d.status = status100;
    d.formatter = dateformter;
    return d;
}

QImage myTamselplotView::render(bool picture) {
    if (picture) {
        QImage img(CurvePainter::kPictureWidth, CurvePainter::kPictureHeight, QImage::Format_RGB32);
        QPainter p(&img);
        // The picture always shows the default view: the user's zoom, pan and pointer stay out of it.
        CurveViewState st = m_state;
        st.restore();
        m_painter.paint(p, img.width(), img.height(), data(), st, CurvePainter::Picture, size());
        return img;
    }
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

QImage myTamselplotView::curvePicture() {
    tlog(QStringLiteral("draw NSView Image"));
    layOutIfNeverShown();
    return render(true);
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
    ReportData d;
    d.status = status100;
    d.dev = rdev;
    d.datePattern = dateformter ? dateformter->pattern() : DateFormatter().pattern();
    d.tmpplotFile = tmpplotFile;
    if (completeReport)
        completeReport(d);
    return writePdfReportFile(path, d, m_temp_count, m_humi_count);
}

void myTamselplotView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    m_painter.paint(p, width(), height(), data(), m_state, CurvePainter::View);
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
    update();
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
    m_state.mousex = static_cast<int32_t>(x);
    update();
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
