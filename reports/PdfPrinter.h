#pragma once
// Prints a PDF file: every page rendered and fitted into the printer's page.
#include <QString>
#include <functional>

class QPrinter;

// Renders each page of the PDF at pdfPath into printer, scaled to fit its page and turned when the
// page and the paper differ in orientation. Returns false when the file cannot be read or the
// printer cannot be started. progress, when given, hears of each page before it is printed
// (0-based, with the page count) and stops the print by returning false.
bool printPdfTo(QPrinter &printer, const QString &pdfPath,
                const std::function<bool(int page, int pages)> &progress = {});
