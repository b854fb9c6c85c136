/*
 * Mirrors the logger roster in a table and turns its buttons into downloads or a call of onShow. A
 * table row and a roster row share one index, so the roster must already hold a row when rowAdded
 * reports it, and the table must not be sorted. Each change runs through rowChanged, which
 * rewrites the row's texts and bar and then works out again which buttons can be used. Which row
 * is on show is told from outside through setShownRow; pressing Show does not set it.
 */
#include "views/LoggerListPanel.h"

#include "core/mytamsel.h"
#include "display/LoggerListText.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

LoggerListPanel::LoggerListPanel(LoggerRoster &roster, QWidget *parent) : QWidget(parent), m_roster(roster) {
    setObjectName(QStringLiteral("loggerList"));
    m_table = new QTableWidget(0, static_cast<int>(LoggerColumn::Count), this);
    m_table->setObjectName(QStringLiteral("loggerTable"));
    m_table->setHorizontalHeaderLabels(loggerListHeadings());
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->setVisible(false);
    m_table->setWordWrap(false);
    QHeaderView *header = m_table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setStretchLastSection(false);
    // Long texts would push the bar out of view: the model's name is cut short and the state takes the
    // width that is left (each whole in its tooltip); the bar keeps a width of its own beside it.
    const int x = fontMetrics().horizontalAdvance(QLatin1Char('x'));
    header->setSectionResizeMode(static_cast<int>(LoggerColumn::Model), QHeaderView::Interactive);
    m_table->setColumnWidth(static_cast<int>(LoggerColumn::Model), x * 14);
    header->setSectionResizeMode(static_cast<int>(LoggerColumn::State), QHeaderView::Stretch);
    header->setSectionResizeMode(static_cast<int>(LoggerColumn::Progress), QHeaderView::Fixed);
    m_table->setColumnWidth(static_cast<int>(LoggerColumn::Progress), x * 12);

    m_download = new QPushButton(msg("msg668"), this);
    m_download->setObjectName(QStringLiteral("loggerDownload"));
    m_downloadAll = new QPushButton(msg("msg669"), this);
    m_downloadAll->setObjectName(QStringLiteral("loggerDownloadAll"));
    m_show = new QPushButton(msg("msg670"), this);
    m_show->setObjectName(QStringLiteral("loggerShow"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_download);
    buttons->addWidget(m_downloadAll);
    buttons->addStretch(1);
    buttons->addWidget(m_show);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);

    connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] { updateButtons(); });
    // The row is looked up at the click, so the download goes to the row selected then.
    connect(m_download, &QPushButton::clicked, this, [this] {
        if (const int row = selectedRow(); row >= 0)
            m_roster.download(row);
    });
    connect(m_downloadAll, &QPushButton::clicked, this, [this] { m_roster.downloadAll(); });
    connect(m_show, &QPushButton::clicked, this, [this] {
        const int row = selectedRow();
        // The result is checked again here, and an unset onShow makes the button do nothing.
        if (row >= 0 && m_roster.row(row).result && onShow)
            onShow(row);
    });
    // Loggers already in the roster get their rows now; later ones come through rowAdded.
    m_table->setRowCount(m_roster.count());
    for (int i = 0; i < m_roster.count(); ++i) {
        m_table->setCellWidget(i, static_cast<int>(LoggerColumn::Progress), progressBar());
        rowChanged(i);
    }
    // With an empty roster the loop above never runs, and the buttons would stay enabled.
    updateButtons();
}

// A row inserted at or above the one on show pushes that one down: with row 1 on show, an insert
// at 0 makes it 2. With none on show, -1 stays -1. The shift comes before rowChanged, so that the
// new row is not marked as the one on show.
void LoggerListPanel::rowAdded(int row) {
    m_table->insertRow(row);
    if (m_shown >= row)
        ++m_shown;
    m_table->setCellWidget(row, static_cast<int>(LoggerColumn::Progress), progressBar());
    rowChanged(row);
}

void LoggerListPanel::rowChanged(int row) {
    if (row < 0 || row >= m_table->rowCount())
        return;
    const LoggerRoster::Row &r = m_roster.row(row);
    const QStringList texts = loggerRowTexts(r, row == m_shown);
    for (int c = 0; c < texts.size(); ++c) {
        // This column holds the bar as a cell widget and gets no item.
        if (c == static_cast<int>(LoggerColumn::Progress))
            continue;
        QTableWidgetItem *item = m_table->item(row, c);
        // Items are made on the first pass and reused afterwards.
        if (!item) {
            item = new QTableWidgetItem;
            m_table->setItem(row, c, item);
        }
        item->setText(texts[c]);
        // The port's tooltip gives the roster's port itself, the others repeat the cell's text.
        item->setToolTip(c == static_cast<int>(LoggerColumn::Port) ? r.port : texts[c]);
    }
    if (auto *bar = qobject_cast<QProgressBar *>(
            m_table->cellWidget(row, static_cast<int>(LoggerColumn::Progress)))) {
        // A bar only while there is something to measure; a failure keeps how far it came.
        using State = LoggerRoster::State;
        const bool measured =
            r.state == State::Downloading || r.state == State::Done || r.state == State::Failed;
        bar->setValue(measured ? r.percent : 0);
        bar->setTextVisible(measured);
    }
    updateButtons();
}

void LoggerListPanel::setShownRow(int row) {
    // m_shown changes before both rows are rewritten, so the old row loses its mark and the new
    // one gains it. A -1 on either side is turned away by the range check in rowChanged.
    const int before = std::exchange(m_shown, row);
    rowChanged(before);
    rowChanged(row);
}

QProgressBar *LoggerListPanel::progressBar() {
    auto *bar = new QProgressBar(m_table);
    bar->setRange(0, 100);
    return bar;
}

int LoggerListPanel::contentWidth() const {
    // The state stretches: room for its longest text so far, or for a download's, whichever is wider.
    const int state = static_cast<int>(LoggerColumn::State);
    int stateWidth = fontMetrics().horizontalAdvance(QLatin1Char('x')) * 30;
    for (int row = 0; row < m_table->rowCount(); ++row)
        if (const QTableWidgetItem *item = m_table->item(row, state))
            stateWidth = std::max(stateWidth, fontMetrics().horizontalAdvance(item->text()) + 12);
    const QHeaderView *header = m_table->horizontalHeader();
    // The current width of the state column is swapped for the wanted one: a header 700 wide with
    // a state of 100 and a wanted 240 gives 840, before the scroll bar, frame and margins are
    // added.
    return header->length() - header->sectionSize(state) + stateWidth +
           m_table->verticalScrollBar()->sizeHint().width() + 2 * m_table->frameWidth() +
           layout()->contentsMargins().left() + layout()->contentsMargins().right();
}

int LoggerListPanel::selectedRow() const {
    const auto rows = m_table->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void LoggerListPanel::updateButtons() {
    const int row = selectedRow();
    // With nothing selected this asks the roster about row -1, so canDownload has to accept it;
    // the line for Show checks the range itself before it reads the row.
    m_download->setEnabled(m_roster.canDownload(row));
    m_show->setEnabled(row >= 0 && row < m_roster.count() && m_roster.row(row).result != nullptr);
    bool any = false;
    // Download All is enabled as soon as one row can be downloaded.
    for (int i = 0; i < m_roster.count(); ++i)
        any = any || m_roster.canDownload(i);
    m_downloadAll->setEnabled(any);
}
