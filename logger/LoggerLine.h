#pragma once
// Requests and answers on the serial line: which bytes are the answer to which request.
//
// The logger's answers carry nothing that says which request they answer: a block answer for block 3
// looks like one for block 4. So an answer is known only by when it arrives, and the line is run so that
// there is never a choice:
//
//  1. Quiet before each request. A request goes out only once no byte has arrived for the guard time
//     (16 bytes' time at 115200 baud, a little more than a USB frame, so a transmission in progress is
//     always seen). What arrives before then is discarded.
//  2. One request in the air. A request is sent again only after its whole longer wait (2 s; the
//     logger's own pause is only when an answer is first expected) has passed without an answer. So
//     a logger that answers late, but within the longer wait, has its answer taken for the request it
//     answers, and never for the next one.
//  3. An answer is whole, checked and alone. It has the exact length the request asks for and passes
//     its check (the checksum of a block or a status record); and the line stays quiet for the guard
//     time after it. Bytes beyond one answer, or after a whole answer, mean the exchange is out of
//     step: all of it is discarded, the line is left to fall quiet (for the pause; once this command
//     has seen trouble, for the whole longer wait, so that a copy the logger sends late goes too), and
//     the caller asks the same question again.
//  4. A late twin is waited for. When a request had to be sent again and one answer came, the answer
//     to the other sending may still be on its way. Before a different request goes out, the line is
//     given as long again as the first answer took (plus the pause) to deliver it, and what comes is
//     discarded. The same request may go out at once: an answer to it is as good as another.
//
// The worker adds one rule for the history (usb2uartworkthread::downloadHistory): a block answer that
// repeats the one taken for the block before is settled and asked for again, since it may be that
// answer sent twice.
//
// What this cannot see: a logger that sends a whole, valid answer of its own accord (not a copy of the
// last one), more than the guard time after the answer before and more than the guard time before the
// answer that is due; or one whose second answer to a request comes more than twice as late as its
// first, or repeats its answers more than the longer wait apart. No byte of the protocol tells such an
// answer apart from the real one.
#include <QByteArray>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>

#include "logger/LoggerPort.h"

class LoggerLine {
public:
    // What the answer to a request must be.
    struct Expect {
        int length = 0;  // exact length of the answer
        int pauseMs = 0; // the logger's pause after this request
        // The answer's check (a checksum); null: only the length is examined.
        bool (*check)(const uint8_t *answer, int len) = nullptr;
    };
    enum class Reply {
        Answer,    // whole, checked, and the line quiet after it
        Wrong,     // one answer of the wrong length or checksum, or a part of one
        OutOfStep, // more bytes than one answer, or bytes after a whole answer: all discarded
        Silent,    // nothing within the longer wait
        Stopped,   // the worker is stopping
    };

    // The line's quiet time before a request and after an answer.
    static constexpr double kGuardMs = 16 * 10 * 1000.0 / 115200;
    // How long an answer is waited for in all, and before the same request is sent again.
    static constexpr int kLongerWaitMs = 2000;
    static constexpr int kCapacity = 2048;

    // pacing scales the logger's pauses and the longer wait (not the guard, which is the line's).
    LoggerLine(LoggerPort &port, std::function<double()> pacing, std::function<bool()> stopped);

    // Sends the request when the line is quiet and takes its answer. sent is called right after the
    // request is written.
    Reply ask(const QByteArray &request, const Expect &expect, const std::function<void()> &sent = {});
    // The bytes the last ask received (its answer when it was one), at most kCapacity.
    const uint8_t *data() const { return m_buf.data(); }
    int received() const { return m_len; }
    // The answer just taken is not trusted after all (it may be an earlier one again): what still comes
    // is discarded until the line has been quiet for the request's pause, or for the whole longer wait
    // once the logger has been troubled, so that the same question can be asked afresh.
    void settle(const Expect &expect);
    // Since forgetTrouble(): an answer came late or not at all, was wrong or out of step, or bytes came
    // out of turn.
    bool troubled() const { return m_troubled; }
    void forgetTrouble() { m_troubled = false; }
    // A newly opened port owes nothing.
    void reset();

private:
    using Clock = std::chrono::steady_clock;
    using Millis = std::chrono::duration<double, std::milli>;

    Millis scaled(int ms) const { return Millis(ms * m_pacing()); }
    static Clock::duration span(Millis m) { return std::chrono::duration_cast<Clock::duration>(m); }
    // Waits up to span for bytes and reads them (into the answer while it has room, else discarded);
    // the count read, 0 when none came, -1 when the port hung up.
    int readFor(Millis span, bool keep);
    // Reads and discards until the line has been quiet for quiet, or limit has passed; true when quiet.
    bool quietFor(Millis quiet, Clock::time_point limit);
    Reply whole(const Expect &expect, Millis pause, bool late); // the answer's length has arrived
    Reply outOfStep(const Expect &expect, int bytes);
    void drain();

    LoggerPort &m_port;
    std::function<double()> m_pacing;
    std::function<bool()> m_stopped;
    std::array<uint8_t, kCapacity> m_buf{};
    int m_len = 0;
    Clock::time_point m_lastByte{};

    // The request last sent, its sendings still owed an answer, and how long their answers may take.
    QByteArray m_last;
    int m_owed = 0;
    bool m_troubled = false;
    Clock::time_point m_firstOwed{}, m_owedUntil{};
};
