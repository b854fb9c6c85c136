// The main controller's report commands: refusals, save panels and printing through a PDF printer.
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <gtest/gtest.h>

#include "core/AppContext.h"
#include "core/DateFormatter.h"
#include "core/mytamsel.h"
#include "reports/PdfPrinter.h"
#include "reports/PdfReport.h"
#include "reports/ReportCommands.h"
#include "tests/FakeShell.h"
#include "tests/FileSizeLimit.h"
#include "tests/reports/PopplerTools.h"
#include "tests/reports/ReportFixture.h"
#include "views/myTamselplotView.h"

namespace {
class WidgetEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "test_reports_commands";
        static char *argv[] = {name, nullptr};
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app.reset(); }
    std::unique_ptr<QApplication> app;
};
const auto *widgetEnvironment = ::testing::AddGlobalTestEnvironment(new WidgetEnvironment);

void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Every cell text of a workbook, as python3-xlrd reads it.
QStringList xlsTexts(const QString &path) {
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import json, sys, xlrd\n"
                             "b = xlrd.open_workbook(sys.argv[1])\n"
                             "print(json.dumps([str(c.value) for s in b.sheets() for r in "
                             "range(s.nrows) for c in s.row(r)]))"),
              path});
    py.waitForFinished();
    QStringList texts;
    for (const QJsonValue &v : QJsonDocument::fromJson(py.readAllStandardOutput()).array())
        texts << v.toString();
    return texts;
}
} // namespace

class ReportCommandsTest : public ::testing::Test {
public:
    void SetUp() override {
        mytamsel::setLanguage("en");
        fixture.setRamp(130, true);
        ctx.mainWindow = &window;
        ctx.shell = &shell;
        ctx.status100 = &fixture.st;
        ctx.rdev = fixture.dev.get();
        ctx.dateformter = &formatter;
        ctx.tmpplotFile = dir.filePath("tmpplot.png");
        ctx.bHaveData = true;
        shell.onCurrentTitle = [this] { return title; };
        shell.onSheet = [this](const QString &m, const QString &i) { sheets.append({m, i}); };
        shell.onStatus = [this](const QString &t) { statuses << t; };
        // As the main controller wires it: the curve view writes the report of the data it shows.
        plot.setRdev(fixture.dev.get());
        plot.setStatus100(&fixture.st);
        plot.setDateformter(&formatter);
        plot.put_humi(fixture.dev->humi.data(), fixture.dev->iDownhumiCount);
        plot.put_temp(fixture.dev->temp.data(), fixture.dev->iDowntempCount);
        shell.onWritePdf = [this](const QString &path) { return plot.MyCreatePDFFile(path); };
        window.show();
    }
    void TearDown() override {
        for (QDialog *d : window.findChildren<QDialog *>())
            d->reject();
        flushDeletes();
    }
    // Until the window has been told of as many saved reports as given (a PDF is written off the main
    // thread; the other reports at once).
    bool told(qsizetype n) {
        QElapsedTimer t;
        t.start();
        while (sheets.size() + statuses.filter(QStringLiteral(".pdf"), Qt::CaseInsensitive).size() < n) {
            if (t.elapsed() > 60000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
    template <class Dialog> Dialog *openDialog() {
        Dialog *d = window.findChild<Dialog *>();
        return d && d->isVisible() ? d : nullptr;
    }

    QTemporaryDir dir;
    QWidget window;
    ReportFixture fixture;
    DateFormatter formatter;
    FakeShell shell;
    AppContext ctx;
    ReportCommands commands{ctx};
    QString title = QStringLiteral("Tamsel-H1 - Cold room");
    QList<QPair<QString, QString>> sheets;
    QStringList statuses;
    myTamselplotView plot;
};

TEST_F(ReportCommandsTest, RefusedWithoutDataOrWhileSettingsClosedTitleShows) {
    struct Command {
        const char *name;
        std::function<void(ReportCommands &)> run;
        QString title;
    } commandList[] = {
        {"text", [](ReportCommands &c) { c.mySaveTxt(); }, msg("Toolbar9")},
        {"excel", [](ReportCommands &c) { c.mySaveExcel(); }, msg("Toolbar7")},
        {"pdf", [](ReportCommands &c) { c.mySavePdf(); }, QStringLiteral("导出Pdf")},
        {"print", [this](ReportCommands &c) { c.printpdf(dir.filePath("Text1.pdf")); }, msg("Toolbar10")},
    };
    struct Refusal {
        const char *name;
        std::function<void(ReportCommandsTest &)> apply;
    } refusals[] = {
        {"no records", [](ReportCommandsTest &t) { t.fixture.dev->data_number = 0; }},
        {"negative records", [](ReportCommandsTest &t) { t.fixture.dev->data_number = -1; }},
        {"no data on show", [](ReportCommandsTest &t) { t.ctx.bHaveData = false; }},
        {"settings title",
         [](ReportCommandsTest &t) { t.title = "Tamsel-H1 " + msg("msg010") + "-Cold room"; }},
    };
    for (const Command &c : commandList)
        for (const Refusal &r : refusals) {
            fixture.dev->data_number = 130;
            ctx.bHaveData = true;
            title = "Tamsel-H1 - Cold room";
            sheets.clear();
            r.apply(*this);
            c.run(commands);
            ASSERT_EQ(sheets.size(), 1) << c.name << " / " << r.name;
            EXPECT_EQ(sheets[0].first, c.title) << c.name;
            EXPECT_EQ(sheets[0].second, msg("msg006"));
            EXPECT_EQ(openDialog<QDialog>(), nullptr) << c.name << " / " << r.name;
        }
}

// Under a decimal-comma locale (ctest runs this program under de_DE.UTF-8, which the toolkit makes the
// process locale), every number in every file still has a point.
TEST_F(ReportCommandsTest, SavePanelsWriteTheChosenFile) {
    ASSERT_STREQ(std::localeconv()->decimal_point, ",") << "run under LC_ALL=de_DE.UTF-8, as ctest does";
    struct Case {
        const char *name;
        std::function<void(ReportCommands &)> run;
        QString title, pattern, file;
    } cases[] = {
        {"text", [](ReportCommands &c) { c.mySaveTxt(); }, msg("Toolbar9"), "*.txt", "mine.txt"},
        {"excel", [](ReportCommands &c) { c.mySaveExcel(); }, QStringLiteral("保存Excel文档"), "*.xls",
         "mine.xls"},
        {"pdf", [](ReportCommands &c) { c.mySavePdf(); }, msg("msg089"), "*.pdf", "mine.pdf"},
        {"csv", [](ReportCommands &c) { c.mySaveCsv(); }, msg("msg261"), "*.csv", "mine.csv"},
    };
    for (const Case &c : cases) {
        c.run(commands);
        EXPECT_TRUE(sheets.isEmpty());
        auto *panel = openDialog<QFileDialog>();
        ASSERT_NE(panel, nullptr) << c.name;
        EXPECT_EQ(panel->windowTitle(), c.title);
        EXPECT_EQ(panel->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_TRUE(panel->nameFilters().join(' ').contains(c.pattern)) << c.name;
        EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
        // The name without its type: the panel adds it.
        panel->selectFile(dir.filePath(QFileInfo(c.file).completeBaseName()));
        static_cast<QDialog *>(panel)->accept(); // QFileDialog hides accept()
        flushDeletes();
    }
    ASSERT_TRUE(told(1));
    EXPECT_EQ(statuses.last(), msgf("msg389", {dir.filePath("mine.pdf")}));
    QFile txt(dir.filePath("mine.txt"));
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
    EXPECT_TRUE(txt.readAll().endsWith("  130\t\t2024-03-01 20:45:00\t\t22.9\t\t50.9\r\n"));
    const QStringList cells = xlsTexts(dir.filePath("mine.xls"));
    EXPECT_TRUE(cells.contains("22.9\r") && cells.contains("50.9\r")) << cells.size() << " cells";
    EXPECT_EQ(cells.filter(QRegularExpression(R"(\d,\d)")).value(0).toStdString(), "") << "a decimal comma";
    QFile csv(dir.filePath("mine.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_TRUE(csv.readAll().endsWith("\r\n130,2024-03-01T20:45:00+01:00,22.9,50.9\r\n"));
    // 130 samples of the fixture's ramp: the first page and two pages of samples.
    const QString pdf = dir.filePath("mine.pdf");
    EXPECT_EQ(pdfPageCount(pdf), 3);
    EXPECT_TRUE(
        pdfPageText(pdf, 2).contains(QRegularExpression(R"(\b1\s+2024-03-01 10:00:00\s+20\.0\s+50\.0)")));
    EXPECT_TRUE(
        pdfPageText(pdf, 3).contains(QRegularExpression(R"(\b130\s+2024-03-01 20:45:00\s+22\.9\s+50\.9)")));
}

// A report that cannot be written (the file system refuses to let it grow) is said to be so, and
// nothing is left under the chosen name.
TEST_F(ReportCommandsTest, AReportThatCannotBeWrittenSaysSo) {
    struct Case {
        const char *name;
        std::function<void(ReportCommands &)> run;
        QString title, file;
    } cases[] = {
        {"text", [](ReportCommands &c) { c.mySaveTxt(); }, msg("Toolbar9"), "big.txt"},
        {"excel", [](ReportCommands &c) { c.mySaveExcel(); }, QStringLiteral("保存Excel文档"), "big.xls"},
        {"csv", [](ReportCommands &c) { c.mySaveCsv(); }, msg("msg261"), "big.csv"},
        {"pdf", [](ReportCommands &c) { c.mySavePdf(); }, msg("msg089"), "big.pdf"},
    };
    for (const Case &c : cases) {
        sheets.clear();
        c.run(commands);
        auto *panel = openDialog<QFileDialog>();
        ASSERT_NE(panel, nullptr) << c.name;
        panel->selectFile(dir.filePath(c.file));
        {
            const FileSizeLimit limit(1024); // each report of the 130 samples is larger
            ASSERT_TRUE(limit.set());
            static_cast<QDialog *>(panel)->accept();
            flushDeletes();
            ASSERT_TRUE(told(1)) << c.name;
        }
        ASSERT_EQ(sheets.size(), 1) << c.name;
        EXPECT_EQ(sheets[0], qMakePair(c.title, msgf("msg216", {dir.filePath(c.file)}))) << c.name;
        EXPECT_FALSE(QFile::exists(dir.filePath(c.file))) << c.name;
    }
}

// Save PDF writes from copies on a thread of its own: the panel's answer returns at once with the
// pages counted in a window of their own, the data set on show may change meanwhile, and the window is
// told of the report only once it is whole and in place.
TEST_F(ReportCommandsTest, SavePdfIsWrittenFromCopiesOffTheMainThreadAndThenTold) {
    fixture.setRamp(2000, true);
    plot.put_humi(fixture.dev->humi.data(), fixture.dev->iDownhumiCount);
    plot.put_temp(fixture.dev->temp.data(), fixture.dev->iDowntempCount);
    const QString pdf = dir.filePath("long.pdf");
    commands.mySavePdf();
    auto *panel = openDialog<QFileDialog>();
    ASSERT_NE(panel, nullptr);
    panel->selectFile(pdf);
    static_cast<QDialog *>(panel)->accept();
    // Answered; nothing said yet, and the pages are being counted.
    EXPECT_TRUE(sheets.isEmpty());
    EXPECT_TRUE(statuses.isEmpty());
    auto *progress = window.findChild<QProgressDialog *>("savePdfProgress");
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->windowModality(), Qt::NonModal);
    // What comes on show now is not what was asked for.
    const std::vector<int16_t> asked = fixture.dev->temp;
    std::fill(fixture.dev->temp.begin(), fixture.dev->temp.end(), int16_t(-123));

    ASSERT_TRUE(told(1));
    ASSERT_TRUE(sheets.isEmpty());
    EXPECT_EQ(statuses, QStringList{msgf("msg389", {pdf})});
    EXPECT_FALSE(QFile::exists(pdf + ".part"));
    EXPECT_EQ(pdfPageCount(pdf), 1 + 2000 / 120 + 1); // whole when told
    EXPECT_TRUE(pdfPageText(pdf, 18).contains(
        QRegularExpression(QStringLiteral(R"(\b2000\s+\S+ \S+\s+%1\b)").arg(asked[1999] * 0.1, 0, 'f', 1))));
    EXPECT_FALSE(pdfPageText(pdf, 2).contains("-12.3"));
    flushDeletes();
    EXPECT_EQ(window.findChild<QProgressDialog *>("savePdfProgress"), nullptr);
}

// A name the panel offers may lead to the database (a link to it): a report written there would
// replace every stored data set. It is refused, and the database stays as it was.
TEST_F(ReportCommandsTest, ASavePanelNeverWritesOverTheDatabase) {
    ctx.mydbFile = dir.filePath("tamsellog.db");
    {
        QFile db(ctx.mydbFile);
        ASSERT_TRUE(db.open(QIODevice::WriteOnly));
        db.write(QByteArray("SQLite format 3") + QByteArray(4081, '\1'));
    }
    const QByteArray before = [&] {
        QFile db(ctx.mydbFile);
        return db.open(QIODevice::ReadOnly) ? db.readAll() : QByteArray();
    }();
    struct Case {
        std::function<void(ReportCommands &)> run;
        QString title;
        const char *link;
    } cases[] = {
        {[](ReportCommands &c) { c.mySaveTxt(); }, msg("Toolbar9"), "cold.txt"},
        {[](ReportCommands &c) { c.mySaveCsv(); }, msg("msg261"), "cold.csv"},
        {[](ReportCommands &c) { c.mySaveExcel(); }, QStringLiteral("保存Excel文档"), "cold.xls"},
        {[](ReportCommands &c) { c.mySavePdf(); }, msg("msg089"), "cold.pdf"},
    };
    for (const Case &c : cases) {
        sheets.clear();
        const QString link = dir.filePath(c.link);
        ASSERT_TRUE(QFile::link(ctx.mydbFile, link));
        c.run(commands);
        auto *panel = openDialog<QFileDialog>();
        ASSERT_NE(panel, nullptr) << c.link;
        panel->setOption(QFileDialog::DontConfirmOverwrite); // as if the user said to replace it
        panel->selectFile(link);
        static_cast<QDialog *>(panel)->accept();
        flushDeletes();
        EXPECT_EQ(sheets.value(0), qMakePair(c.title, msgf("msg320", {link}))) << c.link;
        QFile db(ctx.mydbFile);
        ASSERT_TRUE(db.open(QIODevice::ReadOnly));
        EXPECT_EQ(db.readAll(), before) << c.link;
        EXPECT_TRUE(QFileInfo(link).isSymLink()) << c.link;
    }
}

TEST_F(ReportCommandsTest, SavePanelsKeepTheirOwnFileType) {
    struct Case {
        std::function<void(ReportCommands &)> run;
        const char *typed, *saved;
    } cases[] = {
        {[](ReportCommands &c) { c.mySavePdf(); }, "a.txt", "a.txt.pdf"},
        {[](ReportCommands &c) { c.mySavePdf(); }, "b.PDF", "b.PDF"},
        {[](ReportCommands &c) { c.mySavePdf(); }, "c.pdf.xls", "c.pdf.xls.pdf"},
        {[](ReportCommands &c) { c.mySaveTxt(); }, "d.xls", "d.xls.txt"},
    };
    for (const Case &c : cases) {
        c.run(commands);
        auto *panel = openDialog<QFileDialog>();
        ASSERT_NE(panel, nullptr) << c.typed;
        panel->selectFile(dir.filePath(c.typed));
        static_cast<QDialog *>(panel)->accept();
        flushDeletes();
    }
    ASSERT_TRUE(told(3));
    for (const char *saved : {"a.txt.pdf", "b.PDF", "c.pdf.xls.pdf"})
        EXPECT_GT(pdfPageCount(dir.filePath(saved)), 0) << saved;
    EXPECT_FALSE(QFile::exists(dir.filePath("a.txt")));
    EXPECT_TRUE(QFile::exists(dir.filePath("d.xls.txt")));
    EXPECT_FALSE(QFile::exists(dir.filePath("d.xls")));
}

TEST_F(ReportCommandsTest, CancelledPanelWritesNothing) {
    commands.mySaveTxt();
    auto *panel = openDialog<QFileDialog>();
    ASSERT_NE(panel, nullptr);
    panel->reject();
    flushDeletes();
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(ReportCommandsTest, ReportDataFollowsTheController) {
    formatter.setPattern("dd.MM.yyyy HH:mm");
    const ReportData d = commands.reportData();
    EXPECT_EQ(d.status, &fixture.st);
    EXPECT_EQ(d.dev, fixture.dev.get());
    EXPECT_EQ(d.datePattern, "dd.MM.yyyy HH:mm");
    EXPECT_EQ(d.tmpplotFile, ctx.tmpplotFile);
}

TEST_F(ReportCommandsTest, PrintEveryPageOfTheReport) {
    const QString report = dir.filePath("Text1.pdf");
    ASSERT_TRUE(writePdfReport(report, fixture.data(), 130, 130)); // 1 + 2 pages
    const QString printed = dir.filePath("printed.pdf");
    commands.printer().setOutputFormat(QPrinter::PdfFormat);
    commands.printer().setOutputFileName(printed);
    commands.printpdf(report);
    auto *dlg = openDialog<QPrintDialog>();
    ASSERT_NE(dlg, nullptr);
    dlg->accept();
    QCoreApplication::processEvents(); // the print starts once the dialog has closed
    flushDeletes();
    EXPECT_EQ(pdfPageCount(printed), 3);
    // The shared printer keeps its settings for the next print.
    EXPECT_EQ(commands.printer().outputFileName(), printed);
}

TEST(PdfPrinter, PrintsEveryPageAsTextAndLinesOrRefusesWithoutData) {
    QTemporaryDir dir;
    ReportFixture f;
    f.setRamp(241, false);
    const QString report = dir.filePath("r.pdf");
    ASSERT_TRUE(writePdfReport(report, f.data(), 241, 0));
    for (QPrinter::PrinterMode mode : {QPrinter::ScreenResolution, QPrinter::HighResolution}) {
        QPrinter printer(mode);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString out = dir.filePath(QString("out%1.pdf").arg(int(mode)));
        printer.setOutputFileName(out);
        ASSERT_TRUE(printReportTo(printer, f.data(), 241, 0));
        EXPECT_EQ(pdfPageCount(out), 4);
        // The printed sheet shows the report on white: grid lines across the middle of a data page.
        const QImage page = pdfPageImage(out, 2, 72);
        int dark = 0;
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, page.height() / 2)) < 128)
                ++dark;
        EXPECT_GE(dark, 9);
        EXPECT_LE(dark, page.width() / 4); // text and lines, not a dark sheet
        EXPECT_EQ(page.pixel(page.width() / 2, page.height() - 3), qRgb(255, 255, 255));
        // Lines and text, not pictures of pages (pdfimages lists two heading lines and no image).
        EXPECT_EQ(runTool("pdfimages", {"-list", out}).trimmed().count('\n'), 1) << int(mode);

        // On a letter sheet without margins the printed words are the report's, where the report has them.
        QPrinter letter(mode);
        letter.setOutputFormat(QPrinter::PdfFormat);
        const QString sheet = dir.filePath(QString("letter%1.pdf").arg(int(mode)));
        letter.setOutputFileName(sheet);
        letter.setPageSize(QPageSize(QPageSize::Letter));
        letter.setFullPage(true);
        ASSERT_TRUE(printReportTo(letter, f.data(), 241, 0));
        for (int p : {1, 4}) {
            QList<PdfWord> want = pdfPageWords(report, p), got = pdfPageWords(sheet, p);
            for (QList<PdfWord> *words : {&want, &got})
                std::sort(words->begin(), words->end(), [](const PdfWord &a, const PdfWord &b) {
                    return std::pair(std::lround(a.yMax), a.xMin) < std::pair(std::lround(b.yMax), b.xMin);
                });
            ASSERT_EQ(got.size(), want.size()) << "page " << p;
            ASSERT_GT(want.size(), 5);
            for (qsizetype i = 0; i < want.size(); ++i) {
                EXPECT_EQ(got[i].text, want[i].text);
                EXPECT_NEAR(got[i].xMin, want[i].xMin, 0.5) << got[i].text.toStdString();
                EXPECT_NEAR(got[i].yMax, want[i].yMax, 0.5) << got[i].text.toStdString();
            }
        }
    }
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("none.pdf"));
    EXPECT_FALSE(printReportTo(printer, ReportData{}, 241, 0));

    // Progress hears every page before it goes out and can stop the print.
    QList<int> heard;
    QPrinter stopped;
    stopped.setOutputFormat(QPrinter::PdfFormat);
    stopped.setOutputFileName(dir.filePath("stopped.pdf"));
    EXPECT_FALSE(printReportTo(stopped, f.data(), 241, 0, [&](int page, int pages) {
        heard << page << pages;
        return page < 1;
    }));
    EXPECT_EQ(heard, (QList<int>{0, 4, 1, 4}));
}
