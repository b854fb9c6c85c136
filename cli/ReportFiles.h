#pragma once
// The reports of a data set, written by the window's own writers: each into a temporary file beside
// its target and renamed into place once complete, so that a target is either the whole report or
// untouched.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "analysis/RecordCheck.h"
#include "dataset/DataSet.h"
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

struct ReportOutcome {
    std::vector<WrittenFile> written;     // whole and in place
    std::vector<WrittenFile> failed;      // could not be written
    std::vector<WrittenFile> interrupted; // not written: stopped() held before it was in place
};

// The data set must carry its summary values; check is what the database said of its digest. A report
// that cannot be written does not keep the others from being written. Once stopped() holds, no further
// report is put in place: the one being written is thrown away and the rest are not begun.
ReportOutcome writeReports(const ReportRequest &request, const std::shared_ptr<const DataSet> &set,
                           const std::function<bool()> &stopped);

} // namespace cli
