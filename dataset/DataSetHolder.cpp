/*
 * Swaps the pointer before emitting, so slots calling current() get the new set.
 */
#include "dataset/DataSetHolder.h"

#include <utility>

DataSetHolder::DataSetHolder() : m_current(DataSet::none()) {}

void DataSetHolder::show(std::shared_ptr<const DataSet> set) {
    if (!set || set == m_current)
        return;
    m_current = std::move(set);
    emit changed(m_current);
}
