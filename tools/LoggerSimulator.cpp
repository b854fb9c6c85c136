/*
 * Plays the logger's side of a serial line on a pseudo-terminal, so that a client can open a
 * symbolic link to it like a real port. start() opens the terminal pair, creates the link and runs
 * ioLoop() on a thread; that cuts the bytes into checked requests and passes them to handle().
 * There answerFor() builds the reply, misbehaviourFor() picks the faults that apply, and send()
 * writes the bytes with the wanted timing. Settings, history, faults and the request log are
 * shared with the callers' threads under m_lock, which handle() releases before it sleeps or
 * writes.
 */
#include "tools/LoggerSimulator.h"

#include "core/localtime.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {
// Ten bits a byte make about 87 microseconds, so a request of 25 bytes takes about 2.2 ms on the
// line.
constexpr double kByteSeconds = 10.0 / 115200.0; // start bit, 8 data bits, stop bit

// Keeps the low eight bits of the total: 200 + 100 = 300 gives 44.
uint8_t sum(const uint8_t *p, int n) {
    unsigned s = 0;
    for (int i = 0; i < n; ++i)
        s += p[i];
    return static_cast<uint8_t>(s & 0xFF);
}

// Gives the length of the whole frame, from head byte to checksum. Command 0x07, for example, has
// 4 leading bytes, 7 for date and time and 1 checksum, which makes 12. An unknown command gives 0,
// and ioLoop() then drops a byte.
int requestLength(uint8_t command) {
    switch (command) {
    case 0x06:
    case 0x0A:
    case 0x01:
    case 0x02:
    case 0x08:
        return 5;
    case 0x07:
        return 12;
    case 0x09:
        return 105;
    case 0x0B:
        return 15;
    case 0x05:
        return 25;
    default:
        return 0;
    }
}

// Three bytes: 0x33, the code and their sum. Code 0xA3 gives 0x33 + 0xA3 = 0xD6.
QByteArray ack(uint8_t station, uint8_t code) {
    QByteArray a(3, '\0');
    a[0] = 0x33;
    a[1] = static_cast<char>(code);
    a[2] = static_cast<char>(sum(reinterpret_cast<const uint8_t *>(a.constData()), 2));
    (void)station;
    return a;
}

// lstat() looks at the link itself, so a link whose target is gone is still found. Anything at the
// path that is not a link is left alone.
void removeLink(const QString &path) {
    struct stat st {};
    const QByteArray p = QFile::encodeName(path);
    if (!path.isEmpty() && ::lstat(p.constData(), &st) == 0 && S_ISLNK(st.st_mode))
        ::unlink(p.constData());
}
} // namespace

LoggerSimulator::LoggerSimulator() {
    m_status.cmdtype = 0x06;
    m_status.iStation = 1;
    m_status.product_type[1] = 41;
    m_status.iVersion = 1;
    m_status.iMin1 = 1; // one sample a minute
    // Limits are signed tenths of a degree: 40.0 and -10.0.
    setBe16(m_status.iUptemp, 400);
    setBe16(m_status.iDowntemp, -100);
    m_status.iWorkstats = 1;
    m_status.iStop = 0x13;
    m_status.iDelay = 0;
    m_status.iSound = 0x13;
    m_status.iVolume = 3;
    m_status.iTemp = 0x31;
    setBe16(m_status.iupshidu, 800);
    setBe16(m_status.idownshidu, 200);
    // Copies the ten characters without a terminating zero, as the field has a fixed length.
    std::memcpy(m_status.productinf, "SIM0000001", 10);
    std::memcpy(m_status.userinf, "Simulated logger", 16);
}

LoggerSimulator::~LoggerSimulator() {
    // The thread has to be joined before the members go, because destroying a joinable std::thread
    // ends the program.
    stop();
}

// Returns false if the terminal or the link cannot be made. stop() then closes whatever was
// already open.
bool LoggerSimulator::start(const QString &linkPath) {
    // A second start() first ends the running thread and closes its terminal.
    stop();
    // O_NONBLOCK keeps a read or write from holding up the thread, and O_NOCTTY keeps the terminal
    // from becoming the process's controlling one.
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
        stop();
        return false;
    }
    char name[256] = {};
    if (ptsname_r(m_master, name, sizeof name) != 0) {
        stop();
        return false;
    }
    // Holding the terminal side open keeps the master readable while no client has it open.
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_slave < 0) {
        stop();
        return false;
    }
    struct termios t {};
    if (tcgetattr(m_slave, &t) == 0) {
        // Raw mode turns off echo and the translation of special characters, either of which would
        // corrupt binary frames or send answers back as requests.
        cfmakeraw(&t);
        tcsetattr(m_slave, TCSANOW, &t);
    }
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_terminal = QString::fromLocal8Bit(name);
        m_link = linkPath;
        m_plugged = true;
    }
    // A link left from an earlier run would make symlink() fail. An ordinary file at this path is
    // not removed, and start() then returns false.
    removeLink(linkPath);
    if (::symlink(name, QFile::encodeName(linkPath).constData()) != 0) {
        stop();
        return false;
    }
    // Must be set before the thread starts, or ioLoop() could find it false and end at once.
    m_running = true;
    m_thread = std::thread([this] { ioLoop(); });
    return true;
}

void LoggerSimulator::stop() {
    m_running = false;
    // Joins before the descriptors are closed, since the thread uses m_master. m_lock must not be
    // held here, as the thread may need it to finish its request. An answer delay in progress is
    // waited out.
    if (m_thread.joinable())
        m_thread.join();
    QString link;
    {
        std::lock_guard<std::mutex> l(m_lock);
        link = m_link;
    }
    removeLink(link);
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    // With both at -1, a repeated stop() closes nothing, and no descriptor number that has since
    // been reused is closed by mistake.
    m_slave = m_master = -1;
}

QString LoggerSimulator::linkPath() const {
    std::lock_guard<std::mutex> l(m_lock);
    return m_link;
}

QString LoggerSimulator::terminalPath() const {
    std::lock_guard<std::mutex> l(m_lock);
    return m_terminal;
}

void LoggerSimulator::setModel(int code) {
    std::lock_guard<std::mutex> l(m_lock);
    // The model decides whether blocks carry humidity and how many samples they hold; answerFor()
    // looks it up at each request.
    m_status.product_type[1] = static_cast<uint8_t>(code);
}

void LoggerSimulator::setStation(int station) {
    std::lock_guard<std::mutex> l(m_lock);
    // Only the low byte is kept. Requests headed 0x33 are answered just for this number.
    m_status.iStation = static_cast<uint8_t>(station);
}

void LoggerSimulator::setFahrenheit(bool fahrenheit) {
    std::lock_guard<std::mutex> l(m_lock);
    m_status.iTemp = fahrenheit ? kFahrenheitUnit : 0x31;
}

void LoggerSimulator::setInterval(int hours, int minutes, int seconds) {
    std::lock_guard<std::mutex> l(m_lock);
    m_status.iHour1 = static_cast<uint8_t>(hours);
    m_status.iMin1 = static_cast<uint8_t>(minutes);
    m_status.iSecs1 = static_cast<uint8_t>(seconds);
}

void LoggerSimulator::setLimits(int upTemp, int downTemp, int upHumi, int downHumi) {
    std::lock_guard<std::mutex> l(m_lock);
    setBe16(m_status.iUptemp, upTemp);
    setBe16(m_status.iDowntemp, downTemp);
    setBe16(m_status.iupshidu, upHumi);
    setBe16(m_status.idownshidu, downHumi);
}

void LoggerSimulator::setCorrections(int tempFix, int humiFix) {
    std::lock_guard<std::mutex> l(m_lock);
    // Temperature correction is one signed byte, so it can hold -128 to 127; the humidity
    // correction takes two bytes.
    m_status.iTempfix = static_cast<int8_t>(tempFix);
    setBe16(m_status.ishidufix, humiFix);
}

void LoggerSimulator::setOptions(uint8_t stop, uint8_t delay, uint8_t sound, uint8_t alarm) {
    std::lock_guard<std::mutex> l(m_lock);
    m_status.iStop = stop;
    m_status.iDelay = delay;
    m_status.iSound = sound;
    m_status.iVolume = alarm;
}

void LoggerSimulator::setUserText(const QByteArray &gbk) {
    std::lock_guard<std::mutex> l(m_lock);
    // Clearing first keeps the tail of a longer earlier text from showing behind a shorter one.
    // Text beyond the field is cut, and a text that fills it has no terminating zero.
    std::memset(m_status.userinf, 0, sizeof m_status.userinf);
    std::memcpy(m_status.userinf, gbk.constData(), std::min<size_t>(gbk.size(), sizeof m_status.userinf));
}

void LoggerSimulator::setNumberText(const QByteArray &ascii) {
    std::lock_guard<std::mutex> l(m_lock);
    std::memset(m_status.productinf, 0, sizeof m_status.productinf);
    std::memcpy(m_status.productinf, ascii.constData(),
                std::min<size_t>(ascii.size(), sizeof m_status.productinf));
}

void LoggerSimulator::setWorkState(int state) {
    std::lock_guard<std::mutex> l(m_lock);
    m_status.iWorkstats = static_cast<uint8_t>(state);
}

void LoggerSimulator::setClockOffset(long long seconds) {
    std::lock_guard<std::mutex> l(m_lock);
    // Added to the host's clock whenever a status is built, so the simulated clock keeps running.
    // A client's command 0x07 replaces it.
    m_clockOffset = seconds;
}

long long LoggerSimulator::clockOffset() const {
    std::lock_guard<std::mutex> l(m_lock);
    return m_clockOffset;
}

status_response LoggerSimulator::statusRecord() const {
    std::lock_guard<std::mutex> l(m_lock);
    status_response s{};
    // Goes through statusBytes() so that the record has the current time and a matching checksum,
    // which m_status itself does not hold.
    const QByteArray b = statusBytes();
    std::memcpy(&s, b.constData(), sizeof s);
    return s;
}

void LoggerSimulator::generateHistory(int n, time_t firstSample) {
    // A negative n counts as 0 and leaves an empty history.
    std::vector<int16_t> temp(static_cast<size_t>(std::max(0, n))), humi;
    bool withHumi = false;
    {
        // The lock covers just this look-up. setHistory() takes the same mutex below, and holding
        // it until then would deadlock.
        std::lock_guard<std::mutex> l(m_lock);
        withHumi = status::sendsHumidity(status::modelCode(m_status));
    }
    if (withHumi)
        humi.resize(temp.size());
    // A daily swing with a little deterministic jitter: enough shape for the curve view.
    for (size_t i = 0; i < temp.size(); ++i) {
        // One swing takes 96 samples. At i = 24 the sine is 1 and the temperature 235 + 45 + 3 - 2
        // = 281.
        const double phase = 2.0 * M_PI * static_cast<double>(i) / 96.0;
        temp[i] =
            static_cast<int16_t>(235 + std::lround(45 * std::sin(phase)) + static_cast<int>(i * 7 % 5) - 2);
        if (withHumi)
            humi[i] = static_cast<int16_t>(550 + std::lround(90 * std::cos(phase)) +
                                           static_cast<int>(i * 3 % 7) - 3);
    }
    setHistory(firstSample, temp, humi);
}

void LoggerSimulator::setHistory(time_t firstSample, const std::vector<int16_t> &temp,
                                 const std::vector<int16_t> &humi) {
    std::lock_guard<std::mutex> l(m_lock);
    m_first = firstSample;
    m_temp = temp;
    m_humi = humi;
    // Brings humidity to the length of temperature, cutting it or filling with zeros, so that
    // answerFor() can read both with one index.
    m_humi.resize(m_temp.size(), 0);
    setBe16(m_status.iRecorditems, static_cast<int>(m_temp.size()));
    struct tm t {};
    // The first sample's time goes out as local calendar fields. struct tm counts years from 1900
    // and months from 0, hence the additions.
    localtime_r(&firstSample, &t);
    setBe16(m_status.iYear3, t.tm_year + 1900);
    m_status.iMon3 = static_cast<uint8_t>(t.tm_mon + 1);
    m_status.iDay3 = static_cast<uint8_t>(t.tm_mday);
    m_status.iHour3 = static_cast<uint8_t>(t.tm_hour);
    m_status.iMin3 = static_cast<uint8_t>(t.tm_min);
    m_status.iSecs3 = static_cast<uint8_t>(t.tm_sec);
}

void LoggerSimulator::setHeaderCount(int count) {
    std::lock_guard<std::mutex> l(m_lock);
    // Changes just the count that command 0x01 announces, while the blocks still follow the real
    // history. A negative value announces the real size again.
    m_headerCount = count;
}

std::vector<int16_t> LoggerSimulator::historyTemp() const {
    std::lock_guard<std::mutex> l(m_lock);
    return m_temp;
}

std::vector<int16_t> LoggerSimulator::historyHumi() const {
    std::lock_guard<std::mutex> l(m_lock);
    return m_humi;
}

time_t LoggerSimulator::firstSample() const {
    std::lock_guard<std::mutex> l(m_lock);
    return m_first;
}

void LoggerSimulator::setBadChecksum(int block, int times) {
    std::lock_guard<std::mutex> l(m_lock);
    // The block number is byte 3 of a 0x02 request. The faulty sum is the right one plus 1.
    m_badChecksum[block] = times;
}

void LoggerSimulator::setSilence(int block, int times) {
    std::lock_guard<std::mutex> l(m_lock);
    // Silence is checked before the checksum fault, so a block left unanswered does not use up one
    // of its bad checksums.
    m_silence[block] = times;
}

void LoggerSimulator::setShortStatus(int length, int times) {
    std::lock_guard<std::mutex> l(m_lock);
    // A length at or above the record's size leaves the status whole.
    m_shortLength = length;
    m_shortTimes = times;
}

void LoggerSimulator::setAnswerOverride(uint8_t command, const QByteArray &answer, int times) {
    std::lock_guard<std::mutex> l(m_lock);
    // The bytes go out as given, with no checksum added, and even for a request addressed to
    // another station. An empty answer means silence.
    m_override[command] = Fault{answer, times};
}

// Ends the faults but not the line's behaviour: pacing, answer delay, pieces and the announced
// header count stay, and an unplugged logger stays unplugged.
void LoggerSimulator::clearFaults() {
    std::lock_guard<std::mutex> l(m_lock);
    m_badChecksum.clear();
    m_silence.clear();
    m_shortTimes = 0;
    m_override.clear();
    m_split.clear();
    m_late.clear();
    m_repeat.clear();
    m_stray.clear();
    m_vanish = Vanish{};
    m_disappearAfter = -1;
}

void LoggerSimulator::setDisappearAfterBlock(int block) {
    std::lock_guard<std::mutex> l(m_lock);
    // The block is still sent in full and the logger goes afterwards. The setting stays armed, so
    // after plug() the same block unplugs it again.
    m_disappearAfter = block;
}

// Removes the link but keeps the terminal pair open, so a client that already has it open gets
// silence and no hang-up. The caller must not hold m_lock.
void LoggerSimulator::unplug() {
    std::lock_guard<std::mutex> l(m_lock);
    if (m_plugged)
        m_recorder.gone();
    m_plugged = false;
    removeLink(m_link);
}

void LoggerSimulator::plug() {
    std::lock_guard<std::mutex> l(m_lock);
    if (m_plugged || m_terminal.isEmpty())
        return;
    removeLink(m_link);
    // Links to the same terminal as before. If that fails, the logger stays unplugged and no
    // return is recorded.
    if (::symlink(QFile::encodeName(m_terminal).constData(), QFile::encodeName(m_link).constData()) == 0) {
        m_plugged = true;
        m_recorder.back();
    }
}

bool LoggerSimulator::plugged() const {
    std::lock_guard<std::mutex> l(m_lock);
    return m_plugged;
}

void LoggerSimulator::setLinePaced(bool paced) {
    std::lock_guard<std::mutex> l(m_lock);
    m_paced = paced;
}

void LoggerSimulator::setAnswerDelay(int ms) {
    std::lock_guard<std::mutex> l(m_lock);
    m_delayMs = std::max(0, ms);
}

void LoggerSimulator::setSplitAnswer(uint8_t command, int firstBytes, int gapMs, int times) {
    std::lock_guard<std::mutex> l(m_lock);
    m_split[command] = Split{firstBytes, gapMs, times};
}

void LoggerSimulator::setPieces(int bytes, int gapMs) {
    std::lock_guard<std::mutex> l(m_lock);
    // Zero stands for no cutting by size; send() then decides by whether the line is paced.
    m_pieceBytes = std::max(0, bytes);
    m_pieceGapMs = std::max(0, gapMs);
}

void LoggerSimulator::setLateAnswer(int command, int ms, int times) {
    std::lock_guard<std::mutex> l(m_lock);
    m_late[command] = {std::max(0, ms), times};
}

void LoggerSimulator::setRepeatedAnswer(int command, int gapMs, int times) {
    std::lock_guard<std::mutex> l(m_lock);
    m_repeat[command] = {std::max(0, gapMs), times};
}

void LoggerSimulator::setStrayBytes(int command, const QByteArray &before, const QByteArray &after, int gapMs,
                                    int times) {
    std::lock_guard<std::mutex> l(m_lock);
    // With a gap of 0 the bytes after the answer are joined to it in one sending; otherwise they
    // follow as a sending of their own.
    m_stray[command] = {Stray{before, after, std::max(0, gapMs)}, times};
}

void LoggerSimulator::setVanish(int command, int block, int bytes) {
    std::lock_guard<std::mutex> l(m_lock);
    // A negative bytes value means going after the full answer, and a negative block matches each
    // 0x02 request. For other commands the block plays no part.
    m_vanish = Vanish{command, block, bytes};
}

template <class T> std::optional<T> LoggerSimulator::takeFor(std::map<int, Counted<T>> &faults, int command) {
    // A fault set for this very command comes before one set for every command. Once its count has
    // run out, the general one applies.
    for (const int key : {command, kEveryCommand}) {
        auto it = faults.find(key);
        if (it == faults.end() || it->second.times == 0)
            continue;
        if (it->second.times > 0)
            --it->second.times;
        return it->second.value;
    }
    return std::nullopt;
}

LoggerSimulator::Misbehaviour LoggerSimulator::misbehaviourFor(const QByteArray &request,
                                                               const QByteArray &answer) {
    Misbehaviour m;
    // A request that gets no answer uses up no fault counts.
    if (answer.isEmpty())
        return m;
    const int command = static_cast<uint8_t>(request[2]);
    m.lateMs = takeFor(m_late, command).value_or(0);
    // Stays an optional because a gap of 0 means an immediate repeat, while no value means no
    // repeat.
    m.repeatGapMs = takeFor(m_repeat, command);
    m.stray = takeFor(m_stray, command).value_or(Stray{});
    if (m_vanish.command == command &&
        (command != 0x02 || m_vanish.block < 0 || m_vanish.block == static_cast<uint8_t>(request[3]))) {
        // The count is meant for the answer itself, so stray bytes ahead of it are added: 3 stray
        // bytes and 10 of the answer cut the sending at 13.
        m.vanishAt = m_vanish.bytes >= 0 ? static_cast<int>(m.stray.before.size()) + m_vanish.bytes : -1;
        m.vanishAfter = m_vanish.bytes < 0;
        // Vanishing happens once; clearing it lets the logger answer normally after plug().
        m_vanish = Vanish{};
    }
    return m;
}

// Counts as idle when no request is being handled and none has waited unread for 50 ms. That
// stretch also covers the moment between reading bytes and setting m_handling. With ms below 50
// the result is false.
bool LoggerSimulator::waitUntilIdle(int ms) const {
    using namespace std::chrono;
    const auto end = steady_clock::now() + milliseconds(ms);
    auto quietSince = steady_clock::now();
    while (steady_clock::now() < end) {
        pollfd p{m_master, POLLIN, 0};
        if (m_handling || (m_master >= 0 && ::poll(&p, 1, 0) > 0))
            quietSince = steady_clock::now();
        else if (steady_clock::now() - quietSince >= milliseconds(50))
            return true;
        std::this_thread::sleep_for(milliseconds(2));
    }
    return false;
}

bool LoggerSimulator::record(const QString &path, const QStringList &comments) {
    return m_recorder.begin(path, comments);
}

bool LoggerSimulator::endRecording() {
    return m_recorder.finish();
}

QList<QByteArray> LoggerSimulator::requests() const {
    std::lock_guard<std::mutex> l(m_lock);
    return m_requests;
}

int LoggerSimulator::requestCount(uint8_t command) const {
    std::lock_guard<std::mutex> l(m_lock);
    int n = 0;
    // Byte 2 is present in each stored request, since the shortest frame ioLoop() passes on has 5
    // bytes.
    for (const QByteArray &r : m_requests)
        n += static_cast<uint8_t>(r[2]) == command ? 1 : 0;
    return n;
}

void LoggerSimulator::clearRequests() {
    std::lock_guard<std::mutex> l(m_lock);
    m_requests.clear();
}

// A positive count goes down with each use, 0 is used up and a negative one never runs out.
// setBadChecksum(3, 2) thus spoils two answers for block 3, and the third is right.
bool LoggerSimulator::take(std::map<int, int> &faults, int key) {
    auto it = faults.find(key);
    if (it == faults.end() || it->second == 0)
        return false;
    if (it->second > 0)
        --it->second;
    return true;
}

void LoggerSimulator::ioLoop() {
    // Keeps an incomplete frame until a later read brings the rest.
    QByteArray pending;
    char buf[512];
    while (m_running) {
        pollfd p{m_master, POLLIN, 0};
        // The 20 ms timeout lets the loop notice that m_running has turned false when no client
        // writes.
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n <= 0) {
            // If poll() reports the terminal but nothing can be read, this pause keeps the loop
            // from spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        {
            std::lock_guard<std::mutex> l(m_lock);
            if (!m_plugged)
                continue; // a logger that is gone hears nothing
        }
        pending.append(buf, static_cast<int>(n));
        m_handling = true;
        // Cut whole frames; bytes that cannot start one are dropped.
        while (!pending.isEmpty()) {
            const uint8_t head = static_cast<uint8_t>(pending[0]);
            if (head != 0xCC && head != 0x33) {
                pending.remove(0, 1);
                continue;
            }
            // The command, at index 2, has to be there before the length can be known.
            if (pending.size() < 3)
                break;
            const int len = requestLength(static_cast<uint8_t>(pending[2]));
            if (len == 0) {
                // Drops just the head byte, because a real frame may begin among the bytes behind
                // it.
                pending.remove(0, 1);
                continue;
            }
            if (pending.size() < len)
                break;
            const QByteArray request = pending.left(len);
            const auto *r = reinterpret_cast<const uint8_t *>(request.constData());
            // A frame with a wrong sum is neither answered nor logged. Here too one byte is
            // dropped, and the search goes on from the next.
            if (sum(r, len - 1) == r[len - 1]) {
                pending.remove(0, len);
                handle(request);
            } else {
                pending.remove(0, 1);
            }
        }
        m_handling = false;
    }
}

void LoggerSimulator::handle(const QByteArray &request) {
    bool disappear = false;
    Sending how;
    QByteArray answer;
    Misbehaviour odd;
    {
        std::lock_guard<std::mutex> l(m_lock);
        // Logged before the answer is chosen, so requests met with silence or meant for another
        // station are counted too.
        m_requests.append(request);
        m_recorder.request(request);
        answer = answerFor(request, disappear);
        odd = misbehaviourFor(request, answer);
        how.paced = m_paced;
        how.delayMs = m_delayMs;
        how.pieceBytes = m_pieceBytes;
        how.pieceGapMs = m_pieceGapMs;
        if (auto it = m_split.find(static_cast<uint8_t>(request[2]));
            it != m_split.end() && it->second.times != 0) {
            if (it->second.times > 0)
                --it->second.times;
            // Takes a copy, because the map may change once the lock is released.
            how.split = it->second;
        }
    }
    // Paced on one timeline from the request's arrival, so that the sleeps' lateness does not add up.
    how.line = std::chrono::steady_clock::now();
    if (how.paced) // the request itself took its time on the line
        how.line += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(request.size() * kByteSeconds));
    if (how.delayMs > 0 && !answer.isEmpty())
        how.line += std::chrono::milliseconds(how.delayMs);
    // Late time comes on top of the general delay: 100 ms and 300 ms put the answer 400 ms after
    // the request.
    how.line += std::chrono::milliseconds(odd.lateMs);
    std::this_thread::sleep_until(how.line);
    // What goes out straight after the answer travels with it on the line.
    QByteArray sending = odd.stray.before + answer;
    if (odd.stray.gapMs == 0)
        sending += odd.stray.after;
    // An empty optional does not equal 0, so without a repeat nothing is added.
    if (odd.repeatGapMs == 0)
        sending += answer;
    if (odd.vanishAt >= 0) {
        // Sends the part before the cut and then goes, without the later strays or repeats.
        send(sending.left(odd.vanishAt), how);
        unplug();
        return;
    }
    send(sending, how);
    const auto later = [&](int gapMs, const QByteArray &bytes) {
        std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
        // The timeline restarts after the pause. Otherwise a paced sending would count from the
        // earlier one and go out too fast. The split belongs to the first sending, so it is
        // cleared.
        how.line = std::chrono::steady_clock::now();
        how.split = Split{};
        send(bytes, how);
    };
    if (odd.stray.gapMs > 0 && !odd.stray.after.isEmpty())
        later(odd.stray.gapMs, odd.stray.after);
    if (odd.repeatGapMs.value_or(0) > 0)
        later(*odd.repeatGapMs, answer);
    if (disappear || odd.vanishAfter)
        unplug();
}

// Builds the status from a copy, with the simulated time in both sets of clock fields. The caller
// holds m_lock.
QByteArray LoggerSimulator::statusBytes() const {
    status_response s = m_status;
    const time_t now = time(nullptr) + m_clockOffset;
    struct tm t {};
    localtime_r(&now, &t);
    setBe16(s.iYear4, t.tm_year + 1900);
    s.iMon4 = static_cast<uint8_t>(t.tm_mon + 1);
    s.iDay4 = static_cast<uint8_t>(t.tm_mday);
    s.iHour4 = static_cast<uint8_t>(t.tm_hour);
    s.iMin4 = static_cast<uint8_t>(t.tm_min);
    s.iSecs4 = static_cast<uint8_t>(t.tm_sec);
    std::memcpy(s.iYear2, s.iYear4, 2);
    s.iMon2 = s.iMon4;
    s.iDay2 = s.iDay4;
    s.iHour2 = s.iHour4;
    s.iMin2 = s.iMin4;
    s.iSecs2 = s.iSecs4;
    // Has to come last, as it covers all bytes but the final one, where the checksum sits.
    s.ichecksum = sum(reinterpret_cast<const uint8_t *>(&s), sizeof s - 1);
    return QByteArray(reinterpret_cast<const char *>(&s), sizeof s);
}

// Copies fields by their place in the 0x05 frame. Two-byte values are copied unchanged because
// both sides store the high byte first. The caller holds m_lock.
void LoggerSimulator::applySettings(const uint8_t *f) {
    m_status.iHour1 = f[4];
    m_status.iMin1 = f[5];
    m_status.iSecs1 = f[6];
    std::memcpy(m_status.iUptemp, f + 7, 2);
    std::memcpy(m_status.iDowntemp, f + 9, 2);
    m_status.iStation = f[11];
    m_status.iStop = f[12];
    m_status.iDelay = f[13];
    m_status.iSound = f[14];
    m_status.iVolume = f[15];
    m_status.iTemp = f[16];
    m_status.iTempfix = static_cast<int8_t>(f[17]);
    std::memcpy(m_status.iupshidu, f + 18, 2);
    std::memcpy(m_status.idownshidu, f + 20, 2);
    std::memcpy(m_status.ishidufix, f + 22, 2);
}

// Returns an empty array for no answer. The caller holds m_lock, since commands change m_status
// and fault counts. An override comes first; then a frame headed 0x33 must name this station,
// while one headed 0xCC is answered whatever the station.
QByteArray LoggerSimulator::answerFor(const QByteArray &request, bool &disappear) {
    const auto *r = reinterpret_cast<const uint8_t *>(request.constData());
    const uint8_t command = r[2];
    if (auto it = m_override.find(command); it != m_override.end() && it->second.times != 0) {
        if (it->second.times > 0)
            --it->second.times;
        return it->second.answer;
    }
    // Addressed requests for another station are not for this logger.
    if (r[0] == 0x33 && r[1] != m_status.iStation)
        return {};
    const int model = status::modelCode(m_status);
    switch (command) {
    case 0x06: {
        QByteArray s = statusBytes();
        if (m_shortTimes != 0) {
            if (m_shortTimes > 0)
                --m_shortTimes;
            s.truncate(m_shortLength);
        }
        return s;
    }
    case 0x0A: {
        QByteArray a(3, '\0');
        a[0] = static_cast<char>(0xCC);
        a[1] = 0x0A;
        a[2] = static_cast<char>(sum(reinterpret_cast<const uint8_t *>(a.constData()), 2));
        return a;
    }
    case 0x01: {
        QByteArray h(11, '\0');
        auto *p = reinterpret_cast<uint8_t *>(h.data());
        p[0] = 0x33;
        // The count is two bytes, high byte first: 300 goes out as 0x01 0x2C.
        setBe16(p + 1, m_headerCount >= 0 ? m_headerCount : static_cast<int>(m_temp.size()));
        struct tm t {};
        localtime_r(&m_first, &t);
        setBe16(p + 3, t.tm_year + 1900);
        p[5] = static_cast<uint8_t>(t.tm_mon + 1);
        p[6] = static_cast<uint8_t>(t.tm_mday);
        p[7] = static_cast<uint8_t>(t.tm_hour);
        p[8] = static_cast<uint8_t>(t.tm_min);
        p[9] = static_cast<uint8_t>(t.tm_sec);
        p[10] = sum(p, 10);
        return h;
    }
    case 0x02: {
        const int block = r[3];
        if (take(m_silence, block))
            return {};
        const bool humi = status::sendsHumidity(model);
        const int size = model == 50 ? 500 : 100;
        // Both ends are held to the history. With 250 samples in blocks of 100, block 2 covers 200
        // to 249, and block 3 is empty: just 0x33 and its checksum, 0x33 again.
        const int from = std::min<int>(block * size, static_cast<int>(m_temp.size()));
        const int to = std::min<int>(from + size, static_cast<int>(m_temp.size()));
        QByteArray b;
        b.reserve(2 + (to - from) * 4);
        b.append(static_cast<char>(0x33));
        for (int i = from; i < to; ++i) {
            // High byte first in two's complement: -5 goes out as 0xFF 0xFB. With humidity a
            // sample takes 4 bytes, so a block of 100 is 1 + 400 + 1 = 402 bytes.
            b.append(static_cast<char>((m_temp[i] >> 8) & 0xFF));
            b.append(static_cast<char>(m_temp[i] & 0xFF));
            if (humi) {
                b.append(static_cast<char>((m_humi[i] >> 8) & 0xFF));
                b.append(static_cast<char>(m_humi[i] & 0xFF));
            }
        }
        uint8_t cs = sum(reinterpret_cast<const uint8_t *>(b.constData()), static_cast<int>(b.size()));
        if (take(m_badChecksum, block))
            cs = static_cast<uint8_t>(cs + 1);
        b.append(static_cast<char>(cs));
        disappear = block == m_disappearAfter;
        return b;
    }
    case 0x07: {
        const time_t set = tamselLocalTime(be16u(r + 4), r[6], r[7], r[8], r[9], r[10]);
        // Keeps the distance to the host's clock and not the time itself, so the clock goes on
        // from the moment it was set.
        m_clockOffset = static_cast<long long>(set) - static_cast<long long>(time(nullptr));
        return ack(m_status.iStation, 0xA3);
    }
    case 0x08:
        m_status.iWorkstats = 2;
        return ack(m_status.iStation, 0xAA);
    case 0x09:
        std::memcpy(m_status.userinf, r + 4, sizeof m_status.userinf);
        return ack(m_status.iStation, 0xAB);
    case 0x0B:
        std::memcpy(m_status.productinf, r + 4, sizeof m_status.productinf);
        return ack(m_status.iStation, 0xA7);
    case 0x05: {
        const uint8_t station = m_status.iStation;
        applySettings(r);
        return ack(station, 0x05);
    }
    default:
        return {};
    }
}

// Takes how by value, so the timeline moved on in here does not reach the caller. Bytes not
// accepted before the time limit or before stop() are not sent.
void LoggerSimulator::send(const QByteArray &answer, Sending how) {
    // At line rate the answer trickles in, in the adapter's 64-byte pieces; otherwise it goes out in one
    // piece unless pieces were asked for.
    const int chunk =
        how.pieceBytes > 0 ? how.pieceBytes : (how.paced ? 64 : static_cast<int>(answer.size()));
    // -1 means no split. A split at or beyond the end causes no pause, because nothing is left to
    // send after it.
    const int splitAt = how.split.firstBytes > 0 ? std::min<int>(how.split.firstBytes, answer.size()) : -1;
    int done = 0;
    // If no client reads, the terminal's buffer fills and writes stop succeeding; two seconds then
    // end the attempt.
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (done < answer.size() && m_running && std::chrono::steady_clock::now() < giveUp) {
        int len = std::min<int>(chunk, static_cast<int>(answer.size()) - done);
        // Shortens a piece so that it ends exactly at the split: with pieces of 64 and a split at
        // 100, the first two are 64 and 36 bytes.
        if (splitAt > done)
            len = std::min(len, splitAt - done);
        if (how.paced) {
            // A piece goes out when its last byte would have arrived, about 5.6 ms for 64 bytes.
            how.line += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(len * kByteSeconds));
            std::this_thread::sleep_until(how.line);
        }
        const ssize_t n = ::write(m_master, answer.constData() + done, static_cast<size_t>(len));
        if (n > 0) {
            // Records what the terminal accepted, which may be less than len; the rest goes out in
            // the next round.
            m_recorder.sent(answer.mid(done, n));
            done += static_cast<int>(n);
            int gap = done < answer.size() && how.pieceGapMs > 0 ? how.pieceGapMs : 0;
            // At the split its own gap replaces the one between pieces.
            if (done == splitAt && done < answer.size())
                gap = how.split.gapMs;
            if (gap > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(gap));
                // Restarts the timeline, or a paced line would send the following pieces in a
                // burst to catch up with the pause.
                how.line = std::chrono::steady_clock::now();
                // An intended pause does not count against the time limit.
                giveUp += std::chrono::milliseconds(gap);
            }
        } else {
            // Nothing was written, so it waits up to 10 ms for room and then tries the same bytes
            // again.
            pollfd p{m_master, POLLOUT, 0};
            ::poll(&p, 1, 10);
        }
    }
}
