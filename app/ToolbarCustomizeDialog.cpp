/*
 * Lets the user tick and reorder toolbar items in a list whose rows each carry their tag. fill()
 * builds the rows from a list of shown tags, move() shifts the selected row, and chosen() reads
 * the result back from the rows. The list widget is the only state edited, so nothing outside
 * changes until the caller reads chosen() after acceptance.
 */
#include "app/ToolbarCustomizeDialog.h"

#include "core/mytamsel.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

ToolbarCustomizeDialog::ToolbarCustomizeDialog(const QStringList &names, const QList<int> &shown,
                                               QWidget *parent)
    : QDialog(parent), m_names(names) {
    setWindowTitle(msg("msg193"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(msg("msg194")));
    auto *row = new QHBoxLayout;
    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("toolbarItems"));
    row->addWidget(m_list, 1);
    auto *side = new QVBoxLayout;
    auto *up = new QPushButton(msg("ui_customize_up"));
    auto *down = new QPushButton(msg("ui_customize_down"));
    auto *reset = new QPushButton(msg("ui_customize_default"));
    side->addWidget(up);
    side->addWidget(down);
    side->addWidget(reset);
    side->addStretch();
    row->addLayout(side);
    layout->addLayout(row);
    auto *buttons = new QDialogButtonBox;
    buttons->addButton(msg("msg002"), QDialogButtonBox::AcceptRole);
    buttons->addButton(msg("msg003"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(up, &QPushButton::clicked, this, [this] { move(-1); });
    connect(down, &QPushButton::clicked, this, [this] { move(1); });
    // Resetting ticks every item in tag order, but only in the list; the dialog can still be
    // cancelled.
    connect(reset, &QPushButton::clicked, this, [this] {
        QList<int> all;
        for (int i = 0; i < m_names.size(); ++i)
            all << i;
        fill(all);
    });
    fill(shown);
    resize(360, 420);
}

void ToolbarCustomizeDialog::fill(const QList<int> &shown) {
    m_list->clear();
    // Shown items first in their order, then the hidden ones in their default order.
    QList<int> order = shown;
    // With four names and shown tags 2, 0 the order becomes 2, 0, 1, 3, and the last two rows are
    // unticked.
    for (int i = 0; i < m_names.size(); ++i)
        if (!order.contains(i))
            order << i;
    for (int tag : order) {
        // Passing the list as parent appends the row, so the loop order is the display order.
        auto *item = new QListWidgetItem(m_names.value(tag), m_list);
        item->setData(Qt::UserRole, tag);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(shown.contains(tag) ? Qt::Checked : Qt::Unchecked);
    }
}

void ToolbarCustomizeDialog::move(int delta) {
    const int row = m_list->currentRow();
    const int to = row + delta;
    // currentRow() is -1 with nothing selected. The first row cannot go up nor the last one down.
    if (row < 0 || to < 0 || to >= m_list->count())
        return;
    // takeItem gives up ownership and insertItem returns it to the list.
    QListWidgetItem *item = m_list->takeItem(row);
    m_list->insertItem(to, item);
    // The selection follows the item, so repeated clicks keep moving the same one.
    m_list->setCurrentRow(to);
}

// Unticked rows are left out, and their position is not kept: fill() places them after the shown
// ones next time.
QList<int> ToolbarCustomizeDialog::chosen() const {
    QList<int> tags;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked)
            tags << m_list->item(i)->data(Qt::UserRole).toInt();
    return tags;
}
