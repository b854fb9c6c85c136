#pragma once
// Several data sets seen together: their temperatures on one time axis, aligned by clock time or by
// the time since each set's first sample, the figures of each side by side, and the comparison
// written as a CSV of the aligned samples and as a PDF page. Qt Core and Gui.
#include <QByteArray>
#include <QColor>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "analysis/SetFigures.h"
#include "logger/status_response.h"
#include "logger/tamseldevice.h"

class QPainter;
class QRectF;

inline constexpr int kMaxCompared = 8;

struct ComparedSet {
    QString label; // the stored name, or what the set on show is called
    status_response status{};
    std::shared_ptr<const tamseldevice> data;
};

enum class Alignment {
    ClockTime,        // each sample at its own local time
    SinceFirstSample, // each sample at its time after the first sample of its set
};

// Why the sets cannot be compared: fewer than two, more than kMaxCompared, a set without data, or
// °C and °F mixed (a curve of both would read one as the other).
enum class CompareProblem { None, TooFew, TooMany, NoData, MixedUnits };
CompareProblem comparable(const std::vector<ComparedSet> &sets);

// The figures of each set, in the order given (activation: ΔH/R of the MKT).
std::vector<SetFigures> comparisonFigures(const std::vector<ComparedSet> &sets, double activation);

// One set's temperatures on the common axis: x in seconds (local time for ClockTime, since the set's
// first sample otherwise), y in tenths of the sets' unit; a failed reading is no point.
struct AlignedPoint {
    long long x;
    int tenths;
};
std::vector<AlignedPoint> alignedPoints(const ComparedSet &set, Alignment alignment);

// The aligned samples as CSV (UTF-8, a point as the decimal sign): a row for every time at which a set
// has a sample, a column per set; a cell stays empty where that set has no reading then.
QByteArray alignedCsv(const std::vector<ComparedSet> &sets, Alignment alignment);

// The colour of the i-th set, distinct for the eight.
QColor comparedColour(int i);

// What part of the common axis is shown: x from..to, values low..high (tenths).
struct ComparedRange {
    long long from = 0, to = 0;
    int low = 0, high = 0;
};
// The whole of every set, with a margin on the values.
ComparedRange fullRange(const std::vector<ComparedSet> &sets, Alignment alignment);
// The curves of the sets within range, in their colours, with the axes and a legend, into area.
void paintComparison(QPainter &p, const QRectF &area, const std::vector<ComparedSet> &sets,
                     Alignment alignment, const ComparedRange &range);

// The comparison on one A4 page: the curves and the table of figures. Written whole under a temporary
// name and renamed into place; false when it could not be.
bool writeComparisonPdf(const QString &path, const std::vector<ComparedSet> &sets, Alignment alignment,
                        double activation);
// The CSV written the same way.
bool writeComparisonCsv(const QString &path, const std::vector<ComparedSet> &sets, Alignment alignment);
