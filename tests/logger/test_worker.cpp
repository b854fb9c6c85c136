// The worker end to end against the simulated logger on a pseudo-terminal.
#include "FakeAdapters.h"
#include "WorkerFixture.h"

#include "core/mytamsel.h"
#include "core/textcodec.h"
#include "logger/LoggerFrames.h"
#include "logger/usb2uartworkthread.h"
#include "tools/LoggerSimulator.h"

#include <QTemporaryDir>
#include <tuple>

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

// The fixture's host notes what the worker calls: events() holds the posted event numbers, and
// trace() also marks other calls such as the status hand-over. The trace shows that the record
// reaches the host before "1" is posted, so whoever handles "1" can already read it.
TEST_F(Worker, PlugInReportsTheLoggerThenItsStatus) {
    sim.setModel(42);
    sim.setUserText("line1\r\nline2");
    ASSERT_NO_FATAL_FAILURE(startWorker());
    // "25" closes the plug-in sequence. Waiting for an earlier event would let the checks below
    // run against lists the worker is still filling.
    ASSERT_TRUE(host.waitForEvent("25"));
    EXPECT_EQ(host.events(), QStringList({"5", "1", "25"}));
    EXPECT_EQ(host.trace(), QStringList({"5", "status", "1", "25"}));
    EXPECT_TRUE(host.found());
    EXPECT_GE(host.statusSent(), 1);
    const status_response s = host.statuses().back();
    EXPECT_EQ(s.iStation, 5);
    EXPECT_EQ(status::modelCode(s), 42);
    // The carriage return and the line feed each turn into a space, so the text keeps its length
    // and the two parts end up two spaces apart.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(s.userinf)), QByteArray("line1  line2"));
}

// The worker finds its port through adapter entries in made-up system and device trees. The
// stations differ (7 and 9), so the status record tells which logger answered. The simulator on
// the other adapter would answer too, so its empty request list shows that the worker left that
// port alone.
TEST_F(Worker, FindsEachLoggerByItsAdapterAndNothingElse) {
    qunsetenv("TAMSEL_PORT");
    FakeAdapters fake;
    LoggerSimulator other, second;
    sim.setStation(7);
    second.setStation(9);
    fake.add("ttyUSB0", "0403", "6001", true, false); // another maker's adapter, also answering
    fake.add("ttyUSB1", "10c4", "ea60", true, false);
    ASSERT_TRUE(other.start(fake.dev + "/ttyUSB0"));
    ASSERT_TRUE(sim.start(fake.dev + "/ttyUSB1"));
    uart = std::make_unique<usb2uart>(defaultFirstPort());
    port = std::make_unique<SerialPort>(*uart);
    // The lookup has to be in place before the thread starts, as run() goes looking for the port
    // from that thread.
    port->setAdapterLookup(AdapterLookup(fake.sys, fake.dev));
    worker = std::make_unique<usb2uartworkthread>(*port, &list, &host);
    worker->setPacing(kPacing);
    thread = std::thread([this] { worker->run(); });
    ASSERT_TRUE(host.waitForEvent("25"));
    EXPECT_EQ(host.statuses().back().iStation, 7);

    // The logger is swapped for another of the same kind, which the system names anew.
    sim.unplug();
    // The adapter's entry goes together with the terminal, and the next logger comes up as
    // ttyUSB2. Reopening the old name would not find it: the worker has to look the adapters up
    // again.
    fake.remove("ttyUSB1");
    ASSERT_TRUE(host.waitForEvent("4"));
    fake.add("ttyUSB2", "10c4", "ea60", true, false);
    ASSERT_TRUE(second.start(fake.dev + "/ttyUSB2"));
    // The host was not cleared after the first plug-in, so this waits for the second "25"; the
    // first one would satisfy the wait at once.
    ASSERT_TRUE(host.waitForEvent("25", 2));
    EXPECT_EQ(host.statuses().back().iStation, 9);
    EXPECT_EQ(host.events(), QStringList({"5", "1", "25", "4", "5", "1", "25"}));
    // The simulators and the fake trees are locals of this test and are gone before the fixture
    // is, so the thread working on their ports ends here. The worker object is destroyed after the
    // join because run() is a method of it.
    worker->stop();
    thread.join();
    worker.reset();
    EXPECT_TRUE(other.requests().isEmpty()) << "the other adapter was sent nothing";
}

// Runs one download after another through the same worker, so each round also meets what the round
// before left in the worker's data. The number of block requests is checked exactly: a repeated or
// superfluous request would fail the test even if the samples were right.
TEST_F(Worker, DownloadsEqualTheLoggersHistory) {
    ASSERT_NO_FATAL_FAILURE(plugIn());
    // A block is 2 bytes longer than its samples, at 4 bytes a record with humidity and 2 without:
    // 100 records make 100 * 4 + 2 = 402 bytes, the last 50 of 250 make 202, and a single
    // temperature makes 4.
    struct Case {
        int model, records, blocks;
        bool humidity;
    } cases[] = {
        {41, 250, 3, true}, // blocks of 402, 402 and 202 bytes
        {50, 1, 1, false},  // one block of 4 bytes after the long pause
        {40, 150, 2, false},  {42, 1000, 10, true},
        {50, 1234, 3, false}, {43, 120, 2, false}, // an unknown model sends temperatures only
    };
    // The result of the round before. When 250 records are followed by 1, positions 1 to 249 must
    // still equal it; when 1234 are followed by 120, positions 120 to 1233 must.
    std::shared_ptr<const DownloadResult> previous;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << ", " << c.records << " records");
        sim.setModel(c.model);
        sim.generateHistory(c.records, kFirstSample);
        // Requests and host records start empty in each round, so the counts and event lists below
        // belong to this download alone.
        sim.clearRequests();
        host.clear();
        EXPECT_EQ(download(), QStringList({"1", "24", "2", "3", "14"}));
        // The event list alone would not show when the other calls come. The trace fixes them: the
        // curve is handed over between "2" and "3", and redrawn between "3" and "14".
        EXPECT_EQ(host.trace(),
                  QStringList({"status", "1", "data", "24", "2", "curve", "3", "redraw", "14"}));
        EXPECT_EQ(sim.requestCount(0x02), c.blocks);
        EXPECT_EQ(sim.requestCount(0x01), 1);
        const auto r = lastResult();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->data.iDowntempCount, c.records);
        EXPECT_EQ(r->data.iDownhumiCount, c.humidity ? c.records : 0);
        EXPECT_EQ(r->data.havehumi, c.humidity ? 1 : 0);
        EXPECT_EQ(r->data.data_number, c.records);
        EXPECT_EQ(r->data.stationid, 5);
        EXPECT_EQ(r->data.recordinterval, 60);
        EXPECT_FALSE(r->bFailureTempSensor);
        EXPECT_FALSE(r->bFailureHumiSensor);
        expectSamples(*r, 0, c.records);
        // The header carries the first sample's time as local calendar fields after the record
        // count. struct tm counts years from 1900 and months from 0, hence the + 1900 and + 1.
        struct tm first {};
        localtime_r(&kFirstSample, &first);
        const std::vector<int> header = host.header();
        EXPECT_EQ(header, std::vector<int>({c.records, first.tm_year + 1900, first.tm_mon + 1, first.tm_mday,
                                            first.tm_hour, first.tm_min, first.tm_sec}));
        // The result repeats the header's start time; begin() + 1 steps over the record count.
        EXPECT_EQ(std::vector<int>(
                      {r->data.year, r->data.mon, r->data.day, r->data.hour, r->data.min, r->data.sec}),
                  std::vector<int>(header.begin() + 1, header.end()));
        const auto progress = host.progress();
        // Progress is reported once a block, so 250 records give three reports, the last at 100
        // percent with the full count in its text.
        ASSERT_EQ(static_cast<int>(progress.size()), c.blocks);
        EXPECT_EQ(progress.back().percent, 100);
        EXPECT_EQ(progress.back().text, msgf("msg115", {c.records, c.records}));
        // A shorter download leaves the positions after it as the previous one left them.
        if (previous && previous->data.iDowntempCount > c.records) {
            EXPECT_TRUE(std::equal(r->data.temp.begin() + c.records,
                                   r->data.temp.begin() + previous->data.iDowntempCount,
                                   previous->data.temp.begin() + c.records));
        }
        previous = r;
    }
}

// Temperatures are in tenths of a degree. With the Fahrenheit unit set, 253 (25.3 °C) is 77.54 °F
// and is stored as 775, -100 becomes 140 and 0 becomes 320. The value 8888 marks a failed reading
// and is passed on unconverted. A single 8888 among good samples does not flag the sensor; a
// series made up of nothing else does.
TEST_F(Worker, FahrenheitLoggerSamplesAndSensorFailures) {
    ASSERT_NO_FATAL_FAILURE(plugIn());
    sim.setModel(41);
    struct Case {
        const char *name;
        bool fahrenheit;
        std::vector<int16_t> temp, humi;
        std::vector<int16_t> wantTemp;
        bool tempFailed, humiFailed;
    } cases[] = {
        {"unit 0x13", true, {253, 8888, -100, 0}, {500, 8888, 0, 1000}, {775, 8888, 140, 320}, false, false},
        {"temps 8888", false, {8888, 8888, 8888}, {500, 501, 502}, {8888, 8888, 8888}, true, false},
        {"humi 8888", true, {253, 254, 255}, {8888, 8888, 8888}, {775, 777, 779}, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sim.setFahrenheit(c.fahrenheit);
        sim.setHistory(kFirstSample, c.temp, c.humi);
        host.clear();
        EXPECT_EQ(download(), QStringList({"1", "24", "2", "3", "14"}));
        const auto r = lastResult();
        ASSERT_TRUE(r);
        for (size_t i = 0; i < c.wantTemp.size(); ++i) {
            EXPECT_EQ(r->data.temp[i], c.wantTemp[i]) << i;
            // Humidity has no unit to convert, so the values sent are also the values expected.
            EXPECT_EQ(r->data.humi[i], c.humi[i]) << i;
        }
        EXPECT_EQ(r->bFailureTempSensor, c.tempFailed);
        EXPECT_EQ(r->bFailureHumiSensor, c.humiFailed);
    }
}

// A header announcing 0 records is a valid answer and ends the download with "23". A header that
// is missing or unusable is asked for three times and then gives "17". In neither case is a block
// requested.
TEST_F(Worker, EmptyOrUnansweredHistoryHeader) {
    ASSERT_NO_FATAL_FAILURE(plugIn());
    sim.generateHistory(0, kFirstSample);
    EXPECT_EQ(download(), QStringList({"1", "23"}));
    ASSERT_FALSE(host.header().empty());
    EXPECT_EQ(host.header()[0], 0);
    EXPECT_TRUE(host.results().empty());
    EXPECT_EQ(sim.requestCount(0x02), 0);

    for (const QByteArray &answer : {QByteArray(), QByteArray(10, '\x01'), QByteArray(12, '\x01')}) {
        SCOPED_TRACE(answer.size());
        sim.generateHistory(50, kFirstSample);
        // The last argument is the number of requests the override lasts for. With 3 it covers
        // every attempt, and nothing of it is left over for the next round; with 2, as further
        // down, the third request gets the real header.
        sim.setAnswerOverride(0x01, answer, 3);
        sim.clearRequests();
        host.clear();
        EXPECT_EQ(download(), QStringList({"1", "17"}));
        EXPECT_EQ(sim.requestCount(0x01), 3);
        EXPECT_EQ(sim.requestCount(0x02), 0);
    }
    // The third attempt may succeed.
    sim.setAnswerOverride(0x01, QByteArray(), 2);
    host.clear();
    EXPECT_EQ(download(), QStringList({"1", "24", "2", "3", "14"}));
}

// The 500 records make five blocks, 0 to 4. A silent block is asked for once more, while one with
// a wrong checksum or length is asked for up to kMaxChecksumTries times. If it still fails, the
// download ends there and the blocks before it are kept: failing at block 1 leaves 100 records,
// failing at block 0 leaves none and no result is handed over.
TEST_F(Worker, BlockFaultsAreRetriedOrEndTheDownload) {
    ASSERT_NO_FATAL_FAILURE(plugIn());
    sim.setModel(40);
    sim.setHistory(kFirstSample, ramp(500, 100), {});
    // A status record passes a block's checksum test, but its length is wrong for any block.
    const status_response record = sim.statusRecord();
    const QByteArray status(reinterpret_cast<const char *>(&record), sizeof record);
    // The parameter is copied into the returned closure because the helper has long returned when
    // c.fault() runs. A count of -1 keeps the fault up without a limit.
    const auto silent = [this](int times) { return [=, this] { sim.setSilence(1, times); }; };
    const auto badSum = [this](int times) { return [=, this] { sim.setBadChecksum(1, times); }; };
    struct Case {
        const char *name;
        std::function<void()> fault;
        int block, requestsOfBlock; // the block the fault hits, and how often it is asked for
        int kept;                   // records received; fewer than 500 end the download there
    } cases[] = {
        {"silent once", silent(1), 1, 2, 500},
        {"silent twice", silent(2), 1, 2, 100},
        {"wrong checksum once", badSum(1), 1, 2, 500},
        {"wrong checksum always", badSum(-1), 1, usb2uartworkthread::kMaxChecksumTries, 100},
        {"wrong length once", [&] { sim.setAnswerOverride(0x02, status, 1); }, 0, 2, 500},
        {"wrong length always", [&] { sim.setAnswerOverride(0x02, status); }, 0,
         usb2uartworkthread::kMaxChecksumTries, 0},
        {"first block silent twice", [this] { sim.setSilence(0, 2); }, 0, 2, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Faults without a limit last beyond their own case, so they are taken away before the
        // next one is set.
        sim.clearFaults();
        c.fault();
        sim.clearRequests();
        host.clear();
        const QStringList events = download({"14", "27"});
        if (c.kept == 500) {
            EXPECT_EQ(events, QStringList({"1", "24", "2", "3", "14"}));
            EXPECT_TRUE(host.notices().isEmpty());
        } else {
            // In a download cut short, "27" comes before "3" and "14", so download() may return
            // with the list still growing. This waits for the event that really comes last: "14"
            // if something was kept, otherwise "27".
            ASSERT_TRUE(host.waitForEvent(c.kept ? "14" : "27"));
            EXPECT_EQ(host.events(),
                      c.kept ? QStringList({"1", "24", "2", "27", "3", "14"}) : QStringList({"1", "27"}));
            EXPECT_EQ(host.notices(), QStringList({msgf("msg205", {c.kept, 500})}));
        }
        int ofBlock = 0;
        // In a request, byte 2 is the command and byte 3 the block number, which lets the repeats
        // of the faulty block be counted apart from the other requests.
        for (const QByteArray &r : sim.requests())
            ofBlock += static_cast<uint8_t>(r[2]) == 0x02 && r[3] == c.block ? 1 : 0;
        EXPECT_EQ(ofBlock, c.requestsOfBlock);
        // A completed download asks for the four other blocks once each, so one repeat gives 4 + 2
        // = 6 requests. One that ends at block 1 after two silences gives 1 + 2 = 3: block 0, then
        // both tries.
        EXPECT_EQ(sim.requestCount(0x02), c.kept == 500 ? 4 + c.requestsOfBlock : c.block + c.requestsOfBlock)
            << "no block after an unreadable one is asked for";
        const auto r = lastResult();
        if (c.kept == 0) {
            EXPECT_TRUE(host.results().empty());
            continue;
        }
        ASSERT_TRUE(r);
        EXPECT_EQ(r->data.iDowntempCount, c.kept);
        EXPECT_EQ(r->data.iDownhumiCount, 0);
        expectSamples(*r, 0, c.kept);
        tamseldevice shown;
        // After a partial download the two counts differ: iDowntempCount is what arrived,
        // data_number what the header promised.
        shown = r->appliedOver(shown, shown.stationid, shown.recordinterval);
        EXPECT_EQ(shown.iDowntempCount, c.kept);
        EXPECT_EQ(shown.data_number, 500) << "the record count the logger announced";
    }
}

// The counts are one above each model's capacity, plus 65535, the most 16 bits can hold. They are
// refused on the header alone, before a block is requested, and the notice names both the count
// and the capacity. The unknown model 43 is held to 8000.
TEST_F(Worker, CountsTheLoggerCannotHoldAreRefused) {
    ASSERT_NO_FATAL_FAILURE(plugIn());
    struct Case {
        int model, count, capacity;
    } cases[] = {
        {40, 16001, 16000}, {41, 8001, 8000},   {42, 16001, 16000},
        {50, 32001, 32000}, {50, 65535, 32000}, {43, 8001, 8000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << ", " << c.count << " records");
        sim.setModel(c.model);
        sim.generateHistory(300, kFirstSample);
        // The simulator still holds 300 records; just the announced count changes, so the refusal
        // can come from nothing but the header.
        sim.setHeaderCount(c.count);
        sim.clearRequests();
        host.clear();
        EXPECT_EQ(download({"14", "27"}), QStringList({"1", "27"}));
        EXPECT_EQ(host.notices(), QStringList({msgf("msg206", {c.count, c.capacity})}));
        EXPECT_EQ(sim.requestCount(0x02), 0);
        EXPECT_TRUE(host.header().empty()) << "nothing of the header is taken";
        EXPECT_TRUE(host.results().empty());
    }
    // A full logger is downloaded whole.
    sim.setModel(41);
    sim.generateHistory(8000, kFirstSample);
    // Ends the override, so the header announces the real 8000 again. That is exactly the capacity
    // of model 41: the limit itself is allowed, and 8001 is the first count refused.
    sim.setHeaderCount(-1);
    host.clear();
    EXPECT_EQ(download(), QStringList({"1", "24", "2", "3", "14"}));
    ASSERT_TRUE(lastResult());
    EXPECT_EQ(lastResult()->data.iDowntempCount, 8000);
    expectSamples(*lastResult(), 0, 8000);
}

// The complete download at the start fills the worker's data past position 200. The cancelled one
// must clear those positions, unlike a shorter download that ran to its end, which leaves them
// alone.
TEST_F(Worker, CancelAfterTwoOfFiveBlocksKeepsWhatArrived) {
    ASSERT_NO_FATAL_FAILURE(plugIn());
    sim.setModel(40);
    sim.setHistory(kFirstSample, ramp(500, 100), {});
    download();
    ASSERT_TRUE(lastResult());
    ASSERT_EQ(lastResult()->data.temp[300], sim.historyTemp()[300]);

    host.clear();
    sim.clearRequests();
    // The cancel is set at the second progress report, so no third block is requested and 2 * 100
    // records remain. The events are those of a completed download; the count is what tells the
    // two apart.
    host.onProgress = [this](int steps) {
        if (steps == 2)
            host.setCancel(true);
    };
    EXPECT_EQ(download(), QStringList({"1", "24", "2", "3", "14"}));
    EXPECT_EQ(sim.requestCount(0x02), 2);
    const auto r = lastResult();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data.iDowntempCount, 200);
    expectSamples(*r, 0, 200);
    EXPECT_TRUE(
        std::all_of(r->data.temp.begin() + 200, r->data.temp.end(), [](int16_t v) { return v == 0; }));
    tamseldevice shown;
    // Filled with 7 so that the zeros past position 199 are seen to be written by appliedOver()
    // and not just left from a fresh object.
    std::fill(shown.temp.begin(), shown.temp.end(), int16_t{7});
    shown = r->appliedOver(shown, shown.stationid, shown.recordinterval);
    EXPECT_EQ(shown.temp[199], r->data.temp[199]);
    EXPECT_TRUE(std::all_of(shown.temp.begin() + 200, shown.temp.end(), [](int16_t v) { return v == 0; }));
}

// Works on results made by hand, without a worker. appliedOver() copies the decoded ranges into
// the data shown and leaves the rest as it was, except after a cancelled download, where the rest
// becomes 0.
TEST(DownloadResult, TakesOnlyWhatWasDecoded) {
    tamseldevice shown;
    shown.stationid = 3;
    shown.recordinterval = 60;
    // Marker values: wherever 7 or 500 is still found afterwards, the position was not written.
    std::fill(shown.temp.begin(), shown.temp.begin() + 1000, int16_t{7});
    std::fill(shown.humi.begin(), shown.humi.begin() + 1000, int16_t{500});

    // Three temperature-only records: the rest, humidity included, stays as it was.
    DownloadResult r;
    r.data.temp[0] = r.data.temp[1] = r.data.temp[2] = 215;
    r.data.temp[3] = 99; // the worker's earlier download, never decoded this time
    r.data.data_number = r.data.iDowntempCount = 3;
    r.data.stationid = 9;
    // The range is half open: {0, 3} covers positions 0, 1 and 2. The 99 at position 3 lies
    // outside it, so the 7 shown there stays.
    r.decoded = {{0, 3}};
    shown = r.appliedOver(shown, shown.stationid, shown.recordinterval);
    EXPECT_EQ(shown.iDowntempCount, 3);
    EXPECT_EQ(shown.temp[2], 215);
    EXPECT_EQ(shown.temp[3], 7);
    EXPECT_EQ(shown.temp[999], 7);
    EXPECT_EQ(shown.humi[0], 500);
    EXPECT_EQ(shown.stationid, 3) << "the station comes with the status record";
    EXPECT_EQ(shown.recordinterval, 60);
    // The summary comes with the data set, before any view or report reads it.
    EXPECT_EQ(std::make_tuple(shown.imaxtemp, shown.imintemp, shown.ipjtemp), std::make_tuple(215, 215, 215));

    // A cancelled humidity download: both arrays are 0 past its count.
    DownloadResult c;
    c.data.havehumi = 1;
    c.data.temp[0] = 100;
    c.data.humi[0] = 400;
    c.data.iDowntempCount = c.data.iDownhumiCount = 1;
    c.decoded = {{0, 1}};
    // The data shown still comes from the first half of the test, so position 1 holds 215 and 500
    // here. The cancel flag turns both into 0, where a completed download would have left them.
    c.cancelled = true;
    shown = c.appliedOver(shown, shown.stationid, shown.recordinterval);
    EXPECT_EQ(shown.temp[0], 100);
    EXPECT_EQ(shown.humi[0], 400);
    EXPECT_EQ(shown.temp[1], 0);
    EXPECT_EQ(shown.humi[1], 0);
}

// A logger that leaves in mid-download is treated differently from one whose block fails: nothing
// of what arrived is handed over, and the events are "21" and "4" instead of a notice and a
// partial result.
TEST_F(Worker, UnpluggedDuringADownloadAndPluggedBack) {
    ASSERT_NO_FATAL_FAILURE(plugIn());
    sim.setModel(40);
    sim.setHistory(kFirstSample, ramp(500, 100), {});
    sim.setDisappearAfterBlock(1);
    EXPECT_EQ(download({"4"}), QStringList({"1", "21", "4"}));
    EXPECT_TRUE(host.results().empty());
    EXPECT_FALSE(host.found());
    EXPECT_EQ(sim.requestCount(0x02), 2);

    // The fault is taken away before plugging in again; otherwise the logger could vanish once
    // more at the same block.
    sim.setDisappearAfterBlock(-1);
    sim.plug();
    ASSERT_TRUE(host.waitForEvent("25"));
    EXPECT_EQ(host.events(), QStringList({"1", "21", "4", "5", "1", "25"}));
    EXPECT_TRUE(host.found());

    // Gone while idle: reported once, and found again once.
    host.clear();
    sim.unplug();
    ASSERT_TRUE(host.waitForEvent("4"));
    // Failed reconnects raise lost() but must not post another "4". Two more of them are awaited
    // so that the event list below would show a repeat.
    ASSERT_TRUE(host.waitForLost(host.lost() + 2)); // a few failed reconnects
    sim.plug();
    ASSERT_TRUE(host.waitForEvent("25"));
    EXPECT_EQ(host.events(), QStringList({"4", "5", "1", "25"}));
}

// The commands are carried out in the order queued, and each posts its own success event: 13 gives
// "8", 14 "10", 12 "12", 7 "6" and 15 "18". The results are then read from the simulator's own
// record, not just from the events.
TEST_F(Worker, ConfigurationCommandsChangeTheLogger) {
    ASSERT_NO_FATAL_FAILURE(plugIn());
    RecordSettings s;
    s.hours = 0;
    s.minutes = 5;
    s.seconds = 30;
    s.tempUp = "30.5";
    s.tempDown = "-10.5";
    s.tempFix = "0.5";
    s.station = 9;
    s.delayHours = "1.5";
    s.humiUp = "90";
    s.humiDown = "10";
    s.humiFix = "-1.5";
    const QByteArray user = toGBK(QStringLiteral("冷库一号"));

    // Starts the clock an hour off, so that an offset of at most 2 seconds further down can come
    // only from its having been set.
    sim.setClockOffset(3600);
    list.addcmd(13, buildUserInfFrame(5, user));
    list.addcmd(14, buildNumberFrame(5, "NO-42"));
    list.addcmd(12);
    list.addcmd(7);
    // The frame is addressed to station 5, which the logger still has, and carries 9 as the new
    // one. It goes last because frames built for 5 would no longer fit afterwards.
    list.addcmd(15, buildSettingsFrame(5, s));
    ASSERT_TRUE(host.waitForEvent("1", 2));
    // Command 7 queues a status read behind the settings; command 15 another one.
    EXPECT_EQ(host.events(), QStringList({"8", "10", "12", "6", "18", "1", "1"}));
    const status_response now = sim.statusRecord();
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(now.userinf)), user);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(now.productinf), 5), QByteArray("NO-42"));
    EXPECT_EQ(now.iWorkstats, 2);
    EXPECT_LE(std::llabs(sim.clockOffset()), 2);
    EXPECT_EQ(now.iStation, 9);
    // 5 minutes and 30 seconds make 330. Temperatures and corrections are held in tenths, so
    // "-10.5" is read back as -105 and "-1.5" as -15.
    EXPECT_EQ(status::intervalSeconds(now), 330);
    EXPECT_EQ(status::downTemp(now), -105);
    EXPECT_EQ(now.iDelay, 0x11);
    EXPECT_EQ(status::humiFix(now), -15);
    // The worker now addresses the logger under its new station.
    EXPECT_EQ(host.statuses().back().iStation, 9);
    host.clear();
    list.addcmd(12);
    ASSERT_TRUE(host.waitForEvent("12"));

    sim.setClockOffset(-100);
    host.clear();
    list.addcmd(16);
    ASSERT_TRUE(host.waitForEvent("22"));
    // The clock read must give the logger's time, 100 seconds behind this machine's. The 2 seconds
    // of play allow for whole-second clocks and the time the exchange takes.
    EXPECT_LE(std::llabs(host.clock() - (static_cast<long long>(time(nullptr)) - 100)), 2);
    EXPECT_TRUE(host.statuses().empty()) << "the clock read keeps the status record";
}

// One bad answer is enough for a configuration command to fail: each override lasts for one
// request, so a repeat would have met a good answer and posted success. Command 15 differs in what
// it accepts: an answer of the right length with a wrong code still counts, giving "18" and the
// status read that follows.
TEST_F(Worker, BadAnswersGiveTheFailureEvents) {
    ASSERT_NO_FATAL_FAILURE(plugIn());
    struct Case {
        const char *name;
        QByteArray answer;
        QStringList want; // for commands 7, 12, 13, 14, 15 in that order
    } cases[] = {
        {"silence", QByteArray(), {"7", "13", "9", "11", "19"}},
        {"too short", QByteArray("\x33\xA3", 2), {"7", "13", "9", "11", "19"}},
        {"too long", QByteArray("\x33\xA3\xAA\xAB", 4), {"7", "13", "9", "11", "19"}},
        {"wrong code", QByteArray("\x33\x00\x33", 3), {"7", "13", "9", "11", "18", "1"}},
        {"garbage", QByteArray(300, '\xff'), {"7", "13", "9", "11", "19"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (uint8_t command : {0x07, 0x08, 0x09, 0x0B, 0x05})
            sim.setAnswerOverride(command, c.answer, 1);
        host.clear();
        list.addcmd(7);
        list.addcmd(12);
        list.addcmd(13, buildUserInfFrame(5, "x"));
        list.addcmd(14, buildNumberFrame(5, "1"));
        list.addcmd(15, buildSettingsFrame(5, RecordSettings{}));
        list.addcmd(6); // its "1" closes what these commands post (a successful 15 queues another 6)
        // Waits for the closing "1" by number. With the wrong code, command 15 brings a "1" of its
        // own, so the second one is awaited; in the other cases it is the first.
        ASSERT_TRUE(host.waitForEvent("1", static_cast<int>(c.want.count("1")) + 1));
        EXPECT_EQ(host.events(), c.want + QStringList{"1"});
    }
    // Status answers that are not a whole record, every time they are asked for: nothing is taken, and
    // the clock read still says "22".
    sim.setStation(5);
    struct StatusCase {
        int length;
        int command;
        QStringList want;
    } statusCases[] = {{120, 6, {}}, {121, 6, {}}, {0, 18, {}}, {159, 16, {"22"}}, {120, 17, {}}};
    for (const auto &c : statusCases) {
        SCOPED_TRACE(testing::Message() << c.command << " answered with " << c.length << " bytes");
        // The short answers last for exactly the tries one command has, so that command fails
        // completely and the closing command 6 gets a whole record again.
        sim.setShortStatus(c.length, usb2uartworkthread::kStatusTries);
        host.clear();
        list.addcmd(c.command);
        list.addcmd(19); // the handshake: its answer is not examined
        list.addcmd(6);
        // Most of these commands post nothing, so there is no event of theirs to wait for. One
        // event more than wanted means that the closing "1" has arrived.
        ASSERT_TRUE(host.waitFor([&](const QStringList &e) { return e.size() > c.want.size(); }));
        EXPECT_EQ(host.events(), c.want + QStringList{"1"});
        EXPECT_EQ(host.clock(), 0);
    }
    // Were the start of this answer taken for a record, the station would be 7. Station 5 and a
    // single hand-over show that it was dropped and the record asked for again.
    sim.setAnswerOverride(0x06, QByteArray(400, '\x07'), 1);
    host.clear();
    list.addcmd(6);
    ASSERT_TRUE(host.waitForEvent("1"));
    EXPECT_EQ(host.statuses().size(), 1u);
    EXPECT_EQ(host.statuses().back().iStation, 5) << "an answer longer than the record is none";
}

TEST_F(Worker, RealPaceAtTheLineRate) {
    sim.setLinePaced(true);
    sim.setModel(41);
    sim.generateHistory(250, kFirstSample);
    // Line pacing is set before this call because the plug-in already reads a status record. The
    // factor 1.0 runs the worker's pauses at their real length against answers arriving at line
    // speed.
    ASSERT_NO_FATAL_FAILURE(plugIn(1.0));
    EXPECT_EQ(download(), QStringList({"1", "24", "2", "3", "14"}));
    const auto r = lastResult();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data.iDowntempCount, 250);
    EXPECT_EQ(r->data.iDownhumiCount, 250);
    expectSamples(*r, 0, 250);
}

TEST_F(Worker, RealPaceAnswersInPiecesAndLateTails) {
    sim.setModel(41);
    sim.generateHistory(250, kFirstSample);
    ASSERT_NO_FATAL_FAILURE(plugIn(1.0));
    // Each answer is taken at the first request: whole within its pause, or (the late tail) after it.
    struct Case {
        const char *name;
        std::function<void()> sending;
    } cases[] = {
        {"64-byte pieces", [this] { sim.setPieces(64, 15); }},
        {"header, status and block in two parts",
         [this] {
             sim.setSplitAnswer(0x06, 100, 300);
             sim.setSplitAnswer(0x01, 5, 600);
             // A full block here is 402 bytes, so the cut at 401 leaves a single byte for the
             // second part: the worker must not settle for a block that is almost whole.
             sim.setSplitAnswer(0x02, 401, 120);
         }},
        {"late tail", [this] { sim.setSplitAnswer(0x02, 300, 260, 1); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearFaults();
        sim.setPieces(0, 0);
        c.sending();
        sim.clearRequests();
        host.clear();
        EXPECT_EQ(download(), QStringList({"1", "24", "2", "3", "14"}));
        EXPECT_EQ(sim.requestCount(0x06), 1);
        EXPECT_EQ(sim.requestCount(0x01), 1);
        // 250 records are three blocks (100, 100 and 50). Exactly three requests mean that no
        // delayed answer was taken for silence and asked for again.
        EXPECT_EQ(sim.requestCount(0x02), 3);
        const auto r = lastResult();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->data.iDowntempCount, 250);
        expectSamples(*r, 0, 250);
    }
}

// A port another program holds is said once, not as a missing logger, and is taken as soon as that
// program lets it go; a logger pulled out meanwhile is said to be gone, and held again, busy again.
TEST_F(Worker, APortAnotherProgramHoldsIsSaidOnceAndTakenWhenFreed) {
    // A flock() lock belongs to the open file description, so this second opening conflicts with
    // the worker's even within one process and can stand for another program. O_NONBLOCK keeps
    // open() from waiting on the line, and O_NOCTTY keeps the terminal from becoming the
    // controlling one. The caller closes the descriptor, which releases the lock.
    const auto hold = [](const QString &path) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        return fd;
    };
    ASSERT_TRUE(sim.start(link));
    // Taken before the thread starts, as the worker could otherwise get to the port first.
    int other = hold(link);
    uart = std::make_unique<usb2uart>(link);
    port = std::make_unique<SerialPort>(*uart);
    worker = std::make_unique<usb2uartworkthread>(*port, &list, &host);
    worker->setPacing(kPacing);
    thread = std::thread([this] { worker->run(); });
    ASSERT_TRUE(host.waitForEvent("28"));
    ASSERT_TRUE(host.waitForLost(host.lost() + 2)); // tried again, and again refused
    EXPECT_EQ(host.events(), QStringList{"28"});
    EXPECT_TRUE(sim.requests().isEmpty()) << "nothing was sent to a port another program holds";
    ::close(other);
    ASSERT_TRUE(host.waitForEvent("25"));
    EXPECT_EQ(host.events(), QStringList({"28", "5", "1", "25"}));

    host.clear();
    sim.unplug();
    ASSERT_TRUE(host.waitForEvent("4"));
    // The lock is put on the terminal itself while the logger is out, so the port is already busy
    // when plug() brings it back. The "28" must then come a second time, since the "4" in between
    // ended the first busy spell.
    other = hold(sim.terminalPath());
    sim.plug();
    ASSERT_TRUE(host.waitForEvent("28"));
    ::close(other);
    ASSERT_TRUE(host.waitForEvent("25"));
    EXPECT_EQ(host.events(), QStringList({"4", "28", "5", "1", "25"}));
}
