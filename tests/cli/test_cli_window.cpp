// A download stored by tamsel-cli, reopened in the window: the same record, the same samples and the
// same reports.
#include "CliRunner.h"

#include "app/myToolbarController.h"
#include "reports/TextReport.h"
#include "settings/SettingsKeys.h"
#include "tools/LoggerSimulator.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
QTemporaryDir *gHome = nullptr;

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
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
    QAction *stored = ctl.mainWindow()->findChild<QAction *>(QStringLiteral("Toolbar5"));
    ASSERT_NE(stored, nullptr);
    stored->trigger(); // the most recent stored data set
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
    ReportData data{&ctl.status(), &d, currentDateTimePattern(), QString()};
    data.check = ctl.context().currentRecordCheck(); // as the window's save panel takes it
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

int main(int argc, char **argv) {
    QTemporaryDir home;
    gHome = &home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    QApplication qapp(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
