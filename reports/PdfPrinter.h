#pragma once
// Prints the PDF report: its pages painted onto the printer by the report's own drawing code, as
// lines and text (no page images), each fitted into the printer's page.
#include <functional>

#include "reports/ReportData.h"

class QPrinter;

// Paints the report of data (temp_count and humi_count chart points, as for writePdfReport) onto
// printer, every page scaled to fit the printable area and turned when the page and the paper differ
// in orientation. Returns false when there is nothing to print or the printer cannot be started.
// progress, when given, hears of each page before it is printed (0-based, with the page count) and
// stops the print by returning false.
bool printReportTo(QPrinter &printer, const ReportData &data, int temp_count, int humi_count,
                   const std::function<bool(int page, int pages)> &progress = {});
