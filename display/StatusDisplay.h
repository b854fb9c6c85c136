#pragma once
// What the status panel shows for a status record, as plain functions of the record: the panel
// controller only copies these texts into its controls, so every rule here is testable without a window.
#include "logger/status_response.h"

#include <QString>
#include <cstdint>
#include <ctime>
#include <optional>

class DateFormatter;

namespace panel {

// Model table: name text ("" for an unknown code) and sample capacity as "%d".
QString modelNameText(int modelCode);
QString capacityText(int modelCode);

// Hours, minutes and seconds as "%02d:%02d:%02d"; the hours take as many digits as they need.
QString durationText(long long seconds);
// The time that fills the model's capacity at this interval: interval × (capacity − 1).
long long totalRecordSeconds(long long intervalSeconds, int modelCode);
QString totalRecordTimeText(long long intervalSeconds, int modelCode);

// The delay byte: high nibble whole hours, any non-zero low nibble a half hour ("%d.%d").
QString delayText(uint8_t iDelay);
double delayHours(uint8_t iDelay);
long long delaySeconds(uint8_t iDelay);
// The delay seconds count only while the logger waits for its delayed start (work state 3).
long long countedDelaySeconds(const status_response &s);

// Dates of the record's groups in local calendar time, with seconds added.
time_t lastConnectionTime(const status_response &s);
time_t startupTime(const status_response &s);      // third group + counted delay
time_t expectedStopTime(const status_response &s); // third group + total recording time + counted delay
time_t stopTime(const status_response &s);         // third group + interval × (records − 1)
time_t clockTime(const status_response &s, long long addSeconds = 0);

// "%.1f" of tenths.
QString tenthsText(int tenths);

// The three temperature texts and the unit sign, in °C or °F by the rule the logger uses: limits
// converted as value × 0.1 × 9.0 × 0.2 + 32.0, the correction counted in fifths of a °F.
struct TemperatureTexts {
    QString up, down, fix, unit;
};
TemperatureTexts temperatureTexts(const status_response &s, bool fahrenheit);

// Message key of a work state, nullptr for a state the panel does not know.
const char *workStateKey(int workState);
// Which time fields show the work-state text instead of a date.
struct WorkStateFields {
    bool startup = false, stop = false, stopFuture = false;
};
WorkStateFields workStateFields(int workState);

// Combo box indexes of the option bytes; -1 leaves the selection as it is.
int stopIndex(uint8_t iStop);
int alarmIndex(uint8_t iVolume);
int unitIndex(uint8_t iTemp);
int soundIndex(uint8_t iSound);

// Everything the panel shows for one record. Empty optionals leave their control unchanged.
struct StatusDisplay {
    QString type, totalSpace, statusID;
    int recordItems = 0;
    QString recordInterval;
    int intervalStepper = 0;
    QString lastConnectionTime;
    QString startupTime;
    QString humiUp, humiDown, humiFix; // empty for a model without humidity
    double humiUpStepper = 0, humiFixStepper = 0;
    QString recordTimeLength;
    QString stopTimeFuture;
    QString productinf;
    std::optional<QString> stopTime;
    QString userinf;
    QString recordClock;
    QString startDelay;
    double delayStepper = 0;
    int stopIndex = -1, alarmIndex = 2, unitIndex = 0, soundIndex = -1;
    TemperatureTexts temperature;
    std::optional<QString> workingStatus;
};
StatusDisplay showStatus(const status_response &s, const DateFormatter &dates);

// The recording-interval text as typed: two colons, digits otherwise, each part at most 99 once read
// the way "%d:%d:%d" reads it (an empty part ends the reading; it and the later parts stay 0).
struct TypedInterval {
    bool accepted = false;
    int seconds = 0;
};
TypedInterval typedInterval(const QString &text);

// A text's leading number, read as a text field's real value is read: leading blanks, a sign, digits,
// a point, digits, an exponent; 0 when there is none. Independent of the process locale.
double realValue(const QString &text);

// The steppers' texts.
QString delayStepperText(double value, float *stored); // rounded to single precision, "%.1f"
QString intervalStepperText(int seconds);              // "%02d:%02d:%02d"
QString humidityStepperText(double value);             // "%4.1f" without the padding

} // namespace panel
