#pragma once
// The curve tab's computations: the two rows of the log table with their text colours.
#include <QColor>
#include <QVector>

#include "display/MyLogDataObject.h"
#include "logger/SampleSummary.h"

class tamseldevice;
class DateFormatter;
struct status_response;

namespace logtable {
using ::summarize;
using ::updateSummary;

// The rows shown for a temperature and a humidity sample index (the humidity row only when the data
// set has humidity). Indices outside the arrays read as no sample.
QVector<MyLogDataObject> rows(const tamseldevice &dev, const status_response &s, int tempcurrent,
                              int humicurrent, const DateFormatter &datef, const DateFormatter &timef);

// Text colour of a row, from its value column "04" against the limits.
QColor rowColour(int row, const MyLogDataObject &r, const status_response &s);

// The date and the time pattern of the log table from the stored preferences.
QString datePattern(const QString &selector, const QString &custom);
QString timePattern(const QString &selector, const QString &custom);
} // namespace logtable
