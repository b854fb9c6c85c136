#pragma once
// The data set as comma-separated values: UTF-8, RFC 4180, one header row with fixed English column
// names, times in ISO 8601 with the local offset, a decimal point whatever the locale, an empty cell
// for a failed reading; a data set without humidity samples has no humidity column.
#include <QByteArray>
#include <QString>
#include <ctime>

#include "reports/ReportData.h"

namespace cli {
// Local time with its offset from UTC, as 2024-06-10T08:13:20+02:00.
QByteArray isoLocalTime(time_t t);
// Writes the file at path; false when it could not be written.
bool writeCsvReport(const QString &path, const ReportData &data);
} // namespace cli
