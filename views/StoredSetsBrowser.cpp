/*
 * Shows the stored data sets in a sorted, filtered table and hands the chosen names to its owner
 * through two callbacks. Rows live in m_model; the view works on m_sorted, which sits on top of
 * it, so view indexes belong to the filter and are read through it. Typing in the filter changes
 * m_sorted and the count beside it. Opening closes the window and reports one name, while
 * comparing reports several and leaves the window open.
 */
#include "views/StoredSetsBrowser.h"

#include "compare/ComparedSets.h"
#include "core/mytamsel.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

StoredSetsBrowser::StoredSetsBrowser(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("StoredSetsBrowser"));
    setWindowTitle(msg("msg523"));
    m_sorted.setSourceModel(&m_model);
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("StoredSetsFilter"));
    m_filter->setClearButtonEnabled(true);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("StoredSetsTable"));
    m_view->setModel(&m_sorted);
    m_view->setSortingEnabled(true);
    m_view->sortByColumn(StoredSetsModel::Stored, Qt::DescendingOrder); // the most recent first
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection); // several, to compare
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_count = new QLabel(this);
    m_progress = new QLabel(this);
    m_progress->hide();
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    m_open = buttons->addButton(msg("msg525"), QDialogButtonBox::AcceptRole);
    m_open->setObjectName(QStringLiteral("StoredSetsOpen"));
    m_compare = buttons->addButton(msg("msg526"), QDialogButtonBox::ActionRole);
    m_compare->setObjectName(QStringLiteral("StoredSetsCompare"));
    m_withShown = new QCheckBox(msg("msg535"), this);
    m_withShown->setObjectName(QStringLiteral("StoredSetsWithShown"));
    // Stays off until setShownAvailable() reports a data set on show.
    m_withShown->setEnabled(false);

    auto *filterRow = new QHBoxLayout;
    filterRow->addWidget(new QLabel(msg("msg524"), this));
    filterRow->addWidget(m_filter, 1);
    filterRow->addWidget(m_count);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filterRow);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_progress);
    layout->addWidget(m_withShown);
    layout->addWidget(buttons);
    resize(1100, 520);

    connect(m_filter, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_sorted.setWords(text);
        showCount();
    });
    // A reset clears the view's selection and current row. Selecting the first row, when the
    // filter leaves one, gives openCurrent() a row to work on. m_sorted was attached to the model
    // before this connection, so it reacts to the reset first.
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] {
        showCount();
        if (m_sorted.rowCount() > 0)
            m_view->selectRow(0);
    });
    connect(m_view, &QAbstractItemView::activated, this, [this](const QModelIndex &) { openCurrent(); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { openCurrent(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_compare, &QPushButton::clicked, this, [this] { compareChosen(); });
}

// The line shows only while sets remain to be listed: 3 of 10 is visible, 10 of 10 hides it, and
// so does 0 of 0.
void StoredSetsBrowser::setListingProgress(int done, int total) {
    m_progress->setVisible(done < total);
    m_progress->setText(msgf("msg528", {done, total}));
}

void StoredSetsBrowser::showCount() {
    m_count->setText(msgf("msg527", {m_sorted.rowCount(), m_model.rowCount()}));
}

// Opens the current row only, even when several are selected for a comparison. Without a current
// row, as in an empty table, nothing happens and the window stays.
void StoredSetsBrowser::openCurrent() {
    const QModelIndex at = m_view->currentIndex();
    if (!at.isValid())
        return;
    // The name is taken before the window closes, and the callback runs last, so the owner acts
    // with this dialog already finished.
    const QByteArray name = m_sorted.data(at, StoredSetsModel::NameRole).toByteArray();
    accept();
    if (onOpen)
        onOpen(name);
}

// The tick is removed too, because compareChosen() counts a ticked box without asking whether it
// is enabled.
void StoredSetsBrowser::setShownAvailable(bool available) {
    m_withShown->setEnabled(available);
    if (!available)
        m_withShown->setChecked(false);
}

// selectedRows gives one index per selected row, so a name is not repeated for each column.
std::vector<QByteArray> StoredSetsBrowser::chosen() const {
    std::vector<QByteArray> names;
    for (const QModelIndex &row : m_view->selectionModel()->selectedRows(StoredSetsModel::Name))
        names.push_back(m_sorted.data(row, StoredSetsModel::NameRole).toByteArray());
    return names;
}

void StoredSetsBrowser::compareChosen() {
    const std::vector<QByteArray> names = chosen();
    // The data on show counts as one more set: one selected row plus the tick makes 2 and passes,
    // one row alone makes 1 and brings up the message. The upper bound kMaxCompared includes it as
    // well.
    const int count = static_cast<int>(names.size()) + (m_withShown->isChecked() ? 1 : 0);
    if (count < 2 || count > kMaxCompared) {
        auto *box =
            new QMessageBox(QMessageBox::Information, msg("msg526"), msg("msg536"), QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    if (onCompare)
        onCompare(names, m_withShown->isChecked());
}
