#pragma once
// The window of several data sets compared (compare/ComparedSets.h): their curves on one chart, in
// their own colours with a legend, aligned by clock time or by the time since each first sample, with
// the zoom, stretch and pan of the curve view (CurveViewState: the wheel zooms, Shift and the wheel
// stretches the time, a drag pans), the table of their figures beside it, and Save PDF and Save CSV.
#include <QDialog>
#include <QWidget>

#include <functional>
#include <vector>

#include "compare/ComparedSets.h"
#include "display/CurveViewState.h"

class QPushButton;
class QRadioButton;
class QTableWidget;

class ComparisonChart : public QWidget {
public:
    explicit ComparisonChart(QWidget *parent = nullptr);
    void setSets(const std::vector<ComparedSet> *sets, Alignment alignment);
    const CurveViewState &view() const { return m_view; }
    // The part of the common axis shown now: the whole, zoomed, stretched and panned.
    ComparedRange shownRange() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void wheelEvent(QWheelEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    const std::vector<ComparedSet> *m_sets = nullptr;
    Alignment m_alignment = Alignment::ClockTime;
    ComparedRange m_full;
    CurveViewState m_view;
};

class ComparisonWindow : public QDialog {
public:
    ComparisonWindow(std::vector<ComparedSet> sets, double activation, QWidget *parent = nullptr);

    ComparisonChart *chart() const { return m_chart; }
    QTableWidget *table() const { return m_table; }
    QRadioButton *sinceFirstButton() const { return m_since; }
    QPushButton *pdfButton() const { return m_pdf; }
    QPushButton *csvButton() const { return m_csv; }
    // Where a file goes: the save panel; empty when the user cancels.
    std::function<QString(const QString &suggested)> choosePath;

private:
    Alignment alignment() const;
    void save(bool pdf);

    std::vector<ComparedSet> m_sets;
    double m_activation;
    ComparisonChart *m_chart = nullptr;
    QTableWidget *m_table = nullptr;
    QRadioButton *m_clock = nullptr, *m_since = nullptr;
    QPushButton *m_pdf = nullptr, *m_csv = nullptr;
};
