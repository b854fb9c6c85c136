/*
 * Declares an editable table model whose rows are held by value, while the status used for
 * colouring is only pointed to.
 */
#pragma once
// The curve tab's log table: at most two rows of eleven texts, coloured per row.
#include <QAbstractTableModel>
#include <QVector>

#include "display/MyLogDataObject.h"

struct status_response;

class LogTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The status must stay alive while views can ask for colours. Setting it tells the views
    // nothing, so set it before setRows, whose reset makes them read the colours again.
    void setStatus(const status_response *s) { m_status = s; }
    void setRows(const QVector<MyLogDataObject> &rows);
    void addRow(const MyLogDataObject &row);
    const QVector<MyLogDataObject> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

    // Column identifiers "00" .. "10".
    static QString identifier(int column) { return QString::asprintf("%02d", column); }

private:
    QVector<MyLogDataObject> m_rows;
    const status_response *m_status = nullptr;
};
