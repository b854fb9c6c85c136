// The whole application against the simulated logger, offscreen: start-up, the exit question, and a
// plugged-in logger found, read and downloaded into every view.
#include "app/core/mytamsel.h"
#include "app/myToolbarController.h"
#include "settings/SettingsKeys.h"
#include "tools/LoggerSimulator.h"
#include "views/myTamselplotView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QMainWindow>
#include <QMessageBox>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
QTemporaryDir *gHome = nullptr;

bool waitFor(const std::function<bool()> &done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

QList<QMessageBox *> sheets(QMainWindow *w, const QString &text) {
    QList<QMessageBox *> found;
    for (QMessageBox *b : w->findChildren<QMessageBox *>())
        if (b->isVisible() && b->text() == text)
            found << b;
    return found;
}

QAbstractButton *button(QMessageBox *box, const QString &text) {
    for (QAbstractButton *b : box->buttons())
        if (b->text() == text)
            return b;
    return nullptr;
}

struct App {
    explicit App(const QString &port) {
        qputenv("TAMSEL_PORT", port.toUtf8());
        ctl = std::make_unique<myToolbarController>();
        QObject::connect(ctl.get(), &myToolbarController::eventHandled,
                         [this](const QString &code) { events << code; });
        ctl->loadWindowLayout();
        ctl->awakeFromNib();
        ctl->applicationDidFinishLaunching();
    }
    ~App() {
        ctl->stopWorker();
        ctl->mainWindow()->deleteLater();
        QCoreApplication::processEvents();
    }
    std::unique_ptr<myToolbarController> ctl;
    QStringList events;
};
} // namespace

TEST(Application, StartsCreatesWorkDirectoryAndAsksBeforeQuitting) {
    App app(gHome->filePath("no-logger-here"));
    EXPECT_TRUE(QFileInfo(gHome->filePath("Tamsel")).isDir());
    EXPECT_TRUE(QFileInfo::exists(gHome->filePath("Tamsel/tamsellog.db")));
    EXPECT_EQ(settingValue(keys::myautoupload), "1");
    EXPECT_TRUE(app.ctl->mainWindow()->isVisible());

    // No logger: the first failure to open the port is reported once.
    ASSERT_TRUE(waitFor([&] { return app.events.contains("4"); }));
    EXPECT_EQ(sheets(app.ctl->mainWindow(), msg("msg029")).size(), 1);

    // Closing the window only asks; the second button leaves everything as it was.
    app.ctl->mainWindow()->close();
    QCoreApplication::processEvents();
    const auto asked = sheets(app.ctl->mainWindow(), msg("msg001"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0]->informativeText(), msg("msg024"));
    button(asked[0], msg("msg003"))->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(app.ctl->mainWindow()->isVisible());
    EXPECT_TRUE(sheets(app.ctl->mainWindow(), msg("msg001")).isEmpty());
}

TEST(Application, PluggedInLoggerIsReadAndDownloadedIntoEveryView) {
    LoggerSimulator sim;
    sim.setModel(41);
    sim.setLimits(300, -100, 800, 200);
    sim.generateHistory(250, 1718000000);
    const QString link = gHome->filePath("logger");
    ASSERT_TRUE(sim.start(link));
    setSetting(keys::myautoupload, "1");

    App app(link);
    const QStringList expected{"5", "1", "25", "1", "24", "2", "3", "14"};
    ASSERT_TRUE(waitFor([&] { return app.events.size() >= expected.size(); }, 60000)) << app.events.join(' ').toStdString();
    EXPECT_EQ(app.events.mid(0, expected.size()), expected);

    const tamseldevice &d = app.ctl->dataSet();
    const auto temp = sim.historyTemp();
    const auto humi = sim.historyHumi();
    ASSERT_EQ(d.iDowntempCount, 250);
    EXPECT_EQ(d.iDownhumiCount, 250);
    EXPECT_EQ(d.havehumi, 1);
    for (int i = 0; i < 250; ++i) {
        ASSERT_EQ(d.temp[i], temp[i]) << i;
        ASSERT_EQ(d.humi[i], humi[i]) << i;
    }
    EXPECT_TRUE(app.ctl->context().bHaveData);
    EXPECT_TRUE(app.ctl->myTabView()->isVisible());
    EXPECT_FALSE(app.ctl->statusview()->isVisible());
    EXPECT_TRUE(app.ctl->mainWindow()->windowTitle().startsWith(msg("msg026") + "-[" + msg("Toolbar2")));

    const QImage picture(gHome->filePath("Tamsel/tmpplot.png"));
    EXPECT_EQ(picture.size(), QSize(1204, 428));
    EXPECT_GT(QFileInfo(gHome->filePath("Tamsel/Text1.pdf")).size(), 1000);
    EXPECT_EQ(app.ctl->plotView()->temp_count(), 250);
}

TEST(Application, ClockQuestionOnlyBeyondFiveSeconds) {
    App app(gHome->filePath("no-logger-here"));
    struct Case {
        long long offset; // logger clock minus computer clock; 0 = no clock read
        bool asks;
    } cases[] = {{-5, false}, {5, false}, {-6, true}, {6, true}, {0, false}};
    for (const Case &c : cases) {
        const long long now = static_cast<long long>(std::time(nullptr));
        app.ctl->setDevClockTime(c.offset ? now + c.offset : 0);
        QCoreApplication::processEvents();
        for (QMessageBox *b : sheets(app.ctl->mainWindow(), msg("msg110")))
            b->close();
        app.ctl->UpdateUI("22");
        EXPECT_EQ(sheets(app.ctl->mainWindow(), msg("msg110")).size(), c.asks ? 1 : 0) << c.offset;
        for (QMessageBox *b : sheets(app.ctl->mainWindow(), msg("msg110")))
            b->close();
    }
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
