// tamsel-cli on a replay: what the program did with the simulated logger (the tamsel-sim program, which
// records it with --record), it does again on the recording alone, with the same output, the same files
// and the same failures; a command the recording does not hold fails with the replay's reason.
#include "CliRunner.h"

#include "core/mytamsel.h"
#include "logger/ExchangeRecording.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
class CliReplay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        mytamsel::setLanguage("en");
        link = home.filePath("logger");
    }

    // The simulator program on the link, recording to file; true once it is answering.
    bool startSim(const QString &file, const QStringList &faults = {}) {
        sim.setProgram(QStringLiteral(TAMSEL_SIM_PATH));
        sim.setArguments(QStringList{"--link", link, "--model", "41", "--records", "250", "--station", "3",
                                     "--number", "A123", "--record", file} +
                         faults);
        sim.start();
        return sim.waitForStarted() && sim.waitForReadyRead(10000) && sim.readLine().trimmed() == link;
    }
    // Stopped as a user stops it; the recording is then in place.
    void stopSim() {
        sim.terminate();
        ASSERT_TRUE(sim.waitForFinished(10000));
        EXPECT_EQ(sim.exitCode(), 0) << sim.readAllStandardError().toStdString();
    }

    CliRun live(const QStringList &args) { return runCli(home.path(), QStringList{"--port", link} + args); }
    CliRun replayed(const QStringList &args, const QString &file) {
        return runCli(home.path(), args, {"TAMSEL_REPLAY=" + file});
    }
    QString path(const QString &name) const { return home.filePath(name); }

    QTemporaryDir home;
    QString link;
    QProcess sim;
};
} // namespace

// Each run of the program is recorded on its own: a replay begins where the recording begins.
TEST_F(CliReplay, AStatusADownloadAndASetClockReplayToTheSameOutputAndFiles) {
    const auto recorded = [&](const QString &name, const QStringList &args) {
        EXPECT_TRUE(startSim(path(name)));
        const CliRun r = live(args);
        stopSim();
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return r;
    };
    const CliRun status = recorded("status.tamsel-exchange", {"status", "--json"});
    const CliRun download = recorded("download.tamsel-exchange", {"download", "--csv", path("live.csv"),
                                                                  "--txt", path("live.txt"), "--json"});
    const CliRun clock = recorded("clock.tamsel-exchange", {"set-clock"});
    EXPECT_EQ(json(download)["records"].toInt(), 250);

    const CliRun status2 = replayed({"status", "--json"}, path("status.tamsel-exchange"));
    const CliRun download2 =
        replayed({"download", "--csv", path("replay.csv"), "--txt", path("replay.txt"), "--json"},
                 path("download.tamsel-exchange"));
    const CliRun clock2 = replayed({"set-clock"}, path("clock.tamsel-exchange"));
    ASSERT_EQ(status2.exitCode, 0) << status2.err.toStdString();
    ASSERT_EQ(download2.exitCode, 0) << download2.err.toStdString();
    // The record as the logger sent it, its clock included; the port is the recording.
    QJsonObject a = json(status), b = json(status2);
    EXPECT_EQ(b["port"].toString(), path("status.tamsel-exchange"));
    a.remove("port");
    b.remove("port");
    EXPECT_EQ(a, b);
    a = json(download);
    b = json(download2);
    for (const char *differs : {"port", "files"}) {
        a.remove(differs);
        b.remove(differs);
    }
    EXPECT_EQ(a, b);
    EXPECT_FALSE(readAll(path("live.csv")).isEmpty());
    EXPECT_EQ(readAll(path("replay.csv")), readAll(path("live.csv")));
    EXPECT_EQ(readAll(path("replay.txt")), readAll(path("live.txt")));
    // The clock frame carries the computer's time of now.
    EXPECT_EQ(clock2.exitCode, 0) << clock2.err.toStdString();
    EXPECT_EQ(clock2.out, clock.out);
}

TEST_F(CliReplay, ADownloadThatEndedShortEndsShortAgain) {
    const QString recording = path("short.tamsel-exchange");
    ASSERT_TRUE(startSim(recording, {"--silent", "1:2"})); // the second block unanswered twice
    const CliRun r = live({"download", "--csv", path("live.csv")});
    stopSim();
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(failureLines(r), QStringList({msgf("msg267", {100, 250})}));

    const CliRun again = replayed({"download", "--csv", path("replay.csv")}, recording);
    EXPECT_EQ(again.exitCode, 4);
    EXPECT_EQ(failureLines(again), failureLines(r));
    EXPECT_FALSE(QFile::exists(path("replay.csv")));
}

TEST_F(CliReplay, ACommandTheRecordingDoesNotHoldFailsWithTheReplaysReason) {
    const QString status = path("status.tamsel-exchange"), download = path("download.tamsel-exchange");
    ASSERT_TRUE(startSim(status));
    ASSERT_EQ(live({"status"}).exitCode, 0);
    stopSim();
    ASSERT_TRUE(startSim(download));
    ASSERT_EQ(live({"download"}).exitCode, 0);
    stopSim();
    const auto statusRequests = readExchangeRecording(status),
               downloadRequests = readExchangeRecording(download);
    ASSERT_TRUE(statusRequests && downloadRequests);
    ASSERT_EQ(statusRequests->requests.size(), 2u); // the status and the clock read of the connect
    ASSERT_GE(downloadRequests->requests.size(), 3u);

    // The clock set where the download's recording has its header request: not set, and why.
    const CliRun clock = replayed({"set-clock"}, download);
    EXPECT_EQ(clock.exitCode, 4);
    ASSERT_EQ(clock.errLines().size(), 2) << clock.err.toStdString();
    static const QRegularExpression sent(QStringLiteral("33 03 07 00( [0-9a-f]{2}){8}"));
    const QString frame = sent.match(clock.errLines()[0]).captured();
    EXPECT_EQ(clock.errLines()[0],
              msgf("msg430", {downloadRequests->requests[2].line, frame, "33 03 01 00 37"}));
    EXPECT_EQ(clock.errLines()[1], msg("msg033"));

    // A download after the last request of the status's recording.
    const CliRun more = replayed({"download", "--csv", path("d.csv")}, status);
    EXPECT_EQ(more.exitCode, 4);
    EXPECT_EQ(failureLines(more),
              QStringList(
                  {msgf("msg431", {statusRequests->requests.back().line, "33 03 01 00 37"}), msg("msg043")}));
    EXPECT_FALSE(QFile::exists(path("d.csv")));

    // No recording there: no logger.
    const QString none = path("none.tamsel-exchange");
    const CliRun nothing = replayed({"status"}, none);
    EXPECT_EQ(nothing.exitCode, 3);
    EXPECT_EQ(nothing.errLines(), QStringList({msgf("msg433", {none}), msgf("msg265", {none})}));
}
