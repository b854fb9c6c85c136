#include "logger/SerialPort.h"

#include <algorithm>
#include <cerrno>
#include <sys/select.h>

PortCandidates SerialPort::candidates() const {
    return m_fixedPorts ? *m_fixedPorts : lookupPorts(m_lookup);
}

bool SerialPort::open() {
    // Looked up afresh every time, so that each newly plugged logger is found, wherever it appears.
    const PortCandidates ports = candidates();
    m_uart.fDescription = ports.first;
    m_uart.addfDescription(ports.second);
    return m_uart.open();
}

int SerialPort::read(uint8_t *buffer, int capacity, std::chrono::duration<double, std::milli> wait) {
    const int fd = m_uart.iHandle;
    if (fd < 0 || fd >= FD_SETSIZE)
        return -1;
    // To the microsecond (poll counts whole milliseconds; the line's guard time is a little over one).
    const long us = static_cast<long>(std::max(0.0, wait.count()) * 1000);
    timeval t{us / 1000000, us % 1000000};
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    const int ready = ::select(fd + 1, &readable, nullptr, nullptr, &t);
    if (ready == 0 || (ready < 0 && errno == EINTR))
        return 0;
    if (ready < 0)
        return -1;
    const int n = m_uart.readData(buffer, capacity);
    return n > 0 ? n : -1; // readable without data: the adapter has gone
}
