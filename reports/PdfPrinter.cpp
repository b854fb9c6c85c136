#include "reports/PdfPrinter.h"

#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>
#include <algorithm>

namespace {
// Enough for sharp text on paper, without page images of hundreds of megabytes at printer
// resolutions of 1200 dpi.
constexpr int kMaxRenderDpi = 300;
} // namespace

bool printPdfTo(QPrinter &printer, const QString &pdfPath,
                const std::function<bool(int page, int pages)> &progress) {
    QPdfDocument doc;
    if (doc.load(pdfPath) != QPdfDocument::Error::None || doc.pageCount() <= 0)
        return false;

    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // Sharp text and lines: lossless page images are both clearer and smaller than JPEG ones.
    painter.setRenderHint(QPainter::LosslessImageRendering);
    const int dpi = std::clamp(printer.resolution(), 72, kMaxRenderDpi);
    const int pages = doc.pageCount();
    for (int i = 0; i < pages; ++i) {
        if (progress && !progress(i, pages)) {
            printer.abort();
            return false;
        }
        if (i > 0 && !printer.newPage())
            return false;
        const QRectF target(0, 0, printer.width(), printer.height());
        const QSizeF points = doc.pagePointSize(i);
        const bool turn = (points.width() > points.height()) != (target.width() > target.height());
        const QSizeF upright = turn ? points.transposed() : points;
        const qreal scale = std::min(target.width() / upright.width(), target.height() / upright.height());
        const QSizeF drawn = upright * scale;

        // The rendered page is transparent where nothing is drawn: put it on white paper, which also
        // gives the printer one opaque image per page instead of an image and a mask.
        QImage page((points * dpi / 72.0).toSize(), QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            QPainter paper(&page);
            paper.drawImage(0, 0, doc.render(i, page.size()));
        }
        painter.save();
        painter.translate(target.center());
        if (turn)
            painter.rotate(90);
        const QSizeF box = turn ? drawn.transposed() : drawn;
        painter.drawImage(QRectF(-box.width() / 2, -box.height() / 2, box.width(), box.height()), page);
        painter.restore();
    }
    return painter.end();
}
