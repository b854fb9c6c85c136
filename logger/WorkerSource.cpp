/*
 * Runs the logger worker on a thread of its own over a serial port or a replayed recording. ask()
 * queues commands in the list the worker was given, and the factories at the end choose the port.
 */
#include "logger/WorkerSource.h"

#include "logger/ReplayPort.h"
#include "logger/SerialPort.h"

#include <utility>

// The worker is given the port and the list, so both must stay declared before it to outlive it.
WorkerSource::WorkerSource(std::unique_ptr<LoggerPort> port, LoggerHost &host, const QString &replayed)
    : m_port(std::move(port)), m_worker(*m_port, &m_list, &host), m_replayed(replayed) {}

WorkerSource::~WorkerSource() {
    // The thread must be joined before the members it uses are destroyed.
    stop();
}

void WorkerSource::start() {
    if (!m_thread.joinable())
        m_thread = std::thread([this] { m_worker.run(); });
}

void WorkerSource::stop() {
    // The worker is told to stop first, or the join could wait forever.
    m_worker.stop();
    if (m_thread.joinable())
        m_thread.join();
}

bool WorkerSource::ask(LoggerCommand command, const QByteArray &frame) {
    return m_list.addcmd(static_cast<int>(command), frame);
}

std::unique_ptr<LoggerSource> replaySource(LoggerHost &host, const QString &recording) {
    auto port =
        std::make_unique<ReplayPort>(recording, [&host](const QString &why) { host.sourceEnded(why); });
    return std::make_unique<WorkerSource>(std::move(port), host, recording);
}

std::unique_ptr<LoggerSource> loggerSource(LoggerHost &host, usb2uart &uart,
                                           const std::optional<PortCandidates> &ports) {
    // A recording named in the environment wins over the ports passed in.
    if (const QString recording = qEnvironmentVariable("TAMSEL_REPLAY"); !recording.isEmpty())
        return replaySource(host, recording);
    return serialSource(host, uart, ports);
}

std::unique_ptr<LoggerSource> serialSource(LoggerHost &host, usb2uart &uart,
                                           const std::optional<PortCandidates> &ports) {
    auto serial = std::make_unique<SerialPort>(uart);
    if (ports)
        serial->setFixedPorts(*ports);
    return std::make_unique<WorkerSource>(std::move(serial), host);
}
