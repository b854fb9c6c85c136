#pragma once
// What a site sets for its reports beyond the data set: the paper, the header that names the company
// and where the data comes from, the PDF's document information and whether it is archival. The
// defaults are the reports as they have always been.
#include <QString>

enum class PaperSize { Letter, A4 };

struct ReportHeader {
    QString company, site, department;
    QString logoFile; // an image file; none when empty or unreadable
    bool any() const {
        return !company.isEmpty() || !site.isEmpty() || !department.isEmpty() || !logoFile.isEmpty();
    }
};

struct ReportOptions {
    PaperSize paper = PaperSize::Letter;
    ReportHeader header;
    QString pdfTitle = QStringLiteral("My PDF File"); // the PDF's document information
    QString pdfAuthor = QStringLiteral("My Name");
    bool archival = false; // PDF/A-1b
};
