#pragma once
// Prints a PDF file: every page rendered and fitted into the printer's page.
#include <QString>

class QPrinter;

// Renders each page of the PDF at pdfPath into printer, scaled to fit its page and turned when the
// page and the paper differ in orientation. Returns false when the file cannot be read or the
// printer cannot be started.
bool printPdfTo(QPrinter &printer, const QString &pdfPath);
