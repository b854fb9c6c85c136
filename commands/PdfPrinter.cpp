#include "commands/PdfPrinter.h"

#include <QPainter>
#include <QPrinter>
#include <algorithm>

#include "reports/PdfReport.h"

std::vector<int> printedPages(const QPrinter &printer, int pages) {
    // The range the print dialog returned (1-based, 0 when none was chosen), within the report.
    int from = 1, to = pages;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(printer.fromPage(), 1);
        to = std::min(printer.toPage() > 0 ? printer.toPage() : pages, pages);
    }
    std::vector<int> range;
    for (int page = from; page <= to; ++page)
        range.push_back(page - 1);
    if (printer.pageOrder() == QPrinter::LastPageFirst)
        std::reverse(range.begin(), range.end());
    // A printer that makes the copies itself gets the pages once; otherwise they are painted again,
    // set after set when collated, else each page its number of times.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(printer.copyCount(), 1);
    std::vector<int> sequence;
    if (printer.collateCopies()) {
        for (int c = 0; c < copies; ++c)
            sequence.insert(sequence.end(), range.begin(), range.end());
    } else {
        for (int page : range)
            sequence.insert(sequence.end(), copies, page);
    }
    return sequence;
}

bool printReportTo(QPrinter &printer, const ReportData &data, int temp_count, int humi_count,
                   const std::function<bool(int page, int pages)> &progress) {
    if (!data.status || !data.dev)
        return false;
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    bool nothing = false;
    const QSizeF reportPage = reportPageSize(data.options); // the report's paper, fitted to the printer's
    const auto choose = [&](int pages) {
        std::vector<int> sequence = printedPages(printer, pages);
        nothing = sequence.empty();
        return sequence;
    };
    const bool painted = paintPdfReport(
        painter, data, temp_count, humi_count,
        [&](int page, int pages) {
            if (progress && !progress(page, pages)) {
                printer.abort();
                return false;
            }
            if (page > 0 && !printer.newPage())
                return false;
            // Printer units are device pixels; the report draws in points.
            const QSizeF target(printer.width(), printer.height());
            const bool turn =
                (reportPage.width() > reportPage.height()) != (target.width() > target.height());
            const QSizeF upright = turn ? reportPage.transposed() : reportPage;
            const qreal scale =
                std::min(target.width() / upright.width(), target.height() / upright.height());
            painter.resetTransform();
            painter.translate(target.width() / 2, target.height() / 2);
            if (turn)
                painter.rotate(90);
            painter.scale(scale, scale);
            painter.translate(-reportPage.width() / 2, -reportPage.height() / 2);
            return true;
        },
        choose);
    if (!painted || nothing) {
        // A range beyond the report prints no sheet at all.
        printer.abort();
        return false;
    }
    return painter.end();
}
