// History downloads from the simulated logger answering at the 115200-baud line rate in 64-byte pieces,
// with the worker's real pauses. Prints three figures:
//   fast: header to last block for 16000 temperature-and-humidity records, against the bytes' line time;
//   plug: a logger plugged in while none is present, to the last event of its automatic download, broken
//         down into the line time, the protocol's own pauses and the rest (port search, status and
//         header exchanges, the per-block guard);
//   slow: the same download from a logger that waits 150 ms before each answer: time and retries.
// Run with no argument for all three, or name the ones wanted.
#include "logger/SerialPort.h"
#include "logger/usb2uartworkthread.h"
#include "tools/LoggerSimulator.h"

#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
constexpr int kRecords = 16000;
constexpr double kByteSeconds = 10.0 / 115200.0;

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Plays the main controller's part: a newly found logger is read and downloaded at once.
class BenchHost : public LoggerHost {
public:
    explicit BenchHost(devcmdlist &list) : m_list(list) {}

    void postEvent(UiEvent event) override {
        const QString code = eventCode(event);
        if (event == UiEvent::LoggerFound) {
            m_list.addcmd(17);
            m_list.addcmd(6);
            m_list.addcmd(2);
        }
        std::lock_guard<std::mutex> l(m_lock);
        if (event == UiEvent::LoggerFound)
            m_found = Clock::now();
        m_events << code;
        m_lastEvent = Clock::now();
        m_changed.notify_all();
    }
    void setFoundDevice(bool) override {}
    void acceptStatus(const status_response &) override {
        std::lock_guard<std::mutex> l(m_lock);
        m_statuses.push_back(Clock::now());
    }
    void setDevClockTime(long long) override {}
    void acceptHeader(int, int, int, int, int, int, int) override {
        std::lock_guard<std::mutex> l(m_lock);
        m_header = Clock::now();
    }
    void downloadProgress(int, int, const QString &) override {
        std::lock_guard<std::mutex> l(m_lock);
        m_lastBlock = Clock::now();
        if (m_firstBlock == Clock::time_point{})
            m_firstBlock = m_lastBlock;
    }
    void acceptDownload(std::shared_ptr<const DownloadResult> result) override {
        std::lock_guard<std::mutex> l(m_lock);
        m_done = Clock::now();
        m_result = std::move(result);
    }
    void downloadNotice(const QString &) override {}
    void curveHandOver() override {}
    void redrawCurve() override {}
    void statusRequestSent() override {}
    bool cancelRequested() override { return false; }

    bool waitFor(const QString &code, int count, int secs) {
        std::unique_lock<std::mutex> l(m_lock);
        return m_changed.wait_for(l, std::chrono::seconds(secs),
                                  [&] { return m_events.count(code) >= count; });
    }

    devcmdlist &m_list;
    std::mutex m_lock;
    std::condition_variable m_changed;
    QStringList m_events;
    Clock::time_point m_found, m_header, m_firstBlock, m_lastBlock, m_done, m_lastEvent;
    std::vector<Clock::time_point> m_statuses;
    std::shared_ptr<const DownloadResult> m_result;
};

struct Rig {
    QTemporaryDir dir;
    QString link = dir.filePath("logger");
    LoggerSimulator sim;
    std::unique_ptr<usb2uart> uart;
    std::unique_ptr<SerialPort> port;
    devcmdlist list;
    BenchHost host{list};
    std::unique_ptr<usb2uartworkthread> worker;
    std::thread thread;

    Rig(int answerDelayMs) {
        qputenv("TAMSEL_PORT", link.toUtf8());
        sim.setModel(42);
        sim.setLinePaced(true);
        sim.setAnswerDelay(answerDelayMs);
        sim.generateHistory(kRecords, time(nullptr) - kRecords * 60);
    }
    bool start(bool plugged) {
        if (!sim.start(link))
            return false;
        if (!plugged)
            sim.unplug();
        uart = std::make_unique<usb2uart>(link);
        port = std::make_unique<SerialPort>(*uart);
        worker = std::make_unique<usb2uartworkthread>(*port, &list, &host);
        worker->setPacing(1.0);
        thread = std::thread([this] { worker->run(); });
        return true;
    }
    ~Rig() {
        if (worker) {
            worker->stop();
            thread.join();
        }
        sim.stop();
    }
    // Line time of the block requests and answers of the finished download.
    double blocksLineTime() const {
        const int blocks = (kRecords + 99) / 100;
        const long long bytes = static_cast<long long>(blocks) * (5 + 2) + 4LL * kRecords;
        return static_cast<double>(bytes) * kByteSeconds;
    }
};

bool finished(Rig &rig) {
    if (!rig.host.waitFor("14", 1, 600) || !rig.host.m_result) {
        std::fprintf(stderr, "the download did not finish\n");
        return false;
    }
    std::lock_guard<std::mutex> l(rig.host.m_lock);
    if (rig.host.m_result->data.iDowntempCount != kRecords) {
        std::fprintf(stderr, "only %d records arrived\n", rig.host.m_result->data.iDowntempCount);
        return false;
    }
    return true;
}

// The automatic download of a logger that is there from the start: header to last block.
bool blockTimes(int answerDelayMs, const char *name) {
    Rig rig(answerDelayMs);
    if (!rig.start(true) || !finished(rig))
        return false;
    std::lock_guard<std::mutex> l(rig.host.m_lock);
    const double blocks = seconds(rig.host.m_header, rig.host.m_lastBlock);
    const double handed = seconds(rig.host.m_header, rig.host.m_done);
    const double line = rig.blocksLineTime();
    const int blockRequests = rig.sim.requestCount(0x02);
    const int retries = blockRequests - (kRecords + 99) / 100 + rig.sim.requestCount(0x01) - 1;
    std::printf("%s: %d T+H records, bytes' line time %.2f s\n", name, kRecords, line);
    std::printf("%s:   header to last block  %6.2f s = %.2f x line time\n", name, blocks, blocks / line);
    std::printf("%s:   header to data handed %6.2f s = %.2f x line time\n", name, handed, handed / line);
    std::printf("%s:   retries %d (%d block requests)\n", name, retries, blockRequests);
    return true;
}

// A logger plugged in 2.625 s after the worker reported none, at a moment between two of its looks for
// one: to the last event of its download.
bool plugIn() {
    Rig rig(0);
    if (!rig.start(false) || !rig.host.waitFor("4", 1, 20)) {
        std::fprintf(stderr, "the absent logger was not reported\n");
        return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2625));
    const auto plugged = Clock::now();
    rig.sim.plug();
    if (!finished(rig))
        return false;
    const auto end = Clock::now();
    std::lock_guard<std::mutex> l(rig.host.m_lock);
    const BenchHost &h = rig.host;
    if (h.m_statuses.size() < 2) {
        std::fprintf(stderr, "the status was not read twice\n");
        return false;
    }
    const double total = seconds(plugged, h.m_lastEvent);
    const double line = rig.blocksLineTime();
    // The protocol's own pauses: after the header, with the full bar, before the last event.
    const double afterHeader = 0.2, fullBar = 1.0, beforeLast = 1.0;
    const double search = seconds(plugged, h.m_found);
    const double statuses = seconds(h.m_found, h.m_statuses[1]);
    const double headerExchange = seconds(h.m_statuses[1], h.m_header);
    const double blocks = seconds(h.m_header, h.m_lastBlock) - afterHeader - line;
    const double fullBarTaken = seconds(h.m_lastBlock, h.m_done);
    const double lastTaken = seconds(h.m_done, h.m_lastEvent);
    const double rest = total - line - afterHeader - fullBar - beforeLast;
    std::printf("plug: plug-in to the last event (\"14\") %.2f s (measured to the return: %.2f s)\n", total,
                seconds(plugged, end));
    std::printf("plug:   line time of the blocks                 %6.3f s\n", line);
    std::printf("plug:   the protocol's pauses                   %6.3f s (0.2 after the header, 1 with the "
                "full bar, 1 before the last event)\n",
                afterHeader + fullBar + beforeLast);
    std::printf("plug:   beyond the line time and the pauses     %6.3f s:\n", rest);
    std::printf("plug:     port search (plug-in to \"5\")         %6.3f s\n", search);
    std::printf("plug:     two status exchanges (to the second)  %6.3f s\n", statuses);
    std::printf("plug:     header exchange                       %6.3f s\n", headerExchange);
    const int blockCount = (kRecords + 99) / 100;
    std::printf("plug:     blocks beyond their line time (%d)   %6.3f s = %.2f ms a block\n", blockCount,
                blocks, blocks * 1000.0 / blockCount);
    std::printf("plug:     full bar and last event beyond 2 s    %6.3f s\n",
                fullBarTaken + lastTaken - fullBar - beforeLast);
    return true;
}
} // namespace

int main(int argc, char **argv) {
    auto wanted = [&](const char *name) {
        if (argc < 2)
            return true;
        for (int i = 1; i < argc; ++i)
            if (std::strcmp(argv[i], name) == 0)
                return true;
        return false;
    };
    bool ok = true;
    if (wanted("fast"))
        ok = blockTimes(0, "fast") && ok;
    if (wanted("plug"))
        ok = plugIn() && ok;
    if (wanted("slow"))
        ok = blockTimes(150, "slow") && ok;
    return ok ? 0 : 1;
}
