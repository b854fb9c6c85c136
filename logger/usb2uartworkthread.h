#pragma once
// The logger worker: owns the serial port for the whole run, reconnects when the logger comes back,
// takes one pending command a second and reports every outcome through LoggerHost. It keeps its own
// status record and download buffer and hands finished copies over; it never touches the main
// controller's data.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "logger/LoggerHost.h"
#include "logger/devcmdlist.h"
#include "logger/status_response.h"
#include "logger/tamseldevice.h"
#include "logger/usb2uart.h"

class usb2uartworkthread {
public:
    usb2uartworkthread(usb2uart *uart, devcmdlist *list, LoggerHost *host);

    // The worker loop; returns only after stop().
    void run();
    // Thread-safe; wakes a pause at once.
    void stop();
    // Scales every fixed pause (1.0 = the logger's real timing). TAMSEL_PACING sets the default.
    void setPacing(double factor);

    // After this many checksum failures of one block the block is skipped.
    static constexpr int kMaxChecksumTries = 10;

private:
    enum class Outcome { Done, PortLost };

    bool pause(int ms); // false once stopped
    bool stopped() const { return m_stop.load(); }
    void portLost();
    Outcome runCommand(const PendingCommand &cmd);
    Outcome downloadHistory();
    bool readStatus(bool logBytes); // commands 6, 17, 18
    void readClock();               // command 16
    void acknowledged(const QByteArray &frame, uint8_t ack, const char *ok, const char *failed);
    int exchange(const QByteArray &frame, int waitMs, int capacity);
    uint8_t station() const { return m_status.iStation; }

    usb2uart *m_uart;
    devcmdlist *m_list;
    LoggerHost *m_host;

    std::atomic<bool> m_stop{false};
    std::atomic<double> m_pacing{1.0};
    std::mutex m_waitLock;
    std::condition_variable m_wake;

    bool bPopupMsgNoDev = true;    // the next loss of the port is reported ("4")
    bool bPopupMsgFoundDev = true; // the next opening of the port is reported ("5")
    status_response m_status{};    // the last accepted status record
    tamseldevice m_dev{tamseldevice::WorkingCopy{}}; // the download buffer
    std::array<uint8_t, 2048> m_answer{};
};
