#pragma once
// The audit trail as a table: one row per entry, in the trail's order (newest last), each with what
// the chain's check found of it, so that an entry that does not hold never looks like one that does.
// AuditTrailFilter sorts and narrows it (words, action, dates); the window shows it in a table view.
#include <QAbstractTableModel>
#include <QDate>
#include <QSortFilterProxyModel>
#include <QStringList>

#include <optional>
#include <vector>

#include "proof/Proof.h"

struct TrailRow {
    proof::AuditEntry entry;
    std::vector<proof::ChainFinding::Kind> findings; // what the check found of this entry; none: it holds
    bool holds() const { return findings.empty(); }
};

// The word for a finding in files: "unlinked", "altered", "unsigned", "untrusted".
const char *findingName(proof::ChainFinding::Kind kind);

// The entries with the check's findings put to each; none when the check could not be made.
std::vector<TrailRow> trailRows(std::vector<proof::AuditEntry> entries, const proof::ChainCheck &check);

class AuditTrailModel : public QAbstractTableModel {
public:
    enum Column { Entry, Time, OsUser, Role, Computer, Action, Set, Detail, Check, ColumnCount };
    // Whether the row's entry holds (bool).
    static constexpr int HoldsRole = Qt::UserRole + 1;

    using QAbstractTableModel::QAbstractTableModel;

    void setRows(std::vector<TrailRow> rows);
    const std::vector<TrailRow> &rows() const { return m_rows; }
    const TrailRow &row(int i) const { return m_rows[static_cast<std::size_t>(i)]; }
    // The actions found in the trail, each once, in name order.
    QStringList actions() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // A cell's text as the table shows it.
    static QString text(const TrailRow &r, int column);
    // The time of an entry as a UTC date-time (invalid when it does not read as one).
    static QDateTime entryTime(const proof::AuditEntry &e);

private:
    std::vector<TrailRow> m_rows;
};

// Sorting in each column's order (entry and set numbers as numbers, the rest as text, which orders the
// UTC times too) and the filter: every word found in one of the row's cells (case aside), the action
// when one is chosen, and the entry's UTC date within the range when one is set.
class AuditTrailFilter : public QSortFilterProxyModel {
public:
    explicit AuditTrailFilter(QObject *parent = nullptr);
    void setWords(const QString &text);
    // Empty: every action.
    void setAction(const QString &action);
    // Inclusive; an unset bound does not narrow.
    void setDates(std::optional<QDate> from, std::optional<QDate> to);
    // The rows as shown, in their order.
    std::vector<TrailRow> shownRows() const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    QStringList m_words;
    QString m_action;
    std::optional<QDate> m_from, m_to;
};
