/*
 * Shows several data sets on one chart beside a table of their figures, and saves the comparison
 * as PDF or CSV. The window owns the sets and lends the chart a pointer to them, while the table
 * is filled once in the constructor. The two radio buttons choose the time axis; a switch hands
 * the sets to the chart again, which drops zoom and pan. Wheel and mouse only change the chart's
 * view state, from which each repaint works out the range to draw; saving is passed the sets and
 * not the stretch on screen.
 */
#include "views/ComparisonWindow.h"

#include "core/mytamsel.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

ComparisonChart::ComparisonChart(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ComparisonChart"));
    setMinimumSize(480, 320);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

// Only the pointer is kept, so the vector must outlive the chart or be set anew; it is read at
// once and may not be null.
void ComparisonChart::setSets(const std::vector<ComparedSet> *sets, Alignment alignment) {
    m_sets = sets;
    m_alignment = alignment;
    m_full = fullRange(*sets, alignment);
    m_view.restore(); // a new axis starts whole
    update();
}

ComparedRange ComparisonChart::shownRange() const {
    // As on the curve view: the stretch shows 1170 of L() points of time, the zoom divides the values,
    // and the pan moves both by the pixels dragged.
    ComparedRange r = m_full;
    // With L() at 1170 the whole span is shown, at 2340 half of it: 86400 units of time become
    // 43200.
    const double span = static_cast<double>(m_full.to - m_full.from) * 1170.0 / m_view.L();
    // Factor 2 turns values from 0 to 400 into a stretch of 200, here 100 to 300 when not panned.
    // The floor of 0.01 keeps the division from zero.
    const double values = (m_full.high - m_full.low) / std::max(0.01f, m_view.myfactor);
    const double w = std::max(1, width()), h = std::max(1, height());
    // A positive offsetx moves the start to earlier times: 100 pixels in a width of 1000 shift it
    // by a tenth of the shown span. An offsety of 18 means no vertical shift.
    const double shiftX = -m_view.offsetx / w * span, shiftY = -(m_view.offsety - 18) / h * values;
    r.from = m_full.from + static_cast<long long>(shiftX);
    // At least 1 long, as high is at least low + 1 below, so neither side of the range can be
    // empty.
    r.to = r.from + std::max(1LL, static_cast<long long>(span));
    const double mid = (m_full.low + m_full.high) / 2.0 + shiftY;
    r.low = static_cast<int>(mid - values / 2);
    r.high = std::max(r.low + 1, static_cast<int>(mid + values / 2));
    return r;
}

void ComparisonChart::paintEvent(QPaintEvent *) {
    if (!m_sets)
        return;
    QPainter p(this);
    paintComparison(p, QRectF(rect()), *m_sets, m_alignment, shownRange());
}

void ComparisonChart::wheelEvent(QWheelEvent *e) {
    const bool up = e->angleDelta().y() > 0;
    const bool stretch = e->modifiers() & Qt::ShiftModifier;
    // Shift stretches time, the plain wheel zooms values; the calls tell whether they changed
    // anything, and only then is a repaint asked for.
    const bool changed = stretch ? (up ? m_view.makeHLong() : m_view.makeHShort())
                                 : (up ? m_view.makeLarge() : m_view.makeSmall());
    if (changed)
        update();
    e->accept();
}

void ComparisonChart::mousePressEvent(QMouseEvent *e) {
    // The view state counts from the bottom left, as the curve view's chart does.
    m_view.mouseDown(e->position().x(), height() - e->position().y());
}

void ComparisonChart::mouseMoveEvent(QMouseEvent *e) {
    if (!(e->buttons() & Qt::LeftButton))
        return;
    m_view.mouseDragged(e->position().x(), height() - e->position().y());
    update();
}

namespace {
QString tenthsCell(const std::optional<QuantityFigures> &q, int QuantityFigures::*field) {
    // Figures are kept in tenths: 235 reads "23.5". The member pointer picks high, low or average,
    // so one function serves three columns.
    return q ? QString::number((*q).*field / 10.0, 'f', 1) : msg("msg521");
}
} // namespace

ComparisonWindow::ComparisonWindow(std::vector<ComparedSet> sets, double activation, QWidget *parent)
    : QDialog(parent), m_sets(std::move(sets)), m_activation(activation) {
    setObjectName(QStringLiteral("ComparisonWindow"));
    setWindowTitle(msg("msg529"));
    m_chart = new ComparisonChart(this);
    m_clock = new QRadioButton(msg("msg530"), this);
    m_since = new QRadioButton(msg("msg531"), this);
    m_clock->setChecked(true);
    auto *group = new QButtonGroup(this);
    group->addButton(m_clock);
    group->addButton(m_since);
    m_pdf = new QPushButton(msg("Toolbar8"), this);
    m_csv = new QPushButton(QStringLiteral("CSV"), this);

    // The figures beside the chart: a line per set, in its colour.
    const QStringList headers{msg("msg503"), msg("msg509"), msg("msg510"), msg("msg532"),
                              msg("msg511"), msg("msg512"), msg("msg508")};
    m_table = new QTableWidget(static_cast<int>(m_sets.size()), headers.size(), this);
    m_table->setObjectName(QStringLiteral("ComparisonTable"));
    m_table->setHorizontalHeaderLabels(headers);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    const std::vector<SetFigures> figures = comparisonFigures(m_sets, m_activation);
    for (int k = 0; k < static_cast<int>(m_sets.size()); ++k) {
        // Figures are matched to sets by position, as is the colour, so k must mean the same set
        // in all three.
        const SetFigures &f = figures[static_cast<std::size_t>(k)];
        const QStringList cells{m_sets[static_cast<std::size_t>(k)].label,
                                tenthsCell(f.temp, &QuantityFigures::high),
                                tenthsCell(f.temp, &QuantityFigures::low),
                                tenthsCell(f.temp, &QuantityFigures::average),
                                f.mkt ? QString::number(*f.mkt, 'f', 2) : msg("msg521"),
                                f.temp ? beyondText(f.temp->beyondSeconds) : msg("msg521"),
                                QString::number(f.records)};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            if (c == 0)
                item->setForeground(comparedColour(k));
            else
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_table->setItem(k, c, item);
        }
    }
    m_table->resizeColumnsToContents();

    auto *options = new QHBoxLayout;
    options->addWidget(m_clock);
    options->addWidget(m_since);
    options->addStretch(1);
    options->addWidget(m_pdf);
    options->addWidget(m_csv);
    auto *body = new QHBoxLayout;
    body->addWidget(m_chart, 3);
    body->addWidget(m_table, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(options);
    layout->addLayout(body, 1);
    resize(1200, 560);

    m_chart->setSets(&m_sets, alignment());
    // A switch toggles two buttons, one off and one on; acting on the latter alone sets the chart
    // once.
    connect(group, &QButtonGroup::buttonToggled, this, [this](QAbstractButton *, bool on) {
        if (on)
            m_chart->setSets(&m_sets, alignment());
    });
    connect(m_pdf, &QPushButton::clicked, this, [this] { save(true); });
    connect(m_csv, &QPushButton::clicked, this, [this] { save(false); });
    // save asks this function for the path, so replacing it bypasses the file dialog.
    choosePath = [this](const QString &suggested) {
        return QFileDialog::getSaveFileName(this, windowTitle(), suggested);
    };
}

Alignment ComparisonWindow::alignment() const {
    return m_since->isChecked() ? Alignment::SinceFirstSample : Alignment::ClockTime;
}

void ComparisonWindow::save(bool pdf) {
    const QString path =
        choosePath ? choosePath(pdf ? QStringLiteral("comparison.pdf") : QStringLiteral("comparison.csv"))
                   : QString();
    // A cancelled file dialog gives an empty path, and nothing is written or said.
    if (path.isEmpty())
        return;
    const bool written = pdf ? writeComparisonPdf(path, m_sets, alignment(), m_activation)
                             : writeComparisonCsv(path, m_sets, alignment());
    // Said only once the file is whole and in place.
    QMessageBox *box =
        new QMessageBox(written ? QMessageBox::Information : QMessageBox::Warning, windowTitle(),
                        msgf(written ? "msg533" : "msg534", {path}), QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
