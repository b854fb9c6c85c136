/*
 * Turns the stored settings texts into report and automatic-export options, and back. The readers
 * start from a default-constructed record, so a blank title, author or name pattern keeps the
 * default of the struct. The store functions write the forms the readers take: flags as "1" or
 * "0", the paper by its name, the report kinds joined by commas.
 */
#include "reports/ReportSettings.h"

#include "settings/SettingsKeys.h"

PaperSize localePaper(const QLocale &locale) {
    if (locale.language() == QLocale::C)
        return PaperSize::Letter;
    return locale.measurementSystem() == QLocale::ImperialUSSystem ? PaperSize::Letter : PaperSize::A4;
}

// Leaves *paper as it was when it returns false, so the caller chooses the fallback.
bool parsePaper(const QString &text, PaperSize *paper) {
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("a4"))
        *paper = PaperSize::A4;
    else if (t == QLatin1String("letter"))
        *paper = PaperSize::Letter;
    else
        return false;
    return true;
}

QString paperName(PaperSize paper) {
    return paper == PaperSize::A4 ? QStringLiteral("a4") : QStringLiteral("letter");
}

ReportOptions reportOptions() {
    ReportOptions o;
    if (!parsePaper(settingValue(keys::reportpaper), &o.paper))
        o.paper = localePaper();
    o.header = {settingValue(keys::reportcompany).trimmed(), settingValue(keys::reportsite).trimmed(),
                settingValue(keys::reportdepartment).trimmed(), settingValue(keys::reportlogo).trimmed()};
    // Blank counts as unset, but a title with content keeps its outer spaces, unlike the header
    // fields above.
    if (const QString t = settingValue(keys::reportpdftitle); !t.trimmed().isEmpty())
        o.pdfTitle = t;
    if (const QString a = settingValue(keys::reportpdfauthor); !a.trimmed().isEmpty())
        o.pdfAuthor = a;
    o.archival = settingIsOne(keys::reportpdfa);
    return o;
}

void storeReportOptions(const ReportOptions &o, bool paperFromLocale) {
    // Removing the key, instead of storing the locale's paper, lets later reads follow a changed
    // locale.
    if (paperFromLocale)
        removeSetting(keys::reportpaper);
    else
        setSetting(keys::reportpaper, paperName(o.paper));
    setSetting(keys::reportcompany, o.header.company);
    setSetting(keys::reportsite, o.header.site);
    setSetting(keys::reportdepartment, o.header.department);
    setSetting(keys::reportlogo, o.header.logoFile);
    // The usual texts are kept as no text of one's own, so that they stay the default.
    const ReportOptions usual;
    setSetting(keys::reportpdftitle, o.pdfTitle == usual.pdfTitle ? QString() : o.pdfTitle);
    setSetting(keys::reportpdfauthor, o.pdfAuthor == usual.pdfAuthor ? QString() : o.pdfAuthor);
    setSetting(keys::reportpdfa, o.archival ? QStringLiteral("1") : QStringLiteral("0"));
}

AutoExportSettings autoExportSettings() {
    AutoExportSettings a;
    a.on = settingIsOne(keys::autoexport);
    // Unknown kinds and repeats are dropped and the stored order is kept: "pdf, txt,pdf,doc" gives
    // pdf and txt.
    for (const QString &k : settingValue(keys::autoexportkinds).split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (kReportKinds.contains(k.trimmed()) && !a.kinds.contains(k.trimmed()))
            a.kinds << k.trimmed();
    a.folder = settingValue(keys::autoexportfolder);
    if (const QString p = settingValue(keys::autoexportname); !p.trimmed().isEmpty())
        a.pattern = p.trimmed();
    a.mail = settingIsOne(keys::autoexportmail);
    return a;
}

void storeAutoExportSettings(const AutoExportSettings &a) {
    setSetting(keys::autoexport, a.on ? QStringLiteral("1") : QStringLiteral("0"));
    setSetting(keys::autoexportkinds, a.kinds.join(QLatin1Char(',')));
    setSetting(keys::autoexportfolder, a.folder);
    setSetting(keys::autoexportname, a.pattern);
    setSetting(keys::autoexportmail, a.mail ? QStringLiteral("1") : QStringLiteral("0"));
}
