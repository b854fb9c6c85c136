#pragma once
// A recorded exchange with a logger: the requests it took and what it sent after each, with their times,
// so that the exchange can be played again without the logger (logger/ReplayPort.h). The simulator writes
// one (tamsel-sim --record FILE); so can anyone with a text editor. A text file:
//
//   tamsel-exchange 1
//   # tamsel-sim, model 41, 10 records
//   > 1520.402 cc 00 06 00 d2
//   < 0.611 06 05 00 29 ...
//   > 1523.100 33 05 01 00 39
//   < 15.204 33 00 0a 07 e8 06 0a 08 0d 14 8b
//   ! 30.000 gone
//
// The first line names the format and its version. Each further line is one thing that happened, in the
// order it happened:
//   "> T BYTES"  a request the logger took, T milliseconds after the recording began (for the reader; a
//                replay goes by the order of the requests, not by these times);
//   "< T BYTES"  bytes the logger sent, T milliseconds after it took the request before (before the first
//                request: after the port was opened);
//   "! T gone"   the logger was pulled out, T milliseconds after it took the request before;
//   "! T back"   it was plugged in again.
// BYTES are two-digit hexadecimal numbers apart by spaces, T a decimal number with a point and at most
// three places. After one request the times never go back. Empty lines and lines that start with "#"
// are comments.
#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct RecordedEvent {
    enum class Kind { Bytes, Gone, Back };
    Kind kind = Kind::Bytes;
    double afterMs = 0; // after the request before (or the opening of the port)
    QByteArray bytes;   // what the logger sent (Bytes)
    int line = 0;       // in the file
};

struct RecordedRequest {
    QByteArray bytes;
    double atMs = 0; // after the recording began
    int line = 0;
    std::vector<RecordedEvent> after; // until the next request
};

struct ExchangeRecording {
    static constexpr int kVersion = 1;
    std::vector<RecordedEvent> opening; // before the first request
    std::vector<RecordedRequest> requests;
};

// The recording the text holds; null when it is none, with the reason (a message naming name) in why.
std::optional<ExchangeRecording> parseExchangeRecording(const QByteArray &text, const QString &name,
                                                        QString *why = nullptr);
// The same from a file, which may be at most kMaxRecordingBytes long.
inline constexpr qint64 kMaxRecordingBytes = 64LL << 20;
std::optional<ExchangeRecording> readExchangeRecording(const QString &path, QString *why = nullptr);

// A line of the file; hex: bytes as the file holds them ("cc 00 06 00 d2").
QByteArray recordingHex(const QByteArray &bytes);

// Writes a recording while the exchange goes on; every member is thread-safe. The file is written under a
// temporary name and put in place by finish(), once whole.
class ExchangeRecorder {
public:
    // Begins the recording (its time 0 is now), with comment lines after the first; false when the file
    // cannot be opened.
    bool begin(const QString &path, const QStringList &comments = {});
    bool recording() const;
    void request(const QByteArray &bytes);
    void sent(const QByteArray &bytes);
    void gone();
    void back();
    // Ends the recording and puts the file in place; false when it could not be written.
    bool finish();

private:
    using Clock = std::chrono::steady_clock;
    void line(char kind, double ms, const QByteArray &rest); // under m_lock
    double msSince(Clock::time_point from) const;

    mutable std::mutex m_lock;
    std::unique_ptr<QSaveFile> m_file;
    Clock::time_point m_began{}, m_lastRequest{};
};
