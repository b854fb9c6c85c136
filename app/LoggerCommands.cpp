/*
 * Turns the window's buttons into requests to the logger. Each command first checks what it needs
 * and ends with a sheet if that fails; settings and stop also wait for a confirmation. What passes
 * goes through ask() to the link, and the outcome comes back later as events, so no method here
 * waits for the logger.
 */
#include "app/LoggerCommands.h"

#include "app/Confirmations.h"
#include "app/LoggerLink.h"
#include "app/ViewPlacement.h"
#include "app/myToolbarController.h"
#include "core/MessageFormat.h"
#include "core/mytamsel.h"
#include "display/SettingsChecks.h"
#include "logger/LoggerFrames.h"
#include "views/status/MyStatusArrayController.h"

bool LoggerCommands::ask(LoggerCommand command, const QByteArray &frame) {
    return c.link().ask(command, frame);
}

// Connecting starts with the clock: the ClockRead event that follows compares it with the
// computer's time and then goes on to connectdev().
void LoggerCommands::connectButton() {
    if (!c.context().bFoundDevice) {
        c.sheets().sheet(msg("msg004"), msg("msg005"), false);
        return;
    }
    // Clears the time of an earlier connection, which must not be compared if this read brings
    // none.
    c.link().clearDevClockTime();
    ask(LoggerCommand::ReadClock);
}

void LoggerCommands::connectdev() {
    c.placement().showStatusPanel();
    const QString shortText = c.shortUserText();
    ask(LoggerCommand::ReadStatus);
    // The panel stays disabled until the StatusShown event enables it again.
    c.statusController()->EnableGUI(false);
    c.UpdateTitle(tsformat("%@-%@", {msg("msg028"), shortText}));
    c.context().dataLeftView();
}

void LoggerCommands::uploaddata() {
    if (!c.context().bFoundDevice) {
        c.sheets().sheet(msg("Toolbar2"), msg("msg005"), false);
        return;
    }
    if (c.context().work.storing()) {
        c.sheets().sheet(msg("Toolbar2"), msg("msg105"), false);
        return;
    }
    // The status has to be read before the download, because the finished download is joined with
    // the status record held at that moment.
    ask(LoggerCommand::ReadStatus);
    ask(LoggerCommand::Download);
    c.link().openDownloadDialog();
}

void LoggerCommands::settingsbt() {
    if (c.context().bFoundDevice) {
        ask(LoggerCommand::ReadSettings);
        c.context().dataLeftView();
    } else {
        c.sheets().sheet(msg("msg009"), msg("msg005"), false);
    }
}

// Also runs when the logger is lost or its port is busy, so it must not need a connected logger.
void LoggerCommands::myexitsettings() {
    c.context().dataLeftView();
    c.placement().showNone();
    c.UpdateTitle(tsformat("%@-%@", {msg("msg010"), c.shortUserText()}));
}

// The check fills m_pendingSettings, and the frame is built from that member only when the first
// button is pressed. Edits made to the fields after the check therefore do not reach the logger
// unchecked.
void LoggerCommands::mySaveSettings() {
    const CheckResult r = checkRecordSettings(c.statusController()->settingsInput(),
                                              status::modelCode(c.status()), &m_pendingSettings);
    if (!r.ok) {
        c.sheets().sheet(msg(r.title ? r.title : "msg044"), msg(r.key), false);
        c.statusController()->focusField(r.focus);
        return;
    }
    c.sheets().confirm(Confirmation::SaveSettings, msg("msg092"), msg("msg091"), true, {[this] {
                           ask(LoggerCommand::WriteSettings,
                               buildSettingsFrame(c.status().iStation, m_pendingSettings));
                       }});
}

void LoggerCommands::mySetClockAction() {
    ask(LoggerCommand::SetClock);
}

void LoggerCommands::mySetNumberAction() {
    const QString text = c.statusController()->numberText();
    const CheckResult r = checkNumberText(text);
    if (!r.ok) {
        c.sheets().sheet(msg("msg037"), msg(r.key), false);
        return;
    }
    ask(LoggerCommand::WriteNumber, buildNumberFrame(c.status().iStation, text.toLatin1()));
}

void LoggerCommands::mySetUserInfAction() {
    const QString text = c.statusController()->userInfText();
    QByteArray gbk; // the check logs the text and its length
    const CheckResult r = checkUserText(text, &gbk);
    if (!r.ok) {
        c.sheets().sheet(msg("msg034"), msg(r.key), false);
        return;
    }
    // The frame takes the bytes the check produced, not the text, so what was checked is what is
    // sent.
    ask(LoggerCommand::WriteUserText, buildUserInfFrame(c.status().iStation, gbk));
}

void LoggerCommands::mystoprecord() {
    const CheckResult r = checkStopRecord(c.context().bFoundDevice, c.context().iLoggerWorkStates);
    if (!r.ok) {
        c.sheets().sheet(msg("Toolbar13"), msg(r.key), false);
        return;
    }
    // No function is given for the second button, so declining leaves the logger recording.
    c.sheets().confirm(Confirmation::StopRecord, msg("msg049"), msg("msg050"), true,
                       {[this] { ask(LoggerCommand::StopRecording); }});
}
