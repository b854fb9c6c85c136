#pragma once
// The reports of a data set, written by the window's own writers: each into a temporary file beside
// its target and renamed into place once complete, so that a target is either the whole report or
// untouched.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "analysis/RecordCheck.h"
#include "dataset/DataSet.h"
#include "logger/status_response.h"
#include "logger/tamseldevice.h"
#include "reports/ReportOptions.h"

namespace filing {

struct ReportRequest {
    QString csv, txt, xls, pdf, xlsx;
    bool any() const { return !outputs().join(QString()).isEmpty(); }
    QStringList outputs() const { return {csv, txt, xls, pdf, xlsx}; }
};

struct WrittenFile {
    const char *kind; // "csv", "txt", "xls", "pdf", "xlsx"
    QString path;
};

struct ReportOutcome {
    std::vector<WrittenFile> written;     // whole and in place
    std::vector<WrittenFile> failed;      // could not be written
    std::vector<WrittenFile> interrupted; // not written: stopped() held before it was in place
};

// The reports of the data set, with the settings' paper, header and document information (paper, when
// given, instead of the settings' paper: the command line's). A report that cannot be written does not
// keep the others from being written. Once stopped() holds, no further report is put in place: the one
// being written is thrown away and the rest are not begun.
ReportOutcome writeReports(const ReportRequest &request, const std::shared_ptr<const DataSet> &set,
                           const std::function<bool()> &stopped, std::optional<PaperSize> paper = {});

} // namespace filing
