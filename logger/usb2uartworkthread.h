#pragma once
// The logger worker: owns the logger's port for the whole run (the serial port, or a replay of a recorded
// exchange: LoggerPort), reconnects when the logger comes back, takes the pending commands as they are
// queued and reports every outcome through LoggerHost. It keeps its own status record and download buffer
// and hands finished copies over; it never touches the main controller's data.
#include <QByteArray>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "logger/LoggerHost.h"
#include "logger/LoggerLine.h"
#include "logger/LoggerPort.h"
#include "logger/devcmdlist.h"
#include "logger/status_response.h"
#include "logger/tamseldevice.h"

struct HistoryHeader;

class usb2uartworkthread {
public:
    usb2uartworkthread(LoggerPort &port, devcmdlist *list, LoggerHost *host);

    // The worker loop; returns only after stop().
    void run();
    // Thread-safe; wakes a pause at once.
    void stop();
    // Scales every fixed pause (1.0 = the logger's real timing). TAMSEL_PACING sets the default.
    void setPacing(double factor);

    // After this many wrong answers (checksum or length, or out of step) to one block the download
    // ends there.
    static constexpr int kMaxChecksumTries = 10;
    // A status record is asked for this many times before the status read fails.
    static constexpr int kStatusTries = 3;
    // While no logger is present, a newly plugged one is looked for this often.
    static constexpr int kPlugCheckMs = 100;

private:
    enum class Outcome { Done, PortLost };

    bool pause(int ms);                                        // scaled by the pacing; false once stopped
    bool rest(std::chrono::duration<double, std::milli> span); // as it stands; false once stopped
    std::chrono::duration<double, std::milli> scaled(int ms) const;
    bool stopped() const { return m_stop.load(); }
    void portLost();
    Outcome runCommand(const PendingCommand &cmd);
    Outcome downloadHistory();
    // The history header, asked for up to three times; false when none came (the host is told) or the
    // worker stopped.
    bool readHistoryHeader(HistoryHeader &header);
    // Takes the header into the download buffer and tells the host; false when there is nothing to read
    // (no records, or more than the model holds: the host is told why).
    bool takeHistoryHeader(const HistoryHeader &header, int model);
    // One block, asked for until its answer is whole, checked and not the block before's again (previous:
    // the answer taken for the block before, replaced by this one's when taken).
    enum class BlockRead { Taken, Cancelled, Unreadable, PortLost, Stopped };
    BlockRead readBlock(int k, int expected, int wait, QByteArray &previous);
    // A status record, whole and with its checksum, asked for up to kStatusTries times; null when none
    // came. logBytes: command 17's log of the request and answer bytes.
    const uint8_t *askStatus(bool logBytes, bool tellHost);
    bool readStatus(bool logBytes); // commands 6, 17, 18
    void readClock();               // command 16
    void acknowledged(const QByteArray &frame, uint8_t ack, UiEvent ok, UiEvent failed);
    // One request and its answer of exactly length bytes (see LoggerLine).
    LoggerLine::Reply exchange(const QByteArray &frame, int pauseMs, int length,
                               bool (*check)(const uint8_t *, int) = nullptr);
    uint8_t station() const { return m_status.iStation; }

    LoggerPort &m_port;
    devcmdlist *m_list;
    LoggerHost *m_host;

    std::atomic<bool> m_stop{false};
    std::atomic<double> m_pacing{1.0};
    std::mutex m_waitLock;
    std::condition_variable m_wake;
    LoggerLine m_line;

    bool bPopupMsgNoDev = true;                      // the next loss of the port is reported ("4")
    bool bPopupMsgFoundDev = true;                   // the next opening of the port is reported ("5")
    bool bPopupMsgBusy = true;                       // the next refusal of a busy port is reported ("28")
    status_response m_status{};                      // the last accepted status record
    tamseldevice m_dev{tamseldevice::WorkingCopy{}}; // the download buffer
};
