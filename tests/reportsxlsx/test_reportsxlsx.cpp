// The .xlsx workbook report read back by an independent reader (openpyxl, read_xlsx.py): every
// number a number with its format, every time a date-time, the alarm colours of the data table, the
// summary and analysis on the first sheet with the curve picture, the site's header and logo.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <optional>

#include "analysis/AnalysisText.h"
#include "core/DateFormatter.h"
#include "core/mytamsel.h"
#include "reports/XlsxReport.h"
#include "tests/reports/ReportFixture.h"

namespace {

// Paints a red diagonal on white at the given pixel size and returns the path of the PNG in the
// test's folder. The size matters more than the drawing: the summary test reads it back from the
// workbook. The painter is ended before the save because the image must be complete by then.
QString picture(const QTemporaryDir &dir, const char *name, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(QPen(Qt::red, 3));
    p.drawLine(0, h, w, 0);
    p.end();
    const QString path = dir.filePath(QLatin1String(name));
    img.save(path, "PNG");
    return path;
}

// One cell as the reader prints it. The type tag t is "n" for a number, "d" for a date-time and
// "s" for text in these tests; fmt is the number format and colour a six-digit RGB value.
struct Cell {
    QJsonValue v;
    QString t, fmt, colour;
};

// The reader's JSON with lookups by position. Sheets, rows and columns count from 0, so on the
// data sheet row 0 holds the headings and sample i lies in row 1 + i. A sheet index past the end
// gives an empty object, and the lookups then find nothing instead of failing.
struct Book {
    QJsonObject json;
    QJsonObject sheet(int i) const { return json["sheets"].toArray().at(i).toObject(); }
    std::optional<Cell> cell(int sheet, int r, int c) const {
        // The cells are a flat list carrying their own row and column, hence the search. The
        // parameter hides the method of the same name, so this-> is needed to call it.
        for (const QJsonValue &x : this->sheet(sheet)["cells"].toArray()) {
            const QJsonObject o = x.toObject();
            if (o["r"].toInt() == r && o["c"].toInt() == c)
                return Cell{o["v"], o["t"].toString(), o["fmt"].toString(), o["colour"].toString()};
        }
        // An absent cell is a normal answer, used to show that the table has ended. A test has to
        // check the result before it reads through it.
        return std::nullopt;
    }
    // The row of the first cell of column 0 holding text.
    int rowOf(int sheet, const QString &text) const {
        // The text must match exactly. A number in column 0 converts to an empty string, so it
        // cannot match a label.
        for (const QJsonValue &x : this->sheet(sheet)["cells"].toArray()) {
            const QJsonObject o = x.toObject();
            if (o["c"].toInt() == 0 && o["v"].toString() == text)
                return o["r"].toInt();
        }
        // Row -1 holds no cell, so passing this on to cell() gives nullopt, and a missing label
        // shows up as a missing value.
        return -1;
    }
    // The highest column index in use plus one, over all rows: cells in columns 0, 1 and 2 give 3,
    // and a sheet without cells gives 0.
    int columnCount(int sheet) const {
        int n = 0;
        for (const QJsonValue &x : this->sheet(sheet)["cells"].toArray())
            n = std::max(n, x.toObject()["c"].toInt() + 1);
        return n;
    }
};

// Runs the reader and parses what it prints on standard output. Standard error stays a separate
// channel, so a warning cannot spoil the JSON and still appears in the failure message. The checks
// are EXPECT because ASSERT cannot be used in a function that returns a value; output that does
// not parse yields an empty Book.
Book readBack(const QString &path) {
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TAMSEL_XLSX_READER), path});
    EXPECT_TRUE(py.waitForFinished(60000));
    const QByteArray out = py.readAllStandardOutput();
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    return Book{QJsonDocument::fromJson(out).object()};
}

// The language is global to the process, so it is set to English before and after a test, and the
// Chinese test cannot change the labels another one looks up. A second write() in the same test
// reuses the file name, but a Book already returned is held in memory and keeps its content.
class XlsxReport : public ::testing::Test {
protected:
    void SetUp() override { mytamsel::setLanguage(QStringLiteral("en")); }
    void TearDown() override { mytamsel::setLanguage(QStringLiteral("en")); }
    Book write(const ReportData &d) {
        const QString path = dir.filePath(QStringLiteral("report.xlsx"));
        EXPECT_TRUE(savexlsx(path, d));
        return readBack(path);
    }
    QTemporaryDir dir;
};

// Red marks an alarm or a sensor fault in both columns. Within the limits a temperature is green
// and a humidity blue.
constexpr const char *kRed = "FF0000", *kGreen = "00FF00", *kBlue = "0000FF";

// Samples go in as tenths and must come out as plain numbers: 299 becomes 29.9 and is green, 300
// becomes 30.0 and is red because it reaches the upper limit. 8888 is the record's value for a
// failed sensor.
TEST_F(XlsxReport, SamplesAreNumbersAndDateTimesColouredAgainstTheLimits) {
    ReportFixture f; // limits 30.0 / -10.0 °C, 80.0 / 20.0 %RH; a sample every five minutes
    f.setSamples({299, 300, -100, -99, 8888, 250}, {200, 201, 799, 800, 8888, 500});
    const Book b = write(f.data());
    ASSERT_EQ(b.json["sheets"].toArray().size(), 2);
    EXPECT_EQ(b.sheet(0)["name"].toString(), QStringLiteral("Summary"));
    EXPECT_EQ(b.sheet(1)["name"].toString(), QStringLiteral("Data"));
    EXPECT_EQ(b.cell(1, 0, 0)->v.toString(), QStringLiteral("Number"));
    EXPECT_EQ(b.cell(1, 0, 2)->v.toString(), QStringLiteral("Temp. °C"));
    EXPECT_EQ(b.cell(1, 0, 3)->v.toString(), QStringLiteral("Humidity %RH"));

    // An empty optional stands for a failed sensor: the cell must then hold the fault text instead
    // of a number.
    struct Expect {
        std::optional<double> temp;
        const char *tempColour;
        std::optional<double> humi;
        const char *humiColour;
    };
    // On a limit is an alarm, as in the data table; a sensor failure is said, never a number.
    const Expect rows[] = {{29.9, kGreen, 20.0, kRed}, {30.0, kRed, 20.1, kBlue},
                           {-10.0, kRed, 79.9, kBlue}, {-9.9, kGreen, 80.0, kRed},
                           {{}, kRed, {}, kRed},       {25.0, kGreen, 50.0, kBlue}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const auto num = b.cell(1, 1 + i, 0), time = b.cell(1, 1 + i, 1), t = b.cell(1, 1 + i, 2),
                   h = b.cell(1, 1 + i, 3);
        // The checks below read through all four optionals, so the test stops here if one is
        // empty.
        ASSERT_TRUE(num && time && t && h);
        EXPECT_EQ(num->t, QStringLiteral("n"));
        EXPECT_EQ(num->v.toDouble(), i + 1);
        EXPECT_EQ(time->t, QStringLiteral("d"));
        // Samples start at 10:00 and the minutes are padded to two digits: i = 1 gives 10:05:00
        // and i = 5 gives 10:25:00. More than twelve samples would pass the hour and need another
        // formula.
        EXPECT_EQ(time->v.toString(),
                  QStringLiteral("2024-03-01T10:%1:00").arg(i * 5, 2, 10, QLatin1Char('0')));
        EXPECT_EQ(time->fmt, QStringLiteral("yyyy-mm-dd hh:mm:ss"));
        // Temperature and humidity go through the same checks, differing in the expected value and
        // colour.
        for (const auto &[cell, want, colour] : {std::tuple{t, rows[i].temp, rows[i].tempColour},
                                                 std::tuple{h, rows[i].humi, rows[i].humiColour}}) {
            // Checked ahead of the split because a fault cell has a colour too.
            EXPECT_EQ(cell->colour, QLatin1String(colour));
            if (want) {
                EXPECT_EQ(cell->t, QStringLiteral("n"));
                EXPECT_DOUBLE_EQ(cell->v.toDouble(), *want);
                EXPECT_EQ(cell->fmt, QStringLiteral("0.0"));
            } else {
                EXPECT_EQ(cell->t, QStringLiteral("s"));
                EXPECT_EQ(cell->v.toString(), QStringLiteral("Sensor fault"));
            }
        }
    }
    // Six samples fill rows 1 to 6 under the headings, so row 7 must be empty.
    EXPECT_FALSE(b.cell(1, 7, 0)) << "no row after the last sample";
}

TEST_F(XlsxReport, SummaryAndAnalysisOnTheFirstSheetWithTheCurvePicture) {
    ReportFixture f;
    f.setSamples({299, 300, -100, -99, 250}, {200, 201, 799, 800, 500});
    const QString plot = picture(dir, "tmpplot.png", 1204, 428);
    ReportData d = f.data(plot);
    const Book b = write(d);

    // A label in column 0, its number in column 1 and its unit in column 2. A null unit leaves
    // column 2 unchecked.
    struct Row {
        const char *key;
        double value;
        const char *unit;
    };
    const Row numbers[] = {{"msg141", 5, nullptr},  {"msg142", 25.3, "°C"},  {"msg143", -5.0, "°C"},
                           {"msg144", 10.1, "°C"},  {"msg145", 30.0, "°C"},  {"msg146", -10.0, "°C"},
                           {"msg147", 60.1, "%RH"}, {"msg148", 30.0, "%RH"}, {"msg149", 45.5, "%RH"},
                           {"msg150", 80.0, "%RH"}, {"msg151", 20.0, "%RH"}};
    for (const Row &r : numbers) {
        SCOPED_TRACE(r.key);
        const int row = b.rowOf(0, msg(r.key));
        // Without this stop a missing label would go on as row -1 and be reported as a missing
        // value.
        ASSERT_GE(row, 0);
        const auto v = b.cell(0, row, 1);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->t, QStringLiteral("n"));
        EXPECT_DOUBLE_EQ(v->v.toDouble(), r.value);
        if (r.unit) {
            EXPECT_EQ(b.cell(0, row, 2)->v.toString(), QString::fromUtf8(r.unit));
        }
    }
    // Five samples five minutes apart run from 10:00 to 10:00 + 4 × 5 minutes = 10:20.
    const struct {
        const char *key;
        const char *when;
    } times[] = {{"msg152", "2024-03-01T10:00:00"}, {"msg153", "2024-03-01T10:20:00"}};
    for (const auto &t : times) {
        const auto v = b.cell(0, b.rowOf(0, msg(t.key)), 1);
        ASSERT_TRUE(v) << t.key;
        EXPECT_EQ(v->t, QStringLiteral("d")) << t.key;
        EXPECT_EQ(v->v.toString(), QLatin1String(t.when)) << t.key;
    }
    EXPECT_EQ(b.cell(0, b.rowOf(0, msg("msg138")), 1)->v.toString(), QStringLiteral("A123"));
    // Text outside ASCII must come back unchanged although the report's language is English.
    EXPECT_EQ(b.cell(0, b.rowOf(0, msg("msg137")), 1)->v.toString(), QStringLiteral("冷库一号"));
    // Every analysis line and the full digest, as the other reports word them.
    const DateFormatter fmt(d.datePattern);
    // The expected lines come from the shared functions, fed with the same data and date pattern
    // as the report. So this checks that all of them reach column 0 unaltered, and leaves their
    // wording to other tests.
    QStringList lines = analysisLines(*d.status, *d.dev, d.activation, fmt);
    lines << digestLine(*d.status, *d.dev, d.check, true);
    for (const QString &l : lines)
        EXPECT_GE(b.rowOf(0, l), 0) << l.toStdString();
    // The curve picture, whole, on the summary sheet; none on the data sheet.
    ASSERT_EQ(b.sheet(0)["pictures"].toArray().size(), 1);
    EXPECT_TRUE(b.sheet(1)["pictures"].toArray().isEmpty());
    // The embedded PNG must still have the pixel size it was painted with, which a scaled or
    // cropped copy would not.
    EXPECT_EQ(b.json["png_sizes"].toArray().at(0).toArray(), (QJsonArray{1204, 428}));
}

// A stored set's signature and approvals are the rows after the digest; a download not stored has none.
TEST_F(XlsxReport, SignatureAndApprovalsFollowTheDigest) {
    ReportFixture f;
    f.setSamples({299, 300}, {200, 201});
    const QString sig = msgf("msg467", {"2024-03-02T08:00:00Z", signedAndApproved().fingerprint});
    // The same signature line is looked for in a workbook without a proof first, so finding it
    // later is due to the proof set below.
    EXPECT_LT(write(f.data()).rowOf(0, sig), 0) << "a download not stored";
    f.check.kind = RecordCheck::Verified;
    f.proof = signedAndApproved();
    const ReportData d = f.data();
    const Book b = write(d);
    // Built from the changed check, because the check is one of the inputs to the digest line.
    const int digest = b.rowOf(0, digestLine(*d.status, *d.dev, d.check, true));
    // A missing digest would be -1 and make the next check expect the signature in row 0.
    ASSERT_GE(digest, 0);
    EXPECT_EQ(b.rowOf(0, sig), digest + 1);
    EXPECT_EQ(b.rowOf(0, proof::approvalLine(f.proof->approvals[0])), digest + 2);
    EXPECT_EQ(b.rowOf(0, proof::approvalLine(f.proof->approvals[1])), digest + 3);
}

// Samples are already in the logger's unit and must not be converted again: 860 is 86.0 °F, in row
// 2 as the second sample.
TEST_F(XlsxReport, TemperatureOnlyFahrenheitInChinese) {
    mytamsel::setLanguage(QStringLiteral("zh_CN"));
    ReportFixture f;
    f.st.product_type[1] = 40; // temperature only
    f.st.iTemp = kFahrenheitUnit;
    f.setSamples({700, 860}, {});
    const Book b = write(f.data());
    EXPECT_EQ(b.sheet(0)["name"].toString(), QStringLiteral("摘要"));
    EXPECT_EQ(b.sheet(1)["name"].toString(), QStringLiteral("数据"));
    EXPECT_EQ(b.cell(1, 0, 2)->v.toString(), QStringLiteral("温度°F"));
    EXPECT_EQ(b.columnCount(1), 3) << "no humidity column for a logger without humidity";
    // The label is looked up while Chinese is still set. An English label would be absent from
    // this workbook anyway and prove nothing.
    EXPECT_EQ(b.rowOf(0, msg("msg147")), -1) << "no humidity figures";
    EXPECT_DOUBLE_EQ(b.cell(1, 2, 2)->v.toDouble(), 86.0);
    EXPECT_EQ(b.cell(0, b.rowOf(0, msg("msg142")), 2)->v.toString(), QStringLiteral("°F"));
    EXPECT_TRUE(b.sheet(0)["pictures"].toArray().isEmpty()) << "no picture when none was painted";
}

TEST_F(XlsxReport, TheSitesHeaderAndLogoAboveTheSummary) {
    ReportFixture f;
    f.setRamp(3, true);
    ReportData d = f.data(picture(dir, "tmpplot.png", 1204, 428));
    d.options.header = {QStringLiteral("Apotheke Süd GmbH"), QStringLiteral("Lager 2"), QStringLiteral("QA"),
                        picture(dir, "logo.png", 300, 120)};
    const Book b = write(d);
    EXPECT_EQ(b.cell(0, 0, 0)->v.toString(), QStringLiteral("Apotheke Süd GmbH"));
    EXPECT_EQ(b.cell(0, 1, 0)->v.toString(), QStringLiteral("Lager 2"));
    EXPECT_EQ(b.cell(0, 2, 0)->v.toString(), QStringLiteral("QA"));
    // Company, site and department take rows 0 to 2, so the summary can start at row 3 at the
    // earliest.
    EXPECT_GT(b.rowOf(0, msg("msg138")), 2) << "the summary under the header";
    EXPECT_EQ(b.sheet(0)["pictures"].toArray().size(), 2) << "logo and curve";
    // The company is also read from outside the sheets' cells.
    EXPECT_EQ(b.json["company"].toString(), QStringLiteral("Apotheke Süd GmbH"));
}

// The parent folder does not exist, and the report must return false instead of creating it.
TEST_F(XlsxReport, AFolderThatCannotBeWrittenGivesNoWorkbook) {
    ReportFixture f;
    f.setRamp(3, true);
    const QString path = dir.filePath(QStringLiteral("missing/report.xlsx"));
    EXPECT_FALSE(savexlsx(path, f.data()));
    EXPECT_FALSE(QFile::exists(path));
}

// Month and minute both end up as mm, since a spreadsheet tells them apart by the hours or seconds
// beside them. HH and hh both become hh, and the AM/PM marker alone makes a clock 12-hour. Text in
// single quotes moves into double quotes.
TEST(SpreadsheetTimeFormat, DatePatternsBecomeNumberFormats) {
    const struct {
        const char *pattern, *format;
    } cases[] = {
        {"yyyy-MM-dd HH:mm:ss", "yyyy-mm-dd hh:mm:ss"},
        {"dd.MM.yy H:mm", "dd.mm.yy h:mm"},
        {"MM/dd/yyyy hh:mm:ss a", "mm/dd/yyyy hh:mm:ss AM/PM"},
        {"MM/dd/yyyy h:mm", "mm/dd/yyyy h:mm AM/PM"}, // a 12-hour clock needs its marker
        {"yyyy'年'MM'月'dd'日' HH:mm", "yyyy\"年\"mm\"月\"dd\"日\" hh:mm"},
        {"EEE d MMM yyyy", "ddd d mmm yyyy"},
        {"yyyy-MM-dd'T'HH:mm", "yyyy-mm-dd\"T\"hh:mm"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(spreadsheetTimeFormat(QString::fromUtf8(c.pattern)), QString::fromUtf8(c.format))
            << c.pattern;
}

} // namespace
