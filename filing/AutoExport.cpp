/*
 * Turns the requested kinds into target paths that share one base name in the folder. A kind not
 * asked for keeps an empty path, which writeReports skips.
 */
#include "filing/AutoExport.h"

#include <QDir>

#include "reports/ReportFileName.h"

namespace filing {

ReportRequest autoExportRequest(const QStringList &kinds, const QString &folder, const QString &pattern,
                                const status_response &st, const tamseldevice &dev) {
    ReportRequest r;
    const QString base = reportFileName(pattern, st, dev);
    // Without this return the targets would be bare endings such as ".txt".
    if (base.isEmpty())
        return r;
    const QDir dir(folder);
    const auto path = [&](const char *kind) {
        return kinds.contains(QLatin1String(kind))
                   ? dir.filePath(base + QLatin1Char('.') + QLatin1String(kind))
                   : QString();
    };
    r.txt = path("txt");
    r.xls = path("xls");
    r.xlsx = path("xlsx");
    r.pdf = path("pdf");
    r.csv = path("csv");
    return r;
}

} // namespace filing
