/*
 * Holds the log rows as texts and gives views their cells, row colours and headings. Rows arrive
 * through setRows or addRow and can be edited in place through setData. Colours are worked out on
 * request from the row and the status pointer, so nothing about them is stored and a changed row
 * only needs its views told.
 */
#include "views/LogTableModel.h"

#include "core/mytamsel.h"
#include "core/tlog.h"
#include "display/LogSummary.h"

void LogTableModel::setRows(const QVector<MyLogDataObject> &rows) {
    beginResetModel();
    // QVector shares its data until one side writes, so later edits here leave the caller's rows
    // as they were.
    m_rows = rows;
    endResetModel();
}

void LogTableModel::addRow(const MyLogDataObject &row) {
    // First and last are both the old size: with one row present, the new one is announced as row
    // 1.
    beginInsertRows(QModelIndex(), m_rows.size(), m_rows.size());
    m_rows.push_back(row);
    endInsertRows();
}

int LogTableModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : m_rows.size();
}
int LogTableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : MyLogDataObject::kColumns;
}

QVariant LogTableModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid())
        return {};
    if (index.row() >= m_rows.size()) {
        tlog("tableView:objectValueForTableColumn:row: objectAtIndex:%d = NULL", {index.row()});
        return {};
    }
    const MyLogDataObject &r = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (index.column() < 0 || index.column() >= MyLogDataObject::kColumns) {
            tlog(QStringLiteral("***ERROR** dropped through pTableColumn identifiers"));
            return {};
        }
        return r.column(index.column());
    case Qt::ForegroundRole:
        // Without a status there are no limits to colour by, and the view uses its default colour.
        if (!m_status)
            return {};
        return logtable::rowColour(index.row(), r, *m_status);
    default:
        return {};
    }
}

bool LogTableModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (!index.isValid() || role != Qt::EditRole || index.row() >= m_rows.size())
        return false;
    m_rows[index.row()].setColumn(index.column(), value.toString());
    // The colour of the whole row follows its value column.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), MyLogDataObject::kColumns - 1));
    return true;
}

Qt::ItemFlags LogTableModel::flags(const QModelIndex &index) const {
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

QVariant LogTableModel::headerData(int section, Qt::Orientation o, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    // Rows count from 1 in the vertical heading, from 0 in the model.
    if (o == Qt::Vertical)
        return section + 1;
    // The order of the keys is the column order, so it must follow the columns of MyLogDataObject.
    static const char *keys[MyLogDataObject::kColumns] = {
        "ui_log_kind", "ui_log_date", "ui_log_time", "ui_log_unit", "ui_log_value", "ui_log_max",
        "ui_log_min",  "ui_log_avg",  "ui_log_up",   "ui_log_down", "ui_log_index"};
    if (section < 0 || section >= MyLogDataObject::kColumns)
        return {};
    return mytamsel::text(keys[section]);
}
