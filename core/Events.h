#pragma once
// The events the background work and the subsystems post to the main window's dispatcher, and the
// questions whose answer the window waits for. The numbers are the ones the developer log shows
// ("UpdateUI 24"), so they never change.
#include <QString>
#include <optional>

enum class UiEvent : int {
    StatusRead = 1,        // a status record arrived: refresh the status panel
    ShowDataViews = 2,     // a data set is complete: fill the table, curve and report tabs
    CurvePicture = 3,      // the curve as a picture for the report tab
    LoggerLost = 4,        // the port went away
    LoggerFound = 5,       // a logger was found on a port
    ClockSet = 6,          // the logger acknowledged the clock
    ClockNotSet = 7,       //
    UserInfWritten = 8,    // the logger acknowledged the user text
    UserInfNotWritten = 9, //
    NumberWritten = 10,    // the logger acknowledged the number
    NumberNotWritten = 11, //
    Stopped = 12,          // the logger stopped recording
    NotStopped = 13,       //
    ReportReady = 14,      // the curve is drawn: write the automatic PDF report
    MailRunEnded = 15,     // the mail run finished; its message is in the mail state
    StoreEnded = 16,       // the background store finished (stored or not)
    DownloadFailed = 17,   // the history could not be read
    SettingsWritten = 18,  // the logger accepted the recording settings
    SettingsNotWritten = 19,
    MailSettingsIncomplete = 20,
    DownloadClosed = 21, // the download ended: close its dialog
    ClockRead = 22,      // the logger's clock was read: compare it with the computer's
    NoRecords = 23,      // the logger holds nothing to download
    DownloadTitle = 24,  // a downloaded data set is on show: title and flags
    ConnectedTitle = 25, // the status of a freshly connected logger
    StatusShown = 26,    // a status read on request: show the panel
    DownloadShort = 27,  // the history could not be read whole: the worker's notice says why
    PortBusy = 28,       // the logger's port is there, but another program holds it
};

// What a confirmation or notice is about; the answer's effect travels with the sheet itself.
enum class Confirmation : int {
    None = 0,
    StopRecord = 1,
    SaveSettings = 2,
    MailSettings = 3,
    MailNotice = 4,
    ClearDatabase = 6,
    SendMail = 7,
    LoadAfterConnect = 12,
    ClockDiffers = 13,
};

inline int eventNumber(UiEvent e) {
    return static_cast<int>(e);
}

inline QString eventCode(UiEvent e) {
    return QString::number(eventNumber(e));
}

// The event a code names; codes that are not the plain number of an event name none.
inline std::optional<UiEvent> parseEvent(const QString &code) {
    bool ok = false;
    const int n = code.toInt(&ok);
    if (!ok || QString::number(n) != code || n < 1 || n > 28)
        return std::nullopt;
    return static_cast<UiEvent>(n);
}
