#pragma once
// The recording settings as the logger-settings controls hold them when the user saves them: numbers
// as typed (so that decimal texts convert exactly), combo boxes by index.
#include <QString>

struct RecordSettings {
    int hours = 0, minutes = 0, seconds = 0; // the interval text, already checked
    QString tempUp, tempDown, tempFix;       // in the unit chosen below
    bool fahrenheit = false;                 // unit combo box: index 1 (°F)
    int station = 1;
    int stopIndex = 0;  // button-stop combo box
    QString delayHours; // start delay in hours
    int soundIndex = 0; // sound combo box
    int alarmIndex = 0; // alarm combo box
    QString humiUp, humiDown, humiFix;
};
