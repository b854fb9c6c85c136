// Mean kinetic temperature, alarm events, the record digest and the CSV export.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "analysis/AlarmEvents.h"
#include "analysis/AnalysisText.h"
#include "analysis/CsvExport.h"
#include "analysis/MeanKinetic.h"
#include "analysis/RecordDigest.h"
#include "core/DateFormatter.h"
#include "core/mytamsel.h"
#include "display/DataTableRows.h"
#include "logger/tamseldevice.h"
#include "tests/views/ViewsFixture.h"

namespace {
// Stands for a failed sensor in a list of readings. The digest test below expects it as the bytes
// 22b8, which is 8888.
constexpr int F = kSensorFailure;

// Readings are in tenths of a degree or of a percent, interval in seconds. Tests that need another
// start date or a cut set change the fields after this call.
void fill(tamseldevice &d, const std::vector<int> &t, const std::vector<int> &h = {}, int interval = 60) {
    fillDevice(d, t, h, interval);
}

// The textbook formula, summed plainly in long double over the valid readings; Fahrenheit through
// the Rankine scale.
double referenceMkt(const std::vector<int> &tenths, bool fahrenheit, double activation) {
    // Averages the exponentials, not the temperatures, so warm readings weigh more than cold ones.
    long double sum = 0;
    int n = 0;
    for (int v : tenths) {
        if (v == F)
            continue;
        // Both units must reach the same kelvin: 770 tenths of °F give (77 + 459.67) * 5 / 9 =
        // 298.15, as 250 tenths of °C give 25 + 273.15.
        const long double k = fahrenheit ? (v / 10.0L + 459.67L) * 5.0L / 9.0L : v / 10.0L + 273.15L;
        sum += std::exp(-activation / k);
        ++n;
    }
    // Undoes the exponential: for a constant 298.15 K the mean is e^(-a / 298.15), and a divided
    // by its negative logarithm is 298.15 again. At least one valid reading is needed, or this
    // divides zero by zero.
    const long double kelvin = activation / -std::log(sum / n);
    return static_cast<double>(fahrenheit ? kelvin * 9.0L / 5.0L - 459.67L : kelvin - 273.15L);
}

// The period counts samples, and the values are rounded to whole tenths. With mean 50, amplitude
// 100 and period 288, sample 72 is 150 and sample 216 is -50.
std::vector<int> sinusoid(int n, int mean, int amplitude, int period) {
    std::vector<int> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = mean + static_cast<int>(std::lround(amplitude * std::sin(2 * M_PI * i / period)));
    return v;
}
} // namespace

TEST(MeanKinetic, MatchesTheReference) {
    // A fixed seed gives the same readings on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> range(-400, 850); // the loggers' range in tenths of °C
    std::vector<int> wide(64000);
    for (int &v : wide)
        v = range(rng);
    std::vector<int> withFailures = sinusoid(1000, 50, 100, 288);
    // Puts 11 failures at 0, 97, 194 and so on up to 970, so the very first reading is one of
    // them.
    for (int i = 0; i < 1000; i += 97)
        withFailures[i] = F;
    std::vector<int> twoLevel(600, 200);
    std::fill(twoLevel.begin() + 300, twoLevel.end(), 300);
    // °F readings of the same sinusoid, converted as the download does.
    std::vector<int> fahrenheitSine = sinusoid(64000, 50, 100, 288);
    // Tenths of °C to tenths of °F: 50 becomes 410. The cast cuts the fraction off, 51 giving 411
    // and not 412, but the function and the reference both get the cut values, so this adds no
    // difference between them.
    for (int &v : fahrenheitSine)
        v = static_cast<int>(v * 1.8 + 320);

    struct Case {
        const char *name;
        std::vector<int> tenths;
        bool fahrenheit;
        double activation;
        double exact; // NAN: only the reference
    } cases[] = {
        {"constant", std::vector<int>(500, 250), false, 10000, 25.0},
        {"constant F", std::vector<int>(500, 770), true, 10000, 77.0},
        // Half the time at 20 °C, half at 30 °C: ΔH/R / ln(2 / (e^(-a/T1) + e^(-a/T2))).
        {"two-level", twoLevel, false, 10000,
         10000 / std::log(2 / (std::exp(-10000 / 293.15) + std::exp(-10000 / 303.15))) - 273.15},
        {"two-level other activation", twoLevel, false, 5000,
         5000 / std::log(2 / (std::exp(-5000 / 293.15) + std::exp(-5000 / 303.15))) - 273.15},
        {"sinusoid", sinusoid(64000, 50, 100, 288), false, 10000, NAN},
        {"sinusoid F", fahrenheitSine, true, 10000, NAN},
        {"sensor failures left out", withFailures, false, 10000, NAN},
        {"64000 readings over the whole range", wide, false, 10000, NAN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tamseldevice d(tamseldevice::WorkingCopy{});
        // The device is not told the unit here; the flag passed to meanKineticTemperature decides
        // how the same integers are read.
        fill(d, c.tenths);
        const auto mkt = meanKineticTemperature(d, c.fahrenheit, c.activation);
        ASSERT_TRUE(mkt.has_value());
        // Keeps the tolerance at 0.01 K in either unit: a Fahrenheit degree is 1 / 1.8 K, so the
        // allowed difference becomes 0.018 °F.
        const double degreeInKelvin = c.fahrenheit ? 1 / 1.8 : 1;
        EXPECT_NEAR(*mkt, referenceMkt(c.tenths, c.fahrenheit, c.activation), 0.01 / degreeInKelvin);
        // A NAN would fail any comparison, so cases without a closed form skip this much tighter
        // check.
        if (!std::isnan(c.exact)) {
            EXPECT_NEAR(*mkt, c.exact, 1e-9);
        }
    }
    // The MKT lies above the mean of a varying series.
    tamseldevice d(tamseldevice::WorkingCopy{});
    fill(d, twoLevel);
    // The plain mean of 300 readings of 20 °C and 300 of 30 °C is 25.0.
    EXPECT_GT(*meanKineticTemperature(d, false), 25.0);
}

TEST(MeanKinetic, NoneWithoutValidReadings) {
    tamseldevice d(tamseldevice::WorkingCopy{});
    fill(d, {});
    EXPECT_FALSE(meanKineticTemperature(d, false).has_value());
    fill(d, {F, F, F});
    EXPECT_FALSE(meanKineticTemperature(d, false).has_value());
    // A valid reading is present now, so only the activation can be the reason for no result:
    // zero, negative or not a number.
    fill(d, {250});
    EXPECT_FALSE(meanKineticTemperature(d, false, 0).has_value());
    EXPECT_FALSE(meanKineticTemperature(d, false, -1).has_value());
    EXPECT_FALSE(meanKineticTemperature(d, false, NAN).has_value());
}

// The figure the reports print beside the user's ΔH/R is computed with it. Half the time at 20 °C, half
// at 30 °C: MKT = ΔH/R / ln(2 / (e^(-ΔH/R / 293.15 K) + e^(-ΔH/R / 303.15 K))), worked out by hand.
TEST(MeanKinetic, ReportLineAtTheUsersActivation) {
    tamseldevice d(tamseldevice::WorkingCopy{});
    // Three readings of 20 °C, then three of 30 °C. At 10000 the formula gives about 299.41 K,
    // printed as 26.3 °C; a larger activation favours the warm half more, so the figures rise from
    // 25.6 to 26.8.
    std::vector<int> twoLevel(6, 200);
    std::fill(twoLevel.begin() + 3, twoLevel.end(), 300);
    fill(d, twoLevel);
    struct Case {
        double activation;
        const char *figure, *activationText;
    } cases[] = {
        {10000, "26.3 °C", "10000"},
        {5000, "25.6 °C", "5000"},
        {15000, "26.8 °C", "15000"},
    };
    for (const Case &c : cases) {
        // The kinetic temperature must be the first line. The expected text is built from the same
        // message, so the test checks the two figures in it and holds in whichever language is
        // set.
        const QStringList lines = analysisLines(status_response{}, d, c.activation, DateFormatter());
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.front().toStdString(),
                  msgf("msg245", {QString::fromUtf8(c.figure), c.activationText}).toStdString());
    }
}

TEST(AlarmEvents, RunsAgainstEachLimit) {
    // An event is an unbroken run of samples at or beyond a limit; first is the index where the
    // earliest run begins, -1 if there is none.
    struct Expect {
        int events, samples, longest, first;
    };
    // In "several runs", 31 20 31 31 31 20 31 against the upper limit 30 makes runs of 1, 3 and 1:
    // three events, five samples, longest 3, first at 0. A reading equal to a limit counts, and a
    // failure splits a run in two without counting itself.
    struct Case {
        const char *name;
        std::vector<int> t;
        Expect upper, lower; // limits 30 and 10
    } cases[] = {
        {"within", {20, 29, 11, 20}, {0, 0, 0, -1}, {0, 0, 0, -1}},
        {"run at the start", {31, 35, 20, 20}, {1, 2, 2, 0}, {0, 0, 0, -1}},
        {"run at the end", {20, 20, 5, 3, 9}, {0, 0, 0, -1}, {1, 3, 3, 2}},
        {"one sample", {20, 40, 20}, {1, 1, 1, 1}, {0, 0, 0, -1}},
        {"touching exactly", {20, 30, 20, 10, 20}, {1, 1, 1, 1}, {1, 1, 1, 3}},
        {"one short of the limits", {29, 11}, {0, 0, 0, -1}, {0, 0, 0, -1}},
        {"several runs", {31, 20, 31, 31, 31, 20, 31}, {3, 5, 3, 0}, {0, 0, 0, -1}},
        {"from one limit to the other", {40, 0, 40}, {2, 2, 1, 0}, {1, 1, 1, 1}},
        {"failure ends a run", {31, F, 31, 20}, {2, 2, 1, 0}, {0, 0, 0, -1}},
        {"only failures", {F, F}, {0, 0, 0, -1}, {0, 0, 0, -1}},
        {"single sample beyond", {50}, {1, 1, 1, 0}, {0, 0, 0, -1}},
    };
    AlarmLimits lim;
    lim.tempUp = 30;
    lim.tempDown = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tamseldevice d(tamseldevice::WorkingCopy{});
        // With 300 s between samples, each sample beyond a limit stands for a full interval: a
        // lone one lasts 300 s, not zero, and the five of "several runs" make 1500 s.
        fill(d, c.t, {}, 300);
        const DataSetAnalysis a = analyseAlarms(d, lim);
        for (auto [got, want] : {std::pair{a.temp.upper, c.upper}, std::pair{a.temp.lower, c.lower}}) {
            EXPECT_EQ(got.events, want.events);
            EXPECT_EQ(got.samplesBeyond, want.samples);
            EXPECT_EQ(got.longestSamples, want.longest);
            EXPECT_EQ(got.firstIndex, want.first);
            EXPECT_EQ(got.totalSeconds, want.samples * 300LL);
            EXPECT_EQ(got.longestSeconds, want.longest * 300LL);
        }
        // A set of failures only has no event and so counts as within its limits.
        EXPECT_EQ(a.withinLimits(), c.upper.events + c.lower.events == 0);
        EXPECT_FALSE(a.humi.present);
    }
}

TEST(AlarmEvents, HumidityFirstExtremesAndTheRedCellRule) {
    // Humidity limits 700 / 200; the humidity is beyond both once.
    tamseldevice d(tamseldevice::WorkingCopy{});
    // The temperatures stay well inside 30.0 and -10.0, so the events come from the humidity
    // alone: 700 touches the upper limit at index 1, and 100 lies below the lower one at index 3.
    fill(d, {5, 9, 9, 1, 1, 9}, {500, 700, 650, 100, 500, 500});
    status_response s{};
    setBe16(s.iUptemp, 300);
    setBe16(s.iDowntemp, -100);
    setBe16(s.iupshidu, 700);
    setBe16(s.idownshidu, 200);
    const DataSetAnalysis a = analyseAlarms(d, alarmLimits(s));
    EXPECT_TRUE(a.humi.present);
    EXPECT_EQ(a.humi.upper.firstIndex, 1);
    EXPECT_EQ(a.humi.lower.firstIndex, 3);
    EXPECT_EQ(a.humi.upper.events + a.humi.lower.events, 2);
    EXPECT_FALSE(a.withinLimits());
    EXPECT_EQ(a.temp.highestIndex, 1); // the first of the three 0.9 readings
    // The reading 1 occurs at 3 and 4; of equal extremes the first is kept.
    EXPECT_EQ(a.temp.lowestIndex, 3);
    EXPECT_EQ(a.humi.highestIndex, 1);
    EXPECT_EQ(a.humi.lowestIndex, 3);
    EXPECT_EQ(analysisSampleTime(d, 3) - analysisSampleTime(d, 0), 180);

    // A Fahrenheit logger with an upper limit of 30.0 °C: 86.0 °F counts, as its cell is red.
    setBe16(s.iUptemp, 300);
    s.iTemp = kFahrenheitUnit;
    // The record keeps its limit in tenths of °C whatever the unit, and alarmLimits converts it:
    // 300 * 1.8 + 320 = 860.
    const AlarmLimits f = alarmLimits(s);
    for (int v : {859, 860, 861}) {
        fill(d, {v});
        // The table colours a cell from its text while the analysis compares numbers. The two must
        // agree on both sides of the limit, or a report would contradict the table.
        const bool red = datatable::cellColour(2, datatable::tempText(v), f) == QColor(Qt::red);
        EXPECT_EQ(analyseAlarms(d, f).temp.upper.events == 1, red) << v;
        EXPECT_EQ(red, v >= 860) << v;
    }
}

// The lines as the summaries and reports print them: one time, or several times, in either language.
TEST(AnalysisText, OneTimeAndSeveralTimes) {
    status_response s{};
    setBe16(s.iUptemp, 300);
    setBe16(s.iDowntemp, 100);
    setBe16(s.iupshidu, 700);
    setBe16(s.idownshidu, 200);
    s.product_type[1] = 41;
    tamseldevice d(tamseldevice::WorkingCopy{});
    // Temperature above its upper limit once, below its lower limit twice; humidity never.
    fill(d, {200, 310, 200, 90, 200, 100, 200}, {500, 500, 500, 500, 500, 500, 500});
    const DateFormatter times;
    // The language is shared by the whole program, so it is put back at the end. The checks in the
    // loop are EXPECT and not ASSERT because a fatal one would return before that and leave later
    // tests in the wrong language.
    const QString lang = mytamsel::language();
    for (const char *l : {"en", "zh_CN"}) {
        mytamsel::setLanguage(QString::fromLatin1(l));
        const QString lines = analysisLines(s, d, kDefaultActivation, times).join('\n');
        SCOPED_TRACE(lines.toStdString());
        if (QLatin1String(l) == QLatin1String("en")) {
            // Only 310 is above 300, one sample of 60 s. Below, 90 and the 100 that touches the
            // limit are parted by a 200, so they make two events and two minutes.
            EXPECT_TRUE(lines.contains("upper limit: 1 time, 0:01:00 in all"));
            EXPECT_TRUE(lines.contains("lower limit: 2 times, 0:02:00 in all"));
            EXPECT_FALSE(lines.contains("1 times"));
        } else {
            EXPECT_TRUE(lines.contains(QStringLiteral("超过上限：1 次")));
            EXPECT_TRUE(lines.contains(QStringLiteral("低于下限：2 次")));
        }
    }
    mytamsel::setLanguage(lang);
}

TEST(RecordDigest, FixedByteOrder) {
    status_response s{};
    // Gives neighbouring bytes different values, so a byte left out, moved or swapped changes the
    // hash.
    for (size_t i = 0; i < sizeof s; ++i)
        reinterpret_cast<uint8_t *>(&s)[i] = static_cast<uint8_t>(i + 1);
    s.userinf[3] = 0; // the bytes after it do not count
    s.productinf[5] = 0;
    tamseldevice d(tamseldevice::WorkingCopy{});
    fill(d, {-5, 300}, {450, F});
    d.year = 2025;

    // The expected message is built by hand, not with the code under test. Changing its layout
    // would make digests already stored stop matching.
    QByteArray m("tamsel-record-v1");
    QByteArray rec(reinterpret_cast<const char *>(&s), 159);
    const int user = offsetof(status_response, userinf), number = offsetof(status_response, productinf);
    // What follows the first zero of each text is cleared before hashing: bytes 3 to 99 of the
    // user text, 5 to 9 of the number.
    for (int i = user + 3; i < user + 100; ++i)
        rec[i] = 0;
    for (int i = number + 5; i < number + 10; ++i)
        rec[i] = 0;
    m += rec;
    // Big-endian: the sample count 2, the year 2025 in two bytes, then month 3, day 1, hour 10,
    // minute 0 and second 0 in four bytes each, and last one byte that says humidity is present.
    m += QByteArray::fromHex("00000002"
                             "07e9"
                             "00000003"
                             "00000001"
                             "0000000a"
                             "00000000"
                             "00000000"
                             "01");
    // Two bytes per value, temperature and humidity by turns: -5 is fffb, 450 is 01c2, 300 is
    // 012c, and the failed humidity is hashed like any other value.
    m += QByteArray::fromHex("fffb"
                             "01c2"
                             "012c"
                             "22b8");
    EXPECT_EQ(recordDigest(s, d), QCryptographicHash::hash(m, QCryptographicHash::Sha256));
    // Of a data set that did not arrive whole, the count the logger announced follows the samples; a
    // count no more than arrived is no shortfall and adds nothing.
    EXPECT_EQ(recordDigest(s, d, 300),
              QCryptographicHash::hash(m + QByteArray::fromHex("0000012c"), QCryptographicHash::Sha256));
    EXPECT_EQ(recordDigest(s, d, 2), recordDigest(s, d));

    // Without humidity, no humidity bytes; the checksum byte and the text's tail never count.
    const QByteArray withHumi = recordDigest(s, d);
    // Clearing the flag alone is enough: its byte turns to 00 and the humidity values still in
    // memory drop out, leaving fffb and 012c.
    d.havehumi = 0;
    QByteArray t("tamsel-record-v1");
    t += rec;
    t += QByteArray::fromHex("00000002"
                             "07e9"
                             "00000003"
                             "00000001"
                             "0000000a"
                             "00000000"
                             "00000000"
                             "00");
    t += QByteArray::fromHex("fffb"
                             "012c");
    EXPECT_EQ(recordDigest(s, d), QCryptographicHash::hash(t, QCryptographicHash::Sha256));
    // None of these three may count: the checksum lies outside the 159 bytes hashed, userinf[50]
    // comes after the zero at 3, and the humidity is switched off.
    s.ichecksum ^= 0xFF;
    s.userinf[50] ^= 0xFF;
    d.humi[0] = 1;
    EXPECT_EQ(recordDigest(s, d), QCryptographicHash::hash(t, QCryptographicHash::Sha256));
    // The short form is the first 8 of the 32 bytes, in hex.
    EXPECT_EQ(digestShortHex(withHumi), digestHex(withHumi).left(16));
    EXPECT_EQ(digestHex(withHumi).size(), 64);
}

TEST(RecordDigest, AnyChangeShows) {
    status_response s{};
    setBe16(s.iUptemp, 300);
    tamseldevice d(tamseldevice::WorkingCopy{});
    fill(d, sinusoid(64000, 50, 100, 288), sinusoid(64000, 500, 100, 100));
    const QByteArray base = recordDigest(s, d);
    ASSERT_EQ(base.size(), 32);
    // Each entry makes one small change, from a single bit of a limit to the last of 64000
    // samples. The swap shows only because its two readings differ, 72 and 74 on this curve; it
    // proves that order counts and not just content.
    const std::vector<std::function<void(status_response &, tamseldevice &)>> changes = {
        [](status_response &r, tamseldevice &) { r.iUptemp[1] ^= 1; },
        [](status_response &r, tamseldevice &) { r.userinf[0] = 'A'; },
        [](status_response &, tamseldevice &t) { t.temp[63999] += 1; },
        [](status_response &, tamseldevice &t) { t.humi[0] += 1; },
        [](status_response &, tamseldevice &t) { t.iDowntempCount -= 1; },
        [](status_response &, tamseldevice &t) { t.sec += 1; },
        [](status_response &, tamseldevice &t) { std::swap(t.temp[10], t.temp[11]); },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        status_response r = s;
        // Each change works on fresh copies. If a copied device shared its samples with d, the
        // check after the loop would find the base digest altered.
        tamseldevice t = d;
        changes[i](r, t);
        EXPECT_NE(recordDigest(r, t), base) << i;
    }
    EXPECT_EQ(recordDigest(s, d), base);
}

// "Matches the stored digest" only while the record in memory is the stored one: a status record read
// from the logger since (after a stop or a clock setting) is not stored.
TEST(RecordDigest, TheDigestLineSaysStoredOnlyOfTheStoredRecord) {
    status_response s{};
    setBe16(s.iUptemp, 300);
    tamseldevice d(tamseldevice::WorkingCopy{});
    fill(d, {200, 210, 220});
    // Holds the digest as it was stored, with the outcome of checking it.
    const RecordCheck stored{RecordCheck::Verified, recordDigest(s, d)};
    const QString matches = msgf("msg255", {digestShortHex(stored.stored)});
    EXPECT_EQ(digestLine(s, d, stored, false), matches);
    status_response reread = s;
    // The check still says Verified, but the record now hashes to something else. The line must
    // therefore compare digests again and not rely on that state; it falls back to msg254 with the
    // new digest.
    reread.iWorkstats = 2; // stopped
    EXPECT_EQ(digestLine(reread, d, stored, false),
              msgf("msg254", {digestShortHex(recordDigest(reread, d))}));

    // A set stored short matches the digest stored with its announced count, before and after storing.
    d.data_number = 10;
    // Ten samples were announced and three are there, so the count 10 goes into the digest.
    // digestLine has to take it from data_number to arrive at the same value.
    const RecordCheck cut{RecordCheck::Verified, recordDigest(s, d, 10), 10};
    EXPECT_EQ(digestLine(s, d, cut, false), msgf("msg255", {digestShortHex(cut.stored)}));
    EXPECT_EQ(digestLine(s, d, RecordCheck{}, false), msgf("msg254", {digestShortHex(cut.stored)}));
}

TEST(CsvExport, ReadBackByPythonMatchesTheTable) {
    QTemporaryDir dir;
    // Across the spring change to summer time in Berlin (2026-03-29 02:00 local), every 30 minutes.
    tamseldevice th(tamseldevice::WorkingCopy{});
    // Starting at midnight in steps of 1800 s, the sample at index 4 falls exactly on the clock
    // change. The readings also cover negative, zero and failed values.
    fill(th, {-5, 0, 253, F, -400, 850, 1, 2, 3, 4}, {455, F, 1000, 0, 1, 2, 3, 4, 5, 6}, 1800);
    th.day = 29;
    th.hour = 0;
    tamseldevice t(tamseldevice::WorkingCopy{});
    fill(t, {775, F, -40}, {});
    t.humi[0] = 123; // not humidity samples: no column
    struct Case {
        const char *name;
        const tamseldevice *dev;
        bool fahrenheit;
    } cases[] = {{"th", &th, false}, {"t", &t, true}};

    const DateFormatter table(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QJsonObject expected;
    for (const Case &c : cases) {
        const tamseldevice &d = *c.dev;
        QJsonArray rows;
        for (int i = 0; i < d.iDowntempCount; ++i) {
            const bool hasHumi = d.iDownhumiCount > 0;
            // The expected cells come from the functions that fill the table, so file and table
            // cannot drift apart unnoticed. Numbering starts at 1, and the time is given both as
            // text and as a number; JSON numbers are doubles, which hold it exactly.
            rows.append(QJsonArray{
                i + 1, datatable::timeText(d, i, table), static_cast<double>(datatable::sampleTime(d, i)),
                datatable::tempText(d.temp[i]), hasHumi ? datatable::humiText(d.humi[i], true) : QString()});
        }
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".csv"));
        ASSERT_TRUE(writeCsv(path, d, c.fahrenheit));
        expected[QString::fromLatin1(c.name)] =
            QJsonObject{{QStringLiteral("path"), path},
                        {QStringLiteral("unit"), c.fahrenheit ? QStringLiteral("F") : QStringLiteral("C")},
                        {QStringLiteral("humidity"), d.iDownhumiCount > 0},
                        {QStringLiteral("failure"), datatable::tempText(F)},
                        {QStringLiteral("rows"), rows}};
    }
    const QString json = dir.filePath(QStringLiteral("expected.json"));
    QFile f(json);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(expected).toJson());
    // Closing writes out what is still buffered; the script started next must find the file
    // complete.
    f.close();

    QProcess py;
    // Error output joins the normal output, so the text shown on a failure includes a Python
    // traceback.
    py.setProcessChannelMode(QProcess::MergedChannels);
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TAMSEL_CSV_CHECK), json});
    // The script makes the comparison; exit code 0 means that it found the files as expected.
    ASSERT_TRUE(py.waitForFinished(60000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAll().toStdString();
}

TEST(CsvExport, FieldsTimesAndFailures) {
    // Quotes are added only around a field with a comma, a quote or a line break, and a quote
    // inside is doubled.
    EXPECT_EQ(csvField("plain"), "plain");
    EXPECT_EQ(csvField("a,b"), "\"a,b\"");
    EXPECT_EQ(csvField("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(csvField("two\r\nlines"), "\"two\r\nlines\"");
    // Berlin: winter and summer offsets.
    EXPECT_EQ(isoLocalTime(1767268800), "2026-01-01T13:00:00+01:00");
    // 14:00 UTC with two hours of summer time; the winter value above is 12:00 UTC with one.
    EXPECT_EQ(isoLocalTime(1783000800), "2026-07-02T16:00:00+02:00");

    QTemporaryDir dir;
    tamseldevice d(tamseldevice::WorkingCopy{});
    fill(d, {1, 2});
    const QString path = dir.filePath(QStringLiteral("keep.csv"));
    ASSERT_TRUE(writeCsv(path, d, false));
    QString error;
    // Uses the file just written as if it were a folder, so the second export cannot succeed. It
    // must report why and leave the first file as it was.
    EXPECT_FALSE(writeCsv(dir.filePath(QStringLiteral("keep.csv/inside.csv")), d, false, &error));
    EXPECT_FALSE(error.isEmpty());
    QFile back(path);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    // Compared byte for byte: UTF-8 degree sign, CRLF line ends, no humidity column. The literal
    // is split before the C because that letter is a hex digit and would be read as part of \xB0.
    EXPECT_EQ(back.readAll(), "number,time,temperature (\xC2\xB0"
                              "C)\r\n1,2026-03-01T10:00:00+01:00,0.1\r\n2,2026-03-01T10:01:00+01:00,0.2\r\n");
    // Nothing else left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}
