#pragma once
// The reports' system settings: paper, header, the PDF's document information and archival form.
#include <QLocale>
#include <QString>
#include <QStringList>

#include "reports/ReportOptions.h"

namespace keys {
inline constexpr const char *reportpaper = "reportpaper"; // "a4", "letter"; absent: the locale's
inline constexpr const char *reportcompany = "reportcompany";
inline constexpr const char *reportsite = "reportsite";
inline constexpr const char *reportdepartment = "reportdepartment";
inline constexpr const char *reportlogo = "reportlogo";         // an image file
inline constexpr const char *reportpdftitle = "reportpdftitle"; // absent or empty: the usual title
inline constexpr const char *reportpdfauthor = "reportpdfauthor";
inline constexpr const char *reportpdfa = "reportpdfa"; // "1": PDF/A-1b
// The automatic export after a download.
inline constexpr const char *autoexport = "autoexport";           // "1": on
inline constexpr const char *autoexportkinds = "autoexportkinds"; // "txt,xls,xlsx,pdf,csv", any of them
inline constexpr const char *autoexportfolder = "autoexportfolder";
inline constexpr const char *autoexportname = "autoexportname"; // the name pattern
inline constexpr const char *autoexportmail = "autoexportmail"; // "1": mail what was written
} // namespace keys

// The paper the locale's measurement system uses: US Letter where it is the US system (and in the C
// locale, which names no country, as the reports always were), A4 elsewhere.
PaperSize localePaper(const QLocale &locale = QLocale::system());
// "a4" or "letter" (case ignored); none for anything else.
bool parsePaper(const QString &text, PaperSize *paper);
QString paperName(PaperSize paper);

// The settings as they stand, the paper the locale's unless one is stored.
ReportOptions reportOptions();
void storeReportOptions(const ReportOptions &options, bool paperFromLocale);

// Which reports are written after each download, into which folder, under which name, and whether
// they are mailed too.
struct AutoExportSettings {
    bool on = false;
    QStringList kinds; // "txt", "xls", "xlsx", "pdf", "csv"
    QString folder;
    QString pattern = QStringLiteral("{number}_{date}");
    bool mail = false;
};
inline const QStringList kReportKinds{QStringLiteral("txt"), QStringLiteral("xls"), QStringLiteral("xlsx"),
                                      QStringLiteral("pdf"), QStringLiteral("csv")};
AutoExportSettings autoExportSettings();
void storeAutoExportSettings(const AutoExportSettings &settings);
