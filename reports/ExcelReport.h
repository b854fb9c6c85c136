#pragma once
// The Excel report: the data set as an Excel 97-2003 workbook with a data sheet (summary rows, then
// one row per sample, values coloured against the alarm limits) and a curve sheet with the curve
// picture. Labels follow the message table's language.
#include <QString>

#include "reports/ReportData.h"

// Writes the workbook to path; true when the file was written. Reads only what data points to and
// keeps no state, so the main thread and the mail thread may call it at the same time (each with
// data that nobody changes meanwhile).
bool savexls(const QString &path, const ReportData &data);
