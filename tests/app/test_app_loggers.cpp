// The window with several loggers plugged in, offscreen: the list beside the status view, Download All
// with one logger pulled out half-way, a finished one shown and stored, all through real clicks.
#include "core/mytamsel.h"
#include "logger/LoggerFrames.h"
#include "settings/SettingsKeys.h"
#include "tests/SimulatedLoggers.h"
#include "tests/app/AppDriving.h"
#include "tools/LoggerSimulator.h"

#include <QDockWidget>
#include <QFileInfo>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

// Texts in failure messages as texts.
inline void PrintTo(const QString &s, std::ostream *os) {
    *os << '"' << s.toStdString() << '"';
}
inline std::ostream &operator<<(std::ostream &os, const QString &s) {
    return os << s.toStdString() << ' ';
}

namespace {
QTemporaryDir *gHome = nullptr;

// A click on the row's first cell, as the user selects it.
void clickRow(QTableWidget *table, int row) {
    QTableWidgetItem *item = table->item(row, 0);
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(item).center());
    QCoreApplication::processEvents();
}

QString stateCell(QTableWidget *table, int row) {
    QTableWidgetItem *item = table->item(row, 5);
    return item ? item->text() : QString();
}

// The stored set's sample count and temperature sum.
std::pair<int, long long> storedSamples(const QString &name) {
    sqlite3 *file = nullptr;
    std::pair<int, long long> got{-1, 0};
    if (sqlite3_open_v2(QFile::encodeName(gHome->filePath("Tamsel/tamsellog.db")).constData(), &file,
                        SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *q = nullptr;
        sqlite3_prepare_v2(
            file,
            "select count(*), sum(d.temp) from devicelist l join devicedata d on d.deviceid = l.id "
            "where l.name = ?",
            -1, &q, nullptr);
        const QByteArray n = name.toUtf8();
        sqlite3_bind_text(q, 1, n.constData(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(q) == SQLITE_ROW)
            got = {sqlite3_column_int(q, 0), sqlite3_column_int64(q, 1)};
        sqlite3_finalize(q);
    }
    sqlite3_close(file);
    return got;
}
} // namespace

TEST(ApplicationLoggers, DownloadAllEndsDoneDoneFailedAndAFinishedOneIsShownAndStored) {
    const SimulatedLogger loggers[] = {
        {"A1", "Cold room", 41, 120}, {"B2", "Freezer", 40, 450}, {"C3", "Lab", 40, 60}};
    QStringList links;
    auto sims = simulatedLoggers({loggers[0], loggers[1], loggers[2]}, QDir(gHome->path()), links);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(sims[i]->start(links[i]));
    sims[1]->setVanish(0x02, 1); // pulled out after its second block of five
    setSetting(keys::myautoupload, "0");

    App app(links.join(QLatin1Char(':')));
    QMainWindow *w = app.ctl->mainWindow();
    w->resize(1400, 800);
    w->show();
    // The window's own logger is found as always; its question to download is closed.
    ASSERT_TRUE(waitFor([&] { return app.events.contains("25"); }));
    closeSheets(w);

    // The list beside the status view, each logger with what its status record says.
    QDockWidget *dock = nullptr;
    ASSERT_TRUE(waitFor([&] {
        dock = w->findChild<QDockWidget *>(QStringLiteral("loggerListDock"));
        return dock && dock->isVisible();
    }));
    auto *table = dock->findChild<QTableWidget *>(QStringLiteral("loggerTable"));
    const auto pushButton = [&](const char *name) {
        return dock->findChild<QPushButton *>(QLatin1String(name));
    };
    QPushButton *downloadAll = pushButton("loggerDownloadAll"), *download = pushButton("loggerDownload"),
                *show = pushButton("loggerShow");
    ASSERT_TRUE(table && downloadAll && download && show);
    ASSERT_TRUE(waitFor([&] {
        return table->rowCount() == 3 && stateCell(table, 0) == msg("msg671") &&
               stateCell(table, 1) == msg("msg671") && stateCell(table, 2) == msg("msg671");
    })) << stateCell(table, 0)
        << stateCell(table, 1) << stateCell(table, 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(table->item(i, 0)->text(), QFileInfo(links[i]).fileName());
        EXPECT_EQ(table->item(i, 0)->toolTip(), links[i]);
        EXPECT_EQ(table->item(i, 1)->text(), QLatin1String(loggers[i].number));
        EXPECT_EQ(table->item(i, 2)->text(), QLatin1String(loggers[i].user));
        EXPECT_EQ(table->item(i, 3)->text(), msg(loggers[i].model == 41 ? "msg026" : "msg025"));
        EXPECT_EQ(table->item(i, 4)->text(), QString::number(loggers[i].records));
    }

    click(downloadAll);
    const QString done0 = msgf("msg674", {120}), done2 = msgf("msg674", {60});
    const QString shown0 = msgf("msg680", {120}), shown2 = msgf("msg680", {60});
    ASSERT_TRUE(waitFor([&] {
        const QString a = stateCell(table, 0), c = stateCell(table, 2);
        return (a == done0 || a == shown0) && (c == done2 || c == shown2) &&
               stateCell(table, 1).startsWith(msgf("msg675", {QString()}));
    })) << stateCell(table, 0)
        << stateCell(table, 1) << stateCell(table, 2);
    // The failed one names how far it came; its bar stays there, the others are full.
    const QString failed = stateCell(table, 1);
    EXPECT_TRUE(failed == msgf("msg675", {msgf("msg677", {200, 450})}) ||
                failed == msgf("msg675", {msgf("msg205", {200, 450})}))
        << failed;
    const auto bar = [&](int row) {
        return qobject_cast<QProgressBar *>(table->cellWidget(row, 6))->value();
    };
    EXPECT_EQ(bar(0), 100);
    EXPECT_EQ(bar(1), 44);
    EXPECT_EQ(bar(2), 100);
    // The last one finished is on show; nothing of the failed one is.
    ASSERT_TRUE(waitFor([&] { return app.events.contains("14"); }));
    const bool firstShown = stateCell(table, 0) == shown0;
    EXPECT_NE(firstShown, stateCell(table, 2) == shown2);
    EXPECT_EQ(app.ctl->dataSet().iDowntempCount, firstShown ? 120 : 60);

    // Nothing to show of the failed row, and nothing to download from it while it is gone.
    ASSERT_NO_FATAL_FAILURE(clickRow(table, 1));
    EXPECT_FALSE(show->isEnabled());
    EXPECT_FALSE(download->isEnabled());

    // The other one shown: its samples as its logger sent them, in every view and the title.
    const int other = firstShown ? 2 : 0;
    ASSERT_NO_FATAL_FAILURE(clickRow(table, other));
    app.events.clear();
    click(show);
    ASSERT_TRUE(waitFor([&] { return app.events.contains("14"); }));
    EXPECT_EQ(stateCell(table, other), other == 0 ? shown0 : shown2);
    EXPECT_EQ(stateCell(table, 2 - other), other == 0 ? done2 : done0);
    const tamseldevice &d = app.ctl->dataSet();
    const auto temp = sims[other]->historyTemp();
    ASSERT_EQ(d.iDowntempCount, loggers[other].records);
    long long sum = 0;
    for (int i = 0; i < d.iDowntempCount; ++i) {
        ASSERT_EQ(d.temp[i], storedTemperature(temp[i], false)) << i;
        sum += d.temp[i];
    }
    EXPECT_TRUE(w->windowTitle().contains(QLatin1String(loggers[other].user))) << w->windowTitle();
    EXPECT_TRUE(app.ctl->myTabView()->isVisible());

    // Stored through the toolbar's Save, as any download on show.
    answerPromptWhenShown(msg("msg167"), QStringLiteral("site.shown"), msg("msg002"));
    clickItem(app.ctl->toolbar(), 5);
    ASSERT_TRUE(waitFor([&] { return app.events.contains("16"); }, 20000)) << [&] {
        QString open;
        for (QMessageBox *b : w->findChildren<QMessageBox *>())
            if (b->isVisible())
                open += b->text() + " / " + b->informativeText() + "; ";
        for (QWidget *t : QApplication::topLevelWidgets())
            if (t->isVisible())
                open += QString::fromLatin1(t->metaObject()->className()) + " " + t->windowTitle() + "; ";
        return open + app.events.join(' ');
    }();
    EXPECT_EQ(storedSamples("site.shown"), std::make_pair(loggers[other].records, sum));
    closeSheets(w);

    // The failed logger back: read again, and downloaded whole from its row.
    sims[1]->clearFaults();
    sims[1]->plug();
    ASSERT_TRUE(waitFor([&] { return stateCell(table, 1) == msg("msg671"); })) << stateCell(table, 1);
    ASSERT_NO_FATAL_FAILURE(clickRow(table, 1));
    click(download);
    ASSERT_TRUE(waitFor([&] { return stateCell(table, 1) == msgf("msg680", {450}); })) << stateCell(table, 1);
    EXPECT_EQ(app.ctl->dataSet().iDowntempCount, 450);

    // Two of them pulled out: one logger is left, and the list gives way to the window as it is alone.
    sims[1]->unplug();
    sims[2]->unplug();
    EXPECT_TRUE(waitFor([&] { return !dock->isVisible(); }));
}

int main(int argc, char **argv) {
    AppTestProgram program(argc, argv);
    gHome = &program.home();
    return RUN_ALL_TESTS();
}
