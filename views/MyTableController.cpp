/*
 * Runs the table tab: it builds the page, fills the model from the current data set and beeps when
 * samples are out of limits. setDataSet only stores the set and its status; the rows appear with
 * UpdateUI, or with UpdateUITempMax for a filtered choice. The beep pattern is a countdown in
 * m_beepsLeft, which beepOnce lowers, driven by a timer or by a plain loop. Row edits go to the
 * model alone.
 */
#include "views/MyTableController.h"

#include "dataset/DataSet.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "core/DateFormatter.h"
#include "core/tlog.h"
#include "display/DataTableRows.h"
#include "logger/status_response.h"
#include "logger/tamseldevice.h"
#include "views/DataTableModel.h"
#include "widgets/Localize.h"

MyTableController::MyTableController(QObject *parent) : QObject(parent) {
    m_page = new QWidget;
    m_page->setObjectName(QStringLiteral("tableTab"));
    m_page->setWindowTitle(QStringLiteral("ui_tab_table"));
    auto *layout = new QVBoxLayout(m_page);
    m_model = new DataTableModel(this);
    m_table = new QTableView(m_page);
    m_table->setObjectName(QStringLiteral("idTableView"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Fixed row heights keep a table of 64000 rows as quick as a short one.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(0, 90);
    m_table->setColumnWidth(1, 220);
    m_table->setColumnWidth(2, 160);
    layout->addWidget(m_table);
    localizeTree(m_page);
    m_beep = [] { QApplication::beep(); };
    m_beepTimer = new QTimer(this);
    connect(m_beepTimer, &QTimer::timeout, this, &MyTableController::beepOnce);
}

// The page is made without a parent. Once it is placed in another widget, that parent deletes it;
// until then it is deleted here.
MyTableController::~MyTableController() {
    if (m_page && !m_page->parent())
        delete m_page.data();
}

// The model keeps a bare pointer into the set, and the shared pointer held here keeps that status
// alive. The two must change together.
void MyTableController::setDataSet(std::shared_ptr<const DataSet> set) {
    m_set = std::move(set);
    m_model->setStatus(m_set ? &m_set->status : nullptr);
}

// With a pause of 0 or less the beeps follow one another at once, without the timer.
void MyTableController::setBeeper(std::function<void()> beep, int pauseMs) {
    m_beep = std::move(beep);
    m_pauseMs = pauseMs;
}

static const DateFormatter &formatterOr(const DateFormatter *f) {
    // Being static, the fallback outlives the call, so a reference to it can be returned.
    static const DateFormatter fallback;
    return f ? *f : fallback;
}

void MyTableController::UpdateUI() {
    bool alarm = false;
    if (m_set) {
        alarm = datatable::outOfLimits(m_set->samples, datatable::limits(m_set->status));
        m_model->showAll(m_set->samples, formatterOr(dateformter));
    }
    // Stopping the timer and clearing the count also silences a pattern still playing when the new
    // data has no alarm.
    m_beepTimer->stop(); // a new fill starts its own pattern
    m_beepsLeft = 0;
    if (alarm) {
        tlog(QStringLiteral("beep ..."));
        // Three beeps with a pause between them; the pauses are the timer's, so the window keeps
        // responding while the pattern plays.
        m_beepsLeft = 3;
        if (m_pauseMs > 0) {
            // The first beep comes at once, since the timer fires only after its first pause: with
            // 500 ms they fall at about 0, 500 and 1000 ms.
            beepOnce();
            m_beepTimer->start(m_pauseMs);
        } else {
            while (m_beepsLeft > 0)
                beepOnce();
        }
    } else {
        tlog(QStringLiteral("No beep ..."));
    }
}

void MyTableController::beepOnce() {
    if (m_beepsLeft <= 0) {
        m_beepTimer->stop();
        return;
    }
    // The count drops even when no beeper is set, so the loop in UpdateUI comes to an end.
    --m_beepsLeft;
    if (m_beep)
        m_beep();
    if (m_beepsLeft == 0)
        m_beepTimer->stop();
}

// Shows only the samples the filter returns, numbered afresh from 1; the alarm is not judged
// again. Each maximum comes before its minimum in the arguments.
void MyTableController::UpdateUITempMax(int tempMax, int tempMin, int humiMax, int humiMin, time_t start,
                                        time_t end) {
    if (!m_set)
        return;
    const tamseldevice &dev = m_set->samples;
    m_model->showSamples(dev, datatable::filter(dev, tempMax, tempMin, humiMax, humiMin, start, end),
                         formatterOr(dateformter));
}

int MyTableController::selectedRow() const {
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void MyTableController::addRow(const MyDataObject &row) {
    m_model->appendRow(row);
}

void MyTableController::addAtSelectedRow() {
    const int r = selectedRow();
    if (r < 0)
        return;
    // The new row takes the selected row's place and pushes that one down.
    m_model->insertRowAt(r, MyDataObject(QStringLiteral("Text Cell 1"), QStringLiteral("Text Cell 2"),
                                         QStringLiteral("Text Cell 3"), QStringLiteral("Text Cell 4")));
}

void MyTableController::deleteSelectedRow() {
    const int r = selectedRow();
    if (r < 0)
        return;
    m_model->removeRowAt(r);
}
