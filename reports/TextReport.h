#pragma once
// The text report: a header of labelled summary lines, then one line per sample.
#include <QString>

#include "reports/ReportData.h"

// Writes the report to path (UTF-8 without a byte-order mark, sample lines ending in CR LF), replacing
// any file there. Returns false when the file could not be written. Reads the records only, formats
// times with a formatter of its own, so it may run on any thread.
bool save2txt(const QString &path, const ReportData &data);
