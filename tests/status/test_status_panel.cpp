/*
 * Drives the real status panel without a logger: the tests write a status record, ask the
 * controller to show it, then read the widgets back by object name. The controller works on the
 * address of the fixture's record, so a test changes the record first and calls UpdateUI
 * afterwards. User input is imitated by setting a widget and emitting the signal Qt keeps for the
 * user's own edits. Time comes from a counter in the fixture, so the clock test can jump ahead
 * without waiting. The last test builds its own controller for each language and measures whether
 * the texts fit.
 */
#include "core/mytamsel.h"
#include "core/textcodec.h"
#include "display/SettingsChecks.h"
#include "settings/SettingsKeys.h"
#include "views/status/MyStatusArrayController.h"
#include "views/status/Stepper.h"

#include "StatusFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// One application for all tests, with its settings in a home of its own.
void startApplication() {
    // Called for the suite and again by the layout test; the statics keep the folder and the
    // application single. The environment is set before QApplication exists, so that settings
    // paths resolve into the temporary folder.
    static QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(".config").toUtf8());
    // QApplication keeps a reference to argc and uses argv for its whole life, so both must be
    // static.
    static int argc = 1;
    static char name[] = "test_status_panel";
    static char *argv[] = {name, nullptr};
    // Left to the end of the process: destroying it among the exit handlers races Qt's own statics.
    static QApplication *app = new QApplication(argc, argv);
    (void)app;
}

// A new controller and record for each test. SetUpTestSuite runs before the first fixture object
// is built, which matters because ctl creates widgets and those need a QApplication.
class StatusPanel : public ::testing::Test {
protected:
    static void SetUpTestSuite() { startApplication(); }

    void SetUp() override {
        ctl.setTickSource([this] { return now.load(); });
        ctl.attachStatus(&status);
    }

    // A missing name, or one of another widget class, is recorded as a failure and returns null.
    template <class W> W *field(const char *name) {
        W *w = ctl.statusview()->findChild<W *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString text(const char *name) {
        if (auto *l = ctl.statusview()->findChild<QLabel *>(QString::fromLatin1(name)))
            return l->text();
        return field<QLineEdit>(name)->text();
    }
    // The user changes a text field to the given text.
    void type(const char *name, const QString &t) {
        QLineEdit *e = field<QLineEdit>(name);
        // setText does not emit textEdited, so the signal is emitted by hand to reach the
        // controller as typing would.
        e->setText(t);
        emit e->textEdited(t);
    }
    void show(int model) {
        status = sampleStatus(model);
        ctl.UpdateUI();
        ctl.EnableGUI(true);
    }

    // now and status are declared before ctl and so destroyed after it; ctl was given a callback
    // that reads the one and a pointer to the other.
    std::atomic<uint32_t> now{100000};
    status_response status = sampleStatus();
    MyStatusArrayController ctl;
};

// Model 43 is a number outside the known ones: it gets the capacity 8000 and the humidity fields.
TEST_F(StatusPanel, ModelsCapacityAndHumidityFields) {
    struct Case {
        int model;
        const char *capacity;
        bool humidity, options;
    } cases[] = {{40, "16000", false, true},
                 {41, "8000", true, true},
                 {42, "16000", true, true},
                 {50, "32000", false, false},
                 {43, "8000", true, true}};
    for (const Case &c : cases) {
        // Disabling between cases makes the enabled state come from this model and not from the
        // one before.
        ctl.EnableGUI(false);
        show(c.model);
        EXPECT_EQ(text("myTotalSpace"), c.capacity) << c.model;
        for (const char *name : {"myhumiUp", "myhumiDown", "myhumifix"}) {
            EXPECT_EQ(text(name).isEmpty(), !c.humidity) << c.model << name;
            EXPECT_EQ(field<QWidget>(name)->isEnabled(), c.humidity) << c.model << name;
        }
        for (const char *name : {"myshidufixstepper", "myshiduupstepper"})
            EXPECT_EQ(field<QWidget>(name)->isEnabled(), c.humidity) << c.model << name;
        for (const char *name : {"myAlarmSettings", "myVolumSettings"})
            EXPECT_EQ(field<QWidget>(name)->isEnabled(), c.options) << c.model << name;
        for (const char *name :
             {"myTempUp", "myRecordInterval", "myButtonStop", "mybtsaveconf", "myDelayStepper"})
            EXPECT_TRUE(field<QWidget>(name)->isEnabled()) << c.model << name;
    }
    ctl.EnableGUI(false);
    EXPECT_FALSE(field<QWidget>("myTempUp")->isEnabled());
    EXPECT_FALSE(field<QWidget>("myhumiUp")->isEnabled());
    EXPECT_TRUE(field<QWidget>("myStartDelay")->isEnabled()); // left alone
}

TEST_F(StatusPanel, StatusShownAndReadBackForTheChecks) {
    status = sampleStatus(42);
    // The high half of iDelay is whole hours and a nonzero low half adds half an hour, so 0x25 is
    // 2.5 h. In state 3 this moves the start from 08:00 to 10:30.
    status.iDelay = 0x25;
    status.iWorkstats = 3;
    status.iTemp = 0x13;
    ctl.UpdateUI();
    EXPECT_EQ(text("myType"), msg("msg027"));
    EXPECT_EQ(text("myStatusID"), "7");
    EXPECT_EQ(text("myRecordItems"), "1234");
    EXPECT_EQ(text("myStartDelay"), "2.5");
    EXPECT_EQ(text("myStartupTime"), "2026-06-01 10:30:00");
    EXPECT_EQ(text("myWorkingStatus"), msg("msg120"));
    EXPECT_EQ(text("myStopTime"), msg("msg120"));
    EXPECT_EQ(text("myuptmplable"), "°F");
    EXPECT_EQ(field<QComboBox>("myAlarmSettings")->currentIndex(), 1);
    EXPECT_DOUBLE_EQ(field<Stepper>("myDelayStepper")->value(), 2.5);
    EXPECT_EQ(field<Stepper>("myRecordIntervalStepper")->intValue(), 60);

    const SettingsInput in = ctl.settingsInput();
    EXPECT_EQ(in.interval, "00:01:00");
    EXPECT_EQ(in.station, "7");
    EXPECT_EQ(in.tempUp, "86.0");
    EXPECT_EQ(in.unitIndex, 1);
    EXPECT_EQ(in.startDelay, "2.5");
    EXPECT_EQ(in.humiFix, "1.5");
    EXPECT_TRUE(checkRecordSettings(in, 42, nullptr).ok); // what the panel shows is accepted as it stands
    EXPECT_EQ(ctl.userInfText(), "Cold store 3, shelf B");
    EXPECT_EQ(ctl.numberText(), "TS-0042");

    status.iWorkstats = 0;
    ctl.UpdateUI();
    for (const char *name : {"myStartupTime", "myStopTime", "myStopTimeFuture"})
        EXPECT_EQ(text(name), msg("msg117")) << name;
}

// The cases build on each other: a refused text brings back the last accepted one, so the order of
// the rows matters. Parts up to 99 pass, hence 00:99:99 is 99 × 60 + 99 = 6039 s. The total is the
// interval times one less than the capacity: 60 × 31999 s = 533:19:00.
TEST_F(StatusPanel, IntervalTyping) {
    show(50);
    struct Case {
        QString typed;
        QString kept;
        int stepper;
        const char *total;
    } cases[] = {
        {"1:2:3", "1:2:3", 3723, "33092:17:57"},     {"10:00", "1:2:3", 3723, "33092:17:57"},
        {"1:2:3:4", "1:2:3", 3723, "33092:17:57"},   {"1a:00:00", "1:2:3", 3723, "33092:17:57"},
        {"00:100:00", "1:2:3", 3723, "33092:17:57"}, {"00:99:99", "00:99:99", 6039, "53678:19:21"},
        {"00:01:00", "00:01:00", 60, "533:19:00"},
    };
    for (const Case &c : cases) {
        type("myRecordInterval", c.typed);
        EXPECT_EQ(text("myRecordInterval"), c.kept) << c.typed.toStdString();
        EXPECT_EQ(field<Stepper>("myRecordIntervalStepper")->intValue(), c.stepper) << c.typed.toStdString();
        EXPECT_EQ(text("myRecordTimeLength"), c.total) << c.typed.toStdString();
    }
}

TEST_F(StatusPanel, LimitTypingSteppersAndUnitChange) {
    status = sampleStatus(41);
    status.iTemp = 0x13;
    setBe16(status.iUptemp, 250);
    status.iTempfix = 5;
    ctl.UpdateUI();
    ctl.EnableGUI(true);
    EXPECT_EQ(text("myTempUp"), "77.0");
    // The correction is a difference, so no 32 is added: 5 tenths of a degree Celsius is expected
    // as 1.0 °F.
    EXPECT_EQ(text("mytempfix"), "1.0");

    QComboBox *unit = field<QComboBox>("myTempUnit");
    unit->setCurrentIndex(0);
    // setCurrentIndex alone does not emit activated, which Qt keeps for a choice made by the user.
    emit unit->activated(0);
    EXPECT_EQ(text("myTempUp"), "25.0");
    EXPECT_EQ(text("mytempfix"), "0.5");
    EXPECT_EQ(text("myfixtmplabel"), "°C");
    type("myTempUp", "99.9");
    unit->setCurrentIndex(1);
    emit unit->activated(1);
    EXPECT_EQ(text("myTempUp"), "77.0"); // from the record, not from what was typed
    EXPECT_EQ(text("mydowntmplable"), "°F");

    // Typed numbers are cut, not rounded, to one decimal and to eight characters; the stepper then
    // takes the shortened text as its value.
    type("myTempDown", "12.345");
    EXPECT_EQ(text("myTempDown"), "12.3");
    type("myhumiDown", "123456789");
    EXPECT_EQ(text("myhumiDown"), "12345678");
    type("myhumifix", "-3.25");
    EXPECT_EQ(text("myhumifix"), "-3.2");
    EXPECT_DOUBLE_EQ(field<Stepper>("myshidufixstepper")->value(), -3.2);
    type("myhumiUp", "55.5");
    EXPECT_DOUBLE_EQ(field<Stepper>("myshiduupstepper")->value(), 55.5);

    // Steppers: the value moves by its increment and the field follows.
    auto *delay = field<Stepper>("myDelayStepper");
    delay->setValue(2.5);
    delay->stepBy(1);
    EXPECT_EQ(text("myStartDelay"), "3.0");
    auto *interval = field<Stepper>("myRecordIntervalStepper");
    // Setting the value first gives a known start: 60 + 1 = 61 s. With capacity 8000 the total is
    // 61 × 7999 = 487939 s, or 135:32:19.
    interval->setValue(60);
    interval->stepBy(1);
    EXPECT_EQ(text("myRecordInterval"), "00:01:01");
    EXPECT_EQ(text("myRecordTimeLength"), "135:32:19");
    type("myRecordInterval", "1:2:x"); // refused: back to what the stepper set
    EXPECT_EQ(text("myRecordInterval"), "00:01:01");
    auto *humiFix = field<Stepper>("myshidufixstepper");
    humiFix->setValue(4.9);
    humiFix->stepBy(1);
    EXPECT_EQ(text("myhumifix"), "5.0");
    // The stepper's text is accepted by the settings check.
    EXPECT_EQ(checkRecordSettings(ctl.settingsInput(), 41, nullptr).focus, FieldNone);
}

TEST_F(StatusPanel, ClockRunsFromTheStatusRequest) {
    // A marker text shows that the timer leaves the label alone before the first UpdateUI.
    field<QLabel>("myRecordClock")->setText("-");
    ctl.handleTimer();
    EXPECT_EQ(text("myRecordClock"), "-"); // no status shown yet

    // 0xFFFFF000 leaves 4096 ms before the count returns to zero. The timer calls come 2500, 3500
    // and 8500 ms after the request, the last one past the wrap, so the elapsed time must be an
    // unsigned 32-bit difference.
    now = 0xFFFFF000u; // the request goes out just before the tick count wraps
    ctl.UpdateTime();
    now = now + 2500; // the answer arrives 2.5 s later
    status = sampleStatus(41);
    ctl.UpdateUI();
    // UpdateUI shows the record's own clock; handleTimer adds the time since UpdateTime. 09:30:58
    // plus 2.5 s gives 09:31:00, with the fraction dropped.
    EXPECT_EQ(text("myRecordClock"), "2026-06-02 09:30:58");
    ctl.handleTimer();
    EXPECT_EQ(text("myRecordClock"), "2026-06-02 09:31:00");
    now = now + 1000;
    ctl.handleTimer();
    EXPECT_EQ(text("myRecordClock"), "2026-06-02 09:31:01");
    now = now + 5000;
    ctl.handleTimer();
    EXPECT_EQ(text("myRecordClock"), "2026-06-02 09:31:06");
}

TEST_F(StatusPanel, ButtonsFocusAndDateFormat) {
    int save = 0, clock = 0, number = 0, user = 0;
    QObject::connect(&ctl, &MyStatusArrayController::saveSettingsClicked, [&] { ++save; });
    QObject::connect(&ctl, &MyStatusArrayController::setClockClicked, [&] { ++clock; });
    QObject::connect(&ctl, &MyStatusArrayController::setNumberClicked, [&] { ++number; });
    QObject::connect(&ctl, &MyStatusArrayController::setUserInfClicked, [&] { ++user; });
    // click() does nothing on a disabled button, so the panel is enabled first.
    show(41);
    for (const char *name : {"mybtsaveconf", "mybtsetclock", "mybtsetnumber", "mybtuserinf"})
        field<QPushButton>(name)->click();
    EXPECT_EQ(save, 1);
    EXPECT_EQ(clock, 1);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(user, 1);

    // The view's focusWidget remembers the child last given the focus, so the test needs no
    // visible or active window.
    ctl.focusField(FieldHumiFix);
    EXPECT_EQ(ctl.statusview()->focusWidget(), field<QWidget>("myhumifix"));
    ctl.focusField(FieldStation);
    EXPECT_EQ(ctl.statusview()->focusWidget(), field<QWidget>("myStatusID"));

    const DateFormatter *shared = ctl.dateformter();
    EXPECT_EQ(shared->pattern(), "yyyy-MM-dd HH:mm:ss");
    // Both keys are written before UpdateDateTimeFormat reads them. The case of the letters is
    // adapted and the time part added: DD.mm.YYYY becomes dd.MM.yyyy HH:mm:ss.
    setSetting(keys::mydateformat, "1");
    setSetting(keys::mydateformatstr, "DD.mm.YYYY");
    ctl.UpdateDateTimeFormat();
    EXPECT_EQ(ctl.dateformter(), shared); // same object, new pattern
    EXPECT_EQ(shared->pattern(), "dd.MM.yyyy HH:mm:ss");
    ctl.UpdateUI();
    EXPECT_EQ(text("myLastConnectionTime"), "31.05.2026 18:20:05");
    // The settings outlive this controller, so the key is removed to keep later tests on the
    // default pattern.
    removeSetting(keys::mydateformat);
    ctl.UpdateDateTimeFormat();
}

} // namespace

namespace {
// Every text of the panel fits, in both languages, at the size the panel has before it shows a record;
// the panel fits a 1280 × 800 screen below the toolbar. TAMSEL_STATUS_SHOTS names a folder for pictures of
// the panel.
TEST(StatusPanelLayout, NothingCutOffInEitherLanguage) {
    startApplication();
    for (const char *lang : {"en", "zh_CN"}) {
        mytamsel::setLanguage(lang);
        status_response status = sampleStatus(42);
        status.iWorkstats = 3;
        status.iDelay = 0x15;
        const QString user = QString::fromUtf8("冷库 3 号，货架 B");
        const QByteArray gbk = toGBK(user);
        // The GBK text has 17 bytes and the sample's text 21; without clearing, the last four
        // would stay behind it as "lf B".
        std::memset(status.userinf, 0, sizeof status.userinf);
        std::memcpy(status.userinf, gbk.constData(), gbk.size());
        MyStatusArrayController ctl;
        QWidget *view = ctl.statusview();
        const QSize placed = view->size(); // the main controller places the panel at this size
        ctl.attachStatus(&status);
        ctl.UpdateUI();
        ctl.EnableGUI(true);
        view->show();
        QApplication::processEvents(); // let the layouts react to the new texts
        EXPECT_EQ(view->size(), placed) << lang;
        EXPECT_LE(view->width(), 1280) << lang;
        EXPECT_LE(view->height(), 680) << lang;
        for (QWidget *w : view->findChildren<QWidget *>()) {
            auto *b = qobject_cast<QAbstractButton *>(w);
            if (!qobject_cast<QLabel *>(w) && !(b && !b->text().isEmpty()) && !qobject_cast<QComboBox *>(w))
                continue;
            if (!w->isVisibleTo(view))
                continue;
            EXPECT_GE(w->width(), w->minimumSizeHint().width())
                << lang << " " << w->objectName().toStdString();
            // A label that wraps can have a minimum hint narrower than its text, so labels are
            // also measured against the full line.
            if (auto *l = qobject_cast<QLabel *>(w)) {
                EXPECT_GE(w->width(), l->fontMetrics().horizontalAdvance(l->text()))
                    << lang << " " << w->objectName().toStdString();
            }
        }
        const QByteArray shots = qgetenv("TAMSEL_STATUS_SHOTS");
        if (!shots.isEmpty())
            view->grab().save(
                QDir(QString::fromLocal8Bit(shots)).filePath(QStringLiteral("statuspanel-%1.png").arg(lang)));
        view->hide();
    }
    // The language is shared by the whole process, so it is put back for tests that run later.
    mytamsel::setLanguage("en");
}
} // namespace
