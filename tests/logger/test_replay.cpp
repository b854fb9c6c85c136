// A recorded exchange replayed through the logger source: the same worker and the same checks as the
// logger it was recorded from, so the same events and the same data set; a logger that misbehaved does
// so again; and a request the recording does not hold ends the replay with a clear reason.
#include "RecordingHost.h"

#include "core/mytamsel.h"
#include "logger/ExchangeRecording.h"
#include "logger/LoggerFrames.h"
#include "logger/LoggerSource.h"
#include "tools/LoggerSimulator.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

// Texts in failure messages as texts.
inline void PrintTo(const QString &s, std::ostream *os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {
// As the worker tests: three tenths of the logger's pauses.
constexpr double kPacing = 0.3;
const time_t kFirstSample = 1718000000;

// What a source told its host in one run.
struct Told {
    QStringList trace, notices, ended;
    std::vector<status_response> statuses;
    std::vector<std::shared_ptr<const DownloadResult>> results;
    std::vector<RecordingHost::Progress> progress;
    std::vector<int> header;
};

bool sameBytes(const status_response &a, const status_response &b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The data set two downloads handed over is the same, sample by sample.
void expectSameDownload(const DownloadResult &a, const DownloadResult &b) {
    EXPECT_EQ(a.data.iDowntempCount, b.data.iDowntempCount);
    EXPECT_EQ(a.data.iDownhumiCount, b.data.iDownhumiCount);
    EXPECT_EQ(a.data.data_number, b.data.data_number);
    EXPECT_EQ(a.data.havehumi, b.data.havehumi);
    EXPECT_EQ(std::vector<int>({a.data.year, a.data.mon, a.data.day, a.data.hour, a.data.min, a.data.sec}),
              std::vector<int>({b.data.year, b.data.mon, b.data.day, b.data.hour, b.data.min, b.data.sec}));
    EXPECT_EQ(a.data.stationid, b.data.stationid);
    EXPECT_EQ(a.data.recordinterval, b.data.recordinterval);
    EXPECT_EQ(a.data.temp, b.data.temp);
    EXPECT_EQ(a.data.humi, b.data.humi);
    EXPECT_EQ(a.decoded, b.decoded);
    EXPECT_EQ(a.bFailureTempSensor, b.bFailureTempSensor);
    EXPECT_EQ(a.bFailureHumiSensor, b.bFailureHumiSensor);
    EXPECT_EQ(a.cancelled, b.cancelled);
}

void expectSameRun(const Told &live, const Told &replay) {
    EXPECT_EQ(replay.trace, live.trace);
    EXPECT_EQ(replay.notices, live.notices);
    EXPECT_EQ(replay.header, live.header);
    ASSERT_EQ(replay.statuses.size(), live.statuses.size());
    for (size_t i = 0; i < live.statuses.size(); ++i)
        EXPECT_TRUE(sameBytes(replay.statuses[i], live.statuses[i])) << "status record " << i;
    ASSERT_EQ(replay.results.size(), live.results.size());
    for (size_t i = 0; i < live.results.size(); ++i)
        expectSameDownload(*replay.results[i], *live.results[i]);
    ASSERT_EQ(replay.progress.size(), live.progress.size());
    for (size_t i = 0; i < live.progress.size(); ++i)
        EXPECT_EQ(replay.progress[i].text, live.progress[i].text);
}

// What the window asks of a source: a logger found is read at once.
using Steps = std::function<void(LoggerSource &, RecordingHost &)>;

class Replay : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("TAMSEL_PACING", QByteArray::number(kPacing));
        qunsetenv("TAMSEL_REPLAY");
        mytamsel::setLanguage("en");
        link = dir.filePath("logger");
        recording = dir.filePath("logger.tamsel-exchange");
        sim.setStation(5);
        sim.setModel(41);
        sim.setHistory(kFirstSample, ramp(250, 180), ramp(250, 400));
    }
    void TearDown() override { sim.stop(); }

    static std::vector<int16_t> ramp(int n, int from) {
        std::vector<int16_t> v(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            v[i] = static_cast<int16_t>(from + i * 3 % 97);
        return v;
    }

    // The steps run on a source; what its host was told.
    static Told run(LoggerSource &source, RecordingHost &host, const Steps &steps) {
        host.onEvent = [&](const QString &code) {
            if (code == QLatin1String("5"))
                source.ask(LoggerCommand::ReadStatusOnArrival);
        };
        source.start();
        steps(source, host);
        source.stop();
        return {host.trace(),   host.notices(),  host.ended(), host.statuses(),
                host.results(), host.progress(), host.header()};
    }

    // The steps against the simulated logger, recorded.
    Told live(const Steps &steps) {
        EXPECT_TRUE(sim.record(recording));
        EXPECT_TRUE(sim.start(link));
        RecordingHost host;
        usb2uart uart(link);
        const auto source = loggerSource(host, uart, PortCandidates{link, {}});
        const Told told = run(*source, host, steps);
        EXPECT_TRUE(sim.waitUntilIdle());
        sim.stop();
        EXPECT_TRUE(sim.endRecording());
        return told;
    }

    // The same steps on the replay of the recording, through the source the environment names.
    Told replayed(const Steps &steps, const QString &file = {}) {
        qputenv("TAMSEL_REPLAY", (file.isEmpty() ? recording : file).toUtf8());
        RecordingHost host;
        usb2uart uart(link); // not used: the replay is the port
        const auto source = loggerSource(host, uart);
        qunsetenv("TAMSEL_REPLAY");
        EXPECT_EQ(source->replayed(), file.isEmpty() ? recording : file);
        return run(*source, host, steps);
    }

    QTemporaryDir dir;
    QString link, recording;
    LoggerSimulator sim;
};

// Waits until the event has been posted count times in all.
void waitFor(RecordingHost &host, const char *code, int count = 1, int ms = 30000) {
    EXPECT_TRUE(host.waitForEvent(QString::fromLatin1(code), count, ms)) << "event " << code;
}

// A logger found, read, downloaded; a number written; its settings read; its clock set.
void readDownloadAndConfigure(LoggerSource &s, RecordingHost &h) {
    waitFor(h, "25");
    s.ask(LoggerCommand::ReadStatus);
    s.ask(LoggerCommand::Download);
    waitFor(h, "14");
    s.ask(LoggerCommand::WriteNumber, buildNumberFrame(5, "NO-42"));
    waitFor(h, "10");
    s.ask(LoggerCommand::ReadSettings);
    waitFor(h, "26");
    s.ask(LoggerCommand::SetClock); // its frame carries the computer's time, then and now
    waitFor(h, "6");
    waitFor(h, "1", 3); // the status read the set clock queues
}

// A logger found and downloaded; the download may end short or with the logger gone.
void download(LoggerSource &s, RecordingHost &h) {
    waitFor(h, "25");
    s.ask(LoggerCommand::ReadStatus);
    s.ask(LoggerCommand::Download);
    EXPECT_TRUE(h.waitFor(
        [](const QStringList &e) {
            return e.contains("14") || e.contains("17") || e.contains("21") ||
                   (e.contains("27") && !e.contains("24"));
        },
        60000));
    if (h.events().contains("24"))
        waitFor(h, "14");
    if (h.events().contains("21"))
        waitFor(h, "4");
}
} // namespace

TEST_F(Replay, AReplayGivesTheEventsAndTheDataSetOfTheLoggerItWasRecordedFrom) {
    const Told logger = live(readDownloadAndConfigure);
    ASSERT_EQ(logger.results.size(), 1u);
    EXPECT_EQ(logger.results[0]->data.iDowntempCount, 250);
    EXPECT_EQ(logger.results[0]->data.temp[249], sim.historyTemp()[249]);

    const Told replay = replayed(readDownloadAndConfigure);
    expectSameRun(logger, replay);
    EXPECT_TRUE(replay.ended.isEmpty()) << replay.ended.join('\n').toStdString();
}

TEST_F(Replay, ALoggerThatMisbehavedMisbehavesAgainWithTheSameOutcome) {
    const QByteArray stray("\x33\x29\x06", 3);
    struct Case {
        const char *name;
        std::function<void()> fault;
        QStringList want; // the events of the download (empty: whatever the logger's were)
    } cases[] = {
        {"answers later than the pause",
         [&] { sim.setLateAnswer(0x02, 300); },
         {"5", "1", "25", "1", "24", "2", "3", "14"}},
        // Asked again before the answer comes; that answer and the second one come close together.
        {"the first block later than the longer wait", [&] { sim.setLateAnswer(0x02, 780, 1); }, {}},
        {"every block twice, the copy 40 ms later",
         [&] { sim.setRepeatedAnswer(0x02, 40); },
         {"5", "1", "25", "1", "24", "2", "3", "14"}},
        {"bytes before the first block",
         [&] { sim.setStrayBytes(0x02, stray, {}, 0, 1); },
         {"5", "1", "25", "1", "24", "2", "3", "14"}},
        {"one byte after every block",
         [&] { sim.setStrayBytes(0x02, {}, QByteArray(1, '\x33')); },
         {"5", "1", "25", "1", "27"}},
        {"the second block silent twice",
         [&] { sim.setSilence(1, 2); },
         {"5", "1", "25", "1", "24", "2", "27", "3", "14"}},
        {"gone half-way through the third block",
         [&] { sim.setVanish(0x02, 2, 100); },
         {"5", "1", "25", "1", "21", "4"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearFaults();
        c.fault();
        const Told logger = live(download);
        QStringList events;
        for (const QString &t : logger.trace)
            if (t.front().isDigit())
                events << t;
        if (!c.want.isEmpty()) {
            EXPECT_EQ(events, c.want);
        }

        const Told replay = replayed(download);
        expectSameRun(logger, replay);
        EXPECT_TRUE(replay.ended.isEmpty()) << replay.ended.join('\n').toStdString();
    }
}

TEST_F(Replay, ARequestTheRecordingDoesNotHoldEndsTheReplayWithTheReason) {
    live(download);
    const auto recorded = readExchangeRecording(recording);
    ASSERT_TRUE(recorded);
    const auto &requests = recorded->requests;
    ASSERT_GE(requests.size(), 3u);
    const QString status = QStringLiteral("cc 00 06 00 d2");

    // The user stops the recording where the recording reads the status: the stop is not done, the
    // logger is then gone, and the replay tells why once.
    Told told = replayed([](LoggerSource &s, RecordingHost &h) {
        waitFor(h, "25");
        s.ask(LoggerCommand::StopRecording);
        waitFor(h, "13");
        waitFor(h, "4");
    });
    EXPECT_EQ(told.ended, QStringList({msgf("msg430", {requests[1].line, "33 05 08 00 40", status})}));
    EXPECT_EQ(told.trace, QStringList({"5", "status", "1", "25", "ended", "13", "4"}));

    // A status read after the download recorded: it and the clock read after it reach nobody, and the
    // replay says once why.
    told = replayed([](LoggerSource &s, RecordingHost &h) {
        download(s, h);
        s.ask(LoggerCommand::ReadStatus);
        s.ask(LoggerCommand::ReadClock);
        waitFor(h, "22");
        waitFor(h, "4");
    });
    EXPECT_EQ(told.ended, QStringList({msgf("msg431", {requests.back().line, status})}));
    EXPECT_EQ(told.trace.mid(told.trace.indexOf("ended")), QStringList({"ended", "22", "4"}));

    // A recording that cannot be read finds no logger, and says why.
    QFile bad(dir.filePath("bad.tamsel-exchange"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("tamsel-exchange 1\n> 0 cc 00 06 00 d2\n< 0.5 06 0\n");
    bad.close();
    told = replayed([](LoggerSource &, RecordingHost &h) { waitFor(h, "4"); }, bad.fileName());
    EXPECT_EQ(told.trace, QStringList({"ended", "4"}));
    EXPECT_EQ(told.ended, QStringList({msgf("msg432", {bad.fileName(), 3})}));
}

// The recording checked in: a download of ten records whose first block answer came with three bytes of
// the logger's own before it, recorded from the simulator.
TEST_F(Replay, TheRecordingCheckedInReplaysToItsTenRecords) {
    const Told told = replayed(download, QStringLiteral(TAMSEL_TEST_DATA "/download-41-10.tamsel-exchange"));
    EXPECT_TRUE(told.ended.isEmpty()) << told.ended.join('\n').toStdString();
    EXPECT_EQ(told.trace, QStringList({"5", "status", "1", "25", "status", "1", "data", "24", "2", "curve",
                                       "3", "redraw", "14"}));
    ASSERT_EQ(told.results.size(), 1u);
    const DownloadResult &r = *told.results[0];
    EXPECT_EQ(r.data.iDowntempCount, 10);
    EXPECT_EQ(r.data.iDownhumiCount, 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(r.data.temp[i], 200 + i) << i;
        EXPECT_EQ(r.data.humi[i], 500 + 5 * i) << i;
    }
    struct tm first {};
    localtime_r(&kFirstSample, &first);
    EXPECT_EQ(std::vector<int>({r.data.year, r.data.mon, r.data.day, r.data.hour, r.data.min, r.data.sec}),
              std::vector<int>({first.tm_year + 1900, first.tm_mon + 1, first.tm_mday, first.tm_hour,
                                first.tm_min, first.tm_sec}));
    EXPECT_EQ(told.statuses.size(), 2u);
    EXPECT_EQ(status::modelCode(told.statuses[0]), 41);
}
