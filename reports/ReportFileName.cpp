#include "reports/ReportFileName.h"

#include <QDateTime>

#include "core/textcodec.h"
#include "logger/DataSetClock.h"
#include "logger/status_response.h"
#include "logger/tamseldevice.h"

QString reportFileBaseName(const status_response &st, const tamseldevice &dev) {
    QString number = QString::fromLatin1(fieldBytes(st.productinf, 10)).trimmed();
    if (number.isEmpty())
        number = QStringLiteral("Tamsel");
    const QDateTime first = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(dataclock::sampleTime(dev, 0)));
    return number + QLatin1Char('_') + first.toString(QStringLiteral("yyyy-MM-dd"));
}
