/*
 * Serves the data table from copies of a data set's samples, making each text only when a cell is
 * asked for. showAll and showSamples take the copies through snapshot and then build the row list;
 * data goes through text, which reads either the copied samples or the texts stored for that row.
 * Added and edited rows keep their texts in m_own, so the data set itself is not written to.
 * Changes to the rows are bracketed by the begin and end calls of the Qt model, which keep
 * attached views in step.
 */
#include "views/DataTableModel.h"

#include "core/localtime.h"
#include "core/mytamsel.h"
#include "core/tlog.h"
#include "display/DataTableRows.h"
#include "logger/DataSetClock.h"
#include "logger/status_response.h"
#include "logger/tamseldevice.h"

#include <algorithm>

// Both arrays are cut to the temperature count, clamped to 0..kCapacity, so one sample index fits
// either; m_hasHumi tells apart whether there is humidity to show. Dropping m_own leaves the old
// rows with dead indexes, so this may run only inside a model reset that also rebuilds m_rows.
void DataTableModel::snapshot(const tamseldevice &dev, const DateFormatter &f) {
    const int n = std::clamp(dev.iDowntempCount, 0, tamseldevice::kCapacity);
    m_temp.assign(dev.temp.begin(), dev.temp.begin() + n);
    m_humi.assign(dev.humi.begin(), dev.humi.begin() + n);
    m_hasHumi = dev.iDownhumiCount > 0;
    m_clock = dataclock::SampleClock::of(dev);
    if (m_format.pattern() != f.pattern())
        m_format = f;
    m_own.clear();
}

void DataTableModel::showAll(const tamseldevice &dev, const DateFormatter &f) {
    beginResetModel();
    snapshot(dev, f);
    const int n = static_cast<int>(m_temp.size());
    m_rows.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        m_rows[i] = {i, i + 1, -1};
    endResetModel();
}

// Sample indexes outside the snapshot are skipped without leaving a gap in the numbers: with 10
// samples, {3, 12, 7} gives sample 3 as number 1 and sample 7 as number 2.
void DataTableModel::showSamples(const tamseldevice &dev, const std::vector<int> &samples,
                                 const DateFormatter &f) {
    beginResetModel();
    snapshot(dev, f);
    m_rows.clear();
    m_rows.reserve(samples.size());
    int shown = 0;
    for (int s : samples)
        if (s >= 0 && s < static_cast<int>(m_temp.size()))
            m_rows.push_back({s, ++shown, -1});
    endResetModel();
}

void DataTableModel::clear() {
    beginResetModel();
    m_rows.clear();
    m_own.clear();
    endResetModel();
}

void DataTableModel::appendRow(const MyDataObject &row) {
    insertRowAt(static_cast<int>(m_rows.size()), row);
}

void DataTableModel::insertRowAt(int position, const MyDataObject &row) {
    // A position past the end appends and a negative one inserts at the top: with 3 rows, 9
    // becomes 3.
    position = std::clamp(position, 0, static_cast<int>(m_rows.size()));
    beginInsertRows(QModelIndex(), position, position);
    m_own.push_back(row);
    m_rows.insert(m_rows.begin() + position, Row{-1, 0, static_cast<int32_t>(m_own.size() - 1)});
    endInsertRows();
}

void DataTableModel::removeRowAt(int position) {
    if (position < 0 || position >= static_cast<int>(m_rows.size()))
        return;
    beginRemoveRows(QModelIndex(), position, position);
    // The row's texts stay in m_own until the next fill or clear; erasing them would shift the own
    // indexes of other rows.
    m_rows.erase(m_rows.begin() + position);
    endRemoveRows();
}

QString DataTableModel::text(const Row &r, int column) const {
    if (r.own >= 0)
        return m_own[r.own].column(column);
    switch (column) {
    case 0:
        return QString::number(r.number);
    case 1:
        return m_format.format(m_clock.sample(r.sample));
    case 2:
        return datatable::tempText(m_temp[r.sample]);
    case 3:
        return datatable::humiText(m_humi[r.sample], m_hasHumi);
    default:
        return QString();
    }
}

MyDataObject DataTableModel::rowObject(int row) const {
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return MyDataObject();
    const Row &r = m_rows[row];
    return MyDataObject(text(r, 0), text(r, 1), text(r, 2), text(r, 3));
}

int DataTableModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}
int DataTableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : 4;
}

QVariant DataTableModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid())
        return {};
    // An index made before the rows shrank can still point past the end.
    if (index.row() >= static_cast<int>(m_rows.size())) {
        tlog("tableView:objectValueForTableColumn:row: objectAtIndex:%d = NULL", {index.row()});
        return {};
    }
    if (index.column() < 0 || index.column() > 3) {
        tlog(QStringLiteral("***ERROR** dropped through pTableColumn identifiers"));
        return {};
    }
    const Row &r = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return text(r, index.column());
    case Qt::ForegroundRole: {
        if (!m_status || index.column() < 2)
            return {};
        // The colour is judged from the text shown, so an edited cell is coloured by its new text.
        const QColor c =
            datatable::cellColour(index.column(), text(r, index.column()), datatable::limits(*m_status));
        return c.isValid() ? QVariant(c) : QVariant();
    }
    default:
        return {};
    }
}

bool DataTableModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (!index.isValid() || role != Qt::EditRole || index.row() >= static_cast<int>(m_rows.size()))
        return false;
    Row &r = m_rows[index.row()];
    // The first edit turns a sample row into a row of its own, with all four texts kept. rowObject
    // has to run while own is still -1, because text would otherwise look for an entry not yet
    // stored.
    if (r.own < 0) {
        m_own.push_back(rowObject(index.row()));
        r.own = static_cast<int32_t>(m_own.size() - 1);
    }
    m_own[r.own].setColumn(index.column(), value.toString());
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags DataTableModel::flags(const QModelIndex &index) const {
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

QVariant DataTableModel::headerData(int section, Qt::Orientation o, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (o == Qt::Vertical)
        return {};
    static const char *keys[4] = {"ui_table_number", "ui_table_time", "ui_table_temp", "ui_table_humi"};
    if (section < 0 || section > 3)
        return {};
    return mytamsel::text(keys[section]);
}
