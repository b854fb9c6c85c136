#pragma once
// What the window and the command-line program ask of a logger, and the one way they reach it: the
// logger is found (LoggerFound, LoggerLost), its status read, its history downloaded (the progress and the
// cancel go through the host) and its recording settings, clock, number, user text and recording changed.
// A source does the commands one at a time in the order asked, on a thread of its own, and tells its
// LoggerHost every outcome.
//
// Both sources are the worker usb2uartworkthread on a port (logger/WorkerSource.h): the serial port, or a
// replay of a recorded exchange (logger/ReplayPort.h). So a replayed answer passes the very checks a real
// one does, and a recording of a logger that misbehaves misbehaves again.
#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

#include "logger/usb2uart.h"

class LoggerHost;

// The commands, by their codes in the pending command list; the name is what the worker logs when it
// takes one.
enum class LoggerCommand : int {
    Download = 2,             // ASK_FOR_HOSTORY_DATA: the history header, then its blocks
    ReadStatus = 6,           // ASK_FOR_CONNECT
    SetClock = 7,             // SET_DEVICE_CLOCK: the computer's local time when the frame goes out
    StopRecording = 12,       // ASK_FOR_STOP_RECORD
    WriteUserText = 13,       // SET_USER_INF, with its frame
    WriteNumber = 14,         // SET_USER_NUMBER, with its frame
    WriteSettings = 15,       // SAVE_RECORD_SETTINGS, with its frame
    ReadClock = 16,           // ASK_FOR_CLOCK
    ReadStatusOnArrival = 17, // ASK_FOR_CONNECT_AUTO: the status of a logger just found
    ReadSettings = 18,        // ASK_FOR_SET_AGAIN: the status for the settings panel
    Handshake = 19,           // ASK_FOR_SHAKEHAND
};

class LoggerSource {
public:
    virtual ~LoggerSource() = default;

    // Starts looking for the logger, on the source's own thread.
    virtual void start() = 0;
    // Ends that thread; returns once it has ended (the destructor stops it too).
    virtual void stop() = 0;
    // Queues a command; the three that write carry their complete frame, built by the caller from the
    // values of the moment. False when it was dropped: ten commands are waiting already.
    virtual bool ask(LoggerCommand command, const QByteArray &frame = {}) = 0;
    // The port the source has open (a replay's: its recording), and the one it found held by another
    // program, for messages. They change only on the source's thread: read them in the host's calls
    // (LoggerFound, PortBusy).
    virtual QString openedPort() const = 0;
    virtual QString busyPort() const = 0;
    // The recording the source replays instead of a port; empty for the serial port.
    virtual QString replayed() const = 0;
};

// The source of this program: a replay of the recording that TAMSEL_REPLAY names, else the worker on the
// serial port, on the ports given or, without them, on the adapters it looks up. The port goes through
// uart, which the caller keeps for the source's life.
std::unique_ptr<LoggerSource> loggerSource(LoggerHost &host, usb2uart &uart,
                                           const std::optional<PortCandidates> &ports = std::nullopt);
// The worker on the serial port alone, whatever TAMSEL_REPLAY says.
std::unique_ptr<LoggerSource> serialSource(LoggerHost &host, usb2uart &uart,
                                           const std::optional<PortCandidates> &ports = std::nullopt);
// The worker on a replay of the recording (logger/ReplayPort.h).
std::unique_ptr<LoggerSource> replaySource(LoggerHost &host, const QString &recording);
