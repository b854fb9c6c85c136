// The text report compared as whole files: the header from the message texts with the arguments
// each piece must get, and literal sample lines.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include "analysis/AnalysisText.h"
#include "core/DateFormatter.h"
#include "core/mytamsel.h"
#include "reports/TextReport.h"
#include "tests/FileSizeLimit.h"
#include "tests/reports/ReportFixture.h"

namespace {
// The file is opened without text mode, so Qt leaves CR LF pairs as they are and the comparisons
// see the bytes on disk. A file that cannot be opened yields a marker instead of an empty array,
// so a missing report cannot pass for an empty one.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The 21 header pieces of the fixture's humidity logger in Celsius.
std::vector<QString> humidityHeader() {
    // The order is a contract with the tests below, which replace pieces by index: 0 is the title,
    // 5 the sample count, 6 to 10 temperature, 11 to 15 humidity, 16 and 17 the start and end
    // times, 18 the time format, 19 and 20 the unit lines. A piece added or moved here means
    // renumbering every headerChanges list and the insertion point at 19.
    return {
        msg("msg087"),
        msgf("msg085", {QStringLiteral("冷库一号")}),
        msgf("msg084", {"A123"}),
        msgf("msg083", {0, 5, 0}),
        msgf("msg082", {2, 5}),
        msgf("msg081", {4}),
        msgf("msg080", {25.3}),
        msgf("msg079", {-5.0}),
        msgf("msg078", {10.1}),
        msgf("msg074", {30.0}),
        msgf("msg073", {-10.0}),
        msgf("msg070", {60.1}),
        msgf("msg068", {30.0}),
        msgf("msg065", {45.5}),
        msgf("msg063", {80.0}),
        msgf("msg062", {20.0}),
        msgf("msg060", {"2024-03-01 10:00:00"}),
        msgf("msg058", {"2024-03-01 10:15:00"}),
        msgf("msg059", {"yyyy-MM-dd HH:mm:ss"}),
        msgf("msg057", {}),
        msgf("msg055", {}),
    };
}

// Header pieces are glued with nothing between them, so each must bring its own line end, while
// the sample lines get CR LF here.
QByteArray join(const std::vector<QString> &pieces, const QStringList &lines) {
    QString s;
    for (const QString &p : pieces)
        s += p;
    for (const QString &l : lines)
        s += l + "\r\n";
    return s.toUtf8();
}
} // namespace

class TextReport : public ::testing::Test {
protected:
    // The language is global state and one test below switches it to Chinese, so it is set again
    // before every test. It must come before any msg() or msgf() call that builds expected text.
    void SetUp() override { mytamsel::setLanguage("en"); }
    // GoogleTest builds a new fixture object per test, so each test has its own directory, deleted
    // with the object. Cases looping inside one test overwrite the same report.txt.
    QTemporaryDir dir;
    QString path() const { return dir.filePath("report.txt"); }
};

TEST_F(TextReport, WholeFiles) {
    // The text a failed reading prints in place of a number; samples of 8888 come out as this.
    const QString F = msg("msg187");
    const QString none;
    struct Case {
        const char *name;
        // Runs after the common samples are loaded, so it changes a filled fixture and can
        // override counts, settings or single samples.
        std::function<void(ReportFixture &)> setup;
        // Pieces not listed keep their humidityHeader() text, so a case names just what differs
        // from the Celsius humidity logger.
        std::vector<std::pair<int, QString>> headerChanges; // piece index → expected text
        QStringList lines;
    } cases[] = {
        {"humidity logger with failed readings",
         [](ReportFixture &) {},
         {},
         {"    1\t\t2024-03-01 10:00:00\t\t25.3\t\t60.1", "    2\t\t2024-03-01 10:05:00\t\t" + F + "\t\t30.0",
          "    3\t\t2024-03-01 10:10:00\t\t-5.0\t\t" + F,
          "    4\t\t2024-03-01 10:15:00\t\t" + F + "\t\t" + F}},
        {"temperature-only logger",
         [](ReportFixture &f) { f.st.product_type[1] = 40; },
         {{0, msg("msg088")},
          {11, msgf("msg069", {none})},
          {12, msgf("msg067", {none})},
          {13, msgf("msg064", {none})},
          {14, msgf("msg066", {none})},
          {15, msgf("msg061", {none})}},
         {"    1\t\t2024-03-01 10:00:00\t\t25.3\t\t   ", "    2\t\t2024-03-01 10:05:00\t\t" + F + "\t\t   ",
          "    3\t\t2024-03-01 10:10:00\t\t-5.0\t\t   ", "    4\t\t2024-03-01 10:15:00\t\t" + F + "\t\t   "}},
        {"Fahrenheit logger: limits converted and cut to tenths, samples as held",
         [](ReportFixture &f) {
             f.st.iTemp = kFahrenheitUnit;
             // Both limits are picked so that cutting and rounding differ: 78.08 must print as
             // 78.0 and 13.46 as 13.4, where rounding would give 78.1 and 13.5.
             setBe16(f.st.iUptemp, 256);    // 25.6 °C = 78.08 °F
             setBe16(f.st.iDowntemp, -103); // -10.3 °C = 13.46 °F
             // Changes the first sample but not the summaries that setSamples() left, so the
             // header still expects 25.3 while the first sample line shows 77.5. Neither is
             // converted: samples and summaries print as they are held, unlike the limits above.
             f.dev->temp[0] = 775;
         },
         {{6, msgf("msg077", {25.3})},
          {7, msgf("msg076", {-5.0})},
          {8, msgf("msg075", {10.1})},
          {9, msgf("msg072", {78.0})},
          {10, msgf("msg071", {13.4})},
          {19, msgf("msg056", {})},
          {20, msgf("msg054", {})}},
         {"    1\t\t2024-03-01 10:00:00\t\t77.5\t\t60.1", "    2\t\t2024-03-01 10:05:00\t\t" + F + "\t\t30.0",
          "    3\t\t2024-03-01 10:10:00\t\t-5.0\t\t" + F,
          "    4\t\t2024-03-01 10:15:00\t\t" + F + "\t\t" + F}},
        {"no samples: header only, the end one interval before the start",
         [](ReportFixture &f) { f.dev->iDowntempCount = f.dev->data_number = 0; },
         {{5, msgf("msg081", {0})}, {17, msgf("msg058", {"2024-03-01 09:55:00"})}},
         {}},
        // The end time is the last sample's that arrived, whatever the logger counted.
        {"a download that ended short says so after its count",
         [](ReportFixture &f) {
             // The logger counts 10 samples but 4 arrived, so the count piece gains the msg300
             // text with 4 and 10. The end time stays at 10:15, three intervals of 5 minutes after
             // 10:00.
             f.dev->data_number = 10;
             setBe16(f.st.iRecorditems, 10);
         },
         {{5, msgf("msg081", {4}) + msgf("msg300", {4, 10}) + "\r\n"}},
         {"    1\t\t2024-03-01 10:00:00\t\t25.3\t\t60.1", "    2\t\t2024-03-01 10:05:00\t\t" + F + "\t\t30.0",
          "    3\t\t2024-03-01 10:10:00\t\t-5.0\t\t" + F,
          "    4\t\t2024-03-01 10:15:00\t\t" + F + "\t\t" + F}},
        {"reopened from the database: its stored records are all there is",
         [](ReportFixture &f) {
             // The counts are the same as in the short download above; the NoDigest kind alone
             // makes the shortfall note disappear.
             f.dev->data_number = 10;
             setBe16(f.st.iRecorditems, 10);
             f.check.kind = RecordCheck::NoDigest;
         },
         {},
         {"    1\t\t2024-03-01 10:00:00\t\t25.3\t\t60.1", "    2\t\t2024-03-01 10:05:00\t\t" + F + "\t\t30.0",
          "    3\t\t2024-03-01 10:10:00\t\t-5.0\t\t" + F,
          "    4\t\t2024-03-01 10:15:00\t\t" + F + "\t\t" + F}},
        {"reopened after it was stored short: says so as the download did",
         [](ReportFixture &f) {
             f.dev->data_number = 12; // the record's count, read before the download
             setBe16(f.st.iRecorditems, 12);
             f.check.kind = RecordCheck::Verified;
             // The announced count wins over the 12 set above, so the note reads 4 of 10 and not 4
             // of 12.
             f.check.announced = 10;
         },
         {{5, msgf("msg081", {4}) + msgf("msg300", {4, 10}) + "\r\n"}},
         {"    1\t\t2024-03-01 10:00:00\t\t25.3\t\t60.1", "    2\t\t2024-03-01 10:05:00\t\t" + F + "\t\t30.0",
          "    3\t\t2024-03-01 10:10:00\t\t-5.0\t\t" + F,
          "    4\t\t2024-03-01 10:15:00\t\t" + F + "\t\t" + F}},
        {"logger without humidity: nothing from the humidity arrays or summaries",
         [](ReportFixture &f) {
             // The last case uses the same code with humidity samples present and expects them
             // printed. Together the two show that the humidity count, and not the product code
             // alone, decides whether humidity appears.
             f.st.product_type[1] = 77; // a code the layout takes for a humidity model
             f.dev->iDownhumiCount = 0; // the arrays still hold the previous logger's humidity
         },
         {{0, QString()},
          {11, msgf("msg069", {none})},
          {12, msgf("msg067", {none})},
          {13, msgf("msg064", {none})},
          {14, msgf("msg066", {none})},
          {15, msgf("msg061", {none})}},
         {"    1\t\t2024-03-01 10:00:00\t\t25.3\t\t   ", "    2\t\t2024-03-01 10:05:00\t\t" + F + "\t\t   ",
          "    3\t\t2024-03-01 10:10:00\t\t-5.0\t\t   ", "    4\t\t2024-03-01 10:15:00\t\t" + F + "\t\t   "}},
        {"fewer humidity than temperature samples: no humidity beyond them",
         [](ReportFixture &f) { f.dev->iDownhumiCount = 2; },
         {},
         {"    1\t\t2024-03-01 10:00:00\t\t25.3\t\t60.1", "    2\t\t2024-03-01 10:05:00\t\t" + F + "\t\t30.0",
          "    3\t\t2024-03-01 10:10:00\t\t-5.0\t\t   ", "    4\t\t2024-03-01 10:15:00\t\t" + F + "\t\t   "}},
        {"unknown model: no title, humidity layout",
         [](ReportFixture &f) { f.st.product_type[1] = 77; },
         {{0, QString()}},
         {"    1\t\t2024-03-01 10:00:00\t\t25.3\t\t60.1", "    2\t\t2024-03-01 10:05:00\t\t" + F + "\t\t30.0",
          "    3\t\t2024-03-01 10:10:00\t\t-5.0\t\t" + F,
          "    4\t\t2024-03-01 10:15:00\t\t" + F + "\t\t" + F}},
    };
    for (const Case &c : cases) {
        ReportFixture f;
        // Values are in tenths, so 253 prints as 25.3, and 8888 marks a failed reading. The four
        // pairs cover both good, temperature failed, humidity failed and both failed.
        f.setSamples({253, 8888, -50, 8888}, {601, 300, 8888, 8888});
        // Must run before the expected header is built, because the count, the analysis lines and
        // the digest below are all taken from the changed fixture.
        c.setup(f);
        std::vector<QString> header = humidityHeader();
        // Follows the temperature count after setup; a case that lists piece 5 itself overrides
        // this in the loop below.
        header[5] = msgf("msg081", {f.dev->iDowntempCount});
        // Replacements go in before the insertion at 19, which shifts the unit pieces; done
        // afterwards, indices 19 and 20 would hit the inserted lines.
        for (const auto &[i, text] : c.headerChanges)
            header[i] = text;
        // The analysis lines and the full digest follow the time format, before the unit lines.
        std::vector<QString> added;
        // The expected lines come from the same helper functions the program offers, so this test
        // pins where they stand in the report and not their wording.
        for (const QString &line : analysisLines(f.st, *f.dev, kDefaultActivation, DateFormatter()))
            added.push_back(line + QStringLiteral("\r\n"));
        added.push_back(digestLine(f.st, *f.dev, f.check, true) + QStringLiteral("\r\n"));
        header.insert(header.begin() + 19, added.begin(), added.end());
        // A failed assertion leaves the whole test, so later cases do not run; the comparison
        // below merely records a mismatch and goes on.
        ASSERT_TRUE(save2txt(path(), f.data())) << c.name;
        EXPECT_EQ(readAll(path()), join(header, c.lines)) << c.name;
    }
}

// A stored set's report says what its signature and approvals hold to after its digest, a line each;
// a download not stored says nothing of them. What the database hands back cannot start a line.
TEST_F(TextReport, SignatureAndApprovalsFollowTheDigest) {
    // Must equal the fingerprint that signedAndApproved() puts in the proof, since the expected
    // lines are built from it.
    const QString fp = QStringLiteral("0a1b 2c3d 4e5f 6071 8293 a4b5 c6d7 e8f9");
    const struct {
        const char *name;
        std::function<void(proof::SetProof &)> setup; // nullptr: not stored
        // In the note expected from ben, the line break is spelled out as backslash characters
        // inside quotes, so his text stays on the approval's own line and cannot pose as a
        // signature line.
        QStringList lines;
    } cases[] = {
        {"not stored", nullptr, {}},
        {"signed, two approvals",
         [](proof::SetProof &) {},
         {msgf("msg467", {"2024-03-02T08:00:00Z", fp}),
          msgf("msg472", {"reviewed", "anna", "2024-03-02T09:00:00Z", fp, ""}),
          msgf("msg473", {"approved", "ben", "2024-03-02T10:00:00Z", fp, " \"ok\\r\\nSignature: fine\""})}},
        {"stored before signatures were kept",
         [](proof::SetProof &p) {
             // With the approvals emptied, the msg491 line is expected after the signature line.
             p.state = proof::SetProof::NotSigned;
             p.approvals.clear();
         },
         {msg("msg468"), msg("msg491")}},
        {"signed by a key not trusted",
         [](proof::SetProof &p) {
             p.state = proof::SetProof::Untrusted;
             // Keeps the first approval, anna's, so one approval line follows.
             p.approvals.resize(1);
         },
         {msgf("msg469", {fp}), msgf("msg472", {"reviewed", "anna", "2024-03-02T09:00:00Z", fp, ""})}},
        {"changed after it was signed",
         [](proof::SetProof &p) {
             p.state = proof::SetProof::Broken;
             p.approvals.clear();
         },
         {msg("msg470"), msg("msg491")}},
        {"the proof's tables unread: nothing said of approvals",
         [](proof::SetProof &p) {
             // Approvals are empty here as well, yet no msg491 line is expected: when the tables
             // could not be read, having none is not reported as a fact.
             p.state = proof::SetProof::Unread;
             p.approvals.clear();
         },
         {msg("msg471")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReportFixture f;
        f.setSamples({253, 8888}, {601, 300});
        if (c.setup) {
            // Set before digestLine() is called below, so that the expected digest line and the
            // report describe the same check.
            f.check.kind = RecordCheck::Verified;
            f.proof = signedAndApproved();
            c.setup(*f.proof);
        }
        ASSERT_TRUE(save2txt(path(), f.data()));
        const QString text = QString::fromUtf8(readAll(path()));
        const QString digest = digestLine(f.st, *f.dev, f.check, true) + QStringLiteral("\r\n");
        // The text between the digest line and the Celsius unit line is cut out and compared
        // whole, so an extra line fails as surely as a missing one. For the set not stored, that
        // stretch must be empty.
        const qsizetype from = text.indexOf(digest);
        ASSERT_GE(from, 0);
        const qsizetype to = text.indexOf(msgf("msg057", {}), from);
        ASSERT_GT(to, from);
        QString expected;
        for (const QString &l : c.lines)
            expected += l + QStringLiteral("\r\n");
        EXPECT_EQ(text.mid(from + digest.size(), to - from - digest.size()), expected);
    }
}

TEST_F(TextReport, NumberingLineEndsAndNoByteOrderMark) {
    ReportFixture f;
    // Ten thousand samples bring the number to five digits, the full width of the padded column.
    f.setRamp(10000, true);
    ASSERT_TRUE(save2txt(path(), f.data()));
    const QByteArray file = readAll(path());
    EXPECT_FALSE(file.startsWith("\xEF\xBB\xBF"));
    // Sample n lies n - 1 intervals after the start: the seventh is 30 minutes after 10:00. The
    // last is 9999 × 5 = 49995 minutes on, or 34 days, 17 hours and 15 minutes, which gives 5
    // April 03:15.
    EXPECT_TRUE(file.contains("\r\n    7\t\t2024-03-01 10:30:00\t\t20.6\t\t50.6\r\n"));
    EXPECT_TRUE(file.endsWith("\r\n10000\t\t2024-04-05 03:15:00\t\t24.9\t\t50.9\r\n"));
    // Adding 2 skips the line end before the first sample, so the counts below cover sample lines
    // alone.
    const QByteArray samples = file.mid(file.indexOf("\r\n    1\t\t") + 2);
    EXPECT_EQ(samples.count("\r\n"), 10000);
    EXPECT_EQ(samples.count('\n'), 10000); // no bare line feeds
}

TEST_F(TextReport, ChineseLocalization) {
    // Switched before any text is looked up, so the expected messages are in Chinese too.
    mytamsel::setLanguage("zh_CN");
    ReportFixture f;
    f.setSamples({8888}, {500});
    ASSERT_TRUE(save2txt(path(), f.data()));
    const QString text = QString::fromUtf8(readAll(path()));
    EXPECT_TRUE(text.startsWith(msg("msg087")));
    EXPECT_TRUE(text.contains(QStringLiteral("冷库一号")));
    EXPECT_TRUE(text.endsWith("    1\t\t2024-03-01 10:00:00\t\t" + msg("msg187") + "\t\t50.0\r\n"));
}

TEST_F(TextReport, UndecodableUserTextAndUnwritablePath) {
    ReportFixture f;
    // The length is given explicitly, so exactly these three bytes are passed. Text that cannot be
    // decoded must not stop the report; its header piece is expected without any user text.
    f.setUserBytes(QByteArray("\x81\x20\xFF", 3));
    f.setSamples({100}, {500});
    ASSERT_TRUE(save2txt(path(), f.data()));
    EXPECT_TRUE(QString::fromUtf8(readAll(path())).contains(msgf("msg085", {QString()})));

    // The parent directories do not exist; the save must report failure and leave nothing at that
    // path.
    const QString bad = dir.filePath("no/such/dir/report.txt");
    EXPECT_FALSE(save2txt(bad, f.data()));
    EXPECT_FALSE(QFile::exists(bad));
}

// A write that fails part-way (the file system refuses to let the file grow) leaves the file that was
// there, and no piece of the new one under any name.
TEST_F(TextReport, AWriteThatFailsPartWayLeavesTheFileThatWasThere) {
    {
        // The inner block closes the file, and so flushes it, before the report is saved over it.
        QFile old(path());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the report written last week\r\n");
    }
    ReportFixture f;
    f.setRamp(16000, true);
    // Starts as true so that the check below passes only if the save itself returned false.
    bool written = true;
    {
        // A sample line takes about 40 bytes, so 16000 of them come to some 640000 bytes against a
        // limit of 65536, and the write fails well after it has begun. The block keeps the limit
        // to the save.
        const FileSizeLimit limit(64 * 1024); // the report of 16000 samples is larger
        ASSERT_TRUE(limit.set());
        written = save2txt(path(), f.data());
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(readAll(path()), QByteArray("the report written last week\r\n"));
    // A leftover temporary file would show up as a second entry here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("report.txt")});
}
