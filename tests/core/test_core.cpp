/*
 * Checks the helpers for number and text formatting, GBK text, local time, date patterns and log
 * categories by comparing their results with fixed values. Most cases stand in tables that pair an
 * input with the expected result. The tests share only the process's locale and time zone: the
 * format test changes the numeric locale and sets it back to "C", and the local time test expects
 * a zone with Berlin's clock change.
 */
#include "core/DateFormatter.h"
#include "core/MessageFormat.h"
#include "core/localtime.h"
#include "core/textcodec.h"
#include "core/tlog.h"

#include <clocale>
#include <gtest/gtest.h>

TEST(Format, PrintfConversionsAndTextPlaceholders) {
    struct Case {
        QString fmt;
        QString want;
        // Filled while the table is built, so these results come from before the locale is changed
        // below.
        QString got;
    } cases[] = {
        {"%5d|", "    7|", tsformat("%5d|", {7})},
        {"%3.1f", "25.3", tsformat("%3.1f", {25.3})},
        {"%3.1f", "-5.0", tsformat("%3.1f", {-5.0})},
        {"%@-[%@]", "a-[b]", tsformat("%@-[%@]", {"a", QString("b")})},
        {"%02d:%02d:%02d", "01:02:03", tsformat("%02d:%02d:%02d", {1, 2, 3})},
        {"%%RH", "%RH", tsformat("%%RH", {})},
        {"%d,%x", "3,ff", tsformat("%d,%x", {3, 255})},
        {"%s", "", tsformat("%s", {})},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.want) << c.fmt.toStdString();
    // A decimal-comma locale in the process does not change the numbers.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
        // With the locale's own decimal sign this would read 77,0. Where neither locale is
        // installed the check is skipped.
        EXPECT_EQ(tsformat("%3.1f", {77.0}), "77.0");
    }
    std::setlocale(LC_NUMERIC, "C");
    // One letter for each argument taken: i for %d, f for %3.1f, s for both %@ and %s, and none
    // for %%.
    EXPECT_EQ(tsformatKinds("%d and %3.1f of %@ %s %%"), "ifss");
    EXPECT_EQ(leadingInt("-12 px"), -12);
    EXPECT_EQ(leadingInt("none"), 0);
}

TEST(TextCodec, GbkRoundTripAndUndecodable) {
    const QString zh = QString::fromUtf8("温度记录");
    // Starts false, so toGBK() has to set it for the check to pass.
    bool ok = false;
    const QByteArray gbk = toGBK(zh, &ok);
    EXPECT_TRUE(ok);
    // Four characters of two bytes each.
    EXPECT_EQ(gbk.size(), 8);
    EXPECT_EQ(fromGB18030(gbk), zh);
    EXPECT_EQ(fromGB18030(QByteArray("\x81", 1)), QString()); // a cut two-byte character
    const uint8_t field[5] = {'a', 'b', 0, 'c', 'd'};
    // The field ends at its first zero byte; c and d after it are left out.
    EXPECT_EQ(fieldBytes(field, 5), QByteArray("ab"));
}

TEST(LocalTime, SecondsRollOverAndLargeOffsets) {
    // 2024-03-31 01:30 + 3600 s crosses the spring change in Berlin: wall clock 03:30.
    const time_t t = tamselLocalTime(2024, 3, 31, 1, 30, 3600);
    struct tm out;
    localtime_r(&t, &out);
    EXPECT_EQ(out.tm_hour, 3);
    // 64000 samples at 10 h each: no overflow.
    const time_t far = tamselLocalTime(2024, 1, 1, 0, 0, 63999LL * 36000);
    // 63999 * 36000 is 2303964000 seconds, more than a signed 32-bit integer holds (2147483647).
    EXPECT_GT(far, tamselLocalTime(2024, 1, 1, 0, 0, 0) + 2000000000LL);
}

TEST(DateFormatter, PatternsAndNormalisation) {
    DateFormatter f("yyyy-MM-dd HH:mm:ss");
    const time_t t = tamselLocalTime(2024, 5, 6, 7, 8, 9);
    EXPECT_EQ(f.format(t), "2024-05-06 07:08:09");
    EXPECT_EQ(f.parse("2024-05-06 07:08:09"), t);
    // The letters' case follows the part asked for: mm becomes the month MM in a date, and MM
    // becomes the minutes mm in a time. With "0" the date pattern is the fixed yyyy-MM-dd,
    // whatever pattern is passed.
    EXPECT_EQ(DateFormatter::datePart("1", "YYYY/mm/DD"), "yyyy/MM/dd");
    EXPECT_EQ(DateFormatter::timePart("1", "hh.MM.SS"), "HH.mm.ss");
    EXPECT_EQ(DateFormatter::datePart("0", "YYYY/mm/DD"), "yyyy-MM-dd");
}

// Each line of the developer log falls under the category of the part of the program that writes it.
TEST(DeveloperLog, CategoryOfTheFolderThatHoldsTheSource) {
    const struct {
        const char *file, *category;
    } cases[] = {
        {"/src/tamsel/store/SqliteStore.cpp", "tamsel.store"},
        {"/src/tamsel/widgets/SavePanel.cpp", "tamsel.app"},
        {"/src/tamsel/commands/DatabaseCommands.cpp", "tamsel.app"},
        {"/src/tamsel/display/CurvePainter.cpp", "tamsel.views"},
        {"/home/reports/tamsel/logger/usb2uart.cpp", "tamsel.logger"}, // the nearest folder counts
        {"/src/tamsel/build/views/moc_myTamselplotView.cpp", "tamsel.views"},
        {"/src/elsewhere.cpp", "tamsel"},
        {nullptr, "tamsel"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(tlogCategory(c.file).categoryName(), c.category) << (c.file ? c.file : "(none)");
    // Polling has a category of its own below the logger's, so it can be switched separately.
    EXPECT_STREQ(lcTamselPoll().categoryName(), "tamsel.logger.poll");
}
