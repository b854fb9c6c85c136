#pragma once
// What every report writer reads: the status record, the data set, the date pattern and the curve
// picture. The caller keeps both records alive (and unchanged) while a writer runs; a background
// caller passes copies of its own.
#include <QString>

#include "analysis/MeanKinetic.h"
#include "analysis/RecordCheck.h"
#include "logger/status_response.h"
#include "logger/tamseldevice.h"
#include "reports/ReportOptions.h"

struct ReportData {
    const status_response *status = nullptr;
    const tamseldevice *dev = nullptr;
    QString datePattern;                    // the status panel's current pattern
    QString tmpplotFile;                    // the curve picture
    double activation = kDefaultActivation; // ΔH/R of the mean kinetic temperature
    RecordCheck check{};                    // what the database said of the record's digest
    ReportOptions options{};                // paper, header, document information
};
