#include <gtest/gtest.h>

#include "dataset/DataSet.h"
#include "dataset/DataSetHolder.h"
#include "logger/DownloadResult.h"
#include "reports/PdfReport.h"
#include "reports/ReportInput.h"

#include <algorithm>
#include <vector>

namespace {
status_response recordWith(int station, int minutes) {
    status_response s{};
    s.product_type[1] = 42;
    s.iStation = static_cast<uint8_t>(station);
    s.iMin1 = static_cast<uint8_t>(minutes);
    return s;
}

// A download of n temperatures of value v at positions [0, n).
DownloadResult downloadOf(int n, int16_t v) {
    DownloadResult r;
    std::fill(r.data.temp.begin(), r.data.temp.begin() + n, v);
    std::fill(r.data.temp.begin() + n, r.data.temp.end(), int16_t{-1}); // the worker's earlier download
    r.data.data_number = r.data.iDowntempCount = n;
    r.data.year = 2026;
    r.data.mon = 3;
    r.data.day = 1;
    r.decoded = {{0, n}};
    return r;
}
} // namespace

// A new download is a new data set: whoever holds the one before (a view, a report being written, a
// store under way) keeps it as it was, samples, interval and all.
TEST(DataSet, ADownloadLeavesTheSetBeforeAsItWas) {
    const auto first = DataSet::downloaded(*DataSet::none(), recordWith(1, 1), downloadOf(100, 215));
    ASSERT_EQ(first->samples.iDowntempCount, 100);
    EXPECT_EQ(first->samples.recordinterval, 60);
    EXPECT_EQ(first->samples.stationid, 1);
    EXPECT_EQ(first->samples.temp[99], 215);
    EXPECT_EQ(first->samples.temp[100], 0) << "past the download: what the set before held";
    EXPECT_EQ(first->samples.imaxtemp, 215) << "the summary comes with the set";
    EXPECT_EQ(first->storedId, -1);
    EXPECT_EQ(first->check.kind, RecordCheck::NotStored);

    auto short_ = downloadOf(10, 300);
    short_.bFailureHumiSensor = true;
    const auto second = DataSet::downloaded(*first, recordWith(2, 5), short_);
    EXPECT_EQ(second->samples.iDowntempCount, 10);
    EXPECT_EQ(second->samples.recordinterval, 300);
    EXPECT_EQ(second->samples.temp[9], 300);
    EXPECT_EQ(second->samples.temp[50], 215) << "not decoded: the samples of the set on show before";
    EXPECT_TRUE(second->failureHumi);

    EXPECT_EQ(first->samples.iDowntempCount, 100);
    EXPECT_EQ(first->samples.recordinterval, 60);
    EXPECT_EQ(first->samples.temp[5], 215);
    EXPECT_FALSE(first->failureHumi);
}

// Storing and forgetting the store change what is said of a data set, never its samples, and make a
// new one: the one on show before stays what it was.
TEST(DataSet, StoredAndNotStoredAreNewSetsOfTheSameSamples) {
    const auto shown = DataSet::downloaded(*DataSet::none(), recordWith(1, 1), downloadOf(20, 215));
    const RecordCheck verified{RecordCheck::Verified, QByteArray("digest")};
    const auto stored = shown->storedAs(7, verified);
    EXPECT_NE(stored, shown);
    EXPECT_EQ(stored->storedId, 7);
    EXPECT_EQ(stored->check.kind, RecordCheck::Verified);
    EXPECT_FALSE(stored->reopened());
    EXPECT_EQ(stored->samples.temp, shown->samples.temp);
    EXPECT_EQ(shown->storedId, -1);

    const auto forgotten = stored->notStored();
    EXPECT_EQ(forgotten->storedId, -1);
    EXPECT_EQ(forgotten->check.kind, RecordCheck::NotStored);
    EXPECT_EQ(stored->storedId, 7);

    tamseldevice samples(tamseldevice::WorkingCopy{});
    samples.data_number = samples.iDowntempCount = 3;
    const auto reopened = DataSet::reopenedFrom(4, recordWith(1, 1), samples, true, false, verified);
    EXPECT_TRUE(reopened->reopened());
    EXPECT_TRUE(reopened->stored());
    EXPECT_TRUE(reopened->failureTemp);
}

TEST(DataSetHolder, AnnouncesEachNewSetOnce) {
    DataSetHolder holder;
    ASSERT_NE(holder.current(), nullptr) << "a set without samples before anything was shown";
    EXPECT_EQ(holder.current()->samples.iDowntempCount, 0);
    std::vector<std::shared_ptr<const DataSet>> told;
    QObject::connect(&holder, &DataSetHolder::changed,
                     [&](const std::shared_ptr<const DataSet> &s) { told.push_back(s); });
    const auto a = DataSet::downloaded(*holder.current(), recordWith(1, 1), downloadOf(5, 100));
    holder.show(a);
    holder.show(a);       // the same one: nothing new
    holder.show(nullptr); // nothing: the set on show stays
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], a);
    EXPECT_EQ(holder.current(), a);
}

// The reports' input keeps its data set: a writer on another thread reads it whatever comes on show
// meanwhile, and the PDF's rows are the data set's own.
TEST(ReportInput, KeepsItsDataSetAndTakesTheRowsFromIt) {
    DataSetHolder holder;
    auto download = downloadOf(130, 215);
    download.data.havehumi = 1;
    download.data.iDownhumiCount = 130;
    holder.show(DataSet::downloaded(*holder.current(), recordWith(1, 1), download));
    const ReportData in =
        reportInput(holder.current(), QStringLiteral("yyyy-MM-dd HH:mm"), QStringLiteral("p.png"));
    holder.show(DataSet::downloaded(*holder.current(), recordWith(1, 1), downloadOf(3, 100)));
    ASSERT_NE(in.set, holder.current());
    EXPECT_EQ(in.dev, &in.set->samples);
    EXPECT_EQ(in.status, &in.set->status);
    EXPECT_EQ(in.dev->temp[100], 215);
    EXPECT_EQ(reportTempRows(in), 130);
    EXPECT_EQ(reportHumiRows(in), 130);
    EXPECT_EQ(in.datePattern, QStringLiteral("yyyy-MM-dd HH:mm"));
    EXPECT_EQ(in.tmpplotFile, QStringLiteral("p.png"));

    const ReportData none = reportInput(nullptr, QString(), QString());
    EXPECT_EQ(none.dev, nullptr);
    EXPECT_EQ(reportTempRows(none), 0);
}
