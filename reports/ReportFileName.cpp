/*
 * Builds the name proposed for a report from the logger's number and the day of its first sample,
 * either joined by an underscore or set into a pattern. Both functions use the same two helpers,
 * so the default name and a filled-in pattern agree.
 */
#include "reports/ReportFileName.h"

#include <QDateTime>

#include "core/textcodec.h"
#include "logger/DataSetClock.h"
#include "logger/status_response.h"
#include "logger/tamseldevice.h"

namespace {
QString loggerNumber(const status_response &st) {
    const QString number = QString::fromLatin1(fieldBytes(st.productinf, 10)).trimmed();
    return number.isEmpty() ? QStringLiteral("Tamsel") : number;
}
QString firstDate(const tamseldevice &dev) {
    const QDateTime first = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(dataclock::sampleTime(dev, 0)));
    return first.toString(QStringLiteral("yyyy-MM-dd"));
}
} // namespace

QString reportFileBaseName(const status_response &st, const tamseldevice &dev) {
    return loggerNumber(st) + QLatin1Char('_') + firstDate(dev);
}

QString reportFileName(const QString &pattern, const status_response &st, const tamseldevice &dev) {
    QString name = pattern;
    name.replace(QLatin1String("{number}"), loggerNumber(st))
        .replace(QLatin1String("{date}"), firstDate(dev));
    // This runs after the texts are filled in, so a slash inside the logger's number is replaced
    // too.
    for (QChar &c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    name = name.trimmed();
    return name == QLatin1String(".") || name == QLatin1String("..") ? QString() : name;
}
