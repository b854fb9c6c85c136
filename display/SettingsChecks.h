#pragma once
// The checks of the logger-settings entries, run before anything is queued for the logger. Each
// returns the alert to show when it refuses: message text key, informative text key and the field
// that takes the focus after the alert has opened. Decimal texts are converted exactly, digit by
// digit, so that limits such as 90.0 °C or 194.0 °F are met to the tenth.
#include "logger/DecimalText.h"
#include "logger/RecordSettings.h"

#include <QByteArray>
#include <QString>

// The settings fields, for focusing the one a refusal names.
enum SettingsField {
    FieldNone = -1,
    FieldInterval,
    FieldStation,
    FieldTempUp,
    FieldTempDown,
    FieldTempFix,
    FieldHumiUp,
    FieldHumiDown,
    FieldHumiFix,
};

// The settings controls as the user left them: texts as typed, combo boxes by index.
struct SettingsInput {
    QString interval, station;
    QString tempUp, tempDown, tempFix;
    QString humiUp, humiDown, humiFix;
    QString startDelay;
    int stopIndex = 0, soundIndex = 0, alarmIndex = 0;
    int unitIndex = 0; // 0 °C, 1 °F
};

struct CheckResult {
    bool ok = true;
    const char *key = nullptr;   // informative text of the alert
    const char *title = nullptr; // message text of the alert
    int focus = FieldNone;
};

// Saving the recording settings: every check in order, the first failure wins. On success fills out
// (when given) with the values the settings frame is built from.
CheckResult checkRecordSettings(const SettingsInput &in, int modelCode, RecordSettings *out);

// The number text: at most 10 characters (msg102), all ASCII (msg168). Alert title msg037.
CheckResult checkNumberText(const QString &text);

// The user text: its GBK form at most 100 bytes, handed back in gbk (msg101, alert title msg034).
// A text GBK cannot hold is refused the same way rather than written as an empty text.
// Logs "%@=%d" with the text and its length.
CheckResult checkUserText(const QString &text, QByteArray *gbk);

// Stopping the recording: a logger must be present (msg005) and recording or waiting for its delayed
// start (state 0: msg166, state 2: msg090). Alert title Toolbar13.
CheckResult checkStopRecord(bool found, int workState);

// Typing limit of the limit and correction fields: at most 8 characters, one after the first '.'.
QString typingLimit(const QString &text);

// Yes when every byte of the text's UTF-8 form is a digit, '-' or '.'; the empty text passes.
bool checknumbervalue(const QString &text);
