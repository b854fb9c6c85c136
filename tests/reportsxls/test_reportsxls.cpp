// Writes workbooks with the Excel report and the BIFF8 writer and has check_xls.py (python3-xlrd plus
// its own record parser) read them back: cells, formats, colours, widths, the shared string table and
// the picture.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <optional>
#include <thread>
#include <vector>

#include "core/mytamsel.h"
#include "core/textcodec.h"
#include "reports/ExcelReport.h"
#include "reports/xls/XlsWorkbook.h"

namespace {

// A curve-sized picture; a band of noise keeps the PNG large enough to need CONTINUE records.
QString makePicture(const QTemporaryDir &dir) {
    QImage img(1204, 428, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(QPen(Qt::red, 3));
    p.drawLine(40, 380, 1160, 60);
    p.setPen(QPen(Qt::blue, 3));
    p.drawLine(40, 60, 1160, 380);
    p.setPen(QPen(Qt::black, 2));
    p.drawRect(20, 20, 1164, 388);
    p.end();
    uint32_t seed = 12345;
    for (int y = 400; y < 420; ++y)
        for (int x = 0; x < img.width(); ++x) {
            seed = seed * 1103515245u + 12345u;
            img.setPixel(x, y, seed >> 8);
        }
    const QString path = dir.filePath(QStringLiteral("tmpplot.png"));
    img.save(path, "PNG");
    return path;
}

// Runs the reader on one workbook; the script prints what differs.
void check(const QString &caseName, const QString &xls, const QString &png) {
    QProcess py;
    py.setProcessChannelMode(QProcess::MergedChannels);
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TAMSEL_XLS_CHECK), caseName, xls, png});
    ASSERT_TRUE(py.waitForFinished(120000));
    EXPECT_EQ(py.exitCode(), 0) << caseName.toStdString() << ":\n" << py.readAll().toStdString();
}

struct ReportCase {
    const char *name;
    bool chinese;
    int model;
    bool fahrenheit;
    int upTemp, downTemp; // tenths of °C, as the record holds them
    int upHumi, downHumi;
    std::vector<int> temp, humi;
    int imaxtemp, imintemp, ipjtemp, imaxhumi, iminhumi, ipjhumi;
    const char *pattern;
};

// Limits chosen so that values sit on, just inside and just outside them; the expected cells are in
// check_xls.py under the same names.
const ReportCase kCases[] = {
    {"humidity_en",
     false,
     41,
     false,
     300,
     -100,
     800,
     200,
     {299, 300, -100, -99, 8888, 250},
     {200, 201, 799, 800, 8888, 500},
     300,
     -100,
     -5,
     800,
     200,
     500,
     "yyyy-MM-dd HH:mm:ss"},
    {"temponly_en",
     false,
     40,
     false,
     250,
     0,
     800,
     200,
     {0, 1, 249, 250},
     {500, 500, 500, 500},
     250,
     0,
     125,
     0,
     0,
     0,
     "yyyy-MM-dd HH:mm:ss"},
    {"fahrenheit_zh", // limits 25.6 °C = 78.08 °F and -10.3 °C = 13.46 °F: 780 and 134 tenths
     true,
     42,
     true,
     256,
     -103,
     900,
     100,
     {780, 779, 135, 134, 8888},
     {100, 101, 899, 900, 8888},
     770,
     140,
     455,
     900,
     100,
     500,
     "dd/MM/yyyy HH:mm"},
    {"empty_en", false, 50, false, 300, -100, 800, 200, {}, {}, 0, 0, 0, 0, 0, 0, "yyyy-MM-dd HH:mm:ss"},
    {"othermodel_zh",
     true,
     7,
     false,
     300,
     -100,
     800,
     200,
     {123, 8888},
     {456, 8888},
     123,
     123,
     123,
     456,
     456,
     456,
     "yyyy-MM-dd HH:mm:ss"},
};

struct Fixture {
    status_response st{};
    tamseldevice dev;
    QString pattern;

    explicit Fixture(const ReportCase &c) {
        st.product_type[1] = static_cast<uint8_t>(c.model);
        st.iHour1 = 0;
        st.iMin1 = 1;
        st.iSecs1 = 30;
        setBe16(st.iUptemp, c.upTemp);
        setBe16(st.iDowntemp, c.downTemp);
        setBe16(st.iupshidu, c.upHumi);
        setBe16(st.idownshidu, c.downHumi);
        st.iTemp = c.fahrenheit ? kFahrenheitUnit : 0x31;
        setBe16(st.iYear3, 2024);
        st.iMon3 = 5;
        st.iDay3 = 6;
        st.iHour3 = 7;
        st.iMin3 = 8;
        st.iSecs3 = 9;
        setBe16(st.iRecorditems, static_cast<int>(c.temp.size()));
        const QByteArray user = toGBK(QStringLiteral("冷库A区"));
        memcpy(st.userinf, user.constData(), user.size());
        memcpy(st.productinf, "SN-0042", 7);
        st.iDelay = 0x11;

        dev.year = 2024;
        dev.mon = 5;
        dev.day = 6;
        dev.hour = 7;
        dev.min = 38;
        dev.sec = 50;
        dev.recordinterval = 90;
        for (size_t i = 0; i < c.temp.size(); ++i) {
            dev.temp[i] = static_cast<int16_t>(c.temp[i]);
            dev.humi[i] = static_cast<int16_t>(c.humi[i]);
        }
        dev.iDowntempCount = static_cast<int>(c.temp.size());
        dev.iDownhumiCount = static_cast<int>(c.humi.size());
        dev.havehumi = c.humi.empty() ? 0 : 1;
        dev.imaxtemp = c.imaxtemp;
        dev.imintemp = c.imintemp;
        dev.ipjtemp = c.ipjtemp;
        dev.imaxhumi = c.imaxhumi;
        dev.iminhumi = c.iminhumi;
        dev.ipjhumi = c.ipjhumi;
        pattern = QString::fromLatin1(c.pattern);
    }
    ReportData data(const QString &png) const { return ReportData{&st, &dev, pattern, png}; }
};

class ExcelReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        png = makePicture(dir);
    }
    void TearDown() override { mytamsel::setLanguage(QStringLiteral("en")); }
    QTemporaryDir dir;
    QString png;
};

TEST_F(ExcelReportTest, CasesReadBack) {
    for (const ReportCase &c : kCases) {
        SCOPED_TRACE(c.name);
        mytamsel::setLanguage(c.chinese ? QStringLiteral("zh_CN") : QStringLiteral("en"));
        const Fixture f(c);
        const QString xls = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".xls"));
        testing::internal::CaptureStderr();
        const bool ok = savexls(xls, f.data(png));
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ok);
        EXPECT_NE(log.find((png + QStringLiteral(",0\n")).toStdString()), std::string::npos) << log;
        EXPECT_NE(log.find((xls + QStringLiteral(" has been created.\n")).toStdString()), std::string::npos)
            << log;
        check(QString::fromLatin1(c.name), xls, png);
    }
}

// A logger that sends no humidity leaves the previous logger's humidity in the arrays and summaries.
TEST_F(ExcelReportTest, DataSetWithoutHumidityShowsNoneOfIt) {
    mytamsel::setLanguage(QStringLiteral("zh_CN"));
    Fixture f(kCases[4]);
    f.dev.iDownhumiCount = 0;
    f.dev.havehumi = 0;
    const QString xls = dir.filePath(QStringLiteral("nohumidity.xls"));
    ASSERT_TRUE(savexls(xls, f.data(png)));
    check(QStringLiteral("nohumidity_zh"), xls, png);
}

// The logger announced ten records and six arrived.
TEST_F(ExcelReportTest, AShortDownloadSaysSoAndStopsAtItsLastSample) {
    Fixture f(kCases[0]);
    f.dev.data_number = 10;
    setBe16(f.st.iRecorditems, 10);
    const QString xls = dir.filePath(QStringLiteral("short.xls"));
    ASSERT_TRUE(savexls(xls, f.data(png)));
    check(QStringLiteral("short_en"), xls, png);
}

// A stored set's signature and approvals follow the digest in column F, a cell each; a download not
// stored has none of them.
TEST_F(ExcelReportTest, SignatureAndApprovalsFollowTheDigest) {
    const Fixture f(kCases[0]);
    const QString fp = QStringLiteral("0a1b 2c3d");
    proof::SetProof signedSet;
    signedSet.state = proof::SetProof::Signed;
    signedSet.fingerprint = fp;
    signedSet.storedAt = QStringLiteral("2024-05-06T08:00:00Z");
    signedSet.approvals.push_back({QStringLiteral("anna"), QStringLiteral("approved"),
                                   QStringLiteral("limits\nok"), QStringLiteral("2024-05-06T09:00:00Z"), fp,
                                   true});
    const struct {
        const char *name;
        std::optional<proof::SetProof> proof;
        QStringList cells;
    } cases[] = {
        {"not stored", std::nullopt, {}},
        {"signed and approved",
         signedSet,
         {msgf("msg467", {"2024-05-06T08:00:00Z", fp}),
          msgf("msg472", {"approved", "anna", "2024-05-06T09:00:00Z", fp, " \"limits\\nok\""})}},
        {"not signed",
         proof::SetProof{proof::SetProof::NotSigned, {}, {}, {}},
         {msg("msg468"), msg("msg491")}},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReportData d = f.data(png);
        d.proof = c.proof;
        const QString xls = dir.filePath(QStringLiteral("proof%1.xls").arg(n));
        ASSERT_TRUE(savexls(xls, d));
        QFile side(dir.filePath(QStringLiteral("proof%1.json").arg(n++)));
        ASSERT_TRUE(side.open(QIODevice::WriteOnly));
        side.write(QJsonDocument(QJsonArray::fromStringList(c.cells)).toJson());
        side.close();
        check(QStringLiteral("proof"), xls, side.fileName());
    }
}

// The site's header (company, site, department) goes into the row above the summary that is empty
// otherwise; every other cell stays where it was.
TEST_F(ExcelReportTest, TheSitesHeaderInTheFirstRow) {
    const Fixture f(kCases[0]);
    ReportData d = f.data(png);
    d.options.header = {QStringLiteral("Apotheke Süd GmbH"), QStringLiteral("Lager 2"), QStringLiteral("QA"),
                        QString()};
    const QString xls = dir.filePath(QStringLiteral("header.xls"));
    ASSERT_TRUE(savexls(xls, d));
    check(QStringLiteral("header_en"), xls, png);
}

TEST_F(ExcelReportTest, MissingPictureStillWritesBothSheets) {
    const Fixture f(kCases[0]);
    const QString xls = dir.filePath(QStringLiteral("nopicture.xls"));
    const QString missing = dir.filePath(QStringLiteral("none.png"));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(savexls(xls, f.data(missing)));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find((missing + QStringLiteral(",-1\n")).toStdString()), std::string::npos) << log;
    check(QStringLiteral("nopicture"), xls, missing);
}

TEST_F(ExcelReportTest, UnwritablePathFailsWithoutLog) {
    const Fixture f(kCases[0]);
    const QString xls = dir.filePath(QStringLiteral("no/such/dir/x.xls"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(savexls(xls, f.data(png)));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("has been created."), std::string::npos) << log;
}

// The main thread and the mail thread may write at once; neither may disturb the other.
TEST_F(ExcelReportTest, ConcurrentWritersProduceTheSameFile) {
    const Fixture f(kCases[0]);
    const QString single = dir.filePath(QStringLiteral("single.xls"));
    ASSERT_TRUE(savexls(single, f.data(png)));
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int i = 0; i < 4; ++i)
        threads.emplace_back(
            [&, i] { savexls(dir.filePath(QStringLiteral("t%1.xls").arg(i)), f.data(png)); });
    for (auto &t : threads)
        t.join();
    auto bytes = [](const QString &p) {
        QFile file(p);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray expected = bytes(single);
    ASSERT_FALSE(expected.isEmpty());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bytes(dir.filePath(QStringLiteral("t%1.xls").arg(i))), expected) << i;
}

// The shared string table across record boundaries: one- and two-byte strings of many lengths so
// that headers, first characters and characters fall on every kind of boundary, strings longer than
// a record, empty and repeated strings, cells written out of order and overwritten.
TEST(XlsWorkbookTest, SharedStringsAcrossContinueRecords) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    xls::XlsWorkbook book;
    const int sheet = book.addSheet(QStringLiteral("Strings"));
    ASSERT_EQ(sheet, 0);
    QJsonArray expected;
    auto put = [&](int row, int col, const QString &text) {
        ASSERT_TRUE(book.writeStr(sheet, row, col, text));
    };
    const int rows = 3000;
    // The first texts end records at exact places (a record body holds 8224 bytes, a string header
    // 3): 3 bytes left before a one-byte string, 4 before a two-byte one, 8 before a two-byte string
    // whose characters must not be split.
    std::vector<QString> texts = {
        QString(8210, 'a'), QStringLiteral("b"),               // SST: 8 + 3 + 8210 leaves 3
        QString(8213, 'c'), QStringLiteral("温"),              // CONTINUE: 4 + 3 + 8213 leaves 4
        QString(8208, 'd'), QStringLiteral("温").repeated(10), // 5 + 3 + 8208 leaves 8
    };
    const int crafted = static_cast<int>(texts.size());
    texts.resize(rows);
    for (int r = crafted; r < rows; ++r) {
        const int len = (r * 37) % 211 + (r % 500 == 7 ? 9000 : 0);
        const QString unit = (r % 3 == 0) ? QStringLiteral("温") : QStringLiteral("a");
        texts[r] = unit.repeated(len) + QString::number(r % 1200); // r % 1200 repeats some texts
        if (r % 250 == 0)
            texts[r].clear();
    }
    // The table keeps the order of first use: the crafted texts come first.
    for (int r = 0; r < crafted; ++r)
        put(r, 0, texts[r]);
    for (int r = rows - 1; r >= crafted; --r) { // backwards: the writer sorts
        put(r, 0, QStringLiteral("overwritten"));
        put(r, 0, texts[r]);
    }
    put(0, 1, QStringLiteral("°C\r")); // a one-byte text with a carriage return
    for (int r = 0; r < rows; ++r)
        expected.append(texts[r]);
    const QString xls = dir.filePath(QStringLiteral("strings.xls"));
    ASSERT_TRUE(book.save(xls));
    QFile side(dir.filePath(QStringLiteral("strings.json")));
    ASSERT_TRUE(side.open(QIODevice::WriteOnly));
    side.write(QJsonDocument(expected).toJson());
    side.close();
    check(QStringLiteral("strings"), xls, side.fileName());
}

TEST(XlsWorkbookTest, RefusesWhatBiffCannotHold) {
    xls::XlsWorkbook book;
    EXPECT_EQ(book.addSheet(QString()), -1);
    EXPECT_EQ(book.addSheet(QString(32, 'x')), -1);
    EXPECT_EQ(book.addSheet(QStringLiteral("a/b")), -1);
    const int s = book.addSheet(QString(31, 'x'));
    ASSERT_EQ(s, 0);
    EXPECT_FALSE(book.writeStr(s, 65536, 0, QStringLiteral("x")));
    EXPECT_FALSE(book.writeStr(s, 0, 256, QStringLiteral("x")));
    EXPECT_FALSE(book.writeStr(1, 0, 0, QStringLiteral("x")));
    EXPECT_TRUE(book.writeStr(s, 65535, 255, QStringLiteral("x")));
    EXPECT_EQ(book.addPicture(QStringLiteral("does-not-exist.png")), -1);
    EXPECT_FALSE(book.setPicture(s, 1, 1, 0));
}

} // namespace
