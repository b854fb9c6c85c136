// A history download of 16000 temperature-and-humidity records from the simulated logger, answering
// at the 115200-baud line rate, with the worker's real pauses. Prints records per second.
#include "logger/usb2uartworkthread.h"
#include "tools/LoggerSimulator.h"

#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;

class BenchHost : public LoggerHost {
public:
    void postEvent(const QString &code) override {
        std::lock_guard<std::mutex> l(m_lock);
        m_events << code;
        m_changed.notify_all();
    }
    void setFoundDevice(bool) override {}
    void acceptStatus(const status_response &) override {}
    void setDevClockTime(long long) override {}
    void acceptHeader(int, int, int, int, int, int, int) override {
        std::lock_guard<std::mutex> l(m_lock);
        m_header = Clock::now();
    }
    void downloadProgress(int, const QString &) override {}
    void acceptDownload(std::shared_ptr<const DownloadResult> result) override {
        std::lock_guard<std::mutex> l(m_lock);
        m_done = Clock::now();
        m_result = std::move(result);
    }
    void curveHandOver() override {}
    void redrawCurve() override {}
    void statusRequestSent() override {}
    bool cancelRequested() override { return false; }

    bool waitFor(const QString &code, int seconds) {
        std::unique_lock<std::mutex> l(m_lock);
        return m_changed.wait_for(l, std::chrono::seconds(seconds), [&] { return m_events.contains(code); });
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    QStringList m_events;
    Clock::time_point m_header, m_done;
    std::shared_ptr<const DownloadResult> m_result;
};
} // namespace

int main() {
    constexpr int kRecords = 16000;
    QTemporaryDir dir;
    const QString link = dir.filePath("logger");
    qputenv("TAMSEL_PORT", link.toUtf8());

    LoggerSimulator sim;
    sim.setModel(42);
    sim.setLinePaced(true);
    sim.generateHistory(kRecords, time(nullptr) - kRecords * 60);
    if (!sim.start(link)) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    usb2uart uart(link);
    devcmdlist list;
    BenchHost host;
    usb2uartworkthread worker(&uart, &list, &host);
    worker.setPacing(1.0);
    std::thread thread([&] { worker.run(); });
    int rc = 0;
    if (!host.waitFor("5", 20)) {
        std::fprintf(stderr, "the logger was not found\n");
        rc = 1;
    } else {
        const auto start = Clock::now();
        list.addcmd(6);
        list.addcmd(2);
        if (!host.waitFor("14", 600) || !host.m_result) {
            std::fprintf(stderr, "the download did not finish\n");
            rc = 1;
        } else {
            const auto end = Clock::now();
            std::lock_guard<std::mutex> l(host.m_lock);
            const double total = std::chrono::duration<double>(end - start).count();
            const double blocks = std::chrono::duration<double>(host.m_done - host.m_header).count();
            const int got = host.m_result->data.iDowntempCount;
            std::printf("records downloaded: %d (humidity %d)\n", got, host.m_result->data.iDownhumiCount);
            std::printf("header to data: %.2f s, %.0f records/s\n", blocks, got / blocks);
            std::printf("command to last event: %.2f s, %.0f records/s\n", total, got / total);
            if (got != kRecords)
                rc = 1;
        }
    }
    worker.stop();
    thread.join();
    sim.stop();
    return rc;
}
