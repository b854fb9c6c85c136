#pragma once
// The port the logger worker talks through: a serial port (SerialPort), or a replay of a recorded
// exchange (ReplayPort). The worker and its line (LoggerLine) judge every answer the same way, whichever
// port carries it. Only the worker's thread calls a port.
#include <QString>

#include <chrono>
#include <cstdint>

class LoggerPort {
public:
    virtual ~LoggerPort() = default;

    // Looks for the logger afresh and opens its port; false when none opened.
    virtual bool open() = 0;
    virtual void close() = 0;
    // The logger of the open port is still there (not pulled out).
    virtual bool present() = 0;
    // While no port is open: a logger is there to be opened, looked for afresh.
    virtual bool findable() = 0;
    virtual bool write(const uint8_t *data, int len) = 0;
    // Waits up to wait for bytes and reads what has come, at most capacity: the count, 0 when nothing
    // came, -1 when nothing can come any more (the port is closed or its adapter has gone).
    virtual int read(uint8_t *buffer, int capacity, std::chrono::duration<double, std::milli> wait) = 0;
    // The port open now (empty when none is), and the one the last open found held by another program
    // (empty when none was), for messages.
    virtual QString opened() const = 0;
    virtual QString busy() const { return {}; }
};
