#pragma once
// The reports of a data set, written by the window's own writers: each into a temporary file beside
// its target and renamed into place once complete, so that a target is either the whole report or
// untouched.
#include <QString>
#include <QStringList>
#include <vector>

#include "analysis/RecordCheck.h"
#include "logger/status_response.h"
#include "logger/tamseldevice.h"

namespace cli {

struct ReportRequest {
    QString csv, txt, xls, pdf;
    bool any() const { return !csv.isEmpty() || !txt.isEmpty() || !xls.isEmpty() || !pdf.isEmpty(); }
};

struct WrittenFile {
    const char *kind; // "csv", "txt", "xls", "pdf"
    QString path;
};

// The data set must carry its summary values; check is what the database said of its digest. Returns
// the targets that could not be written; the others are written.
QStringList writeReports(const ReportRequest &request, const status_response &st, const tamseldevice &dev,
                         bool failTemp, bool failHumi, const RecordCheck &check,
                         std::vector<WrittenFile> *written);

} // namespace cli
