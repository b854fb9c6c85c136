#pragma once
// The stored data sets as a table: one row per set from its listing row (store/StoredListing.h), never
// from its samples, so that thousands of sets fill at once. Sorting and filtering go through
// StoredSetsFilter; the window shows it in a table view.
#include <QAbstractTableModel>
#include <QSortFilterProxyModel>

#include <algorithm>
#include <vector>

#include "store/StoredListing.h"

class StoredSetsModel : public QAbstractTableModel {
public:
    enum Column {
        Name,
        Number,
        User,
        First,
        Last,
        Records,
        Highest,
        Lowest,
        Mkt,
        Beyond,
        Digest,
        Stored,
        ColumnCount
    };
    // The set's id (int) and name (QByteArray), for opening it.
    static constexpr int IdRole = Qt::UserRole + 1;
    static constexpr int NameRole = Qt::UserRole + 2;

    using QAbstractTableModel::QAbstractTableModel;

    void setRows(std::vector<ListedSet> rows);
    // A set listed since (by id); false when it is not in the table.
    bool updateRow(const ListedSet &row);
    // A set that could not be read whole to be listed: its cells say so instead of waiting.
    void setUnreadable(int id);
    const std::vector<ListedSet> &rows() const { return m_rows; }
    const ListedSet &row(int i) const { return m_rows[static_cast<std::size_t>(i)]; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Whether a comes before b in the column's order: numbers as numbers, times in time order, texts
    // case aside, a missing value before every value.
    // Equal values: in id order.
    static bool before(const ListedSet &a, const ListedSet &b, int column);

private:
    static bool valueBefore(const ListedSet &a, const ListedSet &b, int column);

public:
    // The texts of a row's cells, as the table shows them; unreadable: the set could not be listed.
    static QString text(const ListedSet &r, int column, bool unreadable = false);

private:
    std::vector<ListedSet> m_rows;
    std::vector<int> m_unreadable; // ids, sorted
};

// Sorting in each column's order (StoredSetsModel::before) and a filter on the name, the logger's number and
// the user text (each word of the filter must be found in one of them, case aside).
class StoredSetsFilter : public QSortFilterProxyModel {
public:
    explicit StoredSetsFilter(QObject *parent = nullptr);
    void setWords(const QString &text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    QStringList m_words;
};
