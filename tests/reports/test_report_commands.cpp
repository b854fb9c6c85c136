// The main controller's report commands: refusals, save panels and printing through a PDF printer.
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <gtest/gtest.h>

#include "commands/AppContext.h"
#include "commands/PdfPrinter.h"
#include "commands/ReportCommands.h"
#include "core/DateFormatter.h"
#include "core/mytamsel.h"
#include "reports/PdfReport.h"
#include "settings/SettingsKeys.h"
#include "tests/DataSetOf.h"
#include "tests/FakeShell.h"
#include "tests/FileSizeLimit.h"
#include "tests/SavePanelDriving.h"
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
        // The panels remember their folder in the settings store: a private one.
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app.reset(); }
    QTemporaryDir config;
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
        ctx.dataSets = &sets;
        ctx.dateformter = &formatter;
        ctx.tmpplotFile = dir.filePath("tmpplot.png");
        ctx.bHaveData = true;
        shell.onCurrentTitle = [this] { return title; };
        shell.onSheet = [this](const QString &m, const QString &i) { sheets.append({m, i}); };
        shell.onStatus = [this](const QString &t) { statuses << t; };
        // As the main controller wires it: the curve view writes the report of the data it shows.
        plot.setDateformter(&formatter);
        plot.shownSet = [this] { return sets.current(); };
        show();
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
    DataSetHolder sets;
    AppContext ctx;
    ReportCommands commands{ctx};
    // The fixture's record and samples as the data set on show, handed over to the curve view too.
    void show() {
        sets.show(dataSetOf(fixture.st, *fixture.dev));
        plot.setDataSet(sets.current());
    }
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
        {"xlsx", [](ReportCommands &c) { c.mySaveXlsx(); }, msg("msg541")},
        {"pdf", [](ReportCommands &c) { c.mySavePdf(); }, msg("msg358")},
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
            show();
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
        {"excel", [](ReportCommands &c) { c.mySaveExcel(); }, msg("msg357"), "*.xls", "mine.xls"},
        {"pdf", [](ReportCommands &c) { c.mySavePdf(); }, msg("msg089"), "*.pdf", "mine.pdf"},
        {"csv", [](ReportCommands &c) { c.mySaveCsv(); }, msg("msg261"), "*.csv", "mine.csv"},
        {"xlsx", [](ReportCommands &c) { c.mySaveXlsx(); }, msg("msg541"), "*.xlsx", "mine.xlsx"},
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
    EXPECT_TRUE(statuses.contains(msgf("msg568", {dir.filePath("mine.xlsx")})))
        << statuses.join('|').toStdString();
    EXPECT_EQ(statuses.last(), msgf("msg389", {dir.filePath("mine.pdf")}));
    EXPECT_TRUE(QFile(dir.filePath("mine.xlsx")).open(QIODevice::ReadOnly));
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
        {"excel", [](ReportCommands &c) { c.mySaveExcel(); }, msg("msg357"), "big.xls"},
        {"csv", [](ReportCommands &c) { c.mySaveCsv(); }, msg("msg261"), "big.csv"},
        {"xlsx", [](ReportCommands &c) { c.mySaveXlsx(); }, msg("msg541"), "big.xlsx"},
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
    show();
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
    show();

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
        {[](ReportCommands &c) { c.mySaveExcel(); }, msg("msg357"), "cold.xls"},
        {[](ReportCommands &c) { c.mySaveXlsx(); }, msg("msg541"), "cold.xlsx"},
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

// Every panel keeps its report's file type, however the user accepts it: a name typed with another
// ending gets the panel's own before the panel asks about replacing a file, so a file of another
// type is never asked about nor replaced.
TEST_F(ReportCommandsTest, SavePanelsKeepTheirOwnFileTypeHoweverAccepted) {
    using Run = std::function<void(ReportCommands &)>;
    const Run text = [](ReportCommands &c) { c.mySaveTxt(); },
              excel = [](ReportCommands &c) { c.mySaveExcel(); },
              pdf = [](ReportCommands &c) { c.mySavePdf(); }, csv = [](ReportCommands &c) { c.mySaveCsv(); },
              xlsx = [](ReportCommands &c) { c.mySaveXlsx(); };
    struct Case {
        const char *name;
        Run run;
        const char *existing; // a file there before, holding "before"
        const char *typed;    // typed and Return; or, when null, the existing file double-clicked
        QMessageBox::StandardButton answer;
        const char *askedAbout; // the file the replace question names, or null for no question
        const char *saved;      // the report written, or null for none
    } cases[] = {
        {"excel, a text report's name", excel, "x4.txt", "x4.txt", QMessageBox::No, nullptr, "x4.txt.xls"},
        {"text, a workbook's name", text, "d.xls", "d.xls", QMessageBox::No, nullptr, "d.xls.txt"},
        {"csv, a text report's name", csv, "e.txt", "e.txt", QMessageBox::No, nullptr, "e.txt.csv"},
        {"pdf, another ending", pdf, nullptr, "c.pdf.xls", QMessageBox::No, nullptr, "c.pdf.xls.pdf"},
        {"pdf, its own ending in capitals", pdf, nullptr, "b.PDF", QMessageBox::No, nullptr, "b.PDF"},
        {"excel, replaced", excel, "f.xls", "f", QMessageBox::Yes, "f.xls", "f.xls"},
        {"excel, not replaced", excel, "g.txt.xls", "g.txt", QMessageBox::No, "g.txt.xls", nullptr},
        {"text, double click", text, "h.txt", nullptr, QMessageBox::Yes, "h.txt", "h.txt"},
        {"xlsx, an Excel 97-2003 workbook's name", xlsx, "w.xls", "w.xls", QMessageBox::No, nullptr,
         "w.xls.xlsx"},
        {"xlsx, replaced", xlsx, "v.xlsx", "v", QMessageBox::Yes, "v.xlsx", "v.xlsx"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sheets.clear();
        statuses.clear();
        if (c.existing) {
            QFile f(dir.filePath(c.existing));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("before");
        }
        setSetting(keys::mylastsavefolder, dir.path());
        c.run(commands);
        auto *panel = openDialog<QFileDialog>();
        ASSERT_NE(panel, nullptr);
        QuestionAnswerer answerer(c.answer);
        if (c.typed)
            typeAndReturn(panel, c.typed);
        else
            doubleClickFile(panel, c.existing);
        flushDeletes();
        if (c.askedAbout) {
            ASSERT_EQ(answerer.asked.size(), 1);
            EXPECT_TRUE(answerer.asked[0].startsWith(QString::fromLatin1(c.askedAbout) + " "))
                << answerer.asked[0].toStdString();
        } else {
            EXPECT_EQ(answerer.asked.join('|').toStdString(), "");
        }
        if (c.existing && (!c.saved || QLatin1String(c.saved) != QLatin1String(c.existing))) {
            QFile f(dir.filePath(c.existing));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), "before"); // another file is never touched
        }
        if (c.saved) {
            if (QFileInfo(c.saved).suffix().toLower() == "pdf") {
                ASSERT_TRUE(told(1)); // written off the main thread
            }
            QFile f(dir.filePath(c.saved));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.saved;
            const QByteArray head = f.read(8);
            const QString suffix = QFileInfo(c.saved).suffix().toLower();
            if (suffix == "xls")
                EXPECT_EQ(head, QByteArray::fromHex("d0cf11e0a1b11ae1")); // a workbook
            else if (suffix == "xlsx")
                EXPECT_EQ(head.left(4), QByteArray("PK\x03\x04", 4)); // a zip package
            else if (suffix == "pdf")
                EXPECT_EQ(head.left(5), "%PDF-");
            else
                EXPECT_NE(head, "before");
        }
        if (QDialog *left = openDialog<QFileDialog>()) { // not replaced: the panel stays for another name
            EXPECT_FALSE(c.saved);
            left->reject();
            flushDeletes();
        }
    }
}

// The panels propose the logger's number and the first sample's date as the name, and open in the
// folder the last report was saved in.
TEST_F(ReportCommandsTest, SavePanelsProposeANameAndRememberTheFolder) {
    removeSetting(keys::mylastsavefolder);
    commands.mySaveExcel();
    auto *panel = openDialog<QFileDialog>();
    ASSERT_NE(panel, nullptr);
    QLineEdit *edit = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text().toStdString(), "A123_2024-03-01.xls");
    const QString sub = dir.filePath("reports");
    ASSERT_TRUE(QDir().mkpath(sub));
    typeAndReturn(panel, sub + "/first.xls");
    flushDeletes();
    EXPECT_TRUE(QFile::exists(sub + "/first.xls"));

    for (const std::function<void()> &run : std::initializer_list<std::function<void()>>{
             [&] { commands.mySaveTxt(); }, [&] { commands.mySavePdf(); }, [&] { commands.mySaveCsv(); }}) {
        run();
        panel = openDialog<QFileDialog>();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(QDir(panel->directory()).canonicalPath().toStdString(),
                  QDir(sub).canonicalPath().toStdString());
        edit = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        EXPECT_TRUE(edit->text().startsWith("A123_2024-03-01.")) << edit->text().toStdString();
        typeAndReturn(panel, QString()); // the proposed name, as it stands
        flushDeletes();
    }
    ASSERT_TRUE(told(1)); // the PDF report, written off the main thread
    for (const char *name : {"A123_2024-03-01.txt", "A123_2024-03-01.pdf", "A123_2024-03-01.csv"})
        EXPECT_TRUE(QFile::exists(sub + "/" + name)) << name;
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
    EXPECT_EQ(d.set, sets.current());
    EXPECT_EQ(d.status, &sets.current()->status);
    EXPECT_EQ(d.dev, &sets.current()->samples);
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

// The pages and the copies chosen in the print dialog, as a user sets them there, are what comes out.
TEST_F(ReportCommandsTest, PrintTheRangeAndTheCopiesOfThePrintDialog) {
    fixture.setRamp(500, true); // the first page and five data pages
    show();
    struct Case {
        const char *name;
        int from, to, copies;
        bool collate;
        std::vector<int> pages; // the report's pages (1-based) on the printed sheets
    } cases[] = {
        {"pages 2 to 3", 2, 3, 1, true, {2, 3}},
        {"pages 2 to 3 twice, collated", 2, 3, 2, true, {2, 3, 2, 3}},
        {"page 4 twice, not collated", 4, 4, 2, false, {4, 4}},
        {"all", 0, 0, 1, true, {1, 2, 3, 4, 5, 6}},
    };
    const QString report = dir.filePath("whole.pdf");
    ASSERT_TRUE(writePdfReport(report, commands.reportData(), 500, 500));
    ASSERT_EQ(pdfPageCount(report), 6);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString printed = dir.filePath(QString("printed-%1.pdf").arg(c.name).replace(' ', '_'));
        commands.printer().setOutputFormat(QPrinter::PdfFormat);
        commands.printer().setOutputFileName(printed);
        commands.printer().setPrintRange(QPrinter::AllPages);
        commands.printer().setCopyCount(1);
        commands.printpdf(dir.filePath("Text1.pdf"));
        auto *dlg = openDialog<QPrintDialog>();
        ASSERT_NE(dlg, nullptr);
        auto named = [&](const char *name) {
            QWidget *w = dlg->findChild<QWidget *>(QLatin1String(name));
            EXPECT_NE(w, nullptr) << name;
            return w;
        };
        if (c.from > 0) {
            QTest::mouseClick(named("printRange"), Qt::LeftButton);
            for (auto [field, value] : {std::pair{"to", c.to}, std::pair{"from", c.from}}) {
                auto *spin = qobject_cast<QSpinBox *>(named(field));
                ASSERT_NE(spin, nullptr);
                spin->setFocus();
                spin->selectAll();
                QTest::keyClicks(spin, QString::number(value));
                QTest::keyClick(spin, Qt::Key_Tab);
            }
        }
        auto *copies = qobject_cast<QSpinBox *>(named("copies"));
        ASSERT_NE(copies, nullptr);
        copies->setFocus();
        copies->selectAll();
        QTest::keyClicks(copies, QString::number(c.copies));
        QTest::keyClick(copies, Qt::Key_Tab);
        auto *collate = qobject_cast<QCheckBox *>(named("collate"));
        ASSERT_NE(collate, nullptr);
        if (collate->isChecked() != c.collate)
            QTest::mouseClick(collate, Qt::LeftButton);
        QPushButton *print = nullptr;
        for (QDialogButtonBox *box : dlg->findChildren<QDialogButtonBox *>())
            if (box->button(QDialogButtonBox::Ok))
                print = box->button(QDialogButtonBox::Ok);
        ASSERT_NE(print, nullptr);
        QTest::mouseClick(print, Qt::LeftButton);
        QCoreApplication::processEvents(); // the print starts once the dialog has closed
        flushDeletes();

        // Each printed sheet is the report page it should be: its page footer says which.
        ASSERT_EQ(pdfPageCount(printed), int(c.pages.size()));
        for (size_t i = 0; i < c.pages.size(); ++i)
            EXPECT_TRUE(pdfPageText(printed, int(i) + 1).contains(msgf("msg157", {c.pages[i]})))
                << "sheet " << i + 1 << " should be page " << c.pages[i];
    }
}

TEST(PdfPrinter, PagesOfTheRangeInTheirOrderAndCopies) {
    struct Case {
        int from, to, copies;
        bool collate, lastFirst;
        std::vector<int> want; // 0-based, of a report of 6 pages
    } cases[] = {
        {5, 9, 1, true, false, {4, 5}},              // a range beyond the report ends with it
        {8, 9, 1, true, false, {}},                  // nothing of the report
        {2, 4, 1, true, true, {3, 2, 1}},            // last page first
        {2, 3, 3, false, false, {1, 1, 1, 2, 2, 2}}, // uncollated copies
        {0, 0, 2, true, false, {0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5}},
    };
    for (const Case &c : cases) {
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat); // a printer that makes no copies itself
        printer.setPrintRange(c.from ? QPrinter::PageRange : QPrinter::AllPages);
        printer.setFromTo(c.from, c.to);
        printer.setCopyCount(c.copies);
        printer.setCollateCopies(c.collate);
        printer.setPageOrder(c.lastFirst ? QPrinter::LastPageFirst : QPrinter::FirstPageFirst);
        EXPECT_EQ(printedPages(printer, 6), c.want) << c.from << "-" << c.to << " x" << c.copies;
    }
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
