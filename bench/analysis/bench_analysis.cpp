// Times the analysis of a full temperature-and-humidity data set (64000 samples): mean kinetic
// temperature, alarm events and digest together, and the CSV export written to a file. Prints the
// median and the worst of several runs.
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "analysis/AlarmEvents.h"
#include "analysis/CsvExport.h"
#include "analysis/MeanKinetic.h"
#include "analysis/RecordDigest.h"
#include "logger/tamseldevice.h"

namespace {
// Runs the job the given number of times and prints one line from the sorted timings. There must
// be at least one run, since the median and the worst are read straight from the list.
void report(const char *what, int runs, const std::function<void()> &job) {
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        job();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    // Sorting puts the median at size / 2 (index 10 of 21 runs) and the slowest run last.
    std::sort(ms.begin(), ms.end());
    std::printf("%-44s median %8.2f ms   worst %8.2f ms   (%d runs)\n", what, ms[ms.size() / 2], ms.back(),
                runs);
}
} // namespace

int main() {
    // Fixes local time whatever the machine's zone. At one sample a minute, 64000 samples from 1
    // March reach mid-April, across Berlin's change to summer time.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    tamseldevice dev(tamseldevice::WorkingCopy{});
    dev.year = 2026;
    dev.mon = 3;
    dev.day = 1;
    dev.recordinterval = 60;
    dev.iDowntempCount = dev.iDownhumiCount = tamseldevice::kCapacity;
    dev.havehumi = 1;
    for (int i = 0; i < tamseldevice::kCapacity; ++i) {
        // Swings between -70 and 170 about every 314 samples, so it repeatedly crosses both limits
        // set below, 150 and -50.
        dev.temp[i] = static_cast<int16_t>(50 + std::lround(120 * std::sin(i / 50.0)));
        dev.humi[i] = static_cast<int16_t>(550 + std::lround(300 * std::cos(i / 70.0)));
    }
    // Falls within a stretch above the upper limit: the sine gives 160 here.
    dev.temp[1000] = kSensorFailure;
    status_response s{};
    setBe16(s.iUptemp, 150);
    setBe16(s.iDowntemp, -50);
    setBe16(s.iupshidu, 800);
    setBe16(s.idownshidu, 300);

    // Volatile, so the compiler must keep the writes that use the results.
    volatile double sink = 0;
    report("MKT + alarm events + digest, 64000 T+H", 21, [&] {
        const auto mkt = meanKineticTemperature(dev, false);
        const DataSetAnalysis a = analyseAlarms(dev, alarmLimits(s));
        const QByteArray digest = recordDigest(s, dev);
        sink = *mkt + a.temp.upper.events + digest.at(0);
    });
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.csv"));
    report("CSV export written, 64000 T+H", 11, [&] { writeCsv(path, dev, false); });
    return 0;
}
