#pragma once
// The commands that go to the logger from the window: connect, download, the recording settings, the
// clock, the number, the user text and the stop. Each checks its input, asks where it must, and asks it
// of the logger source (through LoggerLink), with the frame it writes.
#include <QByteArray>

#include "logger/LoggerSource.h"
#include "logger/RecordSettings.h"

class myToolbarController;

class LoggerCommands {
public:
    explicit LoggerCommands(myToolbarController &controller) : c(controller) {}

    void connectButton();
    void connectdev();
    void uploaddata();
    void settingsbt();
    void myexitsettings();
    void mySaveSettings();
    void mySetClockAction();
    void mySetNumberAction();
    void mySetUserInfAction();
    void mystoprecord();

private:
    bool ask(LoggerCommand command, const QByteArray &frame = {});

    myToolbarController &c;
    RecordSettings m_pendingSettings; // the checked settings awaiting their confirmation
};
