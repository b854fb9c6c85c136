#pragma once
// The PDF report: a first page with the logger's settings, the summary values and the curve picture,
// then data pages of 120 samples each, on US-letter pages.
#include <QString>

#include "reports/ReportData.h"

// Writes the report to path. The sample values are the curve's chart points: the first temp_count
// temperatures and humi_count humidities of data.dev. Returns false when the document could not be
// created. Paints only into the PDF, so it may run off the GUI thread.
bool writePdfReport(const QString &path, const ReportData &data, int temp_count, int humi_count);

// The same, written beside path ("<path>.part") and renamed over it once complete, so that a mail or a
// print never takes a half-written report. On failure the old file stays and the part is removed.
bool writePdfReportFile(const QString &path, const ReportData &data, int temp_count, int humi_count);
