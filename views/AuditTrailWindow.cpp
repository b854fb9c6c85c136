/*
 * Builds the audit trail window and keeps its table, filter controls, summary and row count in
 * step. setTrail fills m_model; m_sorted stands between it and the view, so the filter controls
 * act on the proxy and leave the entries untouched. Each change of a filter ends in showCount,
 * since the label is not updated by the model itself. Export and its outcome are left to the
 * owner, through onExport and setExportNote.
 */
#include "views/AuditTrailWindow.h"

#include "core/mytamsel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// An entry that does not hold is drawn in red and bold in every cell: it never passes for a plain one.
class HoldsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
        // The base call fills font and palette from the index, so it has to come first or it would
        // overwrite the red and bold. A missing HoldsRole value reads as false and is drawn as not
        // holding.
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.data(AuditTrailModel::HoldsRole).toBool())
            return;
        option->font.setBold(true);
        option->palette.setColor(QPalette::Text, QColor(0xb0, 0x00, 0x00));
        option->palette.setColor(QPalette::HighlightedText, QColor(0xff, 0xd0, 0xd0));
    }
};
} // namespace

AuditTrailWindow::AuditTrailWindow(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AuditTrailWindow"));
    setWindowTitle(msg("msg600"));
    m_sorted.setSourceModel(&m_model);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("AuditTrailSummary"));
    m_summary->setWordWrap(true);
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("AuditTrailFilter"));
    m_filter->setClearButtonEnabled(true);
    m_action = new QComboBox(this);
    m_action->setObjectName(QStringLiteral("AuditTrailAction"));
    m_action->addItem(msg("msg614"), QString());
    const QDate today = QDate::currentDate();
    const auto dateEdit = [this, today](const char *name) {
        auto *edit = new QDateEdit(today, this);
        edit->setObjectName(QLatin1String(name));
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        // Off until its box is ticked; applyDates switches it.
        edit->setEnabled(false);
        return edit;
    };
    m_useFrom = new QCheckBox(msg("msg615"), this);
    m_useFrom->setObjectName(QStringLiteral("AuditTrailUseFrom"));
    m_from = dateEdit("AuditTrailFrom");
    m_useTo = new QCheckBox(msg("msg616"), this);
    m_useTo->setObjectName(QStringLiteral("AuditTrailUseTo"));
    m_to = dateEdit("AuditTrailTo");
    m_count = new QLabel(this);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("AuditTrailTable"));
    m_view->setModel(&m_sorted);
    // The view does not take ownership of a delegate, so the view is given as its parent to delete
    // it.
    m_view->setItemDelegate(new HoldsDelegate(m_view));
    m_view->setSortingEnabled(true);
    m_view->sortByColumn(AuditTrailModel::Entry, Qt::AscendingOrder); // the newest last
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("AuditTrailNote"));
    m_note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // ActionRole emits neither accepted nor rejected, so exporting leaves the window open.
    m_export = buttons->addButton(msg("msg261"), QDialogButtonBox::ActionRole);
    m_export->setObjectName(QStringLiteral("AuditTrailExport"));

    auto *filterRow = new QHBoxLayout;
    filterRow->addWidget(new QLabel(msg("msg524"), this));
    filterRow->addWidget(m_filter, 1);
    filterRow->addWidget(m_action);
    filterRow->addWidget(m_useFrom);
    filterRow->addWidget(m_from);
    filterRow->addWidget(m_useTo);
    filterRow->addWidget(m_to);
    filterRow->addWidget(m_count);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    layout->addLayout(filterRow);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_note);
    layout->addWidget(buttons);
    resize(1200, 560);

    connect(m_filter, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_sorted.setWords(text);
        showCount();
    });
    connect(m_action, &QComboBox::currentIndexChanged, this, [this] {
        m_sorted.setAction(m_action->currentData().toString());
        showCount();
    });
    for (QCheckBox *box : {m_useFrom, m_useTo})
        connect(box, &QCheckBox::toggled, this, [this] { applyDates(); });
    for (QDateEdit *edit : {m_from, m_to})
        connect(edit, &QDateEdit::dateChanged, this, [this] { applyDates(); });
    connect(m_export, &QPushButton::clicked, this, [this] {
        if (onExport)
            onExport();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Nothing is loaded yet; this gives the label its text with 0 and 0.
    showCount();
}

void AuditTrailWindow::applyDates() {
    m_from->setEnabled(m_useFrom->isChecked());
    m_to->setEnabled(m_useTo->isChecked());
    // An unticked box gives nullopt, whatever date its field holds. With both ticked and the first
    // date after the second, no row passes.
    m_sorted.setDates(m_useFrom->isChecked() ? std::optional<QDate>(m_from->date()) : std::nullopt,
                      m_useTo->isChecked() ? std::optional<QDate>(m_to->date()) : std::nullopt);
    showCount();
}

void AuditTrailWindow::setTrail(bool read, std::vector<TrailRow> rows, const proof::ChainCheck &check) {
    // Rows that come with read false are dropped, so the table is empty.
    m_model.setRows(read ? std::move(rows) : std::vector<TrailRow>{});
    // The last case counts findings, not entries: one entry both altered and unsigned adds 2.
    if (!read)
        m_summary->setText(msg("msg490"));
    else if (check.holds())
        m_summary->setText(msgf("msg476", {check.entries}));
    else
        m_summary->setText(msgf("msg481", {static_cast<int>(check.findings.size())}));
    // The chosen action stays chosen when it is still in the trail.
    const QString chosen = m_action->currentData().toString();
    // Rebuilding the list would otherwise fire currentIndexChanged and refilter on the way, so
    // signals are held back and setAction is called by hand below.
    const QSignalBlocker quiet(m_action);
    // Item 0, the one with empty data, stays: it stands for no action filter and is the fallback
    // when the chosen action is gone.
    while (m_action->count() > 1)
        m_action->removeItem(1);
    for (const QString &a : m_model.actions())
        m_action->addItem(a, a);
    const int at = m_action->findData(chosen);
    m_action->setCurrentIndex(at < 0 ? 0 : at);
    m_sorted.setAction(m_action->currentData().toString());
    m_export->setEnabled(read);
    m_view->resizeColumnsToContents();
    showCount();
}

void AuditTrailWindow::setExportNote(const QString &text) {
    m_note->setText(text);
}

void AuditTrailWindow::say(const QString &title, const QString &text) {
    // As the main window's sheets say it: the title, then what happened.
    auto *box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::Ok, this);
    box->setInformativeText(text);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the box lives on the heap and deletes itself when closed.
    box->open();
}

void AuditTrailWindow::showCount() {
    // Rows that pass the filter, then all rows: 3 and 40 when 3 of 40 entries are shown.
    m_count->setText(msgf("msg617", {m_sorted.rowCount(), m_model.rowCount()}));
}
