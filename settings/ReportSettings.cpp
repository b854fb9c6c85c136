/*
 * Gathers the report options from the settings store, reading it anew on each call, and converts
 * the paper size to and from its stored name. Where a paper name is absent or unknown, the locale
 * decides.
 */
#include "settings/ReportSettings.h"

#include "settings/SettingsKeys.h"

PaperSize localePaper(const QLocale &locale) {
    if (locale.language() == QLocale::C)
        return PaperSize::Letter;
    // Qt keeps the British imperial system apart from the American one, so a United Kingdom locale
    // gets A4.
    return locale.measurementSystem() == QLocale::ImperialUSSystem ? PaperSize::Letter : PaperSize::A4;
}

// On false *paper is left untouched, so the caller has to supply a value, as reportOptions does.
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
    // Trimming only tests for blankness: a title with text keeps its outer spaces, and a blank one
    // leaves the default of ReportOptions.
    if (const QString t = settingValue(keys::reportpdftitle); !t.trimmed().isEmpty())
        o.pdfTitle = t;
    if (const QString a = settingValue(keys::reportpdfauthor); !a.trimmed().isEmpty())
        o.pdfAuthor = a;
    o.archival = settingIsOne(keys::reportpdfa);
    return o;
}
