// The PDF report read back with the poppler tools: page count and document information, the first
// page's rows, the data pages' layout, colours and fonts.
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "analysis/AnalysisText.h"
#include "core/DateFormatter.h"
#include "core/mytamsel.h"
#include "reports/PdfReport.h"
#include "tests/reports/PopplerTools.h"
#include "tests/reports/ReportFixture.h"

namespace {
// Holds the one QGuiApplication of the test program. Qt's fonts need it, so it must exist before
// the first report is drawn and stay until the last test has ended.
class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Static because QGuiApplication keeps a reference to argc and the argv pointer; both must
        // live as long as the application does.
        static int argc = 1;
        static char name[] = "test_reports_pdf";
        static char *argv[] = {name, nullptr};
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    // Destroys the application here, after the last test, rather than leaving it to the end of the
    // process.
    void TearDown() override { app.reset(); }
    std::unique_ptr<QGuiApplication> app;
};
// Runs during static initialisation, so the environment is registered before the tests start.
// GoogleTest takes ownership of the object; it must not be deleted here.
const auto *guiEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

// Pixels of one colour family inside a box given in page points (top-left origin).
int countPixels(const QImage &img, QRectF pts, int dpi, const std::function<bool(QColor)> &pred) {
    // PDF points are 1/72 inch: at 144 dpi one point is two pixels, at 72 dpi exactly one.
    const qreal s = dpi / 72.0;
    // QRect's right() and bottom() are the last pixel inside, so the loops below include them. A
    // box of 478 × 280 points at 72 dpi is counted as exactly 478 × 280 pixels.
    const QRect r = QRectF(pts.topLeft() * s, pts.bottomRight() * s).toRect();
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (pred(img.pixelColor(x, y)))
                ++n;
    return n;
}
// The colour tests ask for a strong main channel and weak others, so the paler pixels at the
// smoothed edges of a letter count for none. No pixel can pass two of them: magenta needs blue
// above 200, where red needs it below 90.
bool isRed(QColor c) {
    return c.red() > 200 && c.green() < 90 && c.blue() < 90;
}
bool isGreen(QColor c) {
    return c.green() > 200 && c.red() < 90 && c.blue() < 90;
}
bool isBlue(QColor c) {
    return c.blue() > 200 && c.red() < 90 && c.green() < 90;
}
bool isMagenta(QColor c) {
    return c.red() > 200 && c.blue() > 200 && c.green() < 60;
}
// A data-page cell of row r (0 = first sample row) between x0 and x1, in top-left points.
QRectF cell(int r, qreal x0, qreal x1) {
    // Rows are 12 points high and begin at y = 42; one point is left off on every side to keep a
    // neighbour's ink out. Row 2 is thus read from y = 67 to 77.
    return QRectF(x0 + 1, 42 + 12 * r + 1, x1 - x0 - 2, 10);
}
} // namespace

// Every test gets its own temporary directory, removed with the fixture, and starts in English.
class PdfReport : public ::testing::Test {
protected:
    // The language is shared by the whole program. Setting it before each test keeps one that ends
    // in Chinese, or stops early at an ASSERT, from changing the next.
    void SetUp() override { mytamsel::setLanguage("en"); }
    // Writes the fixture's report and returns its path, which is the same at each call: a second
    // report replaces the first, so read the first one before writing again. The sample counts
    // come from the device, as setSamples left them. A failure is recorded with EXPECT, since
    // ASSERT cannot be used in a function that returns a value.
    QString write(const ReportFixture &f, const QString &plot = QString()) {
        const QString path = dir.filePath("report.pdf");
        EXPECT_TRUE(writePdfReport(path, f.data(plot), f.dev->iDowntempCount, f.dev->iDownhumiCount));
        return path;
    }
    QTemporaryDir dir;
};

// One first page, then a data page for each 120 samples begun: 0 samples give 1 page, 1 and 120
// give 2, and 121 start a third.
TEST_F(PdfReport, DocumentInformationAndPageCount) {
    struct Case {
        int samples, pages;
    } cases[] = {{0, 1}, {1, 2}, {120, 2}, {121, 3}};
    for (const Case &c : cases) {
        ReportFixture f;
        f.setRamp(c.samples, true);
        const QString path = write(f);
        EXPECT_EQ(pdfPageCount(path), c.pages) << c.samples;
        const QString info = pdfInfo(path);
        // The title and creator a report carries when its options set none; the line break in the
        // pattern makes sure that nothing follows them.
        EXPECT_TRUE(info.contains(QRegularExpression("Title:\\s+My PDF File\n"))) << info.toStdString();
        EXPECT_TRUE(info.contains(QRegularExpression("Creator:\\s+My Name\n")));
        EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+612 x 792 pts")));
    }
}

TEST_F(PdfReport, DataPagesHoldOneHundredTwentySamplesInTwoGroups) {
    ReportFixture f;
    // One sample more than a data page holds, so that page 2 is full and page 3 has a single row.
    f.setRamp(121, true);
    const QString path = write(f);
    const QString page2 = pdfPageText(path, 2);
    const QString page3 = pdfPageText(path, 3);
    // Each sample prints its date once, so counting the date counts the samples on the page.
    EXPECT_EQ(page2.count("2024-03-01"), 120);
    // First row: sample 1 on the left, sample 61 on the right; last row ends with sample 120.
    EXPECT_TRUE(page2.contains(QRegularExpression(
        R"(\b1\s+2024-03-01 10:00:00\s+20\.0\s+50\.0\s+61\s+2024-03-01 15:00:00\s+21\.0\s+50\.0)")));
    // A dot does not match a line break, so samples 60 and 120 must stand on the same line. Sample
    // 60 lies 59 intervals of five minutes after 10:00, at 14:55; sample 120 lies 119 intervals
    // after it, at 19:55.
    EXPECT_TRUE(
        page2.contains(QRegularExpression(R"(\b60\s+2024-03-01 14:55:00.*\b120\s+2024-03-01 19:55:00)")));
    EXPECT_EQ(page3.count("2024-03-"), 1);
    // Sample 121 has index 120: 600 minutes after 10:00 is 20:00, the ramp gives 200 + 120 % 50 =
    // 220 tenths, and humidity 500 + 120 % 30 = 500 tenths.
    EXPECT_TRUE(page3.contains(QRegularExpression(R"(\b121\s+2024-03-01 20:00:00\s+22\.0\s+50\.0)")));
    EXPECT_TRUE(page3.contains(msgf("msg157", {3})));
    EXPECT_TRUE(page2.contains(msg("msg160")));
    // Twice on the page, once for each of the two groups of samples.
    EXPECT_EQ(page2.count(msg("msg158")), 2);
    EXPECT_EQ(page2.count(msg("msg161")), 2);
}

// The summary values expected here are those the fixture puts into the device, not values worked
// out from the samples: the ramp's highest reading is 20.2, yet the report must show 25.3. The end
// time does follow the samples: the third of them lies two intervals after 10:00:00, at 10:10:00.
TEST_F(PdfReport, FirstPageRows) {
    ReportFixture f;
    f.setRamp(3, true);
    const QString page1 = pdfPageText(write(f), 1);
    const QStringList rows = {
        msg("msg026"),
        msg("msg137") + "\\s+" + QStringLiteral("冷库一号"),
        msg("msg138") + "\\s+A123",
        msg("msg139") + "\\s+00:05:00 HH:MM:SS",
        msg("msg140") + "\\s+2\\.5 H",
        msg("msg141") + "\\s+3\\b",
        msg("msg142") + "\\s+25\\.3 °C",
        msg("msg143") + "\\s+-5\\.0 °C",
        msg("msg144") + "\\s+10\\.1 °C",
        msg("msg145") + "\\s+30\\.0 °C",
        msg("msg146") + "\\s+-10\\.0 °C",
        msg("msg147") + "\\s+60\\.1 %RH",
        msg("msg148") + "\\s+30\\.0 %RH",
        msg("msg149") + "\\s+45\\.5 %RH",
        msg("msg150") + "\\s+80\\.0 %RH",
        msg("msg151") + "\\s+20\\.0 %RH",
        msg("msg152") + "\\s+2024-03-01 10:00:00",
        msg("msg153") + "\\s+2024-03-01 10:10:00",
        msg("msg154") + "\\s+yyyy-MM-dd HH:mm:ss",
        msg("msg155") + "\\s+°C",
        msg("msg156") + "\\s+%RH",
        msgf("msg157", {1}),
    };
    // Each search starts where the last match ended, so the rows must also come in this order. A
    // miss stops the test, as there would be no position to go on from.
    qsizetype at = 0;
    for (const QString &row : rows) {
        const auto m = QRegularExpression(row).match(page1, at);
        ASSERT_TRUE(m.hasMatch()) << row.toStdString() << "\n" << page1.toStdString();
        at = m.capturedEnd();
    }
}

// Word boxes that share more than a sliver of the page.
QStringList overlappingWords(const QList<PdfWord> &words) {
    QStringList found;
    // Each pair is looked at once, so a collision is reported once.
    for (int i = 0; i < words.size(); ++i)
        for (int j = i + 1; j < words.size(); ++j) {
            const PdfWord &a = words[i], &b = words[j];
            // The shared width and height; either is negative when the boxes lie apart in that
            // direction. Words beside each other on a line share height but no width, hence both
            // must exceed half a point. Boxes from 10 to 20 and from 18 to 30 share 2 points.
            const double dx = std::min(a.xMax, b.xMax) - std::max(a.xMin, b.xMin);
            const double dy = std::min(a.yMax, b.yMax) - std::max(a.yMin, b.yMin);
            if (dx > 0.5 && dy > 0.5)
                found << a.text + " / " + b.text;
        }
    return found;
}

// The analysis figures beside the summary: however many lines they take, in either language, no text
// of the first page runs into another, nothing is smaller than the data pages' 8 points, and what the
// first page has no room for follows on a page after the data pages, which the first page names.
TEST_F(PdfReport, AnalysisFiguresNeverOverlapTheFirstPage) {
    struct Case {
        const char *lang, *pattern;
        bool allLimits, shortDownload; // a download that ended short says so beside the count
    } cases[] = {
        {"en", "yyyy-MM-dd HH:mm:ss", false, false},
        {"en", "yyyy-MM-dd HH:mm:ss", true, false},
        {"zh_CN", "yyyy-MM-dd HH:mm:ss", true, false},
        {"en", "EEEE, d MMMM yyyy 'at' HH:mm:ss", true, false},
        {"zh_CN", "EEEE, d MMMM yyyy 'at' HH:mm:ss", true, false},
        {"en", "yyyy-MM-dd HH:mm:ss", true, true},
        {"zh_CN", "yyyy-MM-dd HH:mm:ss", false, true},
    };
    // A plain white picture in the curve's place: it takes up its room but adds no words.
    QImage plot(1204, 428, QImage::Format_RGB32);
    plot.fill(Qt::white);
    const QString plotFile = dir.filePath("plot.png");
    ASSERT_TRUE(plot.save(plotFile));
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " " + c.pattern + (c.allLimits ? " all limits" : "") +
                     (c.shortDownload ? " short" : ""));
        mytamsel::setLanguage(c.lang);
        ReportFixture f; // limits 30.0 / -10.0 °C and 80.0 / 20.0 %RH
        std::vector<int> t, h;
        // 130 samples fill one data page and begin a second. With allLimits, every run of 20
        // crosses each limit at a different sample: 31.0 and -12.0 °C at indices 3 and 9, 85.0 and
        // 15.0 %RH at 5 and 14. Normal readings lie between them, so the crossings stay separate
        // and make the analysis long. Without it, all values stay inside the limits.
        for (int i = 0; i < 130; ++i) {
            t.push_back(c.allLimits ? (i % 20 == 3 ? 310 : i % 20 == 9 ? -120 : 200) : 200 + i % 7);
            h.push_back(c.allLimits ? (i % 20 == 5 ? 850 : i % 20 == 14 ? 150 : 500) : 500);
        }
        f.setSamples(t, h);
        // Only after setSamples, which sets this count to the number of samples. Now 600 are
        // announced and 130 are there.
        if (c.shortDownload)
            f.dev->data_number = 600;
        // The report data holds pointers into the fixture, so f must outlive d.
        ReportData d = f.data(plotFile);
        d.datePattern = QString::fromLatin1(c.pattern);
        const QString path = dir.filePath("analysis.pdf");
        ASSERT_TRUE(writePdfReport(path, d, 130, 130));

        const int pages = pdfPageCount(path);
        ASSERT_GE(pages, 3); // the first page and two data pages at least
        const QList<PdfWord> first = pdfPageWords(path, 1);
        EXPECT_EQ(overlappingWords(first).join("; ").toStdString(), "");
        // The box of a word is taller than its font size, so 8.5 is a lower bound for the height
        // of 8-point text.
        for (const PdfWord &w : first)
            EXPECT_GE(w.yMax - w.yMin, 8.5) << w.text.toStdString();

        // Every character of every analysis line is printed (a line that wraps inside a Chinese word
        // splits it), on the first page or after the data pages.
        QStringList printed;
        for (const PdfWord &w : first)
            printed << w.text;
        // Two data pages follow the first page, so a fourth page can only be the analysis carried
        // on; any other number of pages fails below.
        const bool continued = pages == 4;
        if (continued) {
            const QList<PdfWord> last = pdfPageWords(path, 4);
            EXPECT_EQ(overlappingWords(last).join("; ").toStdString(), "");
            for (const PdfWord &w : last)
                printed << w.text;
            EXPECT_TRUE(pdfPageText(path, 4).contains(msg("msg350")));
            EXPECT_TRUE(pdfPageText(path, 4).contains(msgf("msg157", {4})));
            // Looked for word by word, since the sentence may be broken over several lines in its
            // column.
            for (const QString &word : msgf("msg349", {4}).split(' '))
                EXPECT_TRUE(printed.contains(word)) << word.toStdString();
        } else {
            EXPECT_EQ(pages, 3);
        }
        if (c.shortDownload) {
            for (const QString &word : msgf("msg301", {600}).split(' ', Qt::SkipEmptyParts))
                EXPECT_TRUE(printed.contains(word)) << word.toStdString();
        }
        // The same pattern as the report's, or the expected lines would show their times
        // differently from the printed ones.
        const DateFormatter times(d.datePattern);
        // Counts how often each character was printed; every analysis line then takes its own
        // characters away. A count below zero means that text was lost: if the lines need twelve
        // "7" and eleven were printed, the twelfth fails. The counts run on over all lines, so one
        // line cannot use the characters of another. Order is not looked at.
        QHash<QChar, int> left;
        for (const QString &word : printed)
            for (QChar ch : word)
                ++left[ch];
        for (const QString &line : analysisLines(f.st, *f.dev, d.activation, times)) {
            // The extracted words hold no blanks, so those of the line are left out too.
            const QString chars = QString(line).remove(' ');
            for (QChar ch : chars)
                EXPECT_GE(--left[ch], 0) << "'" << QString(ch).toStdString() << "' of " << line.toStdString();
        }
    }
    mytamsel::setLanguage("en");
}

// Each case changes one thing in a report of three samples and lists patterns that must and must
// not be found on page 1. With no sample the end time is the start less one interval, 09:55. In
// the delay byte 0x20 is 2.0 hours, while 0x03 is 0.5 and not 0.3. For the unknown model 77 the
// humidity summary depends on whether there are humidity samples; model 40 leaves it out although
// the samples are there.
TEST_F(PdfReport, FirstPageVariants) {
    struct Case {
        const char *name;
        std::function<void(ReportFixture &)> setup;
        QStringList present, absent;
    } cases[] = {
        {"no sample: end one interval before the start",
         [](ReportFixture &f) { f.setRamp(0, false); },
         {msg("msg153") + "\\s+2024-03-01 09:55:00"},
         {}},
        {"delay 0x20", [](ReportFixture &f) { f.st.iDelay = 0x20; }, {"\\b2\\.0 H"}, {}},
        {"delay 0x03", [](ReportFixture &f) { f.st.iDelay = 0x03; }, {"\\b0\\.5 H"}, {}},
        {"temperature-only model",
         [](ReportFixture &f) { f.st.product_type[1] = 40; },
         {msg("msg025")},
         {"60\\.1", "80\\.0", "20\\.0 %RH"}},
        {"Fahrenheit limits",
         [](ReportFixture &f) {
             // The limits stay stored in tenths of °C and are converted for printing: 25.0 °C
             // becomes 25 × 1.8 + 32 = 77.0 °F, and the fixture's -10.0 °C becomes 14.0 °F.
             f.st.iTemp = kFahrenheitUnit;
             setBe16(f.st.iUptemp, 250);
         },
         {msg("msg145") + "\\s+77\\.0 °F", msg("msg146") + "\\s+14\\.0 °F", msg("msg155") + "\\s+°F"},
         {"°C"}},
        {"logger without humidity: no humidity summary left from an earlier one",
         [](ReportFixture &f) {
             // The device still holds the humidity summary set by the fixture, 60.1 / 30.0 / 45.5,
             // while the ramp now brings no humidity samples; the old figures must not be printed.
             f.st.product_type[1] = 77;
             f.setRamp(3, false);
         },
         {},
         {"60\\.1", "30\\.0 %RH", "45\\.5", "80\\.0", "20\\.0 %RH"}},
        {"unknown model: no title",
         [](ReportFixture &f) { f.st.product_type[1] = 77; },
         {"60\\.1 %RH"},
         {"Tamsel"}},
    };
    for (const Case &c : cases) {
        ReportFixture f;
        // The ramp comes before the case's setup, so that a case can replace the samples with its
        // own.
        f.setRamp(3, true);
        c.setup(f);
        const QString page1 = pdfPageText(write(f), 1);
        for (const QString &p : c.present)
            EXPECT_TRUE(page1.contains(QRegularExpression(p))) << c.name << ": " << p.toStdString() << "\n"
                                                               << page1.toStdString();
        for (const QString &p : c.absent)
            EXPECT_FALSE(page1.contains(QRegularExpression(p))) << c.name << ": " << p.toStdString();
    }
}

// Three of the ten records the logger announced arrived: "3 of 10 records", whatever the language, and
// the end time is the third sample's. A data set reopened from the database has its count as stored.
TEST_F(PdfReport, AShortDownloadIsNOfMRecordsOnTheFirstPage) {
    for (const char *language : {"en", "zh_CN"}) {
        SCOPED_TRACE(language);
        mytamsel::setLanguage(language);
        ReportFixture f;
        f.setRamp(3, true);
        // After setRamp, which sets both announced counts to the number of samples.
        f.dev->data_number = 10;
        setBe16(f.st.iRecorditems, 10);
        // Escaped so that the message is matched literally, whatever characters it holds.
        const QString shortOf = QRegularExpression::escape(msgf("msg301", {10}));
        QString page1 = pdfPageText(write(f), 1);
        EXPECT_TRUE(page1.contains(QRegularExpression(msg("msg141") + "\\s+3 " + shortOf)))
            << page1.toStdString();
        // Worked out from the samples received: two intervals after 10:00. Ten records would have
        // ended at 10:45.
        EXPECT_TRUE(page1.contains(QRegularExpression(msg("msg153") + "\\s+2024-03-01 10:10:00")));
        // Nothing but the kind of check changes between the two reports; the announced count is
        // still 10, so it is the kind alone that takes the note away.
        f.check.kind = RecordCheck::Verified;
        page1 = pdfPageText(write(f), 1);
        EXPECT_FALSE(page1.contains(QRegularExpression(shortOf)));
        EXPECT_TRUE(page1.contains(QRegularExpression(msg("msg141") + "\\s+3\\b")));
    }
}

// A stored set's signature and approvals follow the analysis figures, where those go; a download not
// stored says nothing of them.
TEST_F(PdfReport, SignatureAndApprovalsFollowTheAnalysis) {
    ReportFixture f;
    f.setRamp(3, true);
    // Removes all white space, so that a line found in the text matches however it was wrapped on
    // the page. What is searched for must be squeezed in the same way.
    auto squeezed = [](QString t) { return t.remove(QRegularExpression(QStringLiteral("\\s+"))); };
    auto wholeText = [&](const QString &path) { return squeezed(runTool("pdftotext", {"-raw", path, "-"})); };
    // The fixture as it stands is a download without a proof.
    EXPECT_FALSE(wholeText(write(f)).contains(QStringLiteral("Signature:")));

    f.check.kind = RecordCheck::Verified;
    f.proof = signedAndApproved();
    const QString text = wholeText(write(f));
    const QString fp = f.proof->fingerprint;
    // The last analysis line marks where the signature may begin. It is built here a second time,
    // so activation and date pattern must agree with those the report uses.
    const QString analysisEnd =
        squeezed(analysisLines(f.st, *f.dev, kDefaultActivation, DateFormatter()).last());
    const QString sig = squeezed(msgf("msg467", {"2024-03-02T08:00:00Z", fp}));
    const QString first = squeezed(msgf("msg472", {"reviewed", "anna", "2024-03-02T09:00:00Z", fp, ""}));
    // The second approval's signature does not hold, so it has a message of its own. Its comment
    // contains a line break followed by "Signature: fine"; the break must be printed as the
    // visible characters \r\n, or the comment could pass for a line of the report.
    const QString second = squeezed(
        msgf("msg473", {"approved", "ben", "2024-03-02T10:00:00Z", fp, " \"ok\\r\\nSignature: fine\""}));
    // indexOf gives -1 for a text that is missing. Testing the first position against zero is
    // enough, since each of the others must be greater than the one before it.
    const qsizetype a = text.indexOf(analysisEnd), b = text.indexOf(sig), c = text.indexOf(first),
                    d = text.indexOf(second);
    EXPECT_TRUE(a >= 0 && a < b && b < c && c < d) << a << " " << b << " " << c << " " << d << "\n"
                                                   << text.toStdString();
}

// The model decides on the humidity summary of the first page, but the data pages go by the number
// of humidity samples.
TEST_F(PdfReport, TemperatureOnlyModelStillPrintsHumiditySamples) {
    ReportFixture f;
    f.st.product_type[1] = 40;
    f.setSamples({250}, {555});
    EXPECT_TRUE(pdfPageText(write(f), 2).contains(QRegularExpression(R"(25\.0\s+55\.5)")));
    // setSamples with an empty list sets the humidity count to 0 and leaves the earlier 555 in the
    // device's array, so this also shows that the count is obeyed. Nothing may follow the
    // temperature on its line.
    f.setSamples({250}, {});
    EXPECT_TRUE(pdfPageText(write(f), 2).contains(QRegularExpression("25\\.0\\s*\n")));
}

// Text of at most 50 bytes without a blank is drawn large. Longer text, or text with a blank, is
// drawn small, in lines that end at a blank or after 25 bytes. A two-byte character is not cut:
// "AB" and eleven characters make 24 bytes, the twelfth takes bytes 25 and 26, and the first line
// is therefore 26 bytes long. The 30 letters after it give lines of 25 and 5.
TEST_F(PdfReport, UserTextLargeOrSmall) {
    struct Case {
        const char *name;
        QByteArray bytes;
        QStringList lines; // the lines as drawn, one box each (a long one wraps inside its box)
        bool small;
    } cases[] = {
        {"short, no blank", toGBK(QStringLiteral("冷库一号")), {QStringLiteral("冷库一号")}, false},
        {"50 bytes", QByteArray(50, 'x'), {QString(50, 'x')}, false},
        {"51 bytes",
         QByteArray(25, 'a') + QByteArray(25, 'b') + "c",
         {QString(25, 'a'), QString(25, 'b'), "c"},
         true},
        {"short with a blank", "Cold room", {"Cold", "room"}, true},
        {"a two-byte character across the 25th byte",
         "AB" + toGBK(QString(12, QChar(0x51B7))) + QByteArray(30, 'z'),
         {"AB" + QString(12, QChar(0x51B7)), QString(25, 'z'), QString(5, 'z')},
         true},
    };
    for (const Case &c : cases) {
        ReportFixture f;
        f.setUserBytes(c.bytes);
        f.setRamp(1, true);
        QList<PdfWord> words;
        // The part of the first page where the user text is drawn, at the top right; other words
        // are left out.
        for (const PdfWord &w : pdfPageWords(write(f), 1))
            if (w.xMin > 400 && w.yMin > 30 && w.yMin < 75)
                words.append(w);
        ASSERT_GE(words.size(), 1) << c.name;
        QStringList got;
        for (const PdfWord &w : words)
            got << w.text;
        // Compared without separators, because a long text wraps inside its box and then comes
        // back as several words.
        EXPECT_EQ(got.join(""), c.lines.join("")) << c.name;
        // The height of the box tells the two sizes apart: under 11 points is the small one.
        for (const PdfWord &w : words)
            EXPECT_EQ(w.yMax - w.yMin < 11, c.small) << c.name << " height " << w.yMax - w.yMin;
        if (c.small)
            for (int i = 1; i < words.size(); ++i)
                if (words[i].xMin < words[i - 1].xMin) { // a new line lies 10 points lower
                    EXPECT_NEAR(words[i].yMin - words[i - 1].yMin, 10, 0.5) << c.name;
                    // Each expected small line is a single word, so the word's index is also the
                    // line's. value() gives an empty text past the end of the list, which fails
                    // the comparison without ending the program.
                    EXPECT_EQ(words[i].text, c.lines.value(int(i))) << c.name;
                }
    }
}

TEST_F(PdfReport, ValuesAtLimitsInRedOthersGreenAndBlue) {
    ReportFixture f;
    // upper 30.0, lower -10.0 °C; humidity 80.0 / 20.0 %
    f.setSamples({300, 250, -100, 8888}, {800, 500, 200, 8888});
    const QString path = write(f);
    const int dpi = 144;
    const QImage page = pdfPageImage(path, 2, dpi);
    ASSERT_FALSE(page.isNull());
    // Serves both columns, as temperature and humidity reach their limits in the same rows.
    const bool tempRed[] = {true, false, true, true};
    for (int r = 0; r < 4; ++r) {
        // The temperature column runs from x = 184 to 241, humidity from 241 to 309.
        const QRectF t = cell(r, 184, 241), h = cell(r, 241, 309);
        // A few pixels are enough, as the exact number depends on the font's shapes; the opposite
        // colour must be missing altogether.
        EXPECT_GT(countPixels(page, t, dpi, tempRed[r] ? isRed : isGreen), 5) << r;
        EXPECT_EQ(countPixels(page, t, dpi, tempRed[r] ? isGreen : isRed), 0) << r;
        EXPECT_GT(countPixels(page, h, dpi, tempRed[r] ? isRed : isBlue), 5) << r;
        EXPECT_EQ(countPixels(page, cell(r, 12, 54), dpi, isRed), 0) << r; // numbers stay black
    }
    // Expected as often as 8888 stands among the samples: once as temperature, once as humidity.
    EXPECT_EQ(pdfPageText(path, 2).count(msg("msg187")), 2);
}

// The data table's rule: a Fahrenheit limit is held in whole tenths (truncated toward zero), and a
// sample on it has reached it.
TEST_F(PdfReport, FahrenheitDataPage) {
    // The second case shows the truncation. 78.08 is held as 78.0, so a sample of 780 is red,
    // which it would not be against the exact value. -22.18 is held as -22.1, so -221 is red;
    // rounded down to -22.2 it would be green.
    struct Case {
        int upC, downC; // tenths of °C
        int samples[4]; // tenths of °F: on the upper limit, below it, on the lower limit, above it
    } cases[] = {
        {250, -100, {770, 769, 140, 141}},   // 77.0 and 14.0 °F exactly
        {256, -301, {780, 779, -221, -220}}, // 78.08 and -22.18 °F, held as 78.0 and -22.1
    };
    for (const Case &c : cases) {
        ReportFixture f;
        f.st.iTemp = kFahrenheitUnit;
        setBe16(f.st.iUptemp, c.upC);
        setBe16(f.st.iDowntemp, c.downC);
        // Humidity stays at 50.0, inside its limits; only the temperature cells are looked at.
        f.setSamples({c.samples[0], c.samples[1], c.samples[2], c.samples[3]}, {500, 500, 500, 500});
        const QString path = write(f);
        EXPECT_EQ(pdfPageText(path, 2).count(msg("msg159")), 2);
        const QImage page = pdfPageImage(path, 2, 144);
        const bool red[] = {true, false, true, false};
        for (int r = 0; r < 4; ++r) {
            EXPECT_GT(countPixels(page, cell(r, 184, 241), 144, red[r] ? isRed : isGreen), 5)
                << c.upC << " sample " << c.samples[r];
            EXPECT_EQ(countPixels(page, cell(r, 184, 241), 144, red[r] ? isGreen : isRed), 0)
                << c.upC << " sample " << c.samples[r];
        }
    }
}

TEST_F(PdfReport, CurvePictureOnFirstPage) {
    QImage plot(1204, 428, QImage::Format_RGB32);
    // A colour nothing else on the page uses, so each magenta pixel belongs to the picture.
    plot.fill(QColor(255, 0, 255));
    const QString plotFile = dir.filePath("tmpplot.png");
    ASSERT_TRUE(plot.save(plotFile));
    ReportFixture f;
    f.setRamp(2, true);
    // The picture spans 481.6 × 285.3 points from (62, 50) up, that is from y = 456.7 down to 742.
    const QRectF inside(64, 460, 478, 280), outside(560, 460, 40, 280);
    QImage page = pdfPageImage(write(f, plotFile), 1, 72);
    // At 72 dpi a point is a pixel, so the count equals the area: the picture must fill the box
    // without a gap.
    EXPECT_EQ(countPixels(page, inside, 72, isMagenta), 478 * 280);
    EXPECT_EQ(countPixels(page, outside, 72, isMagenta), 0);
    // A picture that cannot be found does not stop the report: write still expects success, and
    // the place stays free of the picture.
    page = pdfPageImage(write(f, dir.filePath("missing.png")), 1, 72);
    EXPECT_EQ(countPixels(page, inside, 72, isMagenta), 0);
}

TEST_F(PdfReport, ChineseTextsUseAFontThatCoversThem) {
    mytamsel::setLanguage("zh_CN");
    ReportFixture f;
    f.setRamp(2, true);
    const QString path = write(f);
    const QString page1 = pdfPageText(path, 1);
    EXPECT_TRUE(page1.contains(msg("msg026"))) << page1.toStdString();
    EXPECT_TRUE(page1.contains(QRegularExpression(msg("msg137") + "\\s+" + QStringLiteral("冷库一号"))));
    EXPECT_TRUE(pdfPageText(path, 2).contains(msg("msg161")));
    // The test needs a WenQuanYi font installed, since it looks for that name among the document's
    // fonts.
    EXPECT_TRUE(pdfFonts(path).contains("WenQuanYi")) << pdfFonts(path).toStdString();
    // The title starts at the Chinese left edge.
    for (const PdfWord &w : pdfPageWords(path, 1))
        if (w.text.startsWith("Tamsel")) {
            // The number that msg180 begins with is the title's left edge in points.
            EXPECT_NEAR(w.xMin, leadingInt(msg("msg180")), 1.5);
        }
}

TEST_F(PdfReport, LatinTextInTheHelveticaStandInChineseFaceOnlyWhereNeeded) {
    // The face the system puts in Helvetica's place, as the PDF names it.
    const QString standIn = runTool("fc-match", {"-f", "%{family[0]}", "Helvetica"}).remove(' ');
    // Which font stands in for Helvetica depends on the machine, so fontconfig is asked. An empty
    // answer must stop the test, because every text contains the empty string and the checks below
    // would prove nothing.
    ASSERT_FALSE(standIn.isEmpty());
    ReportFixture f;
    f.setRamp(2, true);
    // The fixture's own user text is Chinese and would bring the Chinese face in by itself.
    f.setUserText(QStringLiteral("Cold room 7"));
    QString fonts = pdfFonts(write(f));
    EXPECT_TRUE(fonts.contains(standIn)) << standIn.toStdString() << "\n" << fonts.toStdString();
    EXPECT_FALSE(fonts.contains("WenQuanYi")) << fonts.toStdString();
    // A Chinese user text brings the Chinese face in, for itself.
    f.setUserText(QStringLiteral("冷库一号"));
    fonts = pdfFonts(write(f));
    EXPECT_TRUE(fonts.contains(standIn) && fonts.contains("WenQuanYi")) << fonts.toStdString();
}

// The report must come out the same when it is not written on the main thread. 250 samples need
// three data pages, which with the first page makes four.
TEST_F(PdfReport, SameReportFromAWorkerThread) {
    ReportFixture f;
    f.setRamp(250, true);
    const QString mainPath = write(f);
    // A path of its own, as the main thread's report is still needed for the comparison.
    const QString workerPath = dir.filePath("worker.pdf");
    bool ok = false;
    // The function captures local variables by reference; that holds because wait() below returns
    // only when the thread has ended. For the same reason ok can be read afterwards without a
    // lock.
    QThread *t = QThread::create(
        [&] { ok = writePdfReport(workerPath, f.data(), f.dev->iDowntempCount, f.dev->iDownhumiCount); });
    t->start();
    t->wait();
    delete t;
    ASSERT_TRUE(ok);
    EXPECT_EQ(pdfPageCount(workerPath), 4);
    for (int page = 1; page <= 4; ++page)
        EXPECT_EQ(pdfPageText(workerPath, page), pdfPageText(mainPath, page)) << page;
}

// Missing directories are not created: the call returns false and leaves no file behind.
TEST_F(PdfReport, UncreatableDocumentWritesNothing) {
    ReportFixture f;
    f.setRamp(2, true);
    const QString bad = dir.filePath("no/such/dir/report.pdf");
    EXPECT_FALSE(writePdfReport(bad, f.data(), 2, 2));
    EXPECT_FALSE(QFile::exists(bad));
}

// The page size, paper and header together: on US Letter and A4, in both languages, with and without
// the site's header, every word of every page lies on its page and no word runs into another; the
// header stands above everything else on the first page only.
TEST_F(PdfReport, BothPapersBothLanguagesFitWithoutOverlap) {
    struct Case {
        PaperSize paper;
        const char *lang, *size;
        bool header;
    } cases[] = {
        {PaperSize::Letter, "en", "612 x 792", false},   {PaperSize::A4, "en", "595 x 842", false},
        {PaperSize::Letter, "zh_CN", "612 x 792", true}, {PaperSize::A4, "zh_CN", "595 x 842", true},
        {PaperSize::A4, "en", "595 x 842", true},        {PaperSize::Letter, "en", "612 x 792", true},
    };
    QImage plot(1204, 428, QImage::Format_RGB32);
    plot.fill(Qt::white);
    const QString plotFile = dir.filePath("plot.png");
    ASSERT_TRUE(plot.save(plotFile));
    QImage logo(400, 200, QImage::Format_ARGB32);
    // Half transparent, so that a picture with an alpha channel is drawn as well.
    logo.fill(QColor(0, 0, 255, 128));
    const QString logoFile = dir.filePath("logo.png");
    ASSERT_TRUE(logo.save(logoFile));
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " " + c.size + (c.header ? " header" : ""));
        mytamsel::setLanguage(c.lang);
        ReportFixture f;
        std::vector<int> t, h;
        for (int i = 0; i < 130; ++i) { // alarms of every limit: the analysis takes its whole column
            t.push_back(i % 20 == 3 ? 310 : i % 20 == 9 ? -120 : 200);
            h.push_back(i % 20 == 5 ? 850 : i % 20 == 14 ? 150 : 500);
        }
        f.setSamples(t, h);
        ReportData d = f.data(plotFile);
        d.options.paper = c.paper;
        if (c.header)
            d.options.header = {QStringLiteral("Apotheke am Markt e.K."), QStringLiteral("Lager Süd"),
                                QStringLiteral("Qualitätssicherung"), logoFile};
        const QString path = dir.filePath("paper.pdf");
        ASSERT_TRUE(writePdfReport(path, d, 130, 130));
        const QString info = pdfInfo(path);
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+%1 pts").arg(c.size))))
            << info.toStdString();
        // In points, the unit of the word boxes it is compared with.
        const QSizeF page = reportPageSize(d.options);
        const int pages = pdfPageCount(path);
        ASSERT_GE(pages, 3);
        for (int n = 1; n <= pages; ++n) {
            SCOPED_TRACE(n);
            const QList<PdfWord> words = pdfPageWords(path, n);
            ASSERT_FALSE(words.isEmpty());
            EXPECT_EQ(overlappingWords(words).join("; ").toStdString(), "");
            for (const PdfWord &w : words) {
                EXPECT_GE(w.xMin, 0) << w.text.toStdString();
                EXPECT_GE(w.yMin, 0) << w.text.toStdString();
                EXPECT_LE(w.xMax, page.width()) << w.text.toStdString();
                EXPECT_LE(w.yMax, page.height()) << w.text.toStdString();
            }
            // "Apotheke" occurs only in the header's first text, so finding it on a page means
            // that the header was drawn there.
            const bool company = std::any_of(words.begin(), words.end(), [](const PdfWord &w) {
                return w.text == QLatin1String("Apotheke");
            });
            EXPECT_EQ(company, c.header && n == 1);
        }
        if (c.header) {
            // The header's words above the band's rule, everything else below it.
            const QStringList headerWords =
                QStringLiteral("Apotheke am Markt e.K. Lager Süd Qualitätssicherung").split(' ');
            // The line between header and report lies 4 points above the header's full height.
            // Words are told apart by their text alone, so no header word may also occur elsewhere
            // on the first page.
            for (const PdfWord &w : pdfPageWords(path, 1)) {
                if (headerWords.contains(w.text))
                    EXPECT_LT(w.yMax, kReportHeaderHeight - 4) << w.text.toStdString();
                else
                    EXPECT_GT(w.yMin, kReportHeaderHeight - 4) << "[" << w.text.toStdString() << "]";
            }
            const QString images = runTool("pdfimages", {"-list", "-f", "1", "-l", "1", path});
            // Two pictures are expected, the curve and the logo. pdfimages lists a transparency
            // mask as "smask", which the pattern does not match, so the logo's mask is not
            // counted.
            EXPECT_EQ(images.count(QRegularExpression("\n\\s*1\\s+\\d+\\s+image")), 2)
                << images.toStdString();
        }
    }
    mytamsel::setLanguage("en");
}

// Title and author go into the document information, where the author appears as pdfinfo's
// "Creator". Neither is printed on the page.
TEST_F(PdfReport, TitleAndAuthorAsSetOtherwiseAsAlways) {
    ReportFixture f;
    f.setRamp(2, true);
    ReportData d = f.data();
    d.options.pdfTitle = QStringLiteral("Temperaturprotokoll Kühlraum 3");
    d.options.pdfAuthor = QStringLiteral("Apotheke am Markt");
    const QString path = dir.filePath("titled.pdf");
    ASSERT_TRUE(writePdfReport(path, d, 2, 2));
    const QString info = pdfInfo(path);
    EXPECT_TRUE(
        info.contains(QRegularExpression(QStringLiteral("Title:\\s+Temperaturprotokoll Kühlraum 3\n"))))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Creator:\\s+Apotheke am Markt\n"))));
    EXPECT_FALSE(pdfPageText(path, 1).contains(QStringLiteral("Apotheke"))) << "no header unless one is set";
}

// An archival report is PDF/A-1b: it says so in its XMP metadata and embeds every font; the report
// as it always was says nothing of the kind.
TEST_F(PdfReport, ArchivalReportCarriesItsPdfAIdentification) {
    for (const char *lang : {"en", "zh_CN"}) {
        SCOPED_TRACE(lang);
        mytamsel::setLanguage(lang);
        ReportFixture f;
        f.setRamp(130, true);
        ReportData d = f.data();
        d.options.archival = true;
        d.options.paper = PaperSize::A4;
        const QString path = dir.filePath("archival.pdf");
        ASSERT_TRUE(writePdfReport(path, d, 130, 130));
        const QString meta = runTool("pdfinfo", {"-meta", path});
        // XMP may hold a property as an element or as an attribute, so the value may follow either
        // ">" or an equals sign and a quote.
        EXPECT_TRUE(meta.contains(QRegularExpression(QStringLiteral("pdfaid:part(>|=\")1"))))
            << meta.toStdString();
        EXPECT_TRUE(meta.contains(QRegularExpression(QStringLiteral("pdfaid:conformance(>|=\")B"))))
            << meta.toStdString();
        // pdffonts: name, type, encoding, then "emb sub uni object ID"; every font embedded.
        const QStringList lines = pdfFonts(path).split('\n', Qt::SkipEmptyParts).mid(2);
        ASSERT_FALSE(lines.isEmpty());
        for (const QString &l : lines) {
            const QStringList cols = l.split(' ', Qt::SkipEmptyParts);
            ASSERT_GE(cols.size(), 5) << l.toStdString();
            // Counted from the right, since a font's type may hold blanks, as in "CID TrueType".
            // The last five columns are emb, sub, uni and the two numbers of the object ID, so emb
            // is the fifth from the end.
            EXPECT_EQ(cols.at(cols.size() - 5), QStringLiteral("yes")) << l.toStdString();
        }
        EXPECT_EQ(pdfPageCount(path), 3);
        EXPECT_TRUE(pdfPageText(path, 2).contains(msg("msg161")));

        d.options.archival = false;
        // Replaces the archival file at the same path, so the second reading sees only the
        // ordinary report.
        ASSERT_TRUE(writePdfReport(path, d, 130, 130));
        EXPECT_FALSE(runTool("pdfinfo", {"-meta", path}).contains(QStringLiteral("pdfaid")));
    }
    mytamsel::setLanguage("en");
}
