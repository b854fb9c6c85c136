/*
 * Gathers a data set and the stored settings into the record the report writers read; without a
 * set the status and sample pointers stay null.
 */
#include "reports/ReportInput.h"

#include "dataset/DataSet.h"
#include "reports/ReportSettings.h"
#include "settings/SettingsKeys.h"

#include <utility>

ReportData reportInput(std::shared_ptr<const DataSet> set, const QString &datePattern,
                       const QString &curvePicture) {
    ReportData d;
    if (set) {
        d.status = &set->status;
        d.dev = &set->samples;
        d.check = set->check;
        d.proof = set->proof;
    }
    d.datePattern = datePattern;
    d.tmpplotFile = curvePicture;
    d.activation = mktActivation();
    d.options = reportOptions();
    // Moved last, because the pointers above are read through it.
    d.set = std::move(set);
    return d;
}
