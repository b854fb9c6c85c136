/*
 * Produces the texts, colours and selections of the data table from the raw samples, which are
 * held in tenths. Cell texts are made first, and cellColour later reads the value back out of the
 * text, so the number format and the single blank for missing humidity are shared conventions
 * between them. The whole-set test and the filter work on the raw samples instead.
 */
#include "display/DataTableRows.h"

#include "core/DateFormatter.h"
#include "core/localtime.h"
#include "core/mytamsel.h"
#include "display/CellNumber.h"
#include "logger/DataSetClock.h"
#include "logger/status_response.h"
#include "logger/tamseldevice.h"

#include <algorithm>

namespace datatable {
time_t sampleTime(const tamseldevice &dev, int i) {
    return dataclock::sampleTime(dev, i);
}

QString timeText(const tamseldevice &dev, int i, const DateFormatter &f) {
    return f.format(sampleTime(dev, i));
}

QString tempText(int v) {
    if (v == kSensorFailure)
        return msg("msg187");
    // Tenths become one decimal: 235 reads 23.5.
    return tsformat(QStringLiteral("%3.1f"), {v * 0.1});
}

QString humiText(int v, bool hasHumi) {
    if (!hasHumi)
        return QStringLiteral(" ");
    return tempText(v);
}

bool outOfLimits(const tamseldevice &dev, const Limits &lim) {
    // The clamp keeps the index within the capacity whatever count the data set carries; a
    // negative count means no samples.
    const int n = std::clamp(dev.iDowntempCount, 0, tamseldevice::kCapacity);
    const bool hasHumi = dev.iDownhumiCount > 0;
    for (int i = 0; i < n; ++i) {
        const int t = dev.temp[i];
        if (t > lim.tempUp || t < lim.tempDown)
            return true;
        if (hasHumi) {
            const int h = dev.humi[i];
            if (h > lim.humiUp || h < lim.humiDown)
                return true;
        }
    }
    return false;
}

// Returns indices in ascending order, not copies of samples. Humidity is compared for every
// sample, so for a data set without humidity the bounds must admit whatever dev.humi holds.
std::vector<int> filter(const tamseldevice &dev, int tempMax, int tempMin, int humiMax, int humiMin,
                        time_t start, time_t end) {
    std::vector<int> kept;
    const int n = std::clamp(dev.iDowntempCount, 0, tamseldevice::kCapacity);
    for (int i = 0; i < n; ++i) {
        const int t = dev.temp[i];
        const int h = dev.humi[i];
        if (t < tempMin || t > tempMax || h < humiMin || h > humiMax)
            continue;
        const time_t when = sampleTime(dev, i);
        if (when < start || when > end)
            continue;
        kept.push_back(i);
    }
    return kept;
}

QColor cellColour(int column, const QString &text, const Limits &lim) {
    if (column != 2 && column != 3)
        return QColor();
    const bool blank = text == QLatin1String(" ");
    if (column == 2 && blank)
        return QColor();
    if (column == 3 && blank)
        return QColor(Qt::black);
    // Values at a limit count as out of limits here, unlike the beep.
    const float v = leadingFloat(text) * 10.0f;
    if (column == 2)
        return limitrule::atOrBeyond(v, lim.tempUp, lim.tempDown) ? QColor(Qt::red) : QColor(0, 160, 0);
    return limitrule::atOrBeyond(v, lim.humiUp, lim.humiDown) ? QColor(Qt::red) : QColor(Qt::blue);
}
} // namespace datatable
