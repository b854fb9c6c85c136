#pragma once
// The analysis figures as the summaries and the reports print them, in the table's language.
#include <QString>
#include <QStringList>
#include <optional>

#include "analysis/RecordCheck.h"

struct status_response;
class tamseldevice;
class DateFormatter;

// Mean kinetic temperature, the alarm events of each limit that was reached (or the one line that
// none was), and where the highest and lowest values were first reached. Times through the formatter.
QStringList analysisLines(const status_response &rec, const tamseldevice &dev, double activation,
                          const DateFormatter &times);

// The digest line: the digest of the record in memory (its first 16 hex digits, or all 64 with
// full) and what the database said about it.
QString digestLine(const status_response &rec, const tamseldevice &dev, const RecordCheck &check, bool full);

// A download that ended before every record the logger announced had arrived (cut short or
// cancelled): how many arrived of how many. None for a whole download. A stored set says it from the
// count kept with it (RecordCheck::announced), so a set stored short says so as its download did.
struct Shortfall {
    int received = 0, announced = 0;
};
std::optional<Shortfall> downloadShortfall(const tamseldevice &dev, const RecordCheck &check);
// The line that says so, for the curve tab and the reports; empty when there is no shortfall.
QString shortfallLine(const tamseldevice &dev, const RecordCheck &check);

// "1:05:00": hours (any number), minutes, seconds.
QString durationText(long long seconds);
