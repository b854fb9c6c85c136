#pragma once
// A simulated logger behind a pseudo-terminal, reachable at a chosen path (a symlink to the terminal).
// It answers the logger protocol from its own state (status record, clock, history) and can inject
// faults. Every public member is thread-safe; the answers are written by an I/O thread of its own.
#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "logger/ExchangeRecording.h"
#include "logger/status_response.h"

class LoggerSimulator {
public:
    LoggerSimulator();
    ~LoggerSimulator();
    LoggerSimulator(const LoggerSimulator &) = delete;
    LoggerSimulator &operator=(const LoggerSimulator &) = delete;

    // Opens the terminal, makes the link and starts answering; false when either failed.
    bool start(const QString &linkPath);
    void stop();
    QString linkPath() const;
    QString terminalPath() const;

    // Logger state.
    void setModel(int code);
    void setStation(int station);
    void setFahrenheit(bool fahrenheit);
    void setInterval(int hours, int minutes, int seconds);
    void setLimits(int upTempTenthsC, int downTempTenthsC, int upHumi, int downHumi);
    void setCorrections(int tempFix, int humiFix);
    // Settings bytes as the settings frame carries them (button stop, start delay, sound, alarm).
    void setOptions(uint8_t stop, uint8_t delay, uint8_t sound, uint8_t alarm);
    void setUserText(const QByteArray &gbk);
    void setNumberText(const QByteArray &ascii);
    void setWorkState(int state);
    // The logger's clock runs this many seconds ahead of the computer's.
    void setClockOffset(long long seconds);
    long long clockOffset() const;
    // The status record as the logger would send it now (clock filled in).
    status_response statusRecord() const;

    // History: n generated records (humidity too for models 41 and 42) from the first sample on, or
    // the given samples; the header's count can be overridden to announce more than are held.
    void generateHistory(int n, time_t firstSample);
    void setHistory(time_t firstSample, const std::vector<int16_t> &temp, const std::vector<int16_t> &humi);
    void setHeaderCount(int count); // -1: the number of records held
    std::vector<int16_t> historyTemp() const;
    std::vector<int16_t> historyHumi() const;
    time_t firstSample() const;

    // Faults. times: how many answers are affected, -1 for every one.
    void setBadChecksum(int block, int times);
    void setSilence(int block, int times);
    void setShortStatus(int length, int times);
    // Answers a command byte with these bytes instead (empty: no answer).
    void setAnswerOverride(uint8_t command, const QByteArray &answer, int times = -1);
    void clearFaults();
    // After answering this block the node disappears (unplug()); -1 never.
    void setDisappearAfterBlock(int block);
    void unplug(); // removes the link and stops answering
    void plug();   // makes the link again and answers again
    bool plugged() const;
    // Answers take as long as they would at 115200 baud and arrive in 64-byte pieces, as a USB adapter
    // hands them on.
    void setLinePaced(bool paced);
    // A slow logger: every answer starts this long after its request.
    void setAnswerDelay(int ms);
    // Answers to a command byte arrive in two parts: the first bytes, then the rest after a gap.
    void setSplitAnswer(uint8_t command, int firstBytes, int gapMs, int times = -1);
    // Every answer's pieces are this many bytes, with a gap between them (0: as the pacing sends them).
    void setPieces(int bytes, int gapMs);

    // Misbehaviour of a logger that answers, but not as it should. command: the request's command byte
    // (0x06 status, 0x01 header, 0x02 block, 0x07 clock ...), or kEveryCommand; times: how many answers
    // are affected, -1 for every one. Silence stays silence: none of these adds an answer.
    static constexpr int kEveryCommand = -1;
    // The answers start ms later, on top of the answer delay.
    void setLateAnswer(int command, int ms, int times = -1);
    // Each answer is sent twice, the copy gapMs after the answer (0: straight after it).
    void setRepeatedAnswer(int command, int gapMs, int times = -1);
    // Bytes sent of the logger's own accord just before and just after the answer; those after come
    // gapMs after the answer (0: straight after it).
    void setStrayBytes(int command, const QByteArray &before, const QByteArray &after, int gapMs = 0,
                       int times = -1);
    // The node disappears once this many bytes of the answer to the command are out (-1: all of it);
    // for blocks only the answer to that block (-1: any block). One vanishing at a time.
    void setVanish(int command, int block = -1, int bytes = -1);

    // Waits until the logger has answered everything asked of it and has been quiet for a moment (a
    // late answer still on its way counts as busy); false when that did not happen within ms.
    bool waitUntilIdle(int ms = 15000) const;

    // Records the exchange from now on (logger/ExchangeRecording.h): every request taken, every piece of
    // an answer as it goes out, and the node's going and coming back. false when the file cannot be
    // opened. endRecording puts the file in place; false when it could not be written.
    bool record(const QString &path, const QStringList &comments = {});
    bool endRecording();

    // What arrived (whole frames with a good checksum, in order).
    QList<QByteArray> requests() const;
    int requestCount(uint8_t command) const;
    void clearRequests();

private:
    struct Fault {
        QByteArray answer;
        int times = 0;
    };
    void ioLoop();
    void handle(const QByteArray &request);
    QByteArray answerFor(const QByteArray &request, bool &disappear); // under m_lock
    QByteArray statusBytes() const;                                   // under m_lock
    void applySettings(const uint8_t *f);                             // under m_lock
    struct Split {
        int firstBytes = 0, gapMs = 0, times = 0;
    };
    struct Sending {
        bool paced = false;
        int delayMs = 0;
        int pieceBytes = 0, pieceGapMs = 0;
        Split split;
        std::chrono::steady_clock::time_point line; // where the line's timeline stands
    };
    void send(const QByteArray &answer, Sending how);
    static bool take(std::map<int, int> &faults, int key);
    template <class T> struct Counted {
        T value{};
        int times = 0;
    };
    // The fault for this command (or for every command) while it has answers left to affect.
    template <class T> static std::optional<T> takeFor(std::map<int, Counted<T>> &faults, int command);
    struct Stray {
        QByteArray before, after;
        int gapMs = 0;
    };
    struct Vanish {
        int command = -2; // none
        int block = -1, bytes = -1;
    };
    // What happens around one answer, taken from the faults under m_lock.
    struct Misbehaviour {
        int lateMs = 0;
        std::optional<int> repeatGapMs;
        Stray stray;
        int vanishAt = -1; // bytes of the whole sending after which the node disappears; -1 none
        bool vanishAfter = false;
    };
    Misbehaviour misbehaviourFor(const QByteArray &request, const QByteArray &answer); // under m_lock

    mutable std::mutex m_lock;
    status_response m_status{};
    long long m_clockOffset = 0;
    std::vector<int16_t> m_temp, m_humi;
    time_t m_first = 0;
    int m_headerCount = -1;
    std::map<int, int> m_badChecksum, m_silence;
    int m_shortLength = 0, m_shortTimes = 0;
    std::map<int, Fault> m_override;
    int m_disappearAfter = -1;
    bool m_plugged = true;
    bool m_paced = false;
    int m_delayMs = 0;
    int m_pieceBytes = 0, m_pieceGapMs = 0;
    std::map<int, Split> m_split;
    std::map<int, Counted<int>> m_late, m_repeat;
    std::map<int, Counted<Stray>> m_stray;
    Vanish m_vanish;
    QList<QByteArray> m_requests;
    ExchangeRecorder m_recorder;
    QString m_link, m_terminal;

    int m_master = -1, m_slave = -1;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_handling{false};
    std::thread m_thread;
};
