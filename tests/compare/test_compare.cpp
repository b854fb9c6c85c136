// Sets compared: each figure of the comparison table against a computation of the test's own from the
// samples, the samples aligned by clock time and by the time since each first sample, and the PDF page
// and CSV file written whole.
#include "compare/ComparedSets.h"
#include "core/mytamsel.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <climits>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace {
// A set of n samples every `interval` seconds from 2024-03-01 hour:minute, limits 30.0 and -20.0 °C.
ComparedSet makeSet(const char *label, int n, int interval, int hour, int minute, int seed) {
    ComparedSet s;
    s.label = QString::fromUtf8(label);
    // A zeroed status leaves its unit in the default that makes these sets compare as equals; only
    // the limits set next differ from zero.
    std::memset(&s.status, 0, sizeof s.status);
    // Limits are tenths of a degree in big-endian fields, so 300 stands for 30.0 and -200 for
    // -20.0.
    setBe16(s.status.iUptemp, 300);
    setBe16(s.status.iDowntemp, -200);
    auto dev = std::make_shared<tamseldevice>(tamseldevice::WorkingCopy{});
    dev->year = 2024;
    dev->mon = 3;
    dev->day = 1;
    dev->hour = hour;
    dev->min = minute;
    dev->recordinterval = interval;
    // Both counts get n, so the set claims exactly the samples filled in below.
    dev->iDowntempCount = dev->data_number = n;
    for (int i = 0; i < n; ++i)
        dev->temp[i] = static_cast<int16_t>((i * seed) % 700 - 300); // -30.0 .. 39.9
    // One failed reading in the middle, which every figure must skip. n should be at least 2: with
    // a single sample the failure would be the only reading, and reference() would divide by zero.
    dev->temp[n / 2] = kSensorFailure;
    s.data = dev;
    return s;
}

// The table's figures worked out here from the samples.
struct Reference {
    // The extremes start at the opposite ends of int, so the first valid reading replaces both.
    int records = 0, high = INT_MIN, low = INT_MAX, average = 0;
    long long beyond = 0;
    double mkt = 0;
};
// Works in tenths of a degree like the samples; only mkt is in degrees. activation is the
// activation energy over the gas constant, in kelvin.
Reference reference(const ComparedSet &s, double activation) {
    Reference r;
    const tamseldevice &d = *s.data;
    r.records = d.iDowntempCount;
    long long sum = 0;
    int valid = 0;
    double boltzmann = 0;
    for (int i = 0; i < d.iDowntempCount; ++i) {
        const int t = d.temp[i];
        if (t == kSensorFailure)
            continue;
        // From here on only valid readings count: a failure adds nothing to the extremes, the sum,
        // the time beyond or the mean below.
        r.high = std::max(r.high, t);
        r.low = std::min(r.low, t);
        sum += t;
        ++valid;
        // A reading exactly at a limit counts as beyond it, and each such reading stands for one
        // whole interval: in a set recorded every 60 s, three of them make 180 s. The numbers
        // repeat the limits of makeSet() and must change with them.
        if (t >= 300 || t <= -200)
            r.beyond += d.recordinterval;
        // Mean kinetic temperature averages exp(-activation / T) with T in kelvin, then turns that
        // mean back into a temperature, so warm readings weigh more than in the plain average.
        boltzmann += std::exp(-activation / (t / 10.0 + 273.15));
    }
    // Integer division cuts towards zero: a mean of -12.7 tenths becomes -12, and the compared
    // figure has to round the same way.
    r.average = static_cast<int>(sum / valid);
    r.mkt = -activation / std::log(boltzmann / valid) - 273.15;
    return r;
}

// A program that cannot be started gives an empty text, so the caller's contains() checks fail
// rather than pass.
QString run(const QString &program, const QStringList &args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

TEST(Compared, TheTableHoldsEachSetsFiguresAsComputedFromItsSamples) {
    const std::vector<ComparedSet> sets{makeSet("cold.1", 500, 60, 10, 0, 37),
                                        makeSet("cold.2", 333, 120, 9, 30, 53),
                                        makeSet("freezer", 64, 30, 23, 59, 11)};
    // A second activation value shows that the argument reaches the calculation and is not a fixed
    // constant.
    for (const double activation : {10000.0, 12500.0}) {
        const std::vector<SetFigures> figures = comparisonFigures(sets, activation);
        // Checked with ASSERT because figures[k] is indexed by the position in sets below.
        ASSERT_EQ(figures.size(), sets.size());
        for (std::size_t k = 0; k < sets.size(); ++k) {
            const Reference r = reference(sets[k], activation);
            const SetFigures &f = figures[k];
            const std::string what = sets[k].label.toStdString();
            EXPECT_EQ(f.records, r.records) << what;
            ASSERT_TRUE(f.temp.has_value()) << what;
            EXPECT_EQ(f.temp->high, r.high) << what;
            EXPECT_EQ(f.temp->low, r.low) << what;
            EXPECT_EQ(f.temp->average, r.average) << what;
            EXPECT_EQ(f.temp->beyondSeconds, r.beyond) << what;
            ASSERT_TRUE(f.mkt.has_value()) << what;
            // The sums may be built up in another order, so the doubles are compared within a
            // tolerance while the integer figures must match exactly.
            EXPECT_NEAR(*f.mkt, r.mkt, 1e-9) << what;
        }
    }
}

TEST(Compared, OnlyTwoToEightSetsOfOneUnitAreCompared) {
    const ComparedSet a = makeSet("a", 10, 60, 10, 0, 3);
    ComparedSet fahrenheit = a;
    fahrenheit.status.iTemp = kFahrenheitUnit;
    // Makes sure the unit set above is really read as Fahrenheit; otherwise the MixedUnits case
    // would compare two sets of the same unit.
    ASSERT_TRUE(status::fahrenheit(fahrenheit.status));
    ComparedSet empty = a;
    // Drops only this copy's pointer; a still holds the samples they shared.
    empty.data.reset();
    const struct {
        std::vector<ComparedSet> sets;
        CompareProblem problem;
    } cases[] = {
        {{a}, CompareProblem::TooFew},
        {{a, a}, CompareProblem::None},
        {std::vector<ComparedSet>(8, a), CompareProblem::None},
        {std::vector<ComparedSet>(9, a), CompareProblem::TooMany},
        {{a, empty}, CompareProblem::NoData},
        {{a, fahrenheit}, CompareProblem::MixedUnits},
    };
    for (const auto &c : cases)
        EXPECT_EQ(comparable(c.sets), c.problem) << c.sets.size();
}

// a: 10:00, 10:01, ... every minute; b: from 10:01 every two minutes. By clock time b's samples fall
// on a's minutes; since each first sample, both start at 0.
TEST(Compared, SamplesAreAlignedByClockTimeOrByTimeSinceTheirFirst) {
    // a holds -30.0, -29.7, -29.4, failed, -28.8, -28.5 and b holds -30.0, failed, -29.0. b's
    // samples fall at 10:01, 10:03 and 10:05, so both failures meet at 10:03. The quotes in b's
    // label test the CSV escaping.
    ComparedSet a = makeSet("a", 6, 60, 10, 0, 3), b = makeSet("b \"two\"", 3, 120, 10, 1, 5);
    const QList<QByteArray> clock = alignedCsv({a, b}, Alignment::ClockTime).split('\n');
    ASSERT_GE(clock.size(), 6);
    // A quote inside a quoted CSV field is written twice.
    EXPECT_EQ(clock[0], "time,\"a\",\"b \"\"two\"\"\"");
    // b has not started yet: its field stays empty, but the comma keeps the column.
    EXPECT_EQ(clock[1], "2024-03-01T10:00:00+01:00,-30.0,");
    EXPECT_EQ(clock[2], "2024-03-01T10:01:00+01:00,-29.7,-30.0");
    EXPECT_EQ(clock[3], "2024-03-01T10:02:00+01:00,-29.4,") << "b has no sample then";
    // 10:03: a's failed reading and b's sensor failure; no set has a reading then, so there is no row.
    EXPECT_EQ(clock[4], "2024-03-01T10:04:00+01:00,-28.8,");
    // b's third sample is 240 s after 10:01, with (2 * 5) % 700 - 300 = -290, so -29.0.
    EXPECT_EQ(clock[5], "2024-03-01T10:05:00+01:00,-28.5,-29.0");
    const QList<QByteArray> since = alignedCsv({a, b}, Alignment::SinceFirstSample).split('\n');
    EXPECT_EQ(since[0], "seconds_since_first,\"a\",\"b \"\"two\"\"\"");
    EXPECT_EQ(since[1], "0,-30.0,-30.0");
    EXPECT_EQ(since[2], "60,-29.7,");
    EXPECT_EQ(since[3], "120,-29.4,") << "b's second sample is its sensor failure";
    // There is no row for 180: a's reading there failed and b, at 0, 120 and 240, has no sample
    // then.
    EXPECT_EQ(since[4], "240,-28.8,-29.0");
}

TEST(Compared, TheComparisonIsWrittenAsOnePdfPageAndACsv) {
    QTemporaryDir dir;
    const std::vector<ComparedSet> sets{makeSet("cold.1", 500, 60, 10, 0, 37),
                                        makeSet("cold.2", 333, 120, 9, 30, 53)};
    const QString pdf = dir.filePath("compare.pdf"), csv = dir.filePath("compare.csv");
    ASSERT_TRUE(writeComparisonPdf(pdf, sets, Alignment::SinceFirstSample, 10000.0));
    ASSERT_TRUE(writeComparisonCsv(csv, sets, Alignment::ClockTime));
    // pdfinfo and pdftotext have to be on the path for this test to pass.
    EXPECT_TRUE(run("pdfinfo", {pdf}).contains(QRegularExpression("Pages:\\s+1\\n")));
    const QString text = run("pdftotext", {"-layout", pdf, "-"});
    // The figures looked for come from the second set, the label from the first, so both columns
    // must be on the page. For cold.2 the highest is sample 66: 3498 % 700 - 300 = 398, printed as
    // 39.8.
    const Reference r = reference(sets[1], 10000.0);
    EXPECT_TRUE(text.contains(msg("msg529"))) << text.toStdString();
    for (const QString &field : {QStringLiteral("cold.1"), QString::number(r.high / 10.0, 'f', 1),
                                 QString::number(r.mkt, 'f', 2), QStringLiteral("333")})
        EXPECT_TRUE(text.contains(field)) << field.toStdString() << "\n" << text.toStdString();
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file must hold the same bytes as the text built in memory.
    EXPECT_EQ(f.readAll(), alignedCsv(sets, Alignment::ClockTime));
    // A folder that cannot be written: nothing is said to be written, and nothing is left.
    EXPECT_FALSE(writeComparisonCsv(dir.filePath("no/such/folder.csv"), sets, Alignment::ClockTime));
    EXPECT_FALSE(writeComparisonPdf(dir.filePath("no/such/folder.pdf"), sets, Alignment::ClockTime, 10000.0));
}

int main(int argc, char **argv) {
    // Writing text into a PDF needs the fonts that a QGuiApplication sets up, so it exists before
    // the tests run.
    QGuiApplication app(argc, argv);
    mytamsel::setLanguage(QStringLiteral("en"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
