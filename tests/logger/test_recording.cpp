// The recorded exchange's file: what the recorder writes reads back as it happened, and a file that is
// not a recording of this version is refused with the line that is wrong.
#include "core/mytamsel.h"
#include "logger/ExchangeRecording.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace {
// The length is given because the bytes hold zeros: without it the array would end after the first
// byte. The last byte is the sum of the others, 0xcc + 0x06 = 0xd2.
const QByteArray kStatusRequest("\xcc\x00\x06\x00\xd2", 5);
} // namespace

TEST(Recording, WhatTheRecorderWritesReadsBackInItsOrderWithItsTimes) {
    QTemporaryDir dir;
    const QString path = dir.filePath("x.tamsel-exchange");
    ExchangeRecorder rec;
    ASSERT_TRUE(rec.begin(path, {"model 41", "two\nlines"}));
    // With no request to belong to, this byte must come back in the reader's opening list, not in
    // the events after a request.
    rec.sent(QByteArray("\x01", 1)); // before any request
    rec.request(kStatusRequest);
    // Gives the recorded times a floor: the answer's afterMs and the second request's atMs are
    // both checked against these 20 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    rec.sent(QByteArray("\x33\xa3\xd6", 3));
    rec.gone();
    rec.back();
    rec.request(QByteArray("\x33\x05\x01\x00\x39", 5));
    EXPECT_FALSE(QFile::exists(path)) << "only a whole recording is put in place";
    ASSERT_TRUE(rec.finish());

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // The line break inside the second note is written as a space, so the note stays on one
    // comment line.
    EXPECT_TRUE(text.startsWith("tamsel-exchange 1\n# model 41\n# two lines\n< ")) << text.toStdString();
    EXPECT_TRUE(text.contains("\n> ")) << text.toStdString();
    EXPECT_TRUE(text.contains(" cc 00 06 00 d2\n")) << text.toStdString();

    QString why;
    const auto r = readExchangeRecording(path, &why);
    // Stops the test here on failure, since r is dereferenced from now on; the size checks below
    // guard the indexing in the same way.
    ASSERT_TRUE(r) << why.toStdString();
    ASSERT_EQ(r->opening.size(), 1u);
    EXPECT_EQ(r->opening[0].bytes, QByteArray("\x01", 1));
    ASSERT_EQ(r->requests.size(), 2u);
    EXPECT_EQ(r->requests[0].bytes, kStatusRequest);
    // Lines count from 1 and include the comments: format line, two notes, the early byte, then
    // this request.
    EXPECT_EQ(r->requests[0].line, 5);
    const auto &after = r->requests[0].after;
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0].kind, RecordedEvent::Kind::Bytes);
    EXPECT_EQ(after[0].bytes, QByteArray("\x33\xa3\xd6", 3));
    EXPECT_GE(after[0].afterMs, 20.0);
    // Loose enough for a slow machine, yet 20 ms written as microseconds would give 20000 and
    // fail.
    EXPECT_LT(after[0].afterMs, 20000.0);
    EXPECT_EQ(after[1].kind, RecordedEvent::Kind::Gone);
    EXPECT_EQ(after[2].kind, RecordedEvent::Kind::Back);
    EXPECT_GE(after[2].afterMs, after[0].afterMs);
    EXPECT_GE(r->requests[1].atMs, 20.0);
    EXPECT_TRUE(r->requests[1].after.empty());
}

TEST(Recording, AFileThatIsNotARecordingOfThisVersionIsRefusedWithItsLine) {
    mytamsel::setLanguage("en");
    const QByteArray good("tamsel-exchange 1\n> 0.5 cc 00 06 00 d2\n< 1.25 33 a3 d6\n");
    struct Case {
        const char *name;
        QByteArray text;
        QString why; // empty: read
    } cases[] = {
        {"the example", good, {}},
        {"comments, blank lines, CR LF and upper case",
         "tamsel-exchange 1\r\n# hi\r\n\r\n> 0.5 CC 00 06 00 D2\r\n<   1 33 A3 D6\r\n! 2 gone\n",
         {}},
        {"empty", "", msgf("msg432", {"f", 1})},
        {"another format", "tamsel-log 1\n", msgf("msg432", {"f", 1})},
        {"no version", "tamsel-exchange\n", msgf("msg432", {"f", 1})},
        {"a later version", "tamsel-exchange 2\n> 0 cc\n", msgf("msg434", {"f", 2, 1})},
        {"a request without bytes", "tamsel-exchange 1\n> 0.5\n", msgf("msg432", {"f", 2})},
        {"a byte of three digits", "tamsel-exchange 1\n> 0.5 cc 006\n", msgf("msg432", {"f", 2})},
        {"a sign for a digit", "tamsel-exchange 1\n> 0.5 cc -1\n", msgf("msg432", {"f", 2})},
        {"not hexadecimal", "tamsel-exchange 1\n> 0.5 cc 0g\n", msgf("msg432", {"f", 2})},
        {"a negative time", good + "< -1 33\n", msgf("msg432", {"f", 4})},
        {"a time with four places", good + "< 2.0001 33\n", msgf("msg432", {"f", 4})},
        {"a time going back", good + "< 1.2 33\n", msgf("msg432", {"f", 4})},
        {"an unknown kind", good + "? 3 33\n", msgf("msg432", {"f", 4})},
        {"an unknown event", good + "! 3 vanished\n", msgf("msg432", {"f", 4})},
        {"bytes after an event", good + "! 3 gone 33\n", msgf("msg432", {"f", 4})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString why;
        const auto r = parseExchangeRecording(c.text, "f", &why);
        // A recording comes back exactly when no reason is expected, and a successful read must
        // leave the reason empty.
        EXPECT_EQ(r.has_value(), c.why.isEmpty());
        EXPECT_EQ(why, c.why);
    }
    // The directory is new, so the file cannot exist; the reason then names the path and no line.
    QTemporaryDir dir;
    QString why;
    EXPECT_FALSE(readExchangeRecording(dir.filePath("none"), &why));
    EXPECT_EQ(why, msgf("msg433", {dir.filePath("none")}));
}
