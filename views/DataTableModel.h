#pragma once
// The rows of the data table, served on demand: each row is a sample of a snapshot of the data set
// (texts made when the table asks for them) or a row of texts of its own (an added row, or a sample
// row whose cells were edited). So a full data set of 64000 samples appears at once.
#include <QAbstractTableModel>
#include <cstdint>
#include <vector>

#include "core/DateFormatter.h"
#include "display/MyDataObject.h"
#include "logger/DataSetClock.h"

class tamseldevice;
struct status_response;

class DataTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setStatus(const status_response *s) { m_status = s; }

    // Rows for the samples of the data set: all of them numbered 1..n, or the given ones numbered
    // 1, 2, 3 ... in their order. The samples and the date pattern are taken as they are now.
    void showAll(const tamseldevice &dev, const DateFormatter &f);
    void showSamples(const tamseldevice &dev, const std::vector<int> &samples, const DateFormatter &f);
    void clear();

    // Row editing; only the shown rows change.
    void appendRow(const MyDataObject &row);
    void insertRowAt(int position, const MyDataObject &row);
    void removeRowAt(int position);

    // The four texts of a row.
    MyDataObject rowObject(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    struct Row {
        int32_t sample; // index into the snapshot, -1 for a row of its own
        int32_t number; // running number shown
        int32_t own;    // index into m_own, -1 while the row is made from its sample
    };
    void snapshot(const tamseldevice &dev, const DateFormatter &f);
    QString text(const Row &r, int column) const;

    std::vector<Row> m_rows;
    std::vector<MyDataObject> m_own;
    std::vector<int16_t> m_temp, m_humi;
    bool m_hasHumi = false;
    dataclock::SampleClock m_clock; // the snapshot's sample times
    DateFormatter m_format;
    const status_response *m_status = nullptr;
};
