/*
 * Puts the analysis results into message texts. analysisLines works from the samples and the
 * record's limits, while digestLine and shortfallLine also need the RecordCheck that came with the
 * set. Both of these go through downloadShortfall, so the count printed as announced is also the
 * one that enters the digest.
 */
#include "analysis/AnalysisText.h"

#include "analysis/AlarmEvents.h"
#include "analysis/MeanKinetic.h"
#include "analysis/RecordDigest.h"
#include "core/DateFormatter.h"
#include "core/MessageFormat.h"
#include "core/mytamsel.h"
#include "logger/status_response.h"
#include "logger/tamseldevice.h"

#include <algorithm>

QString durationText(long long seconds) {
    // Negative input prints as "0:00:00". Hours are not wrapped into days: 93900 seconds give
    // "26:05:00".
    if (seconds < 0)
        seconds = 0;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QStringList analysisLines(const status_response &rec, const tamseldevice &dev, double activation,
                          const DateFormatter &times) {
    QStringList lines;
    const bool fahrenheit = status::fahrenheit(rec);
    const QString unit = fahrenheit ? QStringLiteral("°F") : QStringLiteral("°C");
    const QString activationText = tsformat(QStringLiteral("%.0f"), {activation});
    // An empty result, as from a set without a valid sample or an activation that is not positive,
    // gets its own line that names the activation alone.
    if (const auto mkt = meanKineticTemperature(dev, fahrenheit, activation))
        lines << msgf("msg245", {tsformat(QStringLiteral("%.1f "), {*mkt}) + unit, activationText});
    else
        lines << msgf("msg246", {activationText});

    const DataSetAnalysis a = analyseAlarms(dev, alarmLimits(rec));
    auto at = [&](int i) { return times.format(analysisSampleTime(dev, i)); };
    // "1 time", "2 times": the one-time texts are their own keys.
    auto events = [&](const char *many, const char *once, const LimitEvents &e) {
        // A limit that was never reached adds no line; its firstIndex is then -1 and must not
        // reach at().
        if (e.events > 0)
            lines << msgf(e.events == 1 ? once : many, {e.events, durationText(e.totalSeconds),
                                                        durationText(e.longestSeconds), at(e.firstIndex)});
    };
    if (a.withinLimits()) {
        lines << msg("msg251");
    } else {
        events("msg247", "msg345", a.temp.upper);
        events("msg248", "msg346", a.temp.lower);
        events("msg249", "msg347", a.humi.upper);
        events("msg250", "msg348", a.humi.lower);
    }
    // The first valid sample sets both the highest and the lowest index, so testing one of them
    // covers both array reads.
    if (a.temp.highestIndex >= 0)
        lines << msgf("msg252", {tenths(dev.temp[a.temp.highestIndex]) + unit, at(a.temp.highestIndex),
                                 tenths(dev.temp[a.temp.lowestIndex]) + unit, at(a.temp.lowestIndex)});
    if (a.humi.present && a.humi.highestIndex >= 0)
        lines << msgf("msg253",
                      {tenths(dev.humi[a.humi.highestIndex]) + QStringLiteral("%RH"), at(a.humi.highestIndex),
                       tenths(dev.humi[a.humi.lowestIndex]) + QStringLiteral("%RH"), at(a.humi.lowestIndex)});
    return lines;
}

std::optional<Shortfall> downloadShortfall(const tamseldevice &dev, const RecordCheck &check) {
    // A stored set's count is the one kept with it: its record's count may be of a later status read.
    const int announced = check.kind == RecordCheck::NotStored ? dev.data_number : check.announced;
    // A stored set with announced 0 never counts as short, since no count of zero or more is below
    // it. A fresh download with 120 samples and data_number 500 gives {120, 500}.
    if (dev.iDowntempCount >= announced)
        return std::nullopt;
    return Shortfall{std::max(0, dev.iDowntempCount), announced};
}

QString shortfallLine(const tamseldevice &dev, const RecordCheck &check) {
    const auto s = downloadShortfall(dev, check);
    return s ? msgf("msg300", {s->received, s->announced}) : QString();
}

QString digestLine(const status_response &rec, const tamseldevice &dev, const RecordCheck &check, bool full) {
    auto hex = [full](const QByteArray &d) { return full ? digestHex(d) : digestShortHex(d); };
    // Leaves before any hashing, as there is no stored digest to compare with.
    if (check.kind == RecordCheck::NoDigest)
        return msg("msg257");
    // The digest of what is on show covers the count the logger announced where fewer arrived, as the
    // stored digest of such a set does.
    const auto shortfall = downloadShortfall(dev, check);
    // Passing 0 adds nothing to the digested message: recordDigest appends the announced count
    // only when it exceeds the sample count.
    const QByteArray now = recordDigest(rec, dev, shortfall ? shortfall->announced : 0);
    switch (check.kind) {
    case RecordCheck::Unread:
        return msgf("msg321", {hex(now)});
    // Shows both digests, the one computed now and the one kept with the set.
    case RecordCheck::Changed:
        return msgf("msg256", {hex(now), hex(check.stored)});
    case RecordCheck::Verified:
        // Only while the record in memory is still the one stored: a status read since replaces
        // the record, and that one is not stored.
        if (now != check.stored)
            return msgf("msg254", {hex(now)});
        return msgf("msg255", {hex(check.stored)});
    // NoDigest has already returned above; NotStored takes the closing line, which shows the
    // computed digest alone.
    case RecordCheck::NoDigest:
    case RecordCheck::NotStored:
        break;
    }
    return msgf("msg254", {hex(now)});
}
