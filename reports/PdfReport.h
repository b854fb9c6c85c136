#pragma once
// The PDF report: a first page with the logger's settings, the summary values and the curve picture,
// then data pages of 120 samples each, on US-letter pages or A4. The pages are laid out for US letter;
// on A4, and under a report header, that layout is scaled to fit whole, centred, so nothing moves
// against anything else.
#include <QSizeF>
#include <QString>
#include <functional>
#include <vector>

#include "reports/ReportData.h"

class QPainter;

// The report's layout, in points: US letter.
inline constexpr qreal kReportPageWidth = 612;
inline constexpr qreal kReportPageHeight = 792;
// The height of the report header's band at the top of the first page, in points.
inline constexpr qreal kReportHeaderHeight = 60;

// The page a report is painted on, in points: the paper of its options.
QSizeF reportPageSize(const ReportOptions &options);

// Hears of each page before it is painted (0-based, with the page count), on the writer's thread.
using PdfProgress = std::function<void(int page, int pages)>;

// Writes the report to path. The sample values are the curve's chart points: the first temp_count
// temperatures and humi_count humidities of data.dev. Paper, header, title and author, and whether
// it is PDF/A-1b (fonts embedded, its identification in the XMP metadata) come from data.options.
// Returns false when the document could not be created. Paints only into the PDF, so it may run off
// the GUI thread.
bool writePdfReport(const QString &path, const ReportData &data, int temp_count, int humi_count,
                    const PdfProgress &progress = {});

// The same, written beside path ("<path>.part") and renamed over it once complete, so that a mail or a
// print never takes a half-written report. On failure the old file stays and the part is removed.
bool writePdfReportFile(const QString &path, const ReportData &data, int temp_count, int humi_count,
                        const PdfProgress &progress = {});
// The number of pages of the report (0 without data).
int pdfReportPageCount(const ReportData &data, int temp_count, int humi_count);
// The same three with the rows of the data set itself: its downloaded temperatures and humidities.
bool writePdfReport(const QString &path, const ReportData &data, const PdfProgress &progress = {});
bool writePdfReportFile(const QString &path, const ReportData &data, const PdfProgress &progress = {});
int pdfReportPageCount(const ReportData &data);
// The drawing of the report's pages, in page units (points, origin top left, reportPageSize() a page)
// into a painter on a paged device: the PDF file above, or a printer. The report's pages are the first
// page, the data pages, and the pages the analysis figures continue on when the first page has no
// room for all of them. choose(pages), when given, says which pages (0-based) are painted in which
// order, a page any number of times; otherwise every page once, in order. startPage(sheet, sheets) is
// called before each of them is painted (0-based, with the number painted); it starts a new page of
// the device for every sheet but the first and sets the painter's transform; returning false stops
// the drawing, and then so does this.
bool paintPdfReport(QPainter &p, const ReportData &data, int temp_count, int humi_count,
                    const std::function<bool(int sheet, int sheets)> &startPage,
                    const std::function<std::vector<int>(int pages)> &choose = {});
// The rows a report of data holds: the downloaded temperatures and humidities of its data set.
int reportTempRows(const ReportData &data);
int reportHumiRows(const ReportData &data);
