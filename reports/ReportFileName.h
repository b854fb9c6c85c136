#pragma once
// The name the save panels propose for a report.
#include <QString>

struct status_response;
class tamseldevice;

// The logger's number and the date of the first sample, "A123_2024-03-01" ("Tamsel_2024-03-01" for a
// logger without a number), without the file type.
QString reportFileBaseName(const status_response &st, const tamseldevice &dev);
