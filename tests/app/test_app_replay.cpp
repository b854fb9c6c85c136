// The window on a replay of a recorded exchange (TAMSEL_REPLAY): the logger it was recorded from is found
// and downloaded into the views as it was; a download the recording does not hold is said to have ended
// the replay.
#include "core/mytamsel.h"
#include "logger/ExchangeRecording.h"
#include "settings/SettingsKeys.h"
#include "tests/app/AppDriving.h"

#include <gtest/gtest.h>

// Texts in failure messages as texts.
inline void PrintTo(const QString &s, std::ostream *os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {
const QString kRecording = QStringLiteral(TAMSEL_TEST_DATA "/download-41-10.tamsel-exchange");
} // namespace

TEST(ApplicationReplay, TheRecordedLoggerIsDownloadedAndAFurtherDownloadEndsTheReplay) {
    setSetting(keys::myautoupload, "1"); // found, then downloaded at once: what the recording holds
    qputenv("TAMSEL_REPLAY", kRecording.toUtf8());
    App app(QStringLiteral("/nonexistent/port")); // the port is not looked at
    QMainWindow *w = app.ctl->mainWindow();
    const QStringList expected{"5", "1", "25", "1", "24", "2", "3", "14"};
    ASSERT_TRUE(waitFor([&] { return app.events.size() >= expected.size(); }))
        << app.events.join(' ').toStdString();
    EXPECT_EQ(app.events, expected);
    const tamseldevice &d = app.ctl->dataSet();
    ASSERT_EQ(d.iDowntempCount, 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(d.temp[i], 200 + i) << i;
        EXPECT_EQ(d.humi[i], 500 + 5 * i) << i;
    }
    EXPECT_TRUE(app.ctl->myTabView()->isVisible());
    EXPECT_TRUE(sheets(w, msg("msg435")).isEmpty());

    // The user asks for a download again: the recording holds no more. The download fails, the logger
    // is then gone, and the data on show stays; the sheet on top says why.
    app.events.clear();
    clickItem(app.ctl->toolbar(), 1);
    ASSERT_TRUE(waitFor([&] { return !sheets(w, msg("msg435")).isEmpty(); }));
    EXPECT_EQ(app.events, QStringList({"17", "4"}));
    const auto recording = readExchangeRecording(kRecording);
    ASSERT_TRUE(recording);
    const auto shown = sheets(w, msg("msg435"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0]->informativeText().toStdString(),
              msgf("msg431", {recording->requests.back().line, "cc 00 06 00 d2"}).toStdString());
    EXPECT_EQ(QApplication::activeModalWidget(), shown[0]);
    EXPECT_EQ(app.ctl->dataSet().iDowntempCount, 10);
    qunsetenv("TAMSEL_REPLAY");
}

int main(int argc, char **argv) {
    AppTestProgram program(argc, argv);
    return RUN_ALL_TESTS();
}
