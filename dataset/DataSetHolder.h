#pragma once
// The data set on show, owned here once for the application. Whoever makes a new one (a download that
// finished, a load that read a stored data set whole, a store that committed the one on show) hands it
// over with show(); every view, report and mail run takes the one on show from here, and keeps it for
// as long as it reads it. Main thread only.
#include <QObject>
#include <memory>

#include "dataset/DataSet.h"

class DataSetHolder : public QObject {
    Q_OBJECT
public:
    DataSetHolder();

    // Never null: before the first download or load, a data set without samples.
    const std::shared_ptr<const DataSet> &current() const { return m_current; }
    void show(std::shared_ptr<const DataSet> set);

signals:
    // A new data set is on show (not emitted for the one already on show).
    void changed(const std::shared_ptr<const DataSet> &set);

private:
    std::shared_ptr<const DataSet> m_current;
};
