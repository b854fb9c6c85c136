#pragma once
// A logger source that is the worker on a port: the commands wait in a pending command list of its own,
// which the worker takes one at a time on its thread.
#include <memory>
#include <thread>

#include "logger/LoggerPort.h"
#include "logger/LoggerSource.h"
#include "logger/devcmdlist.h"
#include "logger/usb2uartworkthread.h"

class WorkerSource : public LoggerSource {
public:
    // replayed: the recording the port plays (empty for the serial port).
    WorkerSource(std::unique_ptr<LoggerPort> port, LoggerHost &host, const QString &replayed = {});
    ~WorkerSource() override;
    WorkerSource(const WorkerSource &) = delete;
    WorkerSource &operator=(const WorkerSource &) = delete;

    void start() override;
    void stop() override;
    bool ask(LoggerCommand command, const QByteArray &frame = {}) override;
    QString openedPort() const override { return m_port->opened(); }
    QString busyPort() const override { return m_port->busy(); }
    QString replayed() const override { return m_replayed; }

    // Scales the worker's pauses (TAMSEL_PACING sets the default); call before start().
    void setPacing(double factor) { m_worker.setPacing(factor); }

private:
    std::unique_ptr<LoggerPort> m_port;
    devcmdlist m_list;
    usb2uartworkthread m_worker;
    std::thread m_thread;
    QString m_replayed;
};
