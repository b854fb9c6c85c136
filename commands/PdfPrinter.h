#pragma once
// Prints the PDF report: its pages painted onto the printer by the report's own drawing code, as
// lines and text (no page images), each fitted into the printer's page.
#include <functional>
#include <vector>

#include "reports/ReportData.h"

class QPrinter;

// Paints the report of data (temp_count and humi_count chart points, as for writePdfReport) onto
// printer, every page scaled to fit the printable area and turned when the page and the paper differ
// in orientation: the pages of the range the print dialog set on printer, in its page order, and its
// number of copies (collated or not) unless the printer makes the copies itself. Returns false when
// there is nothing to print or the printer cannot be started. progress, when given, hears of each
// sheet before it is printed (0-based, with the number of sheets) and stops the print by returning
// false.
bool printReportTo(QPrinter &printer, const ReportData &data, int temp_count, int humi_count,
                   const std::function<bool(int page, int pages)> &progress = {});

// The report's pages (0-based) that printer prints, in order, a page once for every sheet it takes.
std::vector<int> printedPages(const QPrinter &printer, int pages);
