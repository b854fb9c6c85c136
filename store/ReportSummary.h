#pragma once
// The texts of the report tab's summary for the data set on show, made from the status record and
// the data set; the tab puts each text into its labels.
#include <QString>
#include <ctime>

#include "logger/status_response.h"
#include "logger/tamseldevice.h"

class DateFormatter;

class ReportSummary {
public:
    // formatter: the shared date formatter (a default one is used when null).
    ReportSummary(const status_response &rec, const tamseldevice &dev, const DateFormatter *formatter);

    QString model; // empty for a model code without a name: the label keeps its text
    QString number, user, delay, interval, count, unit, start, end;
    QString tempMax, tempMin, tempUp, tempDown, tempAvg;
    QString humiMax, humiMin, humiUp, humiDown, humiAvg; // " " without humidity samples
    time_t startTime = 0;                                // first sample
    time_t endTime = 0;                                  // last sample, as read back from its text
};

// A search field's bound in tenths: the text's leading number × 10 in single precision, truncated
// (25.55 gives 255); an empty text leaves that side open (100001 above, -100001 below); a text that
// is no number reads as 0.
int searchbound(const QString &text, bool upper);
constexpr int kOpenBound = 100001;
