// A download stored by tamsel-cli, reopened in the window: the same record, the same samples and the
// same reports.
#include "CliRunner.h"

#include "app/myToolbarController.h"
#include "commands/DatabaseCommands.h"
#include "core/mytamsel.h"
#include "reports/ReportInput.h"
#include "reports/TextReport.h"
#include "settings/SettingsKeys.h"
#include "tests/app/AppDriving.h"
#include "tools/LoggerSimulator.h"
#include "views/StoredSetsBrowser.h"
#include "views/myLogTabController.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {
QTemporaryDir *gHome = nullptr;

// The message boxes on top of a window with this title.
QList<QMessageBox *> sheetsOf(QWidget *w, const QString &title) {
    QList<QMessageBox *> found;
    for (QMessageBox *b : w->findChildren<QMessageBox *>())
        if (b->isVisible() && b->windowTitle() == title)
            found << b;
    return found;
}

QString pdfText(const QString &path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

TEST(CliAndWindow, StoredDownloadReopensInTheWindowAsItWas) {
    LoggerSimulator sim;
    sim.setModel(42);
    sim.setLimits(-50, -300, 900, 100);
    sim.generateHistory(300, 1718000000);
    const QString link = gHome->filePath("logger");
    ASSERT_TRUE(sim.start(link));
    // Both follow the user's date pattern.
    setSetting(keys::mydateformat, "1");
    setSetting(keys::mydateformatstr, "dd.MM.yyyy");

    ASSERT_EQ(
        runCli(gHome->path(), {"--port", link, "download", "--store", "cold.1"}, {"HOME=" + gHome->path()})
            .exitCode,
        0);
    const CliRun r = runCli(gHome->path(),
                            {"--port", link, "download", "--store", "freezer.2", "--txt",
                             gHome->filePath("cli.txt"), "--pdf", gHome->filePath("cli.pdf")},
                            {"HOME=" + gHome->path()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    sim.stop(); // the window finds no logger and only reopens

    qputenv("TAMSEL_PORT", gHome->filePath("no-logger").toUtf8());
    myToolbarController ctl;
    ctl.loadWindowLayout();
    ctl.awakeFromNib();
    ctl.applicationDidFinishLaunching();
    // cold.1 as an older version stored it: no listing row.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(gHome->filePath("Tamsel/tamsellog.db")).constData(), &db),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "delete from datasetlisting where name='cold.1'", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    QAction *stored = ctl.mainWindow()->findChild<QAction *>(QStringLiteral("Toolbar5"));
    ASSERT_NE(stored, nullptr);
    stored->trigger(); // the browser of the stored sets, not a set at once
    EXPECT_FALSE(ctl.context().mBviewDatabase);
    StoredSetsBrowser *browser = ctl.mainWindow()->findChild<StoredSetsBrowser *>();
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(waitFor([&] { return browser->isVisible(); }));
    QAbstractItemModel *table = browser->table()->model();
    ASSERT_EQ(table->rowCount(), 2);
    auto cell = [&](int row, int column) { return table->index(row, column).data().toString(); };
    EXPECT_EQ(cell(0, StoredSetsModel::Name), "freezer.2") << "the most recent first";
    EXPECT_EQ(cell(0, StoredSetsModel::Records), "300");
    EXPECT_EQ(cell(0, StoredSetsModel::Digest), msg("msg515"));
    // The older one is listed from its rows while the window is open.
    ASSERT_TRUE(waitFor([&] { return cell(1, StoredSetsModel::Records) == "300"; }));
    EXPECT_EQ(cell(1, StoredSetsModel::Name), "cold.1");
    EXPECT_EQ(cell(1, StoredSetsModel::Stored), msg("msg522"));
    EXPECT_EQ(cell(1, StoredSetsModel::Highest), cell(0, StoredSetsModel::Highest))
        << "one logger, the same samples";

    // Filtered by typing, sorted by a click on a header, opened with Open.
    QTest::keyClicks(browser->filterEdit(), "fre");
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(cell(0, StoredSetsModel::Name), "freezer.2");
    browser->filterEdit()->clear();

    // Both chosen (a click, then Ctrl and a click) and compared: the figures side by side.
    auto rowCenter = [&](int r) {
        return browser->table()->visualRect(table->index(r, StoredSetsModel::Records)).center();
    };
    QTest::mouseClick(browser->table()->viewport(), Qt::LeftButton, {}, rowCenter(0));
    QTest::mouseClick(browser->compareButton(), Qt::LeftButton);
    const auto tooFew = sheetsOf(browser, msg("msg526"));
    ASSERT_EQ(tooFew.size(), 1) << "one set is no comparison";
    EXPECT_EQ(tooFew[0]->text(), msg("msg536"));
    tooFew[0]->close();
    EXPECT_FALSE(browser->withShownBox()->isEnabled()) << "no data on show yet";
    QTest::mouseClick(browser->table()->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCenter(1));
    QTest::mouseClick(browser->compareButton(), Qt::LeftButton);
    ComparisonWindow *compared = ctl.databaseCommands()->comparisonWindow();
    ASSERT_NE(compared, nullptr);
    ASSERT_TRUE(waitFor([&] { return compared->isVisible(); }));
    ASSERT_EQ(compared->table()->rowCount(), 2);
    for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(compared->table()->item(r, 6)->text(), "300");
        EXPECT_EQ(compared->table()->item(r, 1)->text() + " °C",
                  cell(0, StoredSetsModel::Highest).section(" /", 0, 0));
    }
    // The curve view's zoom and pan: the wheel zooms, a drag pans.
    const ComparedRange whole = compared->chart()->shownRange();
    QWheelEvent wheel(QPointF(100, 100), compared->chart()->mapToGlobal(QPointF(100, 100)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(compared->chart(), &wheel);
    EXPECT_LT(compared->chart()->shownRange().high - compared->chart()->shownRange().low,
              whole.high - whole.low);
    const ComparedRange zoomed = compared->chart()->shownRange();
    QTest::mousePress(compared->chart(), Qt::LeftButton, {}, QPoint(200, 150));
    QMouseEvent drag(QEvent::MouseMove, QPointF(260, 150), compared->chart()->mapToGlobal(QPointF(260, 150)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(compared->chart(), &drag);
    QTest::mouseRelease(compared->chart(), Qt::LeftButton, {}, QPoint(260, 150));
    EXPECT_LT(compared->chart()->shownRange().from, zoomed.from) << "dragged right: earlier times come in";
    // By the time since each first sample, saved as CSV: both sets on the same rows.
    QTest::mouseClick(compared->sinceFirstButton(), Qt::LeftButton);
    const QString csv = gHome->filePath("compared.csv");
    compared->choosePath = [&](const QString &) { return csv; };
    QTest::mouseClick(compared->csvButton(), Qt::LeftButton);
    const QList<QByteArray> lines = readAll(csv).split('\n');
    ASSERT_GE(lines.size(), 301);
    EXPECT_TRUE(lines[0].startsWith("seconds_since_first,")) << lines[0].constData();
    EXPECT_EQ(lines[1].count(','), 2);
    EXPECT_FALSE(lines[1].endsWith(',')) << "both sets have their first sample there";
    compared->close();
    QHeaderView *header = browser->table()->horizontalHeader();
    QTest::mouseClick(
        header->viewport(), Qt::LeftButton, {},
        QPoint(header->sectionViewportPosition(StoredSetsModel::Name) + 5, header->height() / 2));
    ASSERT_EQ(table->rowCount(), 2);
    const int freezer = cell(0, StoredSetsModel::Name) == "freezer.2" ? 0 : 1;
    EXPECT_EQ(cell(1 - freezer, StoredSetsModel::Name), "cold.1");
    const QRect row = browser->table()->visualRect(table->index(freezer, StoredSetsModel::Records));
    QTest::mouseClick(browser->table()->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseClick(browser->openButton(), Qt::LeftButton);
    EXPECT_FALSE(browser->isVisible());
    ASSERT_TRUE(ctl.context().mBviewDatabase);
    EXPECT_TRUE(ctl.mainWindow()->windowTitle().contains("freezer.2"));

    const tamseldevice &d = ctl.dataSet();
    ASSERT_EQ(d.iDowntempCount, 300);
    const auto temp = sim.historyTemp(), humi = sim.historyHumi();
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(d.temp[i], temp[i]) << i;
        ASSERT_EQ(d.humi[i], humi[i]) << i;
    }
    const QString txt = gHome->filePath("window.txt");
    const ReportData data = reportInput(ctl.dataSets().current(), currentDateTimePattern(), QString());
    ASSERT_EQ(data.check.kind, RecordCheck::Verified);
    ASSERT_TRUE(save2txt(txt, data));
    EXPECT_EQ(readAll(txt), readAll(gHome->filePath("cli.txt")));
    EXPECT_TRUE(readAll(txt).contains(".2024 ")); // the pattern of the settings

    // The window's PDF carries its own curve picture; every text on its pages is the same.
    const QString pdf = gHome->filePath("window.pdf");
    ctl.context().shell->writePdf(pdf);
    const QString windowText = pdfText(pdf);
    EXPECT_GT(windowText.size(), 1000);
    EXPECT_EQ(windowText, pdfText(gHome->filePath("cli.pdf")));
    ctl.stopWorker();
}

// The window and the program never share the port: started while the program downloads, the window
// says that the port is in use by another program, not that there is no logger, and takes the logger
// once the program is done; while the window holds it, the program is told so.
TEST(CliAndWindow, TheWindowAndTheProgramNeverShareThePort) {
    LoggerSimulator sim;
    sim.setModel(42);
    sim.setAnswerDelay(100);
    sim.generateHistory(1500, 1718000000);
    const QString link = gHome->filePath("busy-logger");
    ASSERT_TRUE(sim.start(link));
    setSetting(keys::myautoupload, "1");

    QProcess cli;
    ASSERT_TRUE(startCli(cli, gHome->path(), {"--port", link, "download", "--json"}));
    ASSERT_TRUE(waitFor([&] { return sim.requestCount(0x02) > 0 || cli.state() != QProcess::Running; }));
    ASSERT_EQ(cli.state(), QProcess::Running);

    App app(link);
    ASSERT_TRUE(waitFor([&] { return app.events.contains("28"); })) << app.events.join(' ').toStdString();
    EXPECT_FALSE(app.events.contains("4"));
    const auto told = sheets(app.ctl->mainWindow(), msg("msg029"));
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0]->informativeText(), msg("msg421"));
    EXPECT_EQ(cli.state(), QProcess::Running) << "the program ended before the window was refused";

    // The program downloads whole meanwhile; then the window takes the logger and downloads it too.
    ASSERT_TRUE(waitFor([&] { return cli.state() == QProcess::NotRunning; }, 120000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(cli.readAllStandardOutput()).object()["records"].toInt(), 1500);
    ASSERT_TRUE(waitFor([&] { return app.events.contains("24"); }, 120000))
        << app.events.join(' ').toStdString();
    EXPECT_EQ(app.ctl->dataSet().iDowntempCount, 1500);

    const CliRun r = runCli(gHome->path(), {"--port", link, "status"}, {"HOME=" + gHome->path()});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.errLines(), QStringList{msgf("msg420", {link})});
}

// A download cut short by a block the logger never sends, stored with the toolbar's Save to DB: the
// window, reopening it, and the program, reading it, say how many of the records the logger announced
// arrived, and that those are the rows stored.
TEST(CliAndWindow, ADownloadStoredShortSaysSoWhenReopened) {
    LoggerSimulator sim;
    sim.setModel(42);
    sim.generateHistory(300, 1718000000);
    sim.setSilence(2, -1); // its third block never comes
    const QString link = gHome->filePath("logger-short");
    ASSERT_TRUE(sim.start(link));
    setSetting(keys::myautoupload, "1");
    const QString matches = msg("msg255").section(QStringLiteral("%@"), 1); // " (matches the stored digest)"
    const auto curveSummary = [](myToolbarController &ctl) {
        return ctl.logTabController()->analysisLabel()->text();
    };
    int received = 0;
    {
        App app(link);
        QMainWindow *w = app.ctl->mainWindow();
        ASSERT_TRUE(waitFor([&] { return app.events.contains("27") && app.events.contains("14"); }))
            << app.events.join(' ').toStdString();
        received = app.ctl->dataSet().iDowntempCount;
        ASSERT_GT(received, 0);
        ASSERT_LT(received, 300);
        const QString shortTitle = msgf("msg302", {received, 300});
        const QString shortLine = msgf("msg300", {received, 300});
        EXPECT_TRUE(w->windowTitle().contains(shortTitle)) << w->windowTitle().toStdString();

        // Stored through the toolbar, the name typed into the prompt.
        for (QMessageBox *b : w->findChildren<QMessageBox *>())
            b->close();
        app.events.clear();
        answerPromptWhenShown(msg("msg167"), QStringLiteral("cut.short"), msg("msg002"));
        clickItem(app.ctl->toolbar(), 5);
        ASSERT_TRUE(waitFor([&] { return app.events.contains("16"); }));
        ASSERT_TRUE(waitFor([&] { return app.ctl->dataSets().current()->stored(); }));
        EXPECT_EQ(app.ctl->dataSet().iDowntempCount, received);
        EXPECT_TRUE(w->windowTitle().contains("[" + msg("Toolbar5") + "-cut.short " + shortTitle + "]"))
            << w->windowTitle().toStdString();
        EXPECT_TRUE(curveSummary(*app.ctl).startsWith(shortLine)) << curveSummary(*app.ctl).toStdString();
        EXPECT_TRUE(curveSummary(*app.ctl).contains(matches)) << curveSummary(*app.ctl).toStdString();
    }
    sim.stop();
    const QString shortTitle = msgf("msg302", {received, 300});
    const QString shortLine = msgf("msg300", {received, 300});

    // The program lists it with both counts, and its report and its words say it.
    const CliRun listed = runCli(gHome->path(), {"list", "--json"}, {"HOME=" + gHome->path()});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    QJsonObject cut;
    for (const QJsonValue &v : json(listed).value("datasets").toArray())
        if (v.toObject().value("name").toString() == "cut.short")
            cut = v.toObject();
    EXPECT_EQ(cut.value("records").toInt(), received);
    EXPECT_EQ(cut.value("announced").toInt(), 300);
    const CliRun exported =
        runCli(gHome->path(), {"export", "cut.short", "--txt", gHome->filePath("cut.txt")},
               {"HOME=" + gHome->path()});
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    EXPECT_TRUE(exported.errLines().contains(shortLine)) << exported.err.toStdString();
    const QString txt = QString::fromUtf8(readAll(gHome->filePath("cut.txt")));
    EXPECT_TRUE(txt.contains(shortLine)) << txt.toStdString();
    EXPECT_TRUE(txt.contains(matches)) << txt.toStdString();

    // Reopened in the window from the browser of the stored sets.
    App again(gHome->filePath("no-logger"));
    QAction *stored = again.ctl->mainWindow()->findChild<QAction *>(QStringLiteral("Toolbar5"));
    ASSERT_NE(stored, nullptr);
    stored->trigger();
    StoredSetsBrowser *browser = again.ctl->mainWindow()->findChild<StoredSetsBrowser *>();
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(waitFor([&] { return browser->isVisible() && browser->table()->model()->rowCount() > 0; }));
    QAbstractItemModel *table = browser->table()->model();
    int row = -1;
    for (int r = 0; r < table->rowCount(); ++r)
        row = table->index(r, StoredSetsModel::Name).data().toString() == "cut.short" ? r : row;
    ASSERT_GE(row, 0);
    QTest::mouseClick(browser->table()->viewport(), Qt::LeftButton, {},
                      browser->table()->visualRect(table->index(row, StoredSetsModel::Name)).center());
    QTest::mouseClick(browser->openButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return again.ctl->context().mBviewDatabase; }));
    QMainWindow *w = again.ctl->mainWindow();
    EXPECT_TRUE(w->windowTitle().contains("[" + msg("Toolbar5") + "-cut.short " + shortTitle + "]"))
        << w->windowTitle().toStdString();
    EXPECT_TRUE(curveSummary(*again.ctl).startsWith(shortLine)) << curveSummary(*again.ctl).toStdString();
    EXPECT_TRUE(curveSummary(*again.ctl).contains(matches)) << curveSummary(*again.ctl).toStdString();
    // Its automatic PDF report says it on the count's line.
    ASSERT_TRUE(waitFor([&] { return again.events.contains("14"); }));
    again.ctl->waitForPdf();
    EXPECT_TRUE(pdfText(gHome->filePath("Tamsel/Text1.pdf")).contains(msgf("msg301", {300})));
}

int main(int argc, char **argv) {
    QTemporaryDir home;
    gHome = &home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    QApplication qapp(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
