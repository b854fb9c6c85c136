#pragma once
// The logger's USB-serial adapter as the worker uses it: looked up afresh before every opening (the
// adapters by their USB ids, or the ports the user named), then opened through the serial link.
#include <optional>

#include "logger/LoggerPort.h"
#include "logger/usb2uart.h"

class SerialPort : public LoggerPort {
public:
    explicit SerialPort(usb2uart &uart) : m_uart(uart) {}

    // Where the adapters are looked up before every attempt to open the port; call before the worker runs.
    void setAdapterLookup(const AdapterLookup &lookup) { m_lookup = lookup; }
    // Opens these ports and no others, instead of looking the adapters up (a port the user named).
    void setFixedPorts(const PortCandidates &ports) { m_fixedPorts = ports; }

    bool open() override;
    void close() override { m_uart.close(); }
    bool present() override { return m_uart.IsExist(); }
    bool findable() override { return candidates().present(); }
    bool write(const uint8_t *data, int len) override { return m_uart.writeData(data, len); }
    int read(uint8_t *buffer, int capacity, std::chrono::duration<double, std::milli> wait) override;
    QString opened() const override { return m_uart.openPort(); }
    QString busy() const override { return m_uart.busyPort(); }

private:
    PortCandidates candidates() const;

    usb2uart &m_uart;
    AdapterLookup m_lookup;
    std::optional<PortCandidates> m_fixedPorts;
};
