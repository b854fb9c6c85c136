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
    return c.m_link->ask(command, frame);
}

void LoggerCommands::connectButton() {
    if (!c.ctx.bFoundDevice) {
        c.m_sheets->sheet(msg("msg004"), msg("msg005"), false);
        return;
    }
    c.m_link->clearDevClockTime();
    ask(LoggerCommand::ReadClock);
}

void LoggerCommands::connectdev() {
    c.m_placement->showStatusPanel();
    const QString shortText = c.shortUserText();
    ask(LoggerCommand::ReadStatus);
    c.myStatusController->EnableGUI(false);
    c.UpdateTitle(tsformat("%@-%@", {msg("msg028"), shortText}));
    c.ctx.dataLeftView();
}

void LoggerCommands::uploaddata() {
    if (!c.ctx.bFoundDevice) {
        c.m_sheets->sheet(msg("Toolbar2"), msg("msg005"), false);
        return;
    }
    if (c.ctx.work.storing()) {
        c.m_sheets->sheet(msg("Toolbar2"), msg("msg105"), false);
        return;
    }
    ask(LoggerCommand::ReadStatus);
    ask(LoggerCommand::Download);
    c.m_link->openDownloadDialog();
}

void LoggerCommands::settingsbt() {
    if (c.ctx.bFoundDevice) {
        ask(LoggerCommand::ReadSettings);
        c.ctx.dataLeftView();
    } else {
        c.m_sheets->sheet(msg("msg009"), msg("msg005"), false);
    }
}

void LoggerCommands::myexitsettings() {
    c.ctx.dataLeftView();
    c.m_placement->showNone();
    c.UpdateTitle(tsformat("%@-%@", {msg("msg010"), c.shortUserText()}));
}

void LoggerCommands::mySaveSettings() {
    const CheckResult r = checkRecordSettings(c.myStatusController->settingsInput(),
                                              status::modelCode(c.status100), &m_pendingSettings);
    if (!r.ok) {
        c.m_sheets->sheet(msg(r.title ? r.title : "msg044"), msg(r.key), false);
        c.myStatusController->focusField(r.focus);
        return;
    }
    c.m_sheets->confirm(Confirmation::SaveSettings, msg("msg092"), msg("msg091"), true, {[this] {
                            ask(LoggerCommand::WriteSettings,
                                buildSettingsFrame(c.status100.iStation, m_pendingSettings));
                        }});
}

void LoggerCommands::mySetClockAction() {
    ask(LoggerCommand::SetClock);
}

void LoggerCommands::mySetNumberAction() {
    const QString text = c.myStatusController->numberText();
    const CheckResult r = checkNumberText(text);
    if (!r.ok) {
        c.m_sheets->sheet(msg("msg037"), msg(r.key), false);
        return;
    }
    ask(LoggerCommand::WriteNumber, buildNumberFrame(c.status100.iStation, text.toLatin1()));
}

void LoggerCommands::mySetUserInfAction() {
    const QString text = c.myStatusController->userInfText();
    QByteArray gbk; // the check logs the text and its length
    const CheckResult r = checkUserText(text, &gbk);
    if (!r.ok) {
        c.m_sheets->sheet(msg("msg034"), msg(r.key), false);
        return;
    }
    ask(LoggerCommand::WriteUserText, buildUserInfFrame(c.status100.iStation, gbk));
}

void LoggerCommands::mystoprecord() {
    const CheckResult r = checkStopRecord(c.ctx.bFoundDevice, c.ctx.iLoggerWorkStates);
    if (!r.ok) {
        c.m_sheets->sheet(msg("Toolbar13"), msg(r.key), false);
        return;
    }
    c.m_sheets->confirm(Confirmation::StopRecord, msg("msg049"), msg("msg050"), true,
                        {[this] { ask(LoggerCommand::StopRecording); }});
}
