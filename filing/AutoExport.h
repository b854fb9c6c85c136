#pragma once
// The automatic export after a download: the files it writes for a data set.
#include <QString>
#include <QStringList>

#include "filing/ReportFiles.h"

namespace filing {

// One file per kind asked for ("txt", "xls", "xlsx", "pdf", "csv"), named by the pattern (see
// reportFileName) with the kind's file type, in folder. Nothing when the pattern leaves no name.
ReportRequest autoExportRequest(const QStringList &kinds, const QString &folder, const QString &pattern,
                                const status_response &st, const tamseldevice &dev);

} // namespace filing
