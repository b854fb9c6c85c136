#pragma once
// Reading PDF files back with the poppler command-line tools.
#include <QImage>
#include <QString>
#include <QStringList>

QString runTool(const QString &program, const QStringList &args);
// pdfinfo's "Key: value" lines.
QString pdfInfo(const QString &path);
int pdfPageCount(const QString &path);
// The text of one page (1-based), laid out as on the page.
QString pdfPageText(const QString &path, int page);
// The words of one page with their boxes in points, top-left origin.
struct PdfWord {
    QString text;
    double xMin, yMin, xMax, yMax;
};
QList<PdfWord> pdfPageWords(const QString &path, int page);
QString pdfFonts(const QString &path);
// One page rendered at dpi; a pixel at (x, y) points is at (x, y) × dpi / 72.
QImage pdfPageImage(const QString &path, int page, int dpi);
