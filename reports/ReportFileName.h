#pragma once
// The name the save panels propose for a report.
#include <QString>

struct status_response;
class tamseldevice;

// The logger's number and the date of the first sample, "A123_2024-03-01" ("Tamsel_2024-03-01" for a
// logger without a number), without the file type.
QString reportFileBaseName(const status_response &st, const tamseldevice &dev);

// A name pattern filled in: {number} the logger's number ("Tamsel" without one), {date} the first
// sample's date (yyyy-MM-dd); a character no file name may hold ('/', a control character) becomes '_'.
// Empty when nothing usable is left.
QString reportFileName(const QString &pattern, const status_response &st, const tamseldevice &dev);
