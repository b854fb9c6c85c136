#pragma once
// A data set of a record and samples a test made, as a download or a load hands one over.
#include <memory>

#include "dataset/DataSet.h"

inline std::shared_ptr<const DataSet> dataSetOf(const status_response &st, const tamseldevice &dev,
                                                bool failTemp = false, bool failHumi = false) {
    auto set = std::make_shared<DataSet>();
    set->status = st;
    set->samples = dev;
    set->failureTemp = failTemp;
    set->failureHumi = failHumi;
    return set;
}
