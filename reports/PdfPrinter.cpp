/*
 * Runs the report's shared drawing code on a printer, using the per-page callback to start sheets
 * and fit the layout to the paper.
 */
#include "reports/PdfPrinter.h"

#include <QPainter>
#include <QPrinter>
#include <algorithm>

#include "reports/PdfReport.h"

bool printReportTo(QPrinter &printer, const ReportData &data, int temp_count, int humi_count,
                   const std::function<bool(int page, int pages)> &progress) {
    if (!data.status || !data.dev)
        return false;
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const bool painted = paintPdfReport(painter, data, temp_count, humi_count, [&](int page, int pages) {
        if (progress && !progress(page, pages)) {
            // Cancels the print job itself; returning false alone would only stop the drawing.
            printer.abort();
            return false;
        }
        // Page 0 uses the sheet that begin() already opened.
        if (page > 0 && !printer.newPage())
            return false;
        // Printer units are device pixels; the report draws in points.
        const QSizeF target(printer.width(), printer.height());
        const bool turn = (kReportPageWidth > kReportPageHeight) != (target.width() > target.height());
        // For a 6600 x 5100 target the layout is turned, so 792 x 612 is fitted and the scale is
        // 8.33.
        const QSizeF upright =
            turn ? QSizeF(kReportPageHeight, kReportPageWidth) : QSizeF(kReportPageWidth, kReportPageHeight);
        const qreal scale = std::min(target.width() / upright.width(), target.height() / upright.height());
        // Drops the previous page's transform, which would otherwise accumulate. The calls below
        // apply to points in reverse: centre on the origin, scale, turn, move to the target's
        // centre.
        painter.resetTransform();
        painter.translate(target.width() / 2, target.height() / 2);
        if (turn)
            painter.rotate(90);
        painter.scale(scale, scale);
        painter.translate(-kReportPageWidth / 2, -kReportPageHeight / 2);
        return true;
    });
    if (!painted)
        return false;
    return painter.end();
}
