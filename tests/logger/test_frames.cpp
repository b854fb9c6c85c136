/*
 * Checks the logger protocol without a port or a worker: requests are built and compared byte by
 * byte, and hand-made answers are parsed and decoded. Most tests run a table of cases through one
 * function and name the failing case in the message. The shared rule behind the frames is
 * check_buffer(), whose sum closes a request and must match in status records and history blocks.
 * The last two tests cover the command list, first its order and capacity, then waking a thread
 * that waits on it.
 */
#include "core/textcodec.h"
#include "logger/LoggerFrames.h"
#include "logger/devcmdlist.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <cstring>

namespace {
QByteArray hex(const char *text) {
    return QByteArray::fromHex(text);
}
// No copy is made: the pointer is good only as long as the array lives and is not changed. A
// temporary passed here lasts to the end of the full expression, which is enough for a direct
// call.
const uint8_t *u8(const QByteArray &b) {
    return reinterpret_cast<const uint8_t *>(b.constData());
}
std::string show(const QByteArray &b) {
    return b.toHex(' ').toStdString();
}
} // namespace

// The last byte of a request is the sum of those before it, modulo 256: cc+00+06+00 gives d2.
// Numbers of two bytes go high byte first, so the year 2024 is 07e8. The clock's month counts from
// 1, hence 02 for tm_mon 1. Block 300 is 0x12c, of which only 2c is sent.
TEST(Frames, FixedRequestsAndTheirChecksums) {
    struct tm t {};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 1;
    t.tm_mday = 29;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 58;
    const struct {
        const char *name;
        QByteArray got, want;
    } cases[] = {
        {"status", buildStatusFrame(), hex("cc000600d2")},
        {"handshake", buildHandshakeFrame(), hex("cc000a00d6")},
        {"stop station 5", buildStopFrame(5), hex("3305080040")},
        {"history header", buildHistoryHeaderFrame(1), hex("3301010035")},
        {"block 3", buildBlockFrame(1, 3), hex("3301020339")},
        {"block 300 travels as one byte", buildBlockFrame(1, 300), hex("3301022c62")},
        {"clock 2024", buildClockFrame(2, t), hex("33020700 07e8 021d173b3a d6")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(show(c.got), show(c.want)) << c.name;
    const uint8_t sum[] = {0xCC, 0x00, 0x06, 0x00};
    EXPECT_EQ(check_buffer(sum, 4), 0xD2);
}

// Both text frames have a fixed size: a four-byte head, a text field of 100 or 10 bytes, and the
// checksum. Longer text is cut to the field and shorter text is filled with zeros, so the checksum
// stays at byte 104 or 14.
TEST(Frames, TextFramesAreZeroFilledAndCut) {
    const QByteArray longText(120, 'x');
    const QByteArray user = buildUserInfFrame(7, longText);
    ASSERT_EQ(user.size(), 105);
    EXPECT_EQ(show(user.left(4)), show(hex("33070900")));
    EXPECT_EQ(user.mid(4, 100), QByteArray(100, 'x'));
    EXPECT_EQ(static_cast<uint8_t>(user[104]), check_buffer(u8(user), 104));

    const QByteArray number = buildNumberFrame(7, "AB12");
    ASSERT_EQ(number.size(), 15);
    EXPECT_EQ(show(number.left(14)), show(hex("33070b00") + "AB12" + QByteArray(6, '\0')));
    EXPECT_EQ(static_cast<uint8_t>(number[14]), check_buffer(u8(number), 14));
    EXPECT_EQ(buildNumberFrame(7, "0123456789XYZ").mid(4, 10), QByteArray("0123456789"));
}

TEST(Frames, SettingsFrameConversions) {
    RecordSettings base;
    base.hours = 1;
    base.minutes = 2;
    base.seconds = 3;
    base.tempUp = "40.0";
    base.tempDown = "-10.5";
    base.tempFix = "-0.3";
    base.station = 9;
    base.stopIndex = 0;
    base.delayHours = "1.5";
    base.soundIndex = 1;
    base.alarmIndex = 1;
    base.humiUp = "80.5";
    base.humiDown = "20";
    base.humiFix = "-2.5";
    const QByteArray f = buildSettingsFrame(4, base);
    ASSERT_EQ(f.size(), 25);
    // Temperatures and humidities travel as signed tenths: 40.0 is 0190 (400) and -10.5 is ff97
    // (-105). The temperature correction is a single byte, -0.3 giving fd, while the humidity
    // correction takes two, -2.5 giving ffe7. The delay holds whole hours in the high half of its
    // byte and a half hour in the low half, so 1.5 is 11.
    const QByteArray want = hex("33040500 010203 0190 ff97 09 13 11 31 0a 31 fd 0325 00c8 ffe7");
    EXPECT_EQ(show(f.left(24)), show(want));
    EXPECT_EQ(static_cast<uint8_t>(f[24]), check_buffer(u8(f), 24));

    // One field changed from the base: the bytes it must give.
    struct Case {
        const char *name;
        bool fahrenheit;
        // A case sets either this text field or the combo box choice below; the other pointer is
        // null, and the unit case leaves both null.
        QString RecordSettings::*field;
        int index; // combo box choice when field is null
        int RecordSettings::*choice;
        const char *text;
        // Where the value starts in the frame, counted from 0, and whether it takes one byte or
        // two.
        int offset, size, want;
    } cases[] = {
        {"13.1 F is -105 tenths C", true, &RecordSettings::tempDown, 0, nullptr, "13.1", 9, 2, -105},
        {"194.0 F is 900", true, &RecordSettings::tempUp, 0, nullptr, "194.0", 7, 2, 900},
        {"32 F is 0", true, &RecordSettings::tempUp, 0, nullptr, "32", 7, 2, 0},
        {"-40 F is -400", true, &RecordSettings::tempDown, 0, nullptr, "-40", 9, 2, -400},
        {"0.1 C is 1", false, &RecordSettings::tempUp, 0, nullptr, "0.1", 7, 2, 1},
        {"-0.05 C truncates to 0", false, &RecordSettings::tempDown, 0, nullptr, "-0.05", 9, 2, 0},
        {"delay 0.5 h", false, &RecordSettings::delayHours, 0, nullptr, "0.5", 13, 1, 0x01},
        {"delay 2 h", false, &RecordSettings::delayHours, 0, nullptr, "2", 13, 1, 0x20},
        {"delay 0 h", false, &RecordSettings::delayHours, 0, nullptr, "0", 13, 1, 0x00},
        {"correction 10.0 F in fifths", true, &RecordSettings::tempFix, 0, nullptr, "10.0", 17, 1, 50},
        {"correction -5.0 C", false, &RecordSettings::tempFix, 0, nullptr, "-5.0", 17, 1, 0xCE},
        {"humidity 100.0", false, &RecordSettings::humiUp, 0, nullptr, "100.0", 18, 2, 1000},
        {"unit F", true, nullptr, 0, nullptr, nullptr, 16, 1, 0x13},
        {"stop second choice", false, nullptr, 1, &RecordSettings::stopIndex, nullptr, 12, 1, 0x31},
        {"sound first choice", false, nullptr, 0, &RecordSettings::soundIndex, nullptr, 14, 1, 0x13},
        {"alarm first choice", false, nullptr, 0, &RecordSettings::alarmIndex, nullptr, 15, 1, 3},
        {"alarm third choice", false, nullptr, 2, &RecordSettings::alarmIndex, nullptr, 15, 1, 0},
    };
    for (const auto &c : cases) {
        // Each case starts from a fresh copy of the base, so no change carries over to the next.
        // Fahrenheit limits are sent as tenths Celsius: 13.1 F is (13.1 - 32) * 5 / 9 = -10.5, so
        // -105. A Fahrenheit correction is a difference without the offset of 32 and is sent as
        // five times its value, 10.0 giving 50.
        RecordSettings s = base;
        s.fahrenheit = c.fahrenheit;
        if (c.field)
            s.*c.field = QString::fromUtf8(c.text);
        if (c.choice)
            s.*c.choice = c.index;
        const QByteArray g = buildSettingsFrame(4, s);
        // Two-byte values are read as signed, single bytes as unsigned, which is why the
        // correction of -5.0 is expected as 0xCE (256 - 50) and not as -50.
        const int got = c.size == 2 ? be16s(u8(g) + c.offset) : static_cast<uint8_t>(g[c.offset]);
        EXPECT_EQ(got, c.want) << c.name;
        EXPECT_EQ(static_cast<uint8_t>(g[24]), check_buffer(u8(g), 24)) << c.name;
    }
}

// The result is text * num / den, cut toward zero: 2.675 * 100 gives 267 and -0.09 * 10 gives 0.
// 1.15 * 100 must give 115, where binary floating point would fall just below and be cut to 114.
// Reading stops at the first character that does not fit, so "1-2" counts as 1 and "1.2.3" as 1.2;
// text without digits gives 0.
TEST(Frames, DecimalTextsConvertExactly) {
    struct Case {
        const char *text;
        long long num, den, want;
    } cases[] = {
        {"-10.5", 10, 1, -105}, {"13.1", 10, 1, 131}, {"0.3", 10, 1, 3},  {"2.675", 100, 1, 267},
        {"1.15", 100, 1, 115},  {"", 10, 1, 0},       {"-", 10, 1, 0},    {".5", 10, 1, 5},
        {"5.", 10, 1, 50},      {"1-2", 10, 1, 10},   {"+7", 10, 1, 70},  {"-0.09", 10, 1, 0},
        {" 2.5 ", 10, 1, 25},   {"1.2.3", 10, 1, 12}, {"-.5", 10, 1, -5}, {"0000000001", 10, 1, 10},
    };
    for (const auto &c : cases)
        EXPECT_EQ(scaledDecimal(c.text, c.num, c.den), c.want) << c.text;
}

TEST(StatusRecord, AcceptedAnswersAndCleaning) {
    // Only a whole record with its checksum (byte 159, the sum of the bytes before it) is taken.
    std::vector<uint8_t> answer(200, 0);
    for (size_t i = 0; i < answer.size(); ++i)
        answer[i] = static_cast<uint8_t>(i);
    answer[159] = check_buffer(answer.data(), 159);
    // Copied after the right sum was stored, so this answer differs from the accepted one in the
    // checksum alone.
    std::vector<uint8_t> wrongSum = answer;
    ++wrongSum[159];
    struct Case {
        const std::vector<uint8_t> &bytes;
        int len;
        bool accepted;
    } cases[] = {{answer, 120, false}, {answer, 121, false}, {answer, 159, false},  {answer, 160, true},
                 {answer, 200, false}, {answer, 0, false},   {wrongSum, 160, false}};
    for (const auto &c : cases) {
        status_response s;
        // The filler shows whether a refused answer touched the record: all 160 bytes must still
        // be 0xEE afterwards.
        std::memset(&s, 0xEE, sizeof s);
        EXPECT_EQ(acceptStatusAnswer(s, c.bytes.data(), c.len), c.accepted) << c.len;
        const auto *b = reinterpret_cast<const uint8_t *>(&s);
        for (int i = 0; i < 160; ++i)
            ASSERT_EQ(b[i], c.accepted ? c.bytes[i] : 0xEE) << c.len << " byte " << i;
    }
    // Carriage returns and line feeds in the user text become spaces; elsewhere they stay.
    std::vector<uint8_t> withBreaks(160, 'a');
    // The user text lies at bytes 38 to 137, so 38, 60 and 137 are its first, a middle and its
    // last byte. Byte 1 is the station and 140 belongs to productinf, and both must keep their 10.
    withBreaks[1] = 10;
    withBreaks[38] = 13;
    withBreaks[60] = 10;
    withBreaks[137] = 13;
    withBreaks[140] = 10;
    // The sum covers the bytes as received, with the breaks still in them. It must therefore be
    // checked before they are replaced: each replacement changes the sum, 10 to 32 adding 22.
    withBreaks[159] = check_buffer(withBreaks.data(), 159);
    status_response s{};
    ASSERT_TRUE(acceptStatusAnswer(s, withBreaks.data(), 160));
    EXPECT_EQ(s.iStation, 10);
    EXPECT_EQ(s.userinf[0], ' ');
    EXPECT_EQ(s.userinf[22], ' ');
    EXPECT_EQ(s.userinf[99], ' ');
    EXPECT_EQ(s.productinf[2], 10);
}

// Text of up to 10 bytes is shown whole; longer text is cut there and gets three dots. The limit
// counts GBK bytes, not characters, so five two-byte characters fill it. A character that begins
// as the tenth byte is kept with both its bytes rather than split, giving 11 bytes before the
// dots.
TEST(StatusRecord, UserTextShortening) {
    const QByteArray two = toGBK(QStringLiteral("温度"));        // 4 bytes, two characters
    const QByteArray five = toGBK(QStringLiteral("温度记录器")); // 10 bytes
    ASSERT_EQ(two.size(), 4);
    ASSERT_EQ(five.size(), 10);
    struct Case {
        const char *name;
        QByteArray text;
        QString want;
    } cases[] = {
        {"10 ASCII bytes whole", "0123456789", "0123456789"},
        {"11 ASCII bytes", "0123456789A", "0123456789..."},
        {"12 ASCII bytes", "0123456789AB", "0123456789..."},
        {"five two-byte characters and more", five + "xyz", QStringLiteral("温度记录器...")},
        {"two-byte character at byte 10", "012345678" + two + "z", QStringLiteral("012345678温...")},
        {"undecodable", QByteArray("\x81\x20", 2), ""},
        {"empty", "", ""},
    };
    for (const auto &c : cases) {
        status_response s{};
        std::memcpy(s.userinf, c.text.constData(), c.text.size());
        EXPECT_EQ(shortenUserText(s), c.want) << c.name;
    }
    status_response full;
    std::memset(&full, 'q', sizeof full); // 100 bytes without a terminating zero
    EXPECT_EQ(shortenUserText(full), QString("qqqqqqqqqq..."));
}

// An answer is taken only at exactly 11 bytes, so one byte fewer or more is refused. The count is
// unsigned: fde8 is 65000, where a signed reading would give -536.
TEST(History, HeaderParsing) {
    const QByteArray h = hex("33 fde8 07e8 0c1f173b00 00");
    HistoryHeader got;
    ASSERT_TRUE(parseHistoryHeader(u8(h), 11, got));
    EXPECT_EQ(got.count, 65000); // unsigned
    EXPECT_EQ(got.year, 2024);
    EXPECT_EQ(got.mon, 12);
    EXPECT_EQ(got.day, 31);
    EXPECT_EQ(got.hour, 23);
    EXPECT_EQ(got.min, 59);
    EXPECT_EQ(got.sec, 0);
    EXPECT_FALSE(parseHistoryHeader(u8(h), 10, got));
    EXPECT_FALSE(parseHistoryHeader(u8(h + "x"), 12, got));
}

TEST(History, BlockChecksumAndDecoding) {
    // Model 41: temperature then humidity per record; 8888 is never converted.
    QByteArray block = hex("33 00fd 01f4 22b8 22b8 ff9c 0000");
    // The sum is appended after the 13 bytes it covers, the leading 33 included. That leaves 12
    // bytes of samples: three records of four bytes for model 41, or six temperatures of two bytes
    // for the other models here.
    block.append(static_cast<char>(check_buffer(u8(block), static_cast<int>(block.size()))));
    EXPECT_TRUE(blockChecksumOk(u8(block), static_cast<int>(block.size())));
    QByteArray bad = block;
    bad[bad.size() - 1] = static_cast<char>(bad[bad.size() - 1] + 1);
    EXPECT_FALSE(blockChecksumOk(u8(bad), static_cast<int>(bad.size())));
    EXPECT_FALSE(blockChecksumOk(u8(block), 1));

    struct Case {
        int model;
        bool fahrenheit;
        int block;
        int wantQ;
        std::vector<int> temp, humi;
        // The index of the block's first record, which is the block number times the records per
        // block: block 2 of model 41 starts at 2 * 100 = 200, block 1 of model 50 at 1 * 500.
        int at;
        bool havehumi;
    } cases[] = {
        {41, false, 0, 3, {253, 8888, -100}, {500, 8888, 0}, 0, true},
        {41, true, 2, 3, {775, 8888, 140}, {500, 8888, 0}, 200, true},
        {40, false, 1, 6, {253, 500, 8888, 8888, -100, 0}, {}, 100, false},
        {50, false, 1, 6, {253, 500, 8888, 8888, -100, 0}, {}, 500, false},
        {43, true, 0, 6, {775, 1220, 8888, 8888, 140, 320}, {}, 0, false},
    };
    for (const auto &c : cases) {
        // A fresh device for each case, so no sample or havehumi flag is left from the one before.
        // In Fahrenheit, 253 becomes 253 * 9 / 5 + 320 = 775.4, stored as 775, while the humidity
        // of 500 stays as it is.
        tamseldevice d;
        EXPECT_EQ(decodeBlock(u8(block), static_cast<int>(block.size()), c.model, c.fahrenheit, c.block, d),
                  c.wantQ)
            << c.model;
        for (size_t i = 0; i < c.temp.size(); ++i)
            EXPECT_EQ(d.temp[c.at + i], c.temp[i]) << c.model << " temp " << i;
        for (size_t i = 0; i < c.humi.size(); ++i)
            EXPECT_EQ(d.humi[c.at + i], c.humi[i]) << c.model << " humi " << i;
        EXPECT_EQ(d.havehumi != 0, c.havehumi);
    }
    // Records past the capacity are dropped.
    tamseldevice d;
    // Block 128 of model 50 starts at 128 * 500 = 64000, just past the last index of 63999. The
    // return value still counts the six samples decoded, not those stored.
    EXPECT_EQ(decodeBlock(u8(block), static_cast<int>(block.size()), 50, false, 128, d), 6);
    EXPECT_EQ(d.temp.size(), size_t(tamseldevice::kCapacity));
    EXPECT_EQ(d.temp[63999], 0);
    EXPECT_EQ(historySampleSize(42), 4);
    EXPECT_EQ(historyBlockSize(50), 500);
    EXPECT_EQ(historyBlockSize(42), 100);
}

// A converted value has to fit into 16 signed bits. 18026 * 9 / 5 + 320 is 32766.8, cut to 32766,
// but 18027 gives 32768.6, which is too large and is stored as 8888, the mark for a failed
// reading. At the lower end -18382 still gives -32767, and -18383 would give -32769.
TEST(History, FahrenheitValuesBeyondTheSampleRangeAreFailedReadings) {
    struct Case {
        int16_t received, stored;
    } cases[] = {
        {253, 775},    {18026, 32766}, {-18382, -32767}, // the largest that still fit
        {18027, 8888}, {32767, 8888},  {-18383, 8888},   {-32768, 8888},
    };
    for (const auto &c : cases)
        EXPECT_EQ(storedTemperature(c.received, true), c.stored) << c.received;
    EXPECT_EQ(storedTemperature(32767, false), 32767) << "a Celsius sample is kept as received";
}

TEST(CommandList, FirstInFirstOutWithTenSlots) {
    devcmdlist list;
    // Code 0 is refused because getnextcmd() returns it for an empty list.
    EXPECT_FALSE(list.addcmd(0));
    for (int i = 1; i <= 10; ++i)
        EXPECT_TRUE(list.addcmd(i, i == 3 ? QByteArray("frame") : QByteArray()));
    EXPECT_FALSE(list.addcmd(11)); // the eleventh is dropped
    EXPECT_EQ(list.count(), 10);
    const PendingCommand first = list.getnextcmd();
    EXPECT_EQ(first.code, 1);
    EXPECT_TRUE(list.addcmd(12)); // a freed slot takes a new command at the end
    EXPECT_EQ(list.getnextcmd().code, 2);
    const PendingCommand third = list.getnextcmd();
    EXPECT_EQ(third.code, 3);
    EXPECT_EQ(third.frame, QByteArray("frame"));
    list.removecmd(); // drops 4
    // The order holds across the freed slot, 12 coming after 10. The two zeros at the end show
    // that an empty list can be asked repeatedly.
    for (int want : {5, 6, 7, 8, 9, 10, 12, 0, 0})
        EXPECT_EQ(list.getnextcmd().code, want);
}

TEST(CommandList, AWaitEndsWhenACommandIsQueuedOrTheWorkerStops) {
    using namespace std::chrono_literals;
    devcmdlist list;
    std::atomic<bool> stop{false};
    // The round with stop has to come last, since the flag is not set back to false.
    for (const bool byStop : {false, true}) {
        auto waiting = std::async(std::launch::async,
                                  [&] { return list.waitForCommand(1h, [&] { return stop.load(); }); });
        // Let the wait begin first: a command queued before it would be seen without any wake-up.
        std::this_thread::sleep_for(100ms);
        if (byStop) {
            // The flag is set before wake(), so that the woken thread finds it true when it tests
            // its condition.
            stop = true;
            list.wake();
        } else {
            list.addcmd(6);
        }
        // Far shorter than the hour the wait itself allows, so a wake-up that never came shows as
        // a failure and not as an ended wait.
        const bool ended = waiting.wait_for(60s) == std::future_status::ready;
        if (!ended) { // let the wait go, so that the test ends
            // The destructor of a future from std::async blocks until its task is done, so leaving
            // through the assertion below with the wait still running would hold the test for the
            // rest of the hour.
            stop = true;
            list.wake();
        }
        ASSERT_TRUE(ended) << byStop;
        // The wait returns true when a command ended it and false when the stop condition did.
        EXPECT_EQ(waiting.get(), !byStop);
        // Takes out the command of the first round; left in the list, it would end the next wait
        // at once, before any stop.
        list.getnextcmd();
    }
}
