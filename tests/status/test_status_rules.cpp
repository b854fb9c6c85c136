/*
 * Checks the rules behind the panel as plain function calls, without widgets. The settings checks
 * go from typed text to a verdict, which carries a message key, a title and the field to focus,
 * and on acceptance to the values for the logger. The display functions go the other way, from a
 * status record to the texts, stepper values and list indices to show. The tables put rows on both
 * sides of a limit, so moving a limit means changing the pair of rows around it. The last test
 * compares the tick count with the wall clock.
 */
#include "core/DateFormatter.h"
#include "core/mytamsel.h"
#include "display/SettingsChecks.h"
#include "display/StatusDisplay.h"
#include "display/TickCount.h"

#include "StatusFixture.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Accepted as it stands for model 41, so a row that spoils one field is refused because of that
// field.
SettingsInput validInput() {
    SettingsInput in;
    in.interval = "00:01:00";
    in.station = "1";
    in.tempUp = "30.0";
    in.tempDown = "-10.0";
    in.tempFix = "0.0";
    in.humiUp = "80.0";
    in.humiDown = "20.0";
    in.humiFix = "0.0";
    in.startDelay = "0.0";
    return in;
}

// Folds the verdict into one string, so a table can hold "ok" in the same column as the message
// keys.
std::string keyOf(const CheckResult &r) {
    return r.ok ? "ok" : r.key;
}

} // namespace

TEST(SettingsChecks, RecordSettingsInOrder) {
    struct Case {
        const char *what;
        std::function<void(SettingsInput &)> edit;
        // The model decides whether humidity is checked: 40 accepts even "abc" there and 50 takes
        // equal limits, while the unknown 43 refuses an empty text.
        int model;
        const char *key; // "ok" when accepted
        // FieldNone does not mean accepted: range refusals such as msg096 carry it too, so key and
        // focus are compared separately.
        int focus;
    } cases[] = {
        {"valid", [](SettingsInput &) {}, 41, "ok", FieldNone},
        {"interval 0:0:9", [](SettingsInput &i) { i.interval = "0:0:9"; }, 41, "msg100", FieldInterval},
        {"interval 0:0:10", [](SettingsInput &i) { i.interval = "0:0:10"; }, 41, "ok", FieldNone},
        {"interval 10:0:0", [](SettingsInput &i) { i.interval = "10:0:0"; }, 41, "ok", FieldNone},
        {"interval 10:0:1", [](SettingsInput &i) { i.interval = "10:0:1"; }, 41, "msg100", FieldInterval},
        {"interval 0:60:0", [](SettingsInput &i) { i.interval = "0:60:0"; }, 41, "msg100", FieldInterval},
        {"interval 1:2", [](SettingsInput &i) { i.interval = "1:2"; }, 41, "msg100", FieldInterval},
        {"interval 01:02:03", [](SettingsInput &i) { i.interval = "01:02:03"; }, 41, "ok", FieldNone},
        {"interval 1::3", [](SettingsInput &i) { i.interval = "1::3"; }, 41, "msg100", FieldInterval},
        {"interval of 10 characters", [](SettingsInput &i) { i.interval = "00:001:000"; }, 41, "ok",
         FieldNone},
        {"interval 11 chars", [](SettingsInput &i) { i.interval = "00:0001:000"; }, 41, "msg100",
         FieldInterval},
        {"interval empty", [](SettingsInput &i) { i.interval = ""; }, 41, "msg100", FieldInterval},
        {"station 0", [](SettingsInput &i) { i.station = "0"; }, 41, "msg099", FieldStation},
        {"station 256", [](SettingsInput &i) { i.station = "256"; }, 41, "msg099", FieldStation},
        {"station 12a", [](SettingsInput &i) { i.station = "12a"; }, 41, "msg099", FieldStation},
        {"station empty", [](SettingsInput &i) { i.station = ""; }, 41, "msg099", FieldStation},
        {"station 255", [](SettingsInput &i) { i.station = "255"; }, 41, "ok", FieldNone},
        {"upper temp empty", [](SettingsInput &i) { i.tempUp = ""; }, 41, "msg169", FieldTempUp},
        {"lower temp blank", [](SettingsInput &i) { i.tempDown = "- 1"; }, 41, "msg169", FieldTempDown},
        {"correction letter", [](SettingsInput &i) { i.tempFix = "1e1"; }, 41, "msg169", FieldTempFix},
        {"upper 90.0 C", [](SettingsInput &i) { i.tempUp = "90.0"; }, 41, "ok", FieldNone},
        {"upper 90.1 C", [](SettingsInput &i) { i.tempUp = "90.1"; }, 41, "msg096", FieldNone},
        {"lower -40.0 C", [](SettingsInput &i) { i.tempDown = "-40.0"; }, 41, "ok", FieldNone},
        {"lower -40.1 C", [](SettingsInput &i) { i.tempDown = "-40.1"; }, 41, "msg095", FieldNone},
        {"upper not above lower", [](SettingsInput &i) { i.tempUp = "-10.0"; }, 41, "msg094", FieldNone},
        {"upper 194.0 F", [](SettingsInput &i) { i.unitIndex = 1, i.tempUp = "194.0", i.tempDown = "14.0"; },
         41, "ok", FieldNone},
        {"upper 194.2 F", [](SettingsInput &i) { i.unitIndex = 1, i.tempUp = "194.2", i.tempDown = "14.0"; },
         41, "msg096", FieldNone},
        {"lower -40.0 F", [](SettingsInput &i) { i.unitIndex = 1, i.tempUp = "86", i.tempDown = "-40.0"; },
         41, "ok", FieldNone},
        {"correction 5.0 C", [](SettingsInput &i) { i.tempFix = "5.0"; }, 41, "ok", FieldNone},
        {"correction 5.1 C", [](SettingsInput &i) { i.tempFix = "5.1"; }, 41, "msg097", FieldNone},
        {"correction -5.1 C", [](SettingsInput &i) { i.tempFix = "-5.1"; }, 41, "msg097", FieldNone},
        {"correction 10.0 F",
         [](SettingsInput &i) { i.unitIndex = 1, i.tempUp = "86", i.tempDown = "14", i.tempFix = "10.0"; },
         41, "ok", FieldNone},
        {"correction 10.1 F",
         [](SettingsInput &i) { i.unitIndex = 1, i.tempUp = "86", i.tempDown = "14", i.tempFix = "10.1"; },
         41, "msg097", FieldNone},
        {"humidity text checked first", [](SettingsInput &i) { i.humiDown = "x", i.tempFix = "9"; }, 41,
         "msg169", FieldHumiDown},
        {"humidity correction 20.0", [](SettingsInput &i) { i.humiFix = "20.0"; }, 42, "ok", FieldNone},
        {"humidity correction 20.1", [](SettingsInput &i) { i.humiFix = "20.1"; }, 42, "msg098",
         FieldHumiFix},
        {"humidity 0.0 to 100.0", [](SettingsInput &i) { i.humiDown = "0.0", i.humiUp = "100.0"; }, 41, "ok",
         FieldNone},
        {"humidity upper 100.1", [](SettingsInput &i) { i.humiUp = "100.1"; }, 41, "msg093", FieldNone},
        {"humidity lower -0.1", [](SettingsInput &i) { i.humiDown = "-0.1"; }, 41, "msg046", FieldNone},
        {"humidity 50 / 50", [](SettingsInput &i) { i.humiDown = "50", i.humiUp = "50"; }, 41, "msg045",
         FieldNone},
        {"unknown model has humidity", [](SettingsInput &i) { i.humiUp = ""; }, 43, "msg169", FieldHumiUp},
        {"model 40 ignores humidity",
         [](SettingsInput &i) { i.humiUp = "", i.humiDown = "abc", i.humiFix = "99"; }, 40, "ok", FieldNone},
        {"model 50 ignores humidity", [](SettingsInput &i) { i.humiDown = "50", i.humiUp = "50"; }, 50, "ok",
         FieldNone},
    };
    for (const Case &c : cases) {
        // A new copy for each row keeps one edit from reaching the next.
        SettingsInput in = validInput();
        c.edit(in);
        const CheckResult r = checkRecordSettings(in, c.model, nullptr);
        EXPECT_EQ(keyOf(r), c.key) << c.what;
        EXPECT_EQ(r.focus, c.focus) << c.what;
        if (!r.ok) {
            EXPECT_STREQ(r.title, "msg044") << c.what;
        }
    }
}

// Interval and station become numbers, while temperatures, humidity and delay stay as the text
// that was typed; fahrenheit tells in which unit the temperatures are.
TEST(SettingsChecks, AcceptedSettingsFillTheFrameValues) {
    SettingsInput in = validInput();
    in.interval = "01:02:03";
    in.station = "255";
    in.unitIndex = 1;
    in.tempUp = "86.0";
    in.tempDown = "13.1";
    in.stopIndex = 1, in.soundIndex = 1, in.alarmIndex = 2;
    in.startDelay = "1.5";
    RecordSettings out;
    // The test ends here on a refusal, since the values below are expected after acceptance.
    ASSERT_TRUE(checkRecordSettings(in, 42, &out).ok);
    EXPECT_EQ(out.hours, 1);
    EXPECT_EQ(out.minutes, 2);
    EXPECT_EQ(out.seconds, 3);
    EXPECT_EQ(out.station, 255);
    EXPECT_TRUE(out.fahrenheit);
    EXPECT_EQ(out.tempDown, "13.1");
    EXPECT_EQ(out.delayHours, "1.5");
    EXPECT_EQ(out.stopIndex, 1);
    EXPECT_EQ(out.soundIndex, 1);
    EXPECT_EQ(out.alarmIndex, 2);
    EXPECT_EQ(out.humiUp, "80.0");
}

// Limits are compared in whole tenths of a degree Celsius. 194.2 °F is (1942 - 320) × 5 / 9 =
// 901.1, cut to 901 and so above 900, while 194.0 gives exactly 900. The cut goes toward zero: 0
// °F is -177.8 tenths and becomes -177. Decimals after the first are dropped, so 5.09 is 50, and
// reading stops at a character that does not fit, so 1-2 is 10.
TEST(SettingsChecks, ExactTenths) {
    struct Case {
        QString text;
        bool fahrenheit;
        long long tenths;
    } cases[] = {
        {"90.1", false, 901}, {"-10.5", false, -105}, {"-40.1", false, -401}, {"5.09", false, 50},
        {"1-2", false, 10},   {"-", false, 0},        {".5", false, 5},       {"13.1", true, -105},
        {"194.2", true, 901}, {"194.0", true, 900},   {"-40", true, -400},    {"0", true, -177},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.fahrenheit ? fahrenheitToTenthsC(c.text) : numberTenths(c.text), c.tenths)
            << c.text.toStdString();
}

TEST(SettingsChecks, NumberUserTextAndStop) {
    // Ten characters are the limit: an eleventh gives msg102, while a character outside ASCII
    // gives msg168 even in a short text.
    EXPECT_EQ(keyOf(checkNumberText("0123456789")), "ok");
    EXPECT_EQ(keyOf(checkNumberText("01234567890")), "msg102");
    EXPECT_EQ(keyOf(checkNumberText(QString::fromUtf8("12é"))), "msg168");
    EXPECT_STREQ(checkNumberText("01234567890").title, "msg037");

    // The limit counts GBK bytes, not characters: 50 × 2 = 100 fits, a 51st such character makes
    // 102, and a single added x makes 101.
    QByteArray gbk;
    const QString fifty = QString(50, QChar(0x6E29)); // 温, two bytes in GBK
    EXPECT_EQ(keyOf(checkUserText(fifty, &gbk)), "ok");
    EXPECT_EQ(gbk.size(), 100);
    EXPECT_EQ(keyOf(checkUserText(fifty + QChar(0x6E29), &gbk)), "msg101");
    EXPECT_STREQ(checkUserText(fifty + "x", &gbk).title, "msg034");
    // A character GBK cannot hold must not turn into an empty text on the logger, and is not called
    // too long: a short text with one, and a long one.
    EXPECT_EQ(keyOf(checkUserText(QString::fromUtf8("ok \xF0\x9F\x98\x80"), &gbk)), "msg235");
    EXPECT_EQ(keyOf(checkUserText(fifty + QString::fromUtf8("\xE2\x82\xAC\xF0\x9F\x98\x80"), &gbk)),
              "msg235");

    // The row without a logger found uses state 1, which is accepted otherwise, so its refusal
    // comes from found alone. States 1 and 3 can be stopped, 0 and 2 cannot, each with its own
    // message.
    struct Stop {
        bool found;
        int state;
        const char *key;
    } stops[] = {
        {false, 1, "msg005"}, {true, 0, "msg166"}, {true, 2, "msg090"}, {true, 1, "ok"}, {true, 3, "ok"}};
    for (const Stop &s : stops) {
        const CheckResult r = checkStopRecord(s.found, s.state);
        EXPECT_EQ(keyOf(r), s.key) << s.state;
        if (!r.ok) {
            EXPECT_STREQ(r.title, "Toolbar13");
        }
    }
}

TEST(SettingsChecks, TypingLimitAndNumberTest) {
    struct Case {
        QString typed, kept;
    } cases[] = {{"12.345", "12.3"},       {"123456789", "12345678"}, {"12.3", "12.3"},
                 {"-1234.567", "-1234.5"}, {"1.2.3", "1.2"},          {"", ""}};
    for (const Case &c : cases)
        EXPECT_EQ(typingLimit(c.typed), c.kept) << c.typed.toStdString();
    // An empty text passes here although checkRecordSettings refuses it with msg169, so this test
    // alone does not tell that a field is filled.
    EXPECT_TRUE(checknumbervalue(""));
    EXPECT_TRUE(checknumbervalue("-1.5"));
    EXPECT_FALSE(checknumbervalue("+1"));
    EXPECT_FALSE(checknumbervalue(QString::fromUtf8("１"))); // a full-width digit is not a digit
}

TEST(StatusDisplay, ModelTable) {
    struct Case {
        int model;
        const char *key;
        const char *capacity;
    } cases[] = {{40, "msg025", "16000"},
                 {41, "msg026", "8000"},
                 {42, "msg027", "16000"},
                 {50, "msg185", "32000"},
                 {43, nullptr, "8000"}};
    const DateFormatter dates;
    for (const Case &c : cases) {
        const status_response s = sampleStatus(c.model);
        const panel::StatusDisplay d = panel::showStatus(s, dates);
        EXPECT_EQ(d.type, c.key ? msg(c.key) : QString()) << c.model;
        EXPECT_EQ(d.totalSpace, c.capacity) << c.model;
        // Humidity is the rule and 40 and 50 are the exceptions, so the unlisted 43 shows it,
        // together with capacity 8000 and an empty type name.
        const bool humidity = c.model != 40 && c.model != 50;
        EXPECT_EQ(d.humiUp.isEmpty(), !humidity) << c.model;
        EXPECT_EQ(d.humiDown.isEmpty(), !humidity) << c.model;
        EXPECT_EQ(d.humiFix.isEmpty(), !humidity) << c.model;
    }
}

TEST(StatusDisplay, RecordFieldByField) {
    status_response s = sampleStatus(42);
    const DateFormatter dates;
    const panel::StatusDisplay d = panel::showStatus(s, dates);
    EXPECT_EQ(d.statusID, "7");
    EXPECT_EQ(d.recordItems, 1234);
    EXPECT_EQ(d.recordInterval, "00:01:00");
    EXPECT_EQ(d.intervalStepper, 60);
    // 16000 records have 15999 intervals between them: 15999 × 60 s = 959940 s, or 266:39:00.
    EXPECT_EQ(d.recordTimeLength, "266:39:00");
    EXPECT_EQ(d.lastConnectionTime, "2026-05-31 18:20:05");
    EXPECT_EQ(d.startupTime, "2026-06-01 08:00:00");
    EXPECT_EQ(d.recordClock, "2026-06-02 09:30:58");
    EXPECT_EQ(d.humiUp, "85.0");
    EXPECT_EQ(d.humiDown, "20.0");
    EXPECT_EQ(d.humiFix, "1.5");
    EXPECT_EQ(d.productinf, "TS-0042");
    EXPECT_EQ(d.userinf, "Cold store 3, shelf B");
    EXPECT_EQ(d.temperature.up, "30.0");
    EXPECT_EQ(d.temperature.down, "-10.5");
    EXPECT_EQ(d.temperature.fix, "-0.3");
    // The option bytes are not read alike: 0x31 gives index 1 for the sound but 0 for the unit,
    // and 0x13 gives 0 for the stop option but 1 for the unit.
    EXPECT_EQ(d.stopIndex, 0);
    EXPECT_EQ(d.soundIndex, 1);
    EXPECT_EQ(d.alarmIndex, 1);
    EXPECT_EQ(d.unitIndex, 0);

    // Fields that fill their whole width, option bytes outside the table, an undecodable user text.
    std::memcpy(s.productinf, "0123456789", 10);
    // 0x81 opens a two-byte GBK character and a zero byte cannot complete it, so the text does not
    // decode and is shown empty.
    s.userinf[0] = 0x81, s.userinf[1] = 0;
    s.iStop = 0x55, s.iSound = 0, s.iVolume = 0;
    // Read as signed, these two bytes would be -5536 and show as -553.6.
    setBe16(s.iupshidu, 60000); // unsigned
    const panel::StatusDisplay e = panel::showStatus(s, dates);
    // The ten characters leave no room for a zero byte, so reading must stop at the width of the
    // field.
    EXPECT_EQ(e.productinf, "0123456789");
    EXPECT_EQ(e.userinf, "");
    // An unknown byte gives -1, which selects no entry in a combo box; iVolume 0 is a known value
    // and gives 2.
    EXPECT_EQ(e.stopIndex, -1);
    EXPECT_EQ(e.soundIndex, -1);
    EXPECT_EQ(e.alarmIndex, 2);
    EXPECT_EQ(e.humiUp, "6000.0");
}

// 0x2F reads as 2.5 just like 0x25, because the low half counts as half an hour whatever its size.
// The delay is shown in state 1 too but moves the start in state 3 alone. The expected end is the
// start plus 533:19:00, which is 22 days and 5:19: 10:30 on 1 June becomes 15:49 on 23 June.
TEST(StatusDisplay, StartDelayCountsOnlyWhileWaiting) {
    struct Case {
        uint8_t delay;
        int state;
        const char *text;
        const char *start, *future;
    } cases[] = {
        {0x25, 3, "2.5", "2026-06-01 10:30:00", "2026-06-23 15:49:00"},
        {0x20, 3, "2.0", "2026-06-01 10:00:00", "2026-06-23 15:19:00"},
        {0x2F, 3, "2.5", "2026-06-01 10:30:00", "2026-06-23 15:49:00"},
        {0x25, 1, "2.5", "2026-06-01 08:00:00", "2026-06-23 13:19:00"},
        {0x00, 3, "0.0", "2026-06-01 08:00:00", "2026-06-23 13:19:00"},
    };
    const DateFormatter dates;
    for (const Case &c : cases) {
        status_response s = sampleStatus(50);
        s.iDelay = c.delay;
        s.iWorkstats = c.state;
        const panel::StatusDisplay d = panel::showStatus(s, dates);
        EXPECT_EQ(d.startDelay, c.text) << int(c.delay);
        EXPECT_DOUBLE_EQ(d.delayStepper, QString(c.text).toDouble());
        EXPECT_EQ(d.recordTimeLength, "533:19:00");
        EXPECT_EQ(d.startupTime, c.start) << int(c.delay) << " state " << c.state;
        EXPECT_EQ(d.stopTimeFuture, c.future) << int(c.delay) << " state " << c.state;
    }
}

TEST(StatusDisplay, TotalRecordingTimeHasNoHourLimit) {
    EXPECT_EQ(panel::totalRecordTimeText(60, 50), "533:19:00");
    // 362439 s × 31999 is 11597685561 s, more than 32 bits can hold, so the product needs a wider
    // type.
    EXPECT_EQ(panel::totalRecordTimeText(99 * 3600 + 99 * 60 + 99, 50), "3221579:19:21");
    EXPECT_EQ(panel::totalRecordTimeText(10, 43), "22:13:10");
}

// In state 0 the status text replaces all three times, in 1 and 3 just the stop time, and in 2
// none. State 7 is an unknown value: workingStatus and stopTime then hold no value, which is not
// the same as an empty text.
TEST(StatusDisplay, WorkStates) {
    const DateFormatter dates;
    struct Case {
        int state;
        const char *key;
        bool startIsText, stopIsText, futureIsText;
    } cases[] = {{0, "msg117", true, true, true},
                 {1, "msg118", false, true, false},
                 {2, "msg119", false, false, false},
                 {3, "msg120", false, true, false},
                 {7, nullptr, false, false, false}};
    for (const Case &c : cases) {
        status_response s = sampleStatus(41);
        s.iWorkstats = c.state;
        const panel::StatusDisplay d = panel::showStatus(s, dates);
        // Must end the test on a mismatch, because the optional is dereferenced below.
        ASSERT_EQ(d.workingStatus.has_value(), c.key != nullptr);
        const QString text = c.key ? msg(c.key) : QString();
        if (c.key) {
            EXPECT_EQ(*d.workingStatus, text);
        }
        EXPECT_EQ(d.startupTime == text, c.startIsText) << c.state;
        EXPECT_EQ(d.stopTime.has_value() && *d.stopTime == text, c.stopIsText) << c.state;
        EXPECT_EQ(d.stopTimeFuture == text, c.futureIsText) << c.state;
        if (c.state == 2) { // third group + 1 minute × 1233 records
            // 1233 minutes are 20 h 33 min, counted from 08:00 on 1 June.
            EXPECT_EQ(d.stopTime.value_or(QString()), "2026-06-02 04:33:00");
        }
        if (c.state == 7) {
            EXPECT_FALSE(d.stopTime.has_value());
        }
    }
}

TEST(StatusDisplay, Fahrenheit) {
    status_response s = sampleStatus(41);
    s.iTemp = 0x13;
    setBe16(s.iUptemp, 250);
    // -40 is the same on both scales, so this value does not tell them apart; the 77.0 for 250
    // tenths does.
    setBe16(s.iDowntemp, -400);
    s.iTempfix = 5;
    const panel::StatusDisplay d = panel::showStatus(s, DateFormatter());
    EXPECT_EQ(d.unitIndex, 1);
    EXPECT_EQ(d.temperature.unit, "°F");
    EXPECT_EQ(d.temperature.up, "77.0");
    EXPECT_EQ(d.temperature.down, "-40.0");
    EXPECT_EQ(d.temperature.fix, "1.0");
    // The unit follows the argument and not iTemp, which still selects Fahrenheit, so the texts
    // can change unit while the record stays as it is.
    const panel::TemperatureTexts c = panel::temperatureTexts(s, false);
    EXPECT_EQ(c.unit, "°C");
    EXPECT_EQ(c.up, "25.0");
    EXPECT_EQ(c.fix, "0.5");
}

// Typing is judged more loosely than in checkRecordSettings, which refuses 1::3. Here that text
// passes, but the 3 after the gap does not count, giving 3600. The limit of 99 is on the value and
// not on the number of digits: 00000000099 passes and 100 does not.
TEST(StatusDisplay, IntervalTyping) {
    struct Case {
        QString typed;
        bool accepted;
        int seconds;
    } cases[] = {{"1:2:3", true, 3723},      {"10:00", false, 0},
                 {"1:2:3:4", false, 0},      {"1a:00:00", false, 0},
                 {"00:100:00", false, 0},    {"00:99:99", true, 6039},
                 {"1::3", true, 3600},       {"::", true, 0},
                 {"99:99:99", true, 362439}, {"00000000099:0:0", true, 356400},
                 {"-1:0:0", false, 0}};
    for (const Case &c : cases) {
        const panel::TypedInterval t = panel::typedInterval(c.typed);
        EXPECT_EQ(t.accepted, c.accepted) << c.typed.toStdString();
        // For a refused text the seconds are left out of the comparison, so no value is promised
        // for them.
        if (c.accepted) {
            EXPECT_EQ(t.seconds, c.seconds) << c.typed.toStdString();
        }
    }
}

// The delay comes back twice, as text and through the pointer as a float. The interval text
// carries its parts over: 362439 s, typed as 99:99:99, returns as 100:40:39, with hours free to
// pass 99.
TEST(StatusDisplay, SteppersAndRealValues) {
    float stored = 0;
    EXPECT_EQ(panel::delayStepperText(2.5, &stored), "2.5");
    EXPECT_FLOAT_EQ(stored, 2.5f);
    EXPECT_EQ(panel::intervalStepperText(3723), "01:02:03");
    EXPECT_EQ(panel::intervalStepperText(362439), "100:40:39");
    EXPECT_EQ(panel::humidityStepperText(5.0), "5.0");
    EXPECT_EQ(panel::humidityStepperText(-0.1 + 0.1 + 0.3), "0.3");
    EXPECT_EQ(panel::humidityStepperText(100.0), "100.0");
    // realValue takes the number at the start of the text and gives 0 when there is none. It reads
    // 1e2 as 100, while checkRecordSettings refuses an exponent.
    struct Case {
        QString text;
        double value;
    } cases[] = {{"12.5", 12.5}, {" -3.5x", -3.5}, {"abc", 0}, {"", 0}, {"7.", 7}, {".5", 0.5}, {"1e2", 100}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(panel::realValue(c.text), c.value) << c.text.toStdString();
}

TEST(TickCount, MillisecondsOfTheWallClock) {
    const uint32_t a = GetTicKCount();
    // Widened before the multiplication, since the seconds times 1000 no longer fit 32 bits; the
    // comparison then takes the low 32 bits.
    const uint64_t now = static_cast<uint64_t>(time(nullptr)) * 1000u;
    // time() gives whole seconds, so now can lie up to 999 ms behind a. Adding 2000 moves the
    // range -2000 to 2000 onto 0 to 4000: a difference of -999 becomes 1001 instead of wrapping to
    // a huge unsigned number.
    EXPECT_LE(static_cast<uint32_t>(static_cast<uint32_t>(now) - a + 2000u),
              4000u); // within ±2 s, modulo 2^32
}
