#pragma once
// The worker on its own thread against the simulated logger on a pseudo-terminal, with a host that
// records what it is told.
#include "RecordingHost.h"

#include "core/mytamsel.h"
#include "logger/LoggerFrames.h"
#include "logger/SerialPort.h"
#include "logger/usb2uartworkthread.h"
#include "tools/LoggerSimulator.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

// Pauses at three tenths of the logger's timing keep the suite quick. A block's deadline is then 60 ms,
// which a simulator on a busy machine still meets (at a tenth, 20 ms, it did not always).
inline constexpr double kPacing = 0.3;
inline const time_t kFirstSample = 1718000000; // a summer day, so local time has daylight saving in Berlin

inline std::vector<int16_t> ramp(int n, int from) {
    std::vector<int16_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[i] = static_cast<int16_t>(from + i % 700);
    return v;
}

class Worker : public ::testing::Test {
protected:
    void SetUp() override {
        link = dir.filePath("logger");
        // The port is named for the worker, so its scan never looks at this machine's devices.
        qputenv("TAMSEL_PORT", link.toUtf8());
        qunsetenv("TAMSEL_PORT2");
        sim.setStation(5);
        host.onEvent = [this](const QString &code) {
            if (code == QLatin1String("5")) // what the main controller does when a logger appears
                list.addcmd(17);
        };
    }

    void TearDown() override {
        if (worker) {
            worker->stop();
            thread.join();
        }
        sim.stop();
    }

    // The logger plugged in and the worker started on it. Its assertions only leave this helper, as
    // those of plugIn: call them through ASSERT_NO_FATAL_FAILURE.
    void startWorker(double pacing = kPacing) {
        ASSERT_TRUE(sim.start(link));
        uart = std::make_unique<usb2uart>(link);
        port = std::make_unique<SerialPort>(*uart);
        worker = std::make_unique<usb2uartworkthread>(*port, &list, &host);
        worker->setPacing(pacing);
        thread = std::thread([this] { worker->run(); });
    }
    // Started, and the logger's status read; what the host was told so far is cleared.
    void plugIn(double pacing = kPacing) {
        ASSERT_NO_FATAL_FAILURE(startWorker(pacing));
        ASSERT_TRUE(host.waitForEvent("25"));
        host.clear();
    }

    // Commands 6 and 2, as the download command queues them; the events of that download.
    QStringList download(const QStringList &endings = {"14", "17", "23", "21"}) {
        list.addcmd(6);
        list.addcmd(2);
        EXPECT_TRUE(host.waitFor(
            [&](const QStringList &e) {
                for (const QString &end : endings)
                    if (e.contains(end))
                        return true;
                return false;
            },
            60000));
        return host.events();
    }

    std::shared_ptr<const DownloadResult> lastResult() {
        const auto r = host.results();
        return r.empty() ? nullptr : r.back();
    }

    // The samples of a download against the logger's history, position by position.
    void expectSamples(const DownloadResult &r, int from, int to, bool fahrenheit = false) {
        const auto temp = sim.historyTemp(), humi = sim.historyHumi();
        for (int i = from; i < to; ++i) {
            ASSERT_EQ(r.data.temp[i], storedTemperature(temp[i], fahrenheit)) << "temperature " << i;
            if (r.data.havehumi) {
                ASSERT_EQ(r.data.humi[i], humi[i]) << "humidity " << i;
            }
        }
    }

    QTemporaryDir dir;
    QString link;
    LoggerSimulator sim;
    std::unique_ptr<usb2uart> uart;
    std::unique_ptr<SerialPort> port;
    devcmdlist list;
    RecordingHost host;
    std::unique_ptr<usb2uartworkthread> worker;
    std::thread thread;
};
