// The loggers present as rows, against several simulated loggers on pseudo-terminals of their own: the
// real workers, one per port, downloading at once; one logger pulled out half-way through its download.
#include "core/mytamsel.h"
#include "core/textcodec.h"
#include "logger/LoggerFrames.h"
#include "logger/LoggerRoster.h"
#include "logger/usb2uart.h"
#include "tests/SimulatedLoggers.h"
#include "tests/WaitFor.h"
#include "tools/LoggerSimulator.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {
using State = LoggerRoster::State;

class Roster : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        sims = simulatedLoggers(
            {{"A1", "Cold room", 41, 120}, {"B2", "Freezer", 40, 450}, {"C3", "Lab", 42, 60}},
            QDir(dir.path()), links);
        qputenv("TAMSEL_PORT", links.join(QLatin1Char(':')).toUtf8());
        qunsetenv("TAMSEL_PORT2");
    }
    void TearDown() override {
        roster.reset();
        for (auto &s : sims)
            s->stop();
    }
    int rowOf(const QString &port) const {
        for (int i = 0; i < roster->count(); ++i)
            if (roster->row(i).port == port)
                return i;
        return -1;
    }
    State state(int sim) const {
        const int i = rowOf(links[sim]);
        return i < 0 ? State::Gone : roster->row(i).state;
    }
    bool statesAre(std::initializer_list<State> want) const {
        int k = 0;
        for (State s : want)
            if (state(k++) != s)
                return false;
        return true;
    }
    // The samples of a row's download against what its logger holds.
    void expectSamplesOf(int sim) {
        const LoggerRoster::Row &r = roster->row(rowOf(links[sim]));
        ASSERT_TRUE(r.result);
        const auto temp = sims[sim]->historyTemp();
        ASSERT_EQ(r.result->data.iDowntempCount, static_cast<int>(temp.size()));
        for (size_t i = 0; i < temp.size(); ++i)
            ASSERT_EQ(r.result->data.temp[i], storedTemperature(temp[i], false)) << i;
    }

    QTemporaryDir dir;
    std::vector<std::unique_ptr<LoggerSimulator>> sims;
    QStringList links;
    std::unique_ptr<LoggerRoster> roster;
};
} // namespace

TEST_F(Roster, EveryLoggerIsARowDownloadedAtOnceAndOnePulledOutFailsWithTheReason) {
    // Two loggers at first; the third is plugged in while the roster watches.
    ASSERT_TRUE(sims[0]->start(links[0]));
    ASSERT_TRUE(sims[1]->start(links[1]));
    roster = std::make_unique<LoggerRoster>();
    std::vector<int> finished;
    roster->onFinished = [&](int row) { finished.push_back(row); };
    roster->watch(100);
    ASSERT_TRUE(waitFor([&] { return statesAre({State::Idle, State::Idle}); }));
    EXPECT_EQ(roster->count(), 2);
    ASSERT_TRUE(sims[2]->start(links[2]));
    ASSERT_TRUE(waitFor([&] { return statesAre({State::Idle, State::Idle, State::Idle}); }));
    // In the order of the ports, each with what its status record says.
    ASSERT_EQ(roster->count(), 3);
    const SimulatedLogger want[] = {
        {"A1", "Cold room", 41, 120}, {"B2", "Freezer", 40, 450}, {"C3", "Lab", 42, 60}};
    for (int i = 0; i < 3; ++i) {
        const LoggerRoster::Row &r = roster->row(i);
        EXPECT_EQ(r.port, links[i]);
        EXPECT_FALSE(r.linked);
        EXPECT_EQ(fieldBytes(r.status.productinf, 10), QByteArray(want[i].number));
        EXPECT_EQ(fieldBytes(r.status.userinf, 100), QByteArray(want[i].user));
        EXPECT_EQ(status::modelCode(r.status), want[i].model);
        EXPECT_EQ(status::recordItems(r.status), want[i].records);
    }
    EXPECT_EQ(roster->present(), 3);

    // The second one is pulled out after its second block (of five).
    sims[1]->setVanish(0x02, 1);
    int highest = 0; // the furthest the second row's download was seen
    roster->onRowChanged = [&](int row) {
        if (row == 1 && roster->row(1).state == State::Downloading)
            highest = std::max(highest, roster->row(1).received);
    };
    EXPECT_EQ(roster->downloadAll(), 3);
    EXPECT_FALSE(roster->download(0)); // under way already
    ASSERT_TRUE(waitFor([&] { return statesAre({State::Done, State::Failed, State::Done}); }));
    EXPECT_EQ(highest, 200);
    const LoggerRoster::Row &lost = roster->row(1);
    // Pulled out between two blocks, or in the middle of one (the block then never comes whole).
    EXPECT_TRUE(lost.reason == msgf("msg677", {200, 450}) || lost.reason == msgf("msg205", {200, 450}))
        << lost.reason.toStdString();
    EXPECT_FALSE(lost.result); // nothing of it is offered as a download
    EXPECT_EQ(roster->present(), 3);
    ASSERT_NO_FATAL_FAILURE(expectSamplesOf(0));
    ASSERT_NO_FATAL_FAILURE(expectSamplesOf(2));
    std::sort(finished.begin(), finished.end());
    EXPECT_EQ(finished, std::vector<int>({0, 2}));

    // Plugged back in on its port: the same row, read again, and downloaded whole this time.
    sims[1]->clearFaults();
    sims[1]->plug();
    ASSERT_TRUE(waitFor([&] { return state(1) == State::Idle; }));
    EXPECT_TRUE(roster->row(1).reason.isEmpty());
    EXPECT_EQ(roster->count(), 3);
    ASSERT_TRUE(roster->download(1));
    ASSERT_TRUE(waitFor([&] { return state(1) == State::Done; }));
    ASSERT_NO_FATAL_FAILURE(expectSamplesOf(1));

    // Pulled out while nothing is asked of it: gone.
    sims[2]->unplug();
    ASSERT_TRUE(waitFor([&] { return state(2) == State::Gone; }));
    EXPECT_EQ(roster->present(), 2);
    EXPECT_FALSE(roster->download(2));
}

TEST_F(Roster, TheWindowsOwnLinkKeepsItsPortAndItsRowFollowsIt) {
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(sims[i]->start(links[i]));
    // The link's port is the first; the second is among the ports it would try too.
    roster = std::make_unique<LoggerRoster>();
    std::unique_ptr<LoggerSource> link;
    int linkAsked = 0;
    roster->attachLink(
        [&](LoggerCommand c) {
            linkAsked += c == LoggerCommand::Download;
            return link->ask(c);
        },
        [&] {
            return QStringList{links[0], links[1]};
        });
    // The link's host: the window's own calls, and the roster's row after them.
    struct Tee : LoggerHost {
        LoggerRoster &r;
        std::unique_ptr<LoggerSource> *source;
        Tee(LoggerRoster &roster, std::unique_ptr<LoggerSource> *s) : r(roster), source(s) {}
        void postEvent(UiEvent e) override {
            if (e == UiEvent::LoggerFound) {
                r.linkFound((*source)->openedPort());
                (*source)->ask(LoggerCommand::ReadStatusOnArrival);
            }
            r.linkHost().postEvent(e);
        }
        void setFoundDevice(bool) override {}
        void acceptStatus(const status_response &s) override { r.linkHost().acceptStatus(s); }
        void setDevClockTime(long long) override {}
        void acceptHeader(int n, int a, int b, int c, int d, int e, int f) override {
            r.linkHost().acceptHeader(n, a, b, c, d, e, f);
        }
        void downloadProgress(int n, int p, const QString &t) override {
            r.linkHost().downloadProgress(n, p, t);
        }
        void acceptDownload(std::shared_ptr<const DownloadResult> d) override {
            r.linkHost().acceptDownload(d);
        }
        void downloadNotice(const QString &t) override { r.linkHost().downloadNotice(t); }
        void curveHandOver() override {}
        void redrawCurve() override {}
        void statusRequestSent() override {}
        bool cancelRequested() override { return false; }
    } tee(*roster, &link);
    usb2uart uart;
    // While the link holds no port, the roster leaves its candidates to it: the third port alone.
    roster->rescan();
    ASSERT_EQ(roster->count(), 1);
    EXPECT_EQ(roster->row(0).port, links[2]);
    // (Its worker on the first alone: with both, it would not see the first one pulled out while the
    // second is there.)
    link = serialSource(tee, uart, PortCandidates{links[0], {}});
    link->start();
    ASSERT_TRUE(waitFor([&] { return roster->count() == 2 && state(0) == State::Idle; }));
    // In the order of the ports, wherever it came in.
    EXPECT_EQ(roster->row(0).port, links[0]);
    EXPECT_TRUE(roster->row(0).linked);
    EXPECT_FALSE(roster->holds(links[0]));
    // Once it has its port, the other candidate is the roster's.
    roster->rescan();
    ASSERT_EQ(roster->count(), 3);
    EXPECT_EQ(roster->row(1).port, links[1]);
    EXPECT_EQ(roster->row(2).port, links[2]);
    EXPECT_TRUE(roster->holds(links[1]));
    ASSERT_TRUE(waitFor([&] { return statesAre({State::Idle, State::Idle, State::Idle}); }));

    // The link's row downloads through the link.
    ASSERT_TRUE(roster->download(0));
    EXPECT_EQ(linkAsked, 1);
    ASSERT_TRUE(waitFor([&] { return state(0) == State::Done; }));
    ASSERT_NO_FATAL_FAILURE(expectSamplesOf(0));

    // The link's logger leaves: its row is gone, and the roster lets the other port the link tries go,
    // so that a logger left alone there would be the link's, as it is without the list.
    sims[0]->unplug();
    ASSERT_TRUE(waitFor([&] { return state(0) == State::Gone; }));
    EXPECT_FALSE(roster->holds(links[1]));
    EXPECT_EQ(state(1), State::Gone);
    EXPECT_EQ(roster->present(), 1);
    roster->rescan();
    EXPECT_FALSE(roster->holds(links[0]) || roster->holds(links[1]));
    // The link back on its port: the roster takes the other one again, in the same row.
    sims[0]->plug();
    ASSERT_TRUE(waitFor([&] { return state(0) == State::Idle; }));
    roster->rescan();
    EXPECT_TRUE(roster->holds(links[1]));
    ASSERT_TRUE(waitFor([&] { return statesAre({State::Idle, State::Idle, State::Idle}); }));
    EXPECT_EQ(roster->count(), 3);
    EXPECT_TRUE(roster->row(0).linked);
    EXPECT_FALSE(roster->row(1).linked);
    link->stop();
}

TEST(DownloadResult, IsWholeOnlyWithEveryAnnouncedRecordInItsPlace) {
    struct Case {
        const char *what;
        std::vector<std::pair<int, int>> decoded;
        int count, announced;
        bool cancelled;
        int inPlace;
        bool whole;
    };
    const Case cases[] = {
        {"every block", {{0, 100}, {100, 150}}, 150, 150, false, 150, true},
        {"ended early", {{0, 100}}, 100, 150, false, 100, false},
        {"a block skipped", {{0, 100}, {200, 250}}, 150, 150, false, 100, false},
        {"the first block skipped", {{100, 200}}, 100, 100, false, 0, false},
        {"cancelled after the last", {{0, 100}}, 100, 100, true, 100, false},
    };
    for (const Case &c : cases) {
        DownloadResult r;
        r.decoded = c.decoded;
        r.data.iDowntempCount = c.count;
        r.cancelled = c.cancelled;
        EXPECT_EQ(r.recordsInPlace(), c.inPlace) << c.what;
        EXPECT_EQ(r.whole(c.announced), c.whole) << c.what;
    }
}

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
