#pragma once
// The workbook report (Office Open XML, .xlsx): a summary sheet with the report header, the logger's
// settings, the summary values, the analysis figures and the curve picture, then a data sheet of one
// row per sample whose numbers are numbers and whose times are date-times, values coloured against the
// alarm limits as in the Excel 97-2003 report. Labels follow the message table's language.
#include <QString>

#include "reports/ReportData.h"

// Writes the workbook to path; true when the file was written whole. Keeps no state and reads only what
// data points to, so it may run on any thread.
bool savexlsx(const QString &path, const ReportData &data);

// The spreadsheet number format that shows a time as the date pattern (an LDML pattern such as
// "yyyy-MM-dd HH:mm:ss") does: month and minute letters, 12-hour clocks with their AM/PM, quoted
// literals. Letters a spreadsheet has no counterpart for are shown as themselves.
QString spreadsheetTimeFormat(const QString &pattern);
