// A simulated logger on a pseudo-terminal, for trying the application without hardware:
//   tamsel-sim --link /tmp/tamsel-logger --model 41 --records 300
//   TAMSEL_PORT=/tmp/tamsel-logger tamsel
// It runs until it is interrupted and removes its link on the way out. With --record FILE it writes what it
// was asked and answered, with the times, for a replay without it (TAMSEL_REPLAY=FILE tamsel).
#include "core/textcodec.h"
#include "tools/LoggerSimulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>

#include <csignal>
#include <cstdio>
#include <optional>
#include <vector>

namespace {
// The answers a misbehaviour option names: all, status, header, block or ack (every acknowledged
// command); none for another word.
std::optional<std::vector<int>> answersNamed(const QString &what) {
    // Each entry gets its own setter call in main(), so a count applies to each command
    // separately: "ack" with a count of 2 means two answers for each of its five commands. "all"
    // needs just one entry, because kEveryCommand stands for any command byte.
    if (what == QLatin1String("all"))
        return std::vector<int>{LoggerSimulator::kEveryCommand};
    if (what == QLatin1String("status"))
        return std::vector<int>{0x06};
    if (what == QLatin1String("header"))
        return std::vector<int>{0x01};
    if (what == QLatin1String("block"))
        return std::vector<int>{0x02};
    if (what == QLatin1String("ack"))
        return std::vector<int>{0x07, 0x08, 0x09, 0x0B, 0x05};
    // No value, rather than an empty list, so that parts() can tell an unknown word and refuse the
    // whole option.
    return std::nullopt;
}

// Bytes a logger might send out of turn.
QByteArray strayBytes(int n) {
    // The bytes depend on n alone, so repeated runs send the same ones: n = 3 gives A5 AC B3. The
    // cast keeps the low eight bits, so the sequence wraps: the fourteenth byte (i = 13) is 0xA5 +
    // 91 = 256, sent as 00. Zero or a negative n gives an empty array.
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b.append(static_cast<char>(0xA5 + 7 * i));
    return b;
}
} // namespace

// Exit codes: 0 after an end signal, 1 when the user text, the terminal or the recording fails, 2
// for an option value refused through bad(). No Qt event loop runs; the simulator answers from its
// own thread while this one waits for the signal.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tamsel-sim"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Simulated Tamsel logger on a pseudo-terminal."));
    p.addHelpOption();
    const QCommandLineOption link({"l", "link"}, "Path of the link to the terminal.", "path",
                                  QDir::temp().filePath(QStringLiteral("tamsel-logger")));
    const QCommandLineOption model({"m", "model"}, "Model code (40, 41, 42, 50).", "code", "41");
    const QCommandLineOption records({"n", "records"}, "Records in the history.", "count", "300");
    const QCommandLineOption station({"s", "station"}, "Station number.", "number", "1");
    const QCommandLineOption interval({"i", "interval"}, "Seconds between records.", "seconds", "60");
    const QCommandLineOption fahrenheit("fahrenheit", "The logger works in Fahrenheit.");
    const QCommandLineOption pace("pace", "Answer at the 115200-baud line rate, in 64-byte pieces.");
    const QCommandLineOption delay("answer-delay", "Wait this long before each answer (a slow logger).", "ms",
                                   "0");
    const QCommandLineOption user("user", "User text (UTF-8, sent as GBK).", "text");
    const QCommandLineOption number("number", "Number text (ASCII).", "text");
    const QCommandLineOption state("state", "Work state 0-3.", "state", "1");
    const QCommandLineOption clock("clock-offset", "Seconds the logger's clock is ahead.", "seconds", "0");
    const QCommandLineOption badSum(
        "bad-checksum", "Block answered with a wrong checksum (times: -1 always).", "block[:times]");
    const QCommandLineOption silent("silent", "Block left unanswered (times: -1 always).", "block[:times]");
    const QCommandLineOption shortStatus("short-status", "Status answers cut to this many bytes.", "bytes");
    const QCommandLineOption vanish("vanish-after", "The node disappears after answering this block.",
                                    "block");
    // Misbehaviour. what: all, status, header, block or ack (default block).
    const QCommandLineOption late("late",
                                  "These answers start ms late, on top of --answer-delay (what: all, status, "
                                  "header, block or ack, the acknowledged commands; block when left out).",
                                  "ms[:what[:times]]");
    const QCommandLineOption twice(
        "twice", "These answers are sent twice, the copy gap ms later (0: at once).", "what[:gap]");
    const QCommandLineOption strayBefore("stray-before", "Stray bytes just before these answers.",
                                         "count[:what]");
    const QCommandLineOption strayAfter(
        "stray-after", "Stray bytes after these answers, gap ms later (0: at once).", "count[:what[:gap]]");
    const QCommandLineOption vanishAt("vanish-at",
                                      "The node disappears after the status answer, the header, block k, or "
                                      "half-way through block k.",
                                      "status|header|block:k|mid-block:k");
    const QCommandLineOption record(
        "record",
        "Record the exchange to this file (written whole when the simulator stops), "
        "for a replay with TAMSEL_REPLAY.",
        "file");
    p.addOptions({link, model,  records,     station,    interval, fahrenheit, pace,        delay,
                  user, number, state,       clock,      badSum,   silent,     shortStatus, vanish,
                  late, twice,  strayBefore, strayAfter, vanishAt, record});
    // Has to follow addOptions(). It ends the process itself for --help and for options it does
    // not know, so the code below sees known options only.
    p.process(app);
    // Returns the exit code, so a caller can report and leave main() in one statement.
    const auto bad = [](const QString &what) {
        std::fprintf(stderr, "tamsel-sim: cannot read \"%s\"; see --help\n", qPrintable(what));
        return 2;
    };

    LoggerSimulator sim;
    sim.setModel(p.value(model).toInt());
    sim.setStation(p.value(station).toInt());
    // At least one second: zero, a negative number and text that is no number (toInt() gives 0)
    // all become 1. The history's start time below uses the same value, so both agree on the
    // spacing.
    const int seconds = std::max(1, p.value(interval).toInt());
    // Splits the total into clock fields: 3725 seconds give 1 hour, 62 % 60 = 2 minutes and 5
    // seconds.
    sim.setInterval(seconds / 3600, seconds / 60 % 60, seconds % 60);
    sim.setFahrenheit(p.isSet(fahrenheit));
    sim.setLinePaced(p.isSet(pace));
    sim.setAnswerDelay(p.value(delay).toInt());
    sim.setWorkState(p.value(state).toInt());
    sim.setClockOffset(p.value(clock).toLongLong());
    if (p.isSet(user)) {
        bool ok = false;
        const QByteArray gbk = toGBK(p.value(user), &ok); // the logger holds GBK
        if (!ok) {
            std::fprintf(stderr, "tamsel-sim: the user text has characters GBK cannot hold\n");
            return 1;
        }
        // The limit counts bytes, not characters: fifty two-byte GBK characters fill it.
        sim.setUserText(gbk.left(100));
    }
    if (p.isSet(number))
        sim.setNumberText(p.value(number).toLatin1());
    // "block[:times]", one answer affected when no count is given.
    auto blockFault = [&](const QCommandLineOption &o, void (LoggerSimulator::*set)(int, int)) {
        // The option may be given several times, one block each. "3" affects one answer to block
        // 3, "3:-1" every one. split() returns at least one part even for empty text, so parts[0]
        // exists.
        for (const QString &v : p.values(o)) {
            const QStringList parts = v.split(QLatin1Char(':'));
            (sim.*set)(parts[0].toInt(), parts.size() > 1 ? parts[1].toInt() : 1);
        }
    };
    blockFault(badSum, &LoggerSimulator::setBadChecksum);
    blockFault(silent, &LoggerSimulator::setSilence);
    if (p.isSet(shortStatus))
        sim.setShortStatus(p.value(shortStatus).toInt(), -1);
    if (p.isSet(vanish))
        sim.setDisappearAfterBlock(p.value(vanish).toInt());
    // "first[:what[:third]]" for the misbehaviour options.
    struct Parts {
        // first stays 0 for an option that starts with the word. The meaning of third depends on
        // the option: a number of answers for --late, a gap in ms for --twice and --stray-after.
        int first = 0, third = 0;
        std::vector<int> commands;
    };
    // With numberFirst, "500:header:2" gives first 500, the header command and third 2; without
    // it, "status:250" gives the status command and third 250.
    const auto parts = [&](const QString &v, bool numberFirst, int thirdDefault) -> std::optional<Parts> {
        const QStringList f = v.split(QLatin1Char(':'));
        Parts r;
        bool ok = true;
        int at = 0;
        if (numberFirst)
            r.first = f[at++].toInt(&ok);
        const auto commands = answersNamed(at < f.size() ? f[at] : QStringLiteral("block"));
        // Advances even when the word was left out, so that at is the index of the third field in
        // both cases: a lone "500" has at = 2 here, past its single field, and takes thirdDefault.
        ++at;
        r.third = at < f.size() ? f[at].toInt(&ok) : thirdDefault;
        // at still points at the third field, so a list longer than at + 1 has a field too many:
        // "1:block:2:3" has four where three are allowed.
        if (!ok || !commands || f.size() > at + 1)
            return std::nullopt;
        r.commands = *commands;
        return r;
    };
    // The third field is a count, with -1 as default, so "500:status" delays every status answer.
    for (const QString &v : p.values(late)) {
        const auto a = parts(v, true, -1);
        if (!a)
            return bad(v);
        for (int c : a->commands)
            sim.setLateAnswer(c, a->first, a->third);
    }
    // No leading number here, and the third field is the gap: "block:50" sends the copy 50 ms
    // after each block answer.
    for (const QString &v : p.values(twice)) {
        const auto a = parts(v, false, 0);
        if (!a)
            return bad(v);
        for (int c : a->commands)
            sim.setRepeatedAnswer(c, a->third);
    }
    for (const QString &v : p.values(strayBefore)) {
        const auto a = parts(v, true, 0);
        // parts() would accept a third field, but bytes sent before an answer have no gap to set,
        // so a second colon is refused here.
        if (!a || v.count(QLatin1Char(':')) > 1)
            return bad(v);
        for (int c : a->commands)
            sim.setStrayBytes(c, strayBytes(a->first), {});
    }
    // "4:status:30" sends four bytes 30 ms after each status answer.
    for (const QString &v : p.values(strayAfter)) {
        const auto a = parts(v, true, 0);
        if (!a)
            return bad(v);
        for (int c : a->commands)
            sim.setStrayBytes(c, {}, strayBytes(a->first), a->third);
    }
    if (p.isSet(vanishAt)) {
        const QString v = p.value(vanishAt);
        const QStringList f = v.split(QLatin1Char(':'));
        bool ok = true;
        // k stays -1 without a colon. setVanish() takes -1 as any block, so the block forms below
        // also require two fields; a bare "block" is refused instead of matching every block.
        const int k = f.size() > 1 ? f[1].toInt(&ok) : -1;
        // The whole value is compared, not f[0], so "status:1" is refused. "block:3" lets the full
        // answer out first, while "mid-block:3" cuts it after 100 bytes.
        if (v == QLatin1String("status"))
            sim.setVanish(0x06);
        else if (v == QLatin1String("header"))
            sim.setVanish(0x01);
        else if (f[0] == QLatin1String("block") && f.size() == 2 && ok)
            sim.setVanish(0x02, k);
        else if (f[0] == QLatin1String("mid-block") && f.size() == 2 && ok)
            sim.setVanish(0x02, k, 100);
        else
            return bad(v);
    }
    const int n = std::clamp(p.value(records).toInt(), 0, 65535);
    // Places the history just before now: 300 records at 60 seconds start 18000 seconds, or five
    // hours, ago, and the last is one interval old. The cast comes before the multiplication so
    // that it is done in time_t; 65535 daily records would exceed a 32-bit int.
    const time_t first = time(nullptr) - static_cast<time_t>(n) * seconds;
    // Follows setModel(), since the model decides whether humidity is generated too.
    sim.generateHistory(n, first);

    // Wait for the end signal synchronously, so that the link is removed in order.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    // Must precede start(): a new thread inherits this mask. With the signals unblocked in the
    // answering thread, one could be delivered there and kill the process before stop() ran. A
    // signal that arrives from here on stays pending until sigwait() takes it.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);

    const QString recording = p.value(record);
    if (p.isSet(record)) {
        QStringList args = QCoreApplication::arguments();
        // The program's plain name replaces the path it was started with, so the recording's
        // comment does not depend on where it is installed.
        args[0] = QStringLiteral("tamsel-sim");
        // Recording begins before start(), so the first request is already in it, and a file that
        // cannot be opened ends the program before a link exists.
        if (!sim.record(recording, {args.join(QLatin1Char(' '))})) {
            std::fprintf(stderr, "tamsel-sim: cannot write the recording %s\n", qPrintable(recording));
            return 1;
        }
    }
    const QString path = p.value(link);
    if (!sim.start(path)) {
        std::fprintf(stderr, "tamsel-sim: cannot open a pseudo-terminal at %s\n", qPrintable(path));
        return 1;
    }
    std::printf("%s\n", qPrintable(path));
    // Output to a pipe is buffered, and the program now blocks in sigwait(); without the flush, a
    // script waiting for the path would not see it. The line appears only once the link is in
    // place.
    std::fflush(stdout);
    int sig = 0;
    sigwait(&set, &sig);
    // Answering ends before the recording is closed, so the file holds the exchange up to its end.
    sim.stop();
    if (p.isSet(record) && !sim.endRecording()) {
        std::fprintf(stderr, "tamsel-sim: the recording %s could not be written\n", qPrintable(recording));
        return 1;
    }
    return 0;
}
