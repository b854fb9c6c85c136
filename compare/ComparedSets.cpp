/*
 * Puts several data sets on one time axis and shows them as a chart, a table of figures or a CSV.
 * alignedPoints is the common base: the CSV rows, the full range and the drawn curves are all
 * built from its points, so they agree on times and on which readings count. The PDF writer joins
 * the chart, scaled by fullRange, with the table from comparisonFigures. Nothing here calls
 * comparable, so checking the sets first is left to the caller. Both writers replace the target
 * file only by a final commit.
 */
#include "compare/ComparedSets.h"

#include "analysis/CsvExport.h"
#include "core/mytamsel.h"
#include "logger/DataSetClock.h"

#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>
#include <map>

CompareProblem comparable(const std::vector<ComparedSet> &sets) {
    // The count is tested first because the unit check below takes sets.front(), which needs a set
    // to be there.
    if (sets.size() < 2)
        return CompareProblem::TooFew;
    if (sets.size() > static_cast<std::size_t>(kMaxCompared))
        return CompareProblem::TooMany;
    for (const ComparedSet &s : sets)
        if (!s.data)
            return CompareProblem::NoData;
    // The first set gives the unit and the others must match it; no values are converted anywhere
    // in this code.
    const bool fahrenheit = status::fahrenheit(sets.front().status);
    for (const ComparedSet &s : sets)
        if (status::fahrenheit(s.status) != fahrenheit)
            return CompareProblem::MixedUnits;
    return CompareProblem::None;
}

std::vector<SetFigures> comparisonFigures(const std::vector<ComparedSet> &sets, double activation) {
    std::vector<SetFigures> out;
    // A set without data still gets an entry, so figures[k] belongs to sets[k]; the PDF table
    // relies on that.
    for (const ComparedSet &s : sets)
        out.push_back(s.data ? setFigures(s.status, *s.data, activation) : SetFigures{});
    return out;
}

std::vector<AlignedPoint> alignedPoints(const ComparedSet &set, Alignment alignment) {
    std::vector<AlignedPoint> points;
    if (!set.data)
        return points;
    const tamseldevice &d = *set.data;
    // The stored count is held within 0 and kCapacity before it bounds the loop, so a bad count
    // can neither run past the capacity nor turn into a huge reserve.
    const int n = std::clamp(d.iDowntempCount, 0, tamseldevice::kCapacity);
    points.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // The index still advances past a failed reading, so later samples keep their times: with
        // an interval of 60, sample 3 lies at 180 even if sample 1 failed.
        if (d.temp[i] == kSensorFailure)
            continue;
        // Since the first sample: the elapsed time, which a change of the clocks does not shift.
        const long long x = alignment == Alignment::ClockTime
                                ? static_cast<long long>(dataclock::sampleTime(d, i))
                                : static_cast<long long>(i) * d.recordinterval;
        points.push_back({x, d.temp[i]});
    }
    return points;
}

QByteArray alignedCsv(const std::vector<ComparedSet> &sets, Alignment alignment) {
    // Every time at which some set has a reading, in order; a column per set.
    std::map<long long, std::vector<std::optional<int>>> rows;
    for (std::size_t k = 0; k < sets.size(); ++k)
        for (const AlignedPoint &pt : alignedPoints(sets[k], alignment)) {
            // The first reading at a time creates the row and resize fills it with empty cells;
            // for later sets resize changes nothing. Sets with times 0, 60 and 0, 90 give rows 0,
            // 60 and 90, the last two with one empty cell each. If one set has two readings at the
            // same x, the later one stays.
            auto &row = rows[pt.x];
            row.resize(sets.size());
            row[k] = pt.tenths;
        }
    // Labels are free text: the quotes keep a comma inside one column, and a quote within is
    // doubled, so a"b becomes "a""b".
    auto quoted = [](const QString &text) {
        QString t = text;
        t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + t + QLatin1Char('"');
    };
    QString out =
        alignment == Alignment::ClockTime ? QStringLiteral("time") : QStringLiteral("seconds_since_first");
    for (const ComparedSet &s : sets)
        out += QLatin1Char(',') + quoted(s.label);
    out += QLatin1Char('\n');
    for (const auto &[x, values] : rows) {
        out += alignment == Alignment::ClockTime ? QString::fromLatin1(isoLocalTime(static_cast<time_t>(x)))
                                                 : QString::number(x);
        for (std::size_t k = 0; k < sets.size(); ++k) {
            // The comma is written even when the cell is empty, which keeps the later columns
            // under their headers.
            out += QLatin1Char(',');
            if (k < values.size() && values[k])
                out += QString::number(*values[k] / 10.0, 'f', 1);
        }
        out += QLatin1Char('\n');
    }
    return out.toUtf8();
}

QColor comparedColour(int i) {
    static const QColor colours[kMaxCompared] = {
        QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
        QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
        QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf),
    };
    // The second modulo brings negative indexes into range: -1 gives -1, then 7, then 7. Index 8
    // starts again at colour 0.
    return colours[((i % kMaxCompared) + kMaxCompared) % kMaxCompared];
}

ComparedRange fullRange(const std::vector<ComparedSet> &sets, Alignment alignment) {
    ComparedRange r;
    bool any = false;
    for (const ComparedSet &s : sets)
        for (const AlignedPoint &pt : alignedPoints(s, alignment)) {
            // The first point sets all four limits. Starting from the zeros of ComparedRange would
            // pull 0 into every range.
            if (!any) {
                r.from = r.to = pt.x;
                r.low = r.high = pt.tenths;
                any = true;
            }
            r.from = std::min(r.from, pt.x);
            r.to = std::max(r.to, pt.x);
            r.low = std::min(r.low, pt.tenths);
            r.high = std::max(r.high, pt.tenths);
        }
    // A tenth of the spread, but at least 10 tenths, so a flat curve still has height: 200 to 250
    // becomes 190 to 260, and 0 to 400 becomes -40 to 440. Without any points the values run from
    // -10 to 10.
    const int margin = std::max(10, (r.high - r.low) / 10);
    r.low -= margin;
    r.high += margin;
    // A single point in time is widened to 60 seconds, because paintComparison divides by the time
    // span.
    if (r.to == r.from)
        r.to = r.from + 60;
    return r;
}

void paintComparison(QPainter &p, const QRectF &area, const std::vector<ComparedSet> &sets,
                     Alignment alignment, const ComparedRange &range) {
    p.save();
    const QFontMetricsF fm(p.font());
    // Room is kept on the left for the widest expected value label and below for the time axis and
    // the legend. Three sets need (3 + 1) / 2 = 2 legend lines, so four text lines are set aside.
    const QRectF plot = area.adjusted(fm.horizontalAdvance(QStringLiteral("-000.0")) + 8, 8, -8,
                                      -(fm.height() * (2 + (static_cast<int>(sets.size()) + 1) / 2)) - 8);
    p.setPen(Qt::black);
    p.drawRect(plot);
    // Both are divisors below, so the range needs to > from and high > low; fullRange ensures
    // this, and a range made elsewhere must do so too.
    const double span = static_cast<double>(range.to - range.from), height = range.high - range.low;
    // Painter y grows downwards, so values are measured up from the bottom: with low 190 and high
    // 260, 225 lies halfway up.
    auto at = [&](long long x, int v) {
        return QPointF(plot.left() + (x - range.from) / span * plot.width(),
                       plot.bottom() - (v - range.low) / height * plot.height());
    };
    // The value axis: five labels; the time axis: its two ends.
    for (int k = 0; k <= 4; ++k) {
        // The cut to whole tenths comes before the position is worked out, so each label stands at
        // the value it shows: 190 plus 17.5 gives 207, drawn at 20.7.
        const int v = range.low + static_cast<int>(height * k / 4);
        const QPointF y = at(range.from, v);
        p.drawText(QRectF(area.left(), y.y() - fm.height() / 2, plot.left() - area.left() - 4, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, QString::number(v / 10.0, 'f', 1));
    }
    auto timeText = [&](long long x) {
        if (alignment == Alignment::ClockTime)
            return QString::fromLatin1(isoLocalTime(static_cast<time_t>(x)))
                .left(16)
                .replace(QLatin1Char('T'), ' ');
        // Whole hours and minutes, with seconds dropped: 3660 shows as 1:01 h.
        return QString::asprintf("%lld:%02lld h", x / 3600, (x % 3600) / 60);
    };
    p.drawText(QRectF(plot.left(), plot.bottom() + 2, plot.width() / 2, fm.height()), Qt::AlignLeft,
               timeText(range.from));
    p.drawText(QRectF(plot.center().x(), plot.bottom() + 2, plot.width() / 2, fm.height()), Qt::AlignRight,
               timeText(range.to));

    p.setClipRect(plot);
    p.setRenderHint(QPainter::Antialiasing);
    for (std::size_t k = 0; k < sets.size(); ++k) {
        QPainterPath path;
        bool started = false;
        for (const AlignedPoint &pt : alignedPoints(sets[k], alignment)) {
            // Points up to one span outside are kept so that a line crossing the edge is still
            // drawn up to it; the clip cuts off the rest. For 100 to 200, points from 0 to 300
            // stay. Failed readings are absent from the points, so the line joins their neighbours
            // directly.
            if (pt.x < range.from - span || pt.x > range.to + span)
                continue;
            if (started)
                path.lineTo(at(pt.x, pt.tenths));
            else
                path.moveTo(at(pt.x, pt.tenths));
            started = true;
        }
        p.setPen(QPen(comparedColour(static_cast<int>(k)), 1.5));
        p.drawPath(path);
    }
    // The legend lies below the plot and would be cut away if the clip stayed on.
    p.setClipping(false);
    // The legend: two sets a line under the time axis.
    const double top = plot.bottom() + fm.height() + 6;
    for (std::size_t k = 0; k < sets.size(); ++k) {
        // Even sets go left and odd ones right: set 3 is in the right column of the second line.
        const double x = plot.left() + (k % 2) * plot.width() / 2, y = top + (k / 2) * fm.height();
        p.fillRect(QRectF(x, y + fm.height() / 2 - 2, 18, 4), comparedColour(static_cast<int>(k)));
        p.setPen(Qt::black);
        p.drawText(QRectF(x + 24, y, plot.width() / 2 - 28, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   sets[k].label);
    }
    p.restore();
}

namespace {
// The member pointer lets one helper serve the high, low and average columns, with msg521 standing
// for missing figures.
QString tenthsText(const std::optional<QuantityFigures> &q, int QuantityFigures::*field) {
    return q ? QString::number((*q).*field / 10.0, 'f', 1) : msg("msg521");
}
} // namespace

bool writeComparisonPdf(const QString &path, const std::vector<ComparedSet> &sets, Alignment alignment,
                        double activation) {
    // Any return before commit drops the temporary file and leaves an existing file at path as it
    // was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    {
        // The writer and painter live in an inner scope, so both are finished with the file before
        // it is committed.
        QPdfWriter pdf(&file);
        // At 72 dots per inch one painter unit is one point, the same unit as the margins.
        pdf.setResolution(72);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(36, 36, 36, 36), QPageLayout::Point);
        pdf.setTitle(msg("msg529"));
        QPainter p;
        if (!p.begin(&pdf))
            return false;
        const QRectF page(0, 0, pdf.width(), pdf.height());
        QFont font = p.font();
        font.setPointSizeF(9);
        p.setFont(font);
        const QFontMetricsF fm(font);
        p.drawText(QRectF(page.left(), page.top(), page.width(), fm.height() * 1.5), Qt::AlignLeft,
                   msg("msg529") + QStringLiteral(" (") +
                       msg(alignment == Alignment::ClockTime ? "msg530" : "msg531") + QLatin1Char(')'));
        const QRectF chart(page.left(), page.top() + fm.height() * 2, page.width(), page.height() * 0.55);
        paintComparison(p, chart, sets, alignment, fullRange(sets, alignment));
        // The table: a line per set, a column per figure.
        const std::vector<SetFigures> figures = comparisonFigures(sets, activation);
        const QStringList headers{msg("msg503"), msg("msg509"), msg("msg510"), msg("msg532"),
                                  msg("msg511"), msg("msg512"), msg("msg508")};
        // Shares of the page width, one for each header and adding up to 1. A new column needs an
        // entry here, in the headers and in each row.
        const double widths[] = {0.28, 0.11, 0.11, 0.11, 0.11, 0.16, 0.12};
        double y = chart.bottom() + fm.height();
        // Each call draws at the current y and then moves it down 1.4 lines, so the order of the
        // calls is the order on the page.
        auto row = [&](const QStringList &cells, bool bold) {
            QFont f = font;
            f.setBold(bold);
            p.setFont(f);
            double x = page.left();
            for (int c = 0; c < cells.size(); ++c) {
                p.drawText(QRectF(x, y, page.width() * widths[c] - 4, fm.height()),
                           (c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, cells[c]);
                x += page.width() * widths[c];
            }
            y += fm.height() * 1.4;
        };
        row(headers, true);
        for (std::size_t k = 0; k < sets.size(); ++k) {
            const SetFigures &f = figures[k];
            row({sets[k].label, tenthsText(f.temp, &QuantityFigures::high),
                 tenthsText(f.temp, &QuantityFigures::low), tenthsText(f.temp, &QuantityFigures::average),
                 f.mkt ? QString::number(*f.mkt, 'f', 2) : msg("msg521"),
                 f.temp ? beyondText(f.temp->beyondSeconds) : msg("msg521"), QString::number(f.records)},
                false);
        }
        // A failure on closing the PDF is caught here, while the commit can still be withheld.
        if (!p.end())
            return false;
    }
    return file.commit();
}

bool writeComparisonCsv(const QString &path, const std::vector<ComparedSet> &sets, Alignment alignment) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray csv = alignedCsv(sets, alignment);
    // A short write skips the commit, so a cut-off CSV does not replace an earlier one.
    return file.write(csv) == csv.size() && file.commit();
}
