// A logger that answers, but not as it should: late, twice, with bytes of its own around an answer,
// with late acknowledgements. Whatever it does, a download gives the logger's records in their places,
// or ends short and says so; a status record shown is one the logger sent.
#include "WorkerFixture.h"

#include <cstring>

namespace {
// The fields of a status record that do not move with the logger's clock.
bool sameRecord(const status_response &a, const status_response &b) {
    const auto *x = reinterpret_cast<const uint8_t *>(&a);
    const auto *y = reinterpret_cast<const uint8_t *>(&b);
    const auto same = [&](int from, int to) { return std::memcmp(x + from, y + from, to - from) == 0; };
    return same(0, 12) && same(19, 31) && same(38, 159);
}

class Misbehaving : public Worker {
protected:
    enum class Ending { Whole, Short };

    // One download, judged: every record it kept is the logger's, in its place; a download that did not
    // get every record ends short, says how many of how many it kept and keeps no more.
    Ending downloadAndJudge(int records) {
        const QStringList events = download({"14", "27", "17", "21"});
        if (events.contains("24") && !events.contains("14")) {
            EXPECT_TRUE(host.waitForEvent("14")); // the report comes after the notice
        }
        const auto results = host.results();
        if (!host.events().contains("27")) {
            EXPECT_EQ(host.events(), QStringList({"1", "24", "2", "3", "14"}));
            EXPECT_EQ(results.size(), 1u);
            if (results.empty())
                return Ending::Whole;
            EXPECT_EQ(results.back()->data.iDowntempCount, records);
            expectSamples(*results.back(), 0, records);
            return Ending::Whole;
        }
        const int kept = results.empty() ? 0 : results.back()->data.iDowntempCount;
        EXPECT_EQ(host.notices(), QStringList({msgf("msg205", {kept, records})}));
        EXPECT_LT(kept, records);
        if (kept > 0) {
            EXPECT_EQ(host.events(), QStringList({"1", "24", "2", "27", "3", "14"}));
            const auto &r = *results.back();
            // What was kept covers the first records without a gap.
            int covered = 0;
            for (const auto &[first, last] : r.decoded) {
                EXPECT_EQ(first, covered);
                covered = last;
            }
            EXPECT_EQ(covered, kept);
            expectSamples(r, 0, kept);
        } else {
            EXPECT_EQ(host.events(), QStringList({"1", "27"}));
        }
        return Ending::Short;
    }

    // Every status record the worker handed over is the logger's own.
    void expectOnlyTheLoggersRecords() {
        const status_response want = sim.statusRecord();
        for (const status_response &s : host.statuses())
            EXPECT_TRUE(sameRecord(s, want))
                << "station " << int(s.iStation) << ", model " << status::modelCode(s);
    }

    // The logger has answered everything of the case before, however late, and forgets its faults.
    void nextCase() {
        sim.clearFaults();
        ASSERT_TRUE(sim.waitUntilIdle());
        sim.clearRequests();
        host.clear();
    }

    // A download from a logger whose block answers all come lateMs late.
    Ending lateDownload(int model, int records, int lateMs) {
        nextCase();
        sim.setModel(model);
        sim.generateHistory(records, kFirstSample);
        sim.setLateAnswer(0x02, lateMs);
        return downloadAndJudge(records);
    }

    // A status record as the logger sends it, with a wrong checksum.
    QByteArray statusWithWrongChecksum() {
        status_response s = sim.statusRecord();
        s.ichecksum = static_cast<uint8_t>(s.ichecksum + 1);
        return QByteArray(reinterpret_cast<const char *>(&s), sizeof s);
    }
};
} // namespace

// With the pauses at three tenths, a block request waits 60 ms (240 ms for model 50), a status request
// or an acknowledged one 150 ms, and the longer wait is 600 ms; the logger's lateness is not scaled.
TEST_F(Misbehaving, LateBlockAnswersAreTakenOnlyForTheirOwnBlock) {
    ASSERT_NO_FATAL_FAILURE(plugIn());
    struct Case {
        int model, records, lateMs;
        bool whole; // else whole or short
    } cases[] = {
        {41, 250, 75, true},    {41, 250, 90, true},   {41, 250, 300, true},
        {41, 250, 400, true},   {50, 1200, 300, true}, // past the long pause of the 500-record blocks
        {41, 250, 780, false},  // later than the longer wait: asked again before the answer comes
        {40, 250, 1350, false}, // later than two longer waits
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << ", " << c.lateMs << " ms late");
        const Ending ending = lateDownload(c.model, c.records, c.lateMs);
        if (c.whole) {
            EXPECT_EQ(ending, Ending::Whole);
            EXPECT_EQ(sim.requestCount(0x02),
                      (c.records + historyBlockSize(c.model) - 1) / historyBlockSize(c.model))
                << "a late answer is waited for, not asked for again";
        }
    }
}

TEST_F(Misbehaving, AnswersTwiceOrWithBytesOfItsOwnAreNeverTakenForAnotherBlock) {
    ASSERT_NO_FATAL_FAILURE(plugIn());
    sim.setModel(41);
    sim.generateHistory(250, kFirstSample);
    const QByteArray stray("\x33\x29\x06", 3);
    struct Case {
        const char *name;
        std::function<void()> fault;
        bool whole; // else whole or short
    } cases[] = {
        {"every block twice", [&] { sim.setRepeatedAnswer(0x02, 0); }, false},
        {"the first block twice", [&] { sim.setRepeatedAnswer(0x02, 0, 1); }, true},
        // The copy comes after the next request has gone out, as if it were the next block's answer.
        {"every block twice, the copy 5 ms later", [&] { sim.setRepeatedAnswer(0x02, 5); }, true},
        {"every block twice, the copy later than the pause", [&] { sim.setRepeatedAnswer(0x02, 150); }, true},
        {"every block twice, the copy 5 ms later, the answers 30 ms late",
         [&] {
             sim.setRepeatedAnswer(0x02, 5);
             sim.setLateAnswer(0x02, 30);
         },
         true},
        {"bytes before every block", [&] { sim.setStrayBytes(0x02, stray, {}); }, false},
        {"bytes before the first block", [&] { sim.setStrayBytes(0x02, stray, {}, 0, 1); }, true},
        {"bytes right after the first block", [&] { sim.setStrayBytes(0x02, {}, stray, 0, 1); }, true},
        {"bytes after every block, a little later", [&] { sim.setStrayBytes(0x02, {}, stray, 5); }, true},
        {"one byte after every block", [&] { sim.setStrayBytes(0x02, {}, QByteArray(1, '\x33')); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        nextCase();
        c.fault();
        const Ending ending = downloadAndJudge(250);
        if (c.whole) {
            EXPECT_EQ(ending, Ending::Whole);
        }
    }
    // Blocks that really are the same (a failed sensor) are asked for twice, and taken: the second one
    // repeats the first (the third is shorter).
    nextCase();
    sim.setHistory(kFirstSample, std::vector<int16_t>(250, 8888), std::vector<int16_t>(250, 8888));
    EXPECT_EQ(downloadAndJudge(250), Ending::Whole);
    EXPECT_EQ(sim.requestCount(0x02), 4);
}

TEST_F(Misbehaving, StatusAnswersAreCheckedAndAskedForAgain) {
    ASSERT_NO_FATAL_FAILURE(plugIn());
    sim.setModel(42);
    sim.setUserText("ACME cold room 3");
    struct Case {
        const char *name;
        std::function<void()> fault;
        bool shown;
    } cases[] = {
        {"a wrong checksum", [&] { sim.setAnswerOverride(0x06, statusWithWrongChecksum(), 1); }, true},
        {"a wrong checksum always", [&] { sim.setAnswerOverride(0x06, statusWithWrongChecksum()); }, false},
        {"three bytes before it", [&] { sim.setStrayBytes(0x06, "\x33\xA3\x29", {}, 0, 1); }, true},
        {"bytes before it always", [&] { sim.setStrayBytes(0x06, "\x33\xA3\x29", {}); }, false},
        {"cut to 121 bytes", [&] { sim.setShortStatus(121, 1); }, true},
        {"cut to 159 bytes always", [&] { sim.setShortStatus(159, -1); }, false},
        {"later than the longer wait", [&] { sim.setLateAnswer(0x06, 900, 1); }, true},
        {"unanswered once", [&] { sim.setAnswerOverride(0x06, {}, 1); }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        nextCase();
        c.fault();
        list.addcmd(6);
        list.addcmd(16); // always posts "22": by then the status read is over
        ASSERT_TRUE(host.waitForEvent("22"));
        EXPECT_EQ(host.events(), c.shown ? QStringList({"1", "22"}) : QStringList({"22"}));
        EXPECT_EQ(host.statuses().size(), c.shown ? 1u : 0u);
        expectOnlyTheLoggersRecords();
    }
}

TEST_F(Misbehaving, LateAcknowledgementsNeverReachTheStatusPanel) {
    ASSERT_NO_FATAL_FAILURE(plugIn());
    sim.setModel(42);
    sim.setUserText("ACME cold room 3");
    struct Case {
        const char *name;
        uint8_t command;
        int lateMs;
        QStringList want;
    } cases[] = {
        // Within the longer wait the acknowledgement counts; the set clock has a status read queued.
        {"clock, a little late", 0x07, 200, {"6", "1", "1"}},
        {"clock, later than the longer wait", 0x07, 900, {"7", "1"}},
        {"stop, a little late", 0x08, 200, {"12", "1"}},
        {"stop, later than the longer wait", 0x08, 900, {"13", "1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        nextCase();
        sim.setLateAnswer(c.command, c.lateMs, 1);
        // The clock question's answer, then the status read of the connect, as the window queues them.
        list.addcmd(c.command == 0x07 ? 7 : 12);
        list.addcmd(6);
        ASSERT_TRUE(host.waitForEvent("1", static_cast<int>(c.want.count("1"))));
        ASSERT_TRUE(sim.waitUntilIdle());
        EXPECT_EQ(host.events(), c.want);
        expectOnlyTheLoggersRecords();
    }
}

TEST_F(Misbehaving, AutomaticConnectIsAskedAgainWhenTheFirstStatusGoesUnanswered) {
    struct Case {
        const char *name;
        std::function<void()> fault;
    } cases[] = {
        {"no answer to the first request", [&] { sim.setAnswerOverride(0x06, {}, 1); }},
        {"slow at start", [&] { sim.setLateAnswer(0x06, 900, 1); }},
        {"a wrong checksum first", [&] { sim.setAnswerOverride(0x06, statusWithWrongChecksum(), 1); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearFaults();
        c.fault();
        ASSERT_NO_FATAL_FAILURE(startWorker());
        EXPECT_TRUE(host.waitForEvent("25"));
        EXPECT_EQ(host.events(), QStringList({"5", "1", "25"}));
        expectOnlyTheLoggersRecords();
        worker->stop();
        thread.join();
        worker.reset();
        sim.stop();
        host.clear();
    }
}

// At the logger's real timing and line rate: answers 190 ms and 300 ms after each block request (the
// pause is 200 ms), and 750 ms with the 800 ms pause of model 50's longer blocks.
TEST_F(Misbehaving, RealPaceLateLoggersDownloadWhole) {
    sim.setLinePaced(true);
    ASSERT_NO_FATAL_FAILURE(plugIn(1.0));
    struct Case {
        int model, records, lateMs;
    } cases[] = {{41, 250, 190}, {41, 250, 300}, {50, 1000, 750}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << ", " << c.lateMs << " ms late");
        EXPECT_EQ(lateDownload(c.model, c.records, c.lateMs), Ending::Whole);
    }
}
