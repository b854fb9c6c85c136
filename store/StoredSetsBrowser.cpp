/*
 * A dialog that shows the stored data sets in a sorted table, narrows them by the words typed, and
 * hands the name of the chosen one to onOpen. The view shows m_sorted, which sits over m_model, so
 * the rows picked here are those of the filtered order. A reset of the model refreshes the count
 * and selects the first row; typing only filters and recounts.
 */
#include "store/StoredSetsBrowser.h"

#include "core/mytamsel.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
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
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_count = new QLabel(this);
    m_progress = new QLabel(this);
    m_progress->hide();
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    m_open = buttons->addButton(msg("msg525"), QDialogButtonBox::AcceptRole);
    m_open->setObjectName(QStringLiteral("StoredSetsOpen"));

    auto *filterRow = new QHBoxLayout;
    filterRow->addWidget(new QLabel(msg("msg524"), this));
    filterRow->addWidget(m_filter, 1);
    filterRow->addWidget(m_count);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filterRow);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_progress);
    layout->addWidget(buttons);
    resize(1100, 520);

    connect(m_filter, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_sorted.setWords(text);
        showCount();
    });
    // Slots run in the order they were connected, and m_sorted was attached to m_model above, so
    // it has taken up the new rows before they are counted and selected here.
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] {
        showCount();
        if (m_sorted.rowCount() > 0)
            m_view->selectRow(0);
    });
    connect(m_view, &QAbstractItemView::activated, this, [this](const QModelIndex &) { openCurrent(); });
    // Goes to openCurrent and not to QDialog::accept, so that with no current row the button
    // leaves the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { openCurrent(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void StoredSetsBrowser::setListingProgress(int done, int total) {
    // At 3 of 10 the line shows; at 10 of 10, or 0 of 0, it hides.
    m_progress->setVisible(done < total);
    m_progress->setText(msgf("msg528", {done, total}));
}

void StoredSetsBrowser::showCount() {
    m_count->setText(msgf("msg527", {m_sorted.rowCount(), m_model.rowCount()}));
}

void StoredSetsBrowser::openCurrent() {
    const QModelIndex at = m_view->currentIndex();
    if (!at.isValid())
        return;
    // The name is taken before the dialog closes, and through m_sorted, to which the view's
    // indexes belong.
    const QByteArray name = m_sorted.data(at, StoredSetsModel::NameRole).toByteArray();
    accept();
    if (onOpen)
        onOpen(name);
}
