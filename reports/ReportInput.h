#pragma once
// The one place the reports' input is made: from a data set and the settings. The window's commands,
// the report written after each download or reopening, the mail run, the curve view's save and the
// command-line program all go through here, so no report can differ in what it is written from.
#include <QString>
#include <memory>

#include "reports/ReportData.h"

struct DataSet;

// The input for the data set `set` (kept alive by it): its record, samples and digest check, the date
// pattern, the curve picture (may be empty), the stored ΔH/R of the mean kinetic temperature and the
// reports' settings (paper, header, document information, archival).
ReportData reportInput(std::shared_ptr<const DataSet> set, const QString &datePattern,
                       const QString &curvePicture);
