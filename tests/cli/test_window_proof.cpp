// What the window stores is signed with the installation's key, as the program's is: tamsel-cli
// verifies it and the trail the window wrote, and the window shows and reports the signature when it
// reopens the set. Run in a private Secret Service (keyring_session.sh), the window and the program
// sharing it.
#include "CliRunner.h"

#include "app/myToolbarController.h"
#include "commands/DatabaseCommands.h"
#include "reports/ReportInput.h"
#include "reports/TextReport.h"
#include "settings/SettingsKeys.h"
#include "tests/SavePanelDriving.h"
#include "tests/app/AppDriving.h"
#include "tools/LoggerSimulator.h"
#include "views/StoredSetsBrowser.h"
#include "views/tamselstatus.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QJsonArray>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {
QTemporaryDir *gHome = nullptr;

CliRun cli(const QStringList &args) {
    return runCli(gHome->path(), args, {"HOME=" + gHome->path()});
}

QStringList actionsOf(const CliRun &listed) {
    QStringList actions;
    for (const QJsonValue &e : json(listed).value("entries").toArray())
        actions << e.toObject().value("action").toString();
    return actions;
}
} // namespace

TEST(WindowProof, WhatTheWindowStoresTheProgramVerifies) {
    if (cli({"key"}).exitCode == 8)
        GTEST_SKIP() << "no credential store answered: run under keyring_session.sh";
    LoggerSimulator sim;
    sim.setModel(42);
    sim.generateHistory(120, 1718000000);
    const QString link = gHome->filePath("logger");
    ASSERT_TRUE(sim.start(link));
    setSetting(keys::myautoupload, "1");
    {
        App app(link);
        ASSERT_TRUE(waitFor([&] { return app.events.contains("14"); }, 60000));
        app.ctl->databaseCommands()->askName = [](QString *name) {
            *name = QStringLiteral("cellar");
            return true;
        };
        app.events.clear();
        app.ctl->save2database();
        ASSERT_TRUE(waitFor([&] { return app.events.contains("16"); }));
        // The download on show is the stored one now, and says it is signed.
        ASSERT_TRUE(waitFor([&] { return app.ctl->dataSets().current()->proof.has_value(); }));
        EXPECT_EQ(app.ctl->dataSets().current()->proof->state, proof::SetProof::Signed);
        for (QMessageBox *b : app.ctl->mainWindow()->findChildren<QMessageBox *>())
            b->close();
        // A text report saved through the file panel, then the logger's clock set: both in the trail.
        app.ctl->mySaveTxt();
        QFileDialog *panel = nullptr;
        for (QFileDialog *d : app.ctl->mainWindow()->findChildren<QFileDialog *>())
            panel = d->isVisible() ? d : panel;
        ASSERT_NE(panel, nullptr);
        typeAndReturn(panel, gHome->filePath("saved.txt"));
        QCoreApplication::processEvents();
        EXPECT_TRUE(readAll(gHome->filePath("saved.txt")).contains("Signature: signed when stored"));
        app.events.clear();
        app.ctl->mySetClockAction();
        ASSERT_TRUE(waitFor([&] { return app.events.contains("6"); }));
    }
    sim.stop();

    const CliRun verified = cli({"verify", "cellar"});
    EXPECT_EQ(verified.exitCode, 0) << verified.out.toStdString() << verified.err.toStdString();
    EXPECT_TRUE(verified.out.contains("Signature: signed when stored")) << verified.out.toStdString();
    const CliRun trail = cli({"audit", "--json", "--verify"});
    EXPECT_EQ(trail.exitCode, 0) << trail.err.toStdString();
    EXPECT_EQ(actionsOf(trail).join(' '), QStringLiteral("store export logger-clock"));

    // Reopened in the window: its report says the signature as the program does.
    App again(gHome->filePath("no-logger"));
    QAction *stored = again.ctl->mainWindow()->findChild<QAction *>(QStringLiteral("Toolbar5"));
    ASSERT_NE(stored, nullptr);
    stored->trigger(); // the browser of the stored sets; the one set opened from it
    StoredSetsBrowser *browser = again.ctl->mainWindow()->findChild<StoredSetsBrowser *>();
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(waitFor([&] { return browser->isVisible() && browser->table()->model()->rowCount() == 1; }));
    const QRect row = browser->table()->visualRect(browser->table()->model()->index(0, 0));
    QTest::mouseClick(browser->table()->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseClick(browser->openButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return again.ctl->context().mBviewDatabase; }));
    // The report tab says so beside the digest.
    auto *summary =
        again.ctl->reportController()->reportTab()->findChild<QLabel *>(QStringLiteral("myAnalysisSummary"));
    ASSERT_NE(summary, nullptr);
    EXPECT_TRUE(summary->text().contains("Signature: signed when stored")) << summary->text().toStdString();
    EXPECT_TRUE(summary->text().contains("Approvals: none.")) << summary->text().toStdString();
    const ReportData data = reportInput(again.ctl->dataSets().current(), currentDateTimePattern(), QString());
    ASSERT_TRUE(data.proof.has_value());
    EXPECT_EQ(data.proof->state, proof::SetProof::Signed);
    const QString txt = gHome->filePath("window.txt");
    ASSERT_TRUE(save2txt(txt, data));
    EXPECT_TRUE(readAll(txt).contains("Signature: signed when stored"));
}

int main(int argc, char **argv) {
    QTemporaryDir home;
    gHome = &home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    QApplication qapp(argc, argv);
    QApplication::setOrganizationName("Tamsel");
    QApplication::setApplicationName("Tamsel");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
