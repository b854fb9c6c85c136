/*
 * Carries out one command on loggers or on the database of stored data sets and turns the outcome
 * into an exit status. run() builds a Run, whose parse() returns a status or -1 to go on, and
 * dispatch() then calls the command's method. openDatabase() has to come before any use of
 * store(), and useKey() before what is to be signed; connectLogger() leaves a session with its
 * status record read. Results go to standard output, failures and progress to standard error. A
 * helper that returns 0 lets its caller continue, and any other value is passed up as the exit
 * status.
 */
#include "cli/Cli.h"

#include "analysis/AnalysisText.h"
#include "analysis/CsvExport.h"
#include "cli/DataSetStore.h"
#include "cli/LoggerSession.h"
#include "core/OutputFiles.h"
#include "core/localtime.h"
#include "core/mytamsel.h"
#include "core/printable.h"
#include "core/textcodec.h"
#include "display/StatusDisplay.h"
#include "filing/ReportFiles.h"
#include "proof/ProofText.h"
#include "reports/ReportSettings.h"
#include "settings/CredentialStore.h"
#include "settings/ServerMessages.h"
#include "settings/SettingsKeys.h"
#include "settings/SigningKey.h"
#include "store/DataStore.h"
#include "store/FileCheck.h"
#include "store/PgStore.h"
#include "store/StoreProof.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <termios.h>
#include <unistd.h>

namespace cli {
using filing::ReportOutcome;
using filing::ReportRequest;
using filing::WrittenFile;
namespace {

// The command line after parse(). value() gives an empty text for a flag as well as for an option
// that is absent, so presence must be asked with has().
struct Options {
    QString command;
    QStringList positional;
    QMap<QString, QString> values; // option name → value ("" for a flag)
    bool has(const char *name) const { return values.contains(QLatin1String(name)); }
    QString value(const char *name) const { return values.value(QLatin1String(name)); }
};

// parse() learns from this set whether an option consumes the next argument. An option belongs
// either here or in kFlagOptions, and also in kGlobal or in the entry of each command that takes
// it.
const QSet<QString> kValueOptions{"db",     "port",    "store",        "csv",     "txt",     "xls",
                                  "pdf",    "xlsx",    "paper",        "meaning", "comment", "user",
                                  "reason", "sign-in", "idle-minutes", "reasons"};
const QSet<QString> kFlagOptions{"json", "help", "verbose", "quiet", "progress", "version", "verify", "all"};
// Accepted with every command, also where the command makes no use of them; any other option has
// to be named by the command in kCommands.
const QSet<QString> kGlobal{"db", "port", "help", "verbose", "quiet", "progress", "version"};
// The commands and the options each takes besides the global ones. A command added here also needs
// its branch in dispatch(), its help text and, if it takes a word of its own, an entry in
// positionalOf().
const QMap<QString, QSet<QString>> kCommands{
    {"ports", {}},
    {"status", {"json"}},
    {"download", {"store", "csv", "txt", "xls", "pdf", "xlsx", "paper", "json", "all"}},
    {"list", {"json"}},
    {"export", {"csv", "txt", "xls", "pdf", "xlsx", "paper"}},
    {"set-clock", {}},
    {"backup", {}},
    {"restore", {"reason"}},
    {"check", {}},
    {"verify", {}},
    {"delete", {"reason"}},
    {"audit", {"json", "verify"}},
    {"approve", {"meaning", "comment", "user"}},
    {"add-account", {}},
    {"key", {}},
    {"policy", {"sign-in", "idle-minutes", "reasons", "json"}},
    {"help", {}}, // help [COMMAND]
};

// The one positional argument a command takes, as its help names it (none: nullptr).
const char *positionalOf(const QString &command) {
    if (command == QLatin1String("export") || command == QLatin1String("verify") ||
        command == QLatin1String("delete") || command == QLatin1String("approve"))
        return "NAME";
    if (command == QLatin1String("add-account"))
        return "USER";
    if (command == QLatin1String("backup") || command == QLatin1String("restore"))
        return "FILE";
    // The word that help may take is not named here: parse() deals with that command before it
    // asks.
    return nullptr;
}

// Each command's own help: its options and an example.
const QMap<QString, const char *> kCommandHelp{
    {"ports", "msg410"},   {"status", "msg411"},      {"download", "msg412"}, {"list", "msg413"},
    {"export", "msg414"},  {"set-clock", "msg415"},   {"backup", "msg416"},   {"restore", "msg417"},
    {"check", "msg424"},   {"verify", "msg461"},      {"delete", "msg462"},   {"audit", "msg463"},
    {"approve", "msg464"}, {"add-account", "msg465"}, {"key", "msg466"},      {"policy", "msg625"},
};

// The state of one command from its arguments to its exit status. The streams are kept by
// reference and must outlive the object. parse() has to run first, because the other methods read
// opts; the engine stays null until openDatabase() creates it.
class Run {
public:
    explicit Run(const Streams &io) : io(io) {}

    // Prints the line and gives the code back, so that a caller can report and return in one step.
    // With kDone it serves as a warning that leaves the exit status alone. m_lastFailure keeps the
    // line without the port, because the JSON of downloadAll() names the port in a field of its
    // own.
    int fail(int code, const QString &line) {
        // With several loggers each failure names the port it is about.
        const QString said = m_failurePrefix.isEmpty() ? line : m_failurePrefix + QStringLiteral(": ") + line;
        m_lastFailure = line;
        std::fprintf(io.err, "%s\n", said.toUtf8().constData());
        std::fflush(io.err);
        return code;
    }
    int badUsage(const char *key, const QString &what) { return fail(kBadUsage, msgf(key, {what})); }
    void print(const QString &text) {
        std::fputs(text.toUtf8().constData(), io.out);
        // Flushed each time so that results and failure lines keep their order when both streams
        // go to the same terminal.
        std::fflush(io.out);
    }
    void printJson(const QJsonObject &o) {
        print(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented)));
    }
    void printField(const QString &label, const QString &value) {
        print(label + QStringLiteral(": ") + value + '\n');
    }

    int parse(const QStringList &args);
    int dispatch();

private:
    int help(const QString &command);
    int version();
    int ports();
    // One line of the port list; port empty: the replayed recording. False when nothing could be listed.
    bool portsLine(const QString &port);
    int status();
    int download();
    // One logger's download, stored under name (with --all: name and the logger's number). json: where
    // the outcome goes instead of standard output (with --all); sound: the database file's check.
    int downloadFrom(const QString &first, const QString &second, const QString &name,
                     const std::function<FileCheck()> &sound, QJsonObject *json);
    int downloadAll(const QString &name, const std::function<FileCheck()> &sound);
    int list();
    int check();
    int exportReports();
    int setClock();
    int backup();
    int restore();
    int verify();
    int deleteSet();
    int audit();
    int approve();
    int addAccount();
    int key();
    int policy();
    // Refuses (bad usage) a delete or restore without --reason when the database's policy asks for one.
    int requireReason();
    // The reason given, for the trail.
    QString reason() const { return opts.value("reason"); }
    // The installation's signing key from the credential store, for what this run writes.
    void useKey();
    // Finds the stored data set named by the positional argument; 0, or the exit status.
    int findNamed(int *id);
    // Finds and loads the stored data set named by the positional argument; 0, or the exit status.
    int loadNamed(int *id, status_response &st, tamseldevice &dev);
    // A line of the terminal with the echo off, or of standard input.
    QString ask(const char *promptKey, bool secret);

    QString port() const { return opts.has("port") ? opts.value("port") : defaultFirstPort(); }
    // A port named with --port is the only one tried; without it the session gets this one as its
    // second candidate.
    QString secondPort() const { return opts.has("port") ? QString() : showusb2serdevicelist(); }
    QStringList candidates() const;
    int connectLogger(LoggerSession &session);
    // A command of the logger failed: the line, after the reason a replay gave for its end.
    int loggerFailed(const LoggerSession &session, int code, const QString &line);
    // Why no logger could be reached: no adapter at all, or the port that was tried.
    QString noLogger() const;
    // The same for a session: a replay names its recording.
    QString noLogger(const LoggerSession &session) const;
    // Progress (a download's, a check's) on standard error: a bar on a terminal; plain lines elsewhere
    // only when asked for (a run from cron or udev says nothing when all goes well); never with --quiet.
    bool showsProgress() const { return !opts.has("quiet") && (io.errIsTerminal || opts.has("progress")); }
    void progressLine(int percent, const QString &text);
    void endProgress();
    // replacing: a database file that does not open is no failure (a restore replaces it), unless
    // another program holds it.
    int openDatabase(bool replacing = false);
    // The database file on this computer: the one --db names, else the application's (also where a
    // restore on a server keeps the copy of what it replaces).
    QString localDatabase() const {
        const QString given = opts.value("db");
        return QFileInfo(opts.has("db") && !isServer(given)
                             ? given
                             : QDir::homePath() + QStringLiteral("/Tamsel/tamsellog.db"))
            .absoluteFilePath();
    }
    // Recognises the two schemes of a PostgreSQL address, in lower case only. Without --db the
    // text is empty, which is no server, so the local file is used.
    static bool isServer(const QString &db) {
        return db.startsWith(QLatin1String("postgresql://")) || db.startsWith(QLatin1String("postgres://"));
    }
    // Refuses (bad usage) an output that is the database or one of its files, or that another output
    // of the command goes to too.
    int checkOutputs(const QStringList &outputs) {
        // The local database file is guarded even when --db names a server.
        const QString clash = clashingOutput(outputs, localDatabase());
        return clash.isEmpty() ? kDone : fail(kBadUsage, msgf("msg320", {clash}));
    }
    ReportRequest reportRequest() const {
        return {opts.value("csv"), opts.value("txt"), opts.value("xls"), opts.value("pdf"),
                opts.value("xlsx")};
    }
    // Writes the reports asked for; each failure and each report an interrupt left unwritten is a
    // line on standard error. rc: the file error, if any.
    ReportOutcome writeReportsOf(const ReportRequest &files, const std::shared_ptr<const DataSet> &set,
                                 int *rc);

    const Streams &io;
    Options opts;
    QString dbPath; // the file, or the server as messages name it
    // Filled through the pointer that openDatabase() hands to SqliteStore, and closed by the
    // destructor. It stays null when the data is on a server.
    sqlite3 *db = nullptr;
    std::unique_ptr<DataStore> engine;
    // Set by openDatabase(). It selects the wording for a server instead of a file, and the
    // commands skip the page check of the file when it is set.
    bool onServer = false;
    // The prefix is the port that downloadAll() is busy with, empty otherwise; the other is the
    // latest line given to fail(), without that prefix.
    QString m_failurePrefix, m_lastFailure;
    std::mutex m_progressLock; // the download's progress comes from the worker's thread
    // The percentage shown last, or -1 when none has been shown since endProgress(). It keeps
    // plain output from repeating a line and tells whether a bar has to be ended.
    int m_lastPercent = -1;
    // Dereferences the engine unchecked, so it may be called only after openDatabase() has run,
    // successfully or with a failure the command passes over.
    DataStore &store() { return *engine; }
    QString dbFailure() const { return msgf(onServer ? "msg275" : "msg269", {dbPath}); }
    // The window's news of the store in use: the file's texts say "local database".
    QString said(const char *key) const { return msg(onServer ? serverWording(key) : key); }
    // A failed read: busy when another program held the lock beyond the wait, else the failure.
    QString readFailure() { return store().lastFailure() == DbResult::Busy ? said("msg196") : dbFailure(); }

public:
    // sqlite3_close_v2 also accepts a handle that still has unfinished statements and releases it
    // once they are gone.
    ~Run() {
        engine.reset(); // before the handle it may hold
        if (db)
            sqlite3_close_v2(db);
    }
};

// Sorts the arguments into opts and checks them without touching a logger or the database. It
// returns -1 when dispatch() is to go on, also for help and version, and otherwise the exit status
// of the refusal it has printed.
int Run::parse(const QStringList &args) {
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("-h")) {
            opts.values.insert(QStringLiteral("help"), QString());
            continue;
        }
        // A lone "--" counts as an ordinary word and does not end the options. The same holds for
        // a word with a single dash, other than -h. The first word is the command and the later
        // ones are its positional arguments.
        if (!a.startsWith(QLatin1String("--")) || a == QLatin1String("--")) {
            if (opts.command.isEmpty())
                opts.command = a;
            else
                opts.positional << a;
            continue;
        }
        // Splits at the first equals sign: --csv=room.csv gives the name csv and the value
        // room.csv. Later equals signs stay in the value, which a server address with parameters
        // needs.
        QString name = a.mid(2), value;
        const int eq = name.indexOf(QLatin1Char('='));
        const bool inlineValue = eq >= 0;
        if (inlineValue) {
            value = name.mid(eq + 1);
            name = name.left(eq);
        }
        if (kValueOptions.contains(name)) {
            if (!inlineValue) {
                // The next argument is taken as the value whatever it looks like, so --comment --x
                // stores "--x" as the comment. Only the end of the line counts as a missing value.
                if (i + 1 >= args.size())
                    return badUsage("msg272", a);
                value = args[++i];
            }
            // With empty values refused here, an empty text in opts.values stands for a flag and
            // nothing else.
            if (value.isEmpty())
                return badUsage("msg272", a);
        } else if (!kFlagOptions.contains(name) || inlineValue) {
            // Reached for a name in neither set and for a flag that was given a value, as in
            // --json=yes.
            return badUsage("msg271", a);
        }
        // A second --csv is refused, since the insert below would silently replace the first
        // value.
        if (opts.values.contains(name))
            return badUsage("msg271", a);
        opts.values.insert(name, value);
    }
    if (opts.has("quiet") && opts.has("progress"))
        return badUsage("msg271", QStringLiteral("--progress"));
    // Asked before the command and its arguments are checked, so that export --help works without
    // a NAME. Unknown and repeated options have been refused by now all the same.
    if (opts.has("help") || opts.has("version"))
        return -1;
    if (opts.command.isEmpty())
        return badUsage("msg272", QStringLiteral("COMMAND"));
    if (!kCommands.contains(opts.command))
        return badUsage("msg271", opts.command);
    if (opts.command == QLatin1String("help")) {
        // help [COMMAND]: that command's help, as COMMAND --help shows it.
        if (opts.positional.size() > 1)
            return badUsage("msg271", opts.positional[1]);
        if (!opts.positional.isEmpty() && !kCommandHelp.contains(opts.positional[0]))
            return badUsage("msg271", opts.positional[0]);
        // Brings "help export" to the same state as "export --help": the command is export and the
        // help option is set. With no word after help, value(0) gives an empty command, for which
        // dispatch() shows the general help.
        opts.command = opts.positional.value(0);
        opts.positional.clear();
        opts.values.insert(QStringLiteral("help"), QString());
        return -1;
    }
    const QSet<QString> &allowed = kCommands.value(opts.command);
    // The names are all known by now, but perhaps to another command: list --csv x passes the loop
    // above and is refused here.
    for (auto it = opts.values.cbegin(); it != opts.values.cend(); ++it)
        if (!kGlobal.contains(it.key()) && !allowed.contains(it.key()))
            return badUsage("msg271", QStringLiteral("--") + it.key());
    const char *positional = positionalOf(opts.command);
    const int wanted = positional ? 1 : 0;
    // The number wanted is also the index of the first word too many: for "verify A B" it is 1,
    // which names B in the message.
    if (opts.positional.size() > wanted)
        return badUsage("msg271", opts.positional.value(wanted));
    if (opts.positional.size() < wanted)
        return badUsage("msg272", QLatin1String(positional));
    // An export without an output would do nothing, so it is a usage error. A download without one
    // is allowed and just reports what the logger holds.
    if (opts.command == QLatin1String("export") && !reportRequest().any())
        return badUsage("msg272", QStringLiteral("--csv, --txt, --xls, --xlsx, --pdf"));
    // Only the spelling is tested and the size dropped; writeReportsOf() parses the value again
    // when it needs it.
    if (PaperSize paper; opts.has("paper") && !parsePaper(opts.value("paper"), &paper))
        return badUsage("msg271", QStringLiteral("--paper ") + opts.value("paper"));
    if (opts.command == QLatin1String("approve")) {
        if (!opts.has("meaning"))
            return badUsage("msg272", QStringLiteral("--meaning"));
        if (opts.value("meaning") != QLatin1String("reviewed") &&
            opts.value("meaning") != QLatin1String("approved"))
            return badUsage("msg271", opts.value("meaning"));
    }
    // These two merely receive the parsed values and are then forgotten. policy() parses the
    // options again into the policy it stores, and relies on this check to have refused what does
    // not parse.
    bool on = false;
    int minutes = 0;
    for (const char *name : {"sign-in", "reasons"})
        if (opts.has(name) && !proof::parseSwitch(opts.value(name), &on))
            return badUsage("msg271", QStringLiteral("--%1 %2").arg(QLatin1String(name), opts.value(name)));
    if (opts.has("idle-minutes") && !proof::parseIdleMinutes(opts.value("idle-minutes"), &minutes))
        return badUsage("msg271", QStringLiteral("--idle-minutes ") + opts.value("idle-minutes"));
    // A reason of blanks passes the test for an empty value in the loop, so it is trimmed and
    // refused here.
    if (opts.has("reason") && opts.value("reason").trimmed().isEmpty())
        return badUsage("msg272", QStringLiteral("--reason"));
    return -1;
}

int Run::dispatch() {
    if (opts.has("version"))
        return version();
    // Since parse() lets help through before it looks at the command, the word may be one that
    // does not exist; the general help is shown then. Version wins when both are asked for.
    if (opts.has("help"))
        return help(kCommandHelp.contains(opts.command) ? opts.command : QString());
    if (opts.command == QLatin1String("ports"))
        return ports();
    if (opts.command == QLatin1String("status"))
        return status();
    if (opts.command == QLatin1String("download"))
        return download();
    if (opts.command == QLatin1String("list"))
        return list();
    if (opts.command == QLatin1String("export"))
        return exportReports();
    if (opts.command == QLatin1String("backup"))
        return backup();
    if (opts.command == QLatin1String("restore"))
        return restore();
    if (opts.command == QLatin1String("check"))
        return check();
    if (opts.command == QLatin1String("verify"))
        return verify();
    if (opts.command == QLatin1String("delete"))
        return deleteSet();
    if (opts.command == QLatin1String("audit"))
        return audit();
    if (opts.command == QLatin1String("approve"))
        return approve();
    if (opts.command == QLatin1String("add-account"))
        return addAccount();
    if (opts.command == QLatin1String("key"))
        return key();
    if (opts.command == QLatin1String("policy"))
        return policy();
    // What remains is set-clock, because parse() admits no name outside kCommands. A new command
    // without a branch above would end up here and set the clock of a logger.
    return setClock();
}

int Run::help(const QString &command) {
    if (command.isEmpty())
        print(msg("msg274") + QStringLiteral("\n\n") + msg("msg460") + QLatin1Char('\n'));
    else
        print(msg(kCommandHelp.value(command)) + QStringLiteral("\n\n") + msg("msg418") + QLatin1Char('\n'));
    return kDone;
}

int Run::version() {
    print(QStringLiteral("tamsel-cli " TAMSEL_VERSION "\n"));
    return kDone;
}

// Draws one state of the progress. On a terminal the carriage return puts the bar over the
// previous one; elsewhere a line is printed only when the percentage differs from the last. The
// lock covers both the output and m_lastPercent.
void Run::progressLine(int percent, const QString &text) {
    if (!showsProgress())
        return;
    std::lock_guard<std::mutex> l(m_progressLock);
    if (io.errIsTerminal) {
        // At 45 percent this is 45 * 30 / 100 = 13 hash signs, followed by 17 dashes. The clamp
        // keeps both lengths between 0 and 30 whatever percentage comes in.
        const int filled = std::clamp(percent, 0, 100) * 30 / 100;
        const QByteArray bar = QByteArray(filled, '#') + QByteArray(30 - filled, '-');
        std::fprintf(io.err, "\r[%s] %3d%% %s", bar.constData(), percent, text.toUtf8().constData());
    } else if (percent != m_lastPercent) {
        std::fprintf(io.err, "%s\n", text.toUtf8().constData());
    }
    m_lastPercent = percent;
    std::fflush(io.err);
}

// Moves off the line of the bar, so that the next message does not continue it; nothing is written
// if no bar was drawn. The reset to -1 also lets the next logger's first percentage print when it
// equals the last one of this logger.
void Run::endProgress() {
    std::lock_guard<std::mutex> l(m_progressLock);
    if (io.errIsTerminal && m_lastPercent >= 0)
        std::fputc('\n', io.err);
    m_lastPercent = -1;
}

// The ports to try that exist in the file system, the preferred one first. The same port found
// both ways is listed once.
QStringList Run::candidates() const {
    QStringList found;
    for (const QString &p : {port(), secondPort()})
        if (!p.isEmpty() && QFileInfo::exists(p) && !found.contains(p))
            found << p;
    return found;
}

QString Run::noLogger() const {
    const QString first = port(), second = secondPort();
    if (first.isEmpty() && second.isEmpty())
        return msg("msg419");
    // One port is named even if two were tried: the first, or the second when there is no first.
    return msgf("msg265", {first.isEmpty() ? second : first});
}

QString Run::noLogger(const LoggerSession &session) const {
    const QString recording = session.replayed();
    return recording.isEmpty() ? noLogger() : msgf("msg265", {recording});
}

int Run::ports() {
    // A replay takes the place of the adapters, so they are not searched; the empty port makes
    // portsLine() name the recording instead.
    if (!qEnvironmentVariable("TAMSEL_REPLAY").isEmpty())
        return portsLine(QString()) ? kDone : kNoLogger;
    QStringList found;
    for (const QString &p : opts.has("port") ? candidates() : loggerPorts())
        if (QFileInfo::exists(p))
            found << p;
    if (found.isEmpty())
        return fail(kNoLogger, noLogger());
    // The result can be dropped: with a port named, portsLine() returns true whether or not the
    // logger answers.
    for (const QString &p : found)
        portsLine(p);
    return kDone;
}

bool Run::portsLine(const QString &port) {
    // The logger's number and user text when it answers; the port alone when it does not (or another
    // program holds it), so that every adapter is still listed.
    LoggerSession session(port, QString());
    const QString shown = port.isEmpty() ? session.replayed() : port;
    const bool opened = session.connect() == LoggerSession::Outcome::Ok;
    // fail() hands back kNoLogger, which differs from kDone, so this prints the failure and
    // returns false. A real port that does not open goes on and is listed by its name alone.
    if (!opened && port.isEmpty())
        return fail(kNoLogger, noLogger(session)) == kDone;
    if (opened && session.readStatus() == LoggerSession::Outcome::Ok) {
        // The number is a field of 10 bytes read as Latin-1, the user text one of 100 bytes in
        // GB18030. They follow the port in a line separated by tabs.
        const status_response &s = session.status();
        print(QStringLiteral("%1\t%2\t%3\n")
                  .arg(printable(shown), printable(QString::fromLatin1(fieldBytes(s.productinf, 10))),
                       printable(fromGB18030(fieldBytes(s.userinf, 100)))));
    } else {
        print(printable(shown) + QLatin1Char('\n'));
    }
    return true;
}

// May print two lines, the recording's reason and then the command's. The second is the one
// m_lastFailure keeps, so the JSON of several loggers carries the command's line.
int Run::loggerFailed(const LoggerSession &session, int code, const QString &line) {
    // A replay that ended first says why.
    if (const QString ended = session.ended(); !ended.isEmpty())
        fail(code, ended);
    return fail(code, line);
}

// Connects and reads the status record, which the commands then take from session.status(). A
// logger that cannot be reached gives kNoLogger, one that is reached but does not deliver its
// status gives kLoggerFailed. The interrupt is asked for before the outcome, so that a stopped
// attempt is not reported as a missing logger.
int Run::connectLogger(LoggerSession &session) {
    const LoggerSession::Outcome connected = session.connect();
    if (LoggerSession::interrupted)
        return fail(kInterrupted, msg("msg273"));
    if (connected == LoggerSession::Outcome::Busy)
        return fail(kNoLogger, msgf("msg420", {session.busyPort()}));
    if (connected != LoggerSession::Outcome::Ok)
        return loggerFailed(session, kNoLogger, noLogger(session));
    if (session.readStatus() != LoggerSession::Outcome::Ok)
        return LoggerSession::interrupted ? fail(kInterrupted, msg("msg273"))
                                          : loggerFailed(session, kLoggerFailed, msg("msg266"));
    return kDone;
}

// A state without a text of its own is shown as its bare number, so that it is not lost.
QString workStateText(int state) {
    const char *key = panel::workStateKey(state);
    return key ? msg(key) : QString::number(state);
}

// Fixed words for the JSON output, the same in every language, so that a script can compare them.
// States beyond 3 share "unknown"; the field state_code beside it still tells them apart.
const char *workStateName(int state) {
    switch (state) {
    case 0:
        return "not_started";
    case 1:
        return "recording";
    case 2:
        return "stopped";
    case 3:
        return "delayed_start";
    default:
        return "unknown";
    }
}

// Goes through a text with one decimal to get the closest number: 3 * 0.1 is 0.30000000000000004
// in binary floating point, while reading "0.3" back gives 0.3, which is what the JSON then shows.
QJsonValue tenthsJson(int tenths) {
    return QJsonValue(QString::number(tenths * 0.1, 'f', 1).toDouble());
}

int Run::status() {
    // Without --port two candidates are handed over; openedPort() later tells which of them the
    // logger answered on.
    LoggerSession session(port(), secondPort());
    if (const int rc = connectLogger(session))
        return rc;
    const status_response &s = session.status();
    const int model = status::modelCode(s);
    const bool fahr = status::fahrenheit(s);
    const bool humid = status::hasHumidityFields(model);
    const QString user = fromGB18030(fieldBytes(s.userinf, 100));
    const QString number = QString::fromLatin1(fieldBytes(s.productinf, 10));
    const QString interval = panel::durationText(status::intervalSeconds(s));
    const time_t clock = panel::clockTime(s);
    const int up = status::limitInUnit(s, status::upTemp(s)),
              down = status::limitInUnit(s, status::downTemp(s));
    const QString unit = fahr ? QStringLiteral("°F") : QStringLiteral("°C");
    const QString opened = session.openedPort();
    // The keys are the same for every model: where there are no humidity fields the two humidity
    // limits are null. The text output below leaves those lines out instead.
    if (opts.has("json")) {
        QJsonObject o{{"port", opened},
                      {"model", model},
                      {"model_name", panel::modelNameText(model)},
                      {"station", status::station(s)},
                      {"number", number},
                      {"user", user},
                      {"interval", interval},
                      {"interval_seconds", status::intervalSeconds(s)},
                      {"records", status::recordItems(s)},
                      {"state", workStateName(s.iWorkstats)},
                      {"state_code", s.iWorkstats},
                      {"unit", unit},
                      {"temp_upper", tenthsJson(up)},
                      {"temp_lower", tenthsJson(down)},
                      {"humi_upper", humid ? tenthsJson(status::upHumiUnsigned(s)) : QJsonValue()},
                      {"humi_lower", humid ? tenthsJson(status::downHumiSigned(s)) : QJsonValue()},
                      {"clock", QString::fromLatin1(isoLocalTime(clock))}};
        printJson(o);
        return kDone;
    }
    printField(msg("ui_status_model"),
               panel::modelNameText(model).isEmpty() ? QString::number(model) : panel::modelNameText(model));
    printField(msg("ui_status_station"), QString::number(status::station(s)));
    printField(msg("ui_status_number_text"), number);
    printField(msg("ui_status_user_text"), user);
    printField(msg("ui_status_interval"), interval);
    printField(msg("ui_status_record_items"), QString::number(status::recordItems(s)));
    printField(msg("ui_status_working_state"), workStateText(s.iWorkstats));
    printField(msg("ui_status_temp_up"), panel::tenthsText(up) + QLatin1Char(' ') + unit);
    printField(msg("ui_status_temp_down"), panel::tenthsText(down) + QLatin1Char(' ') + unit);
    if (humid) {
        printField(msg("ui_status_humi_up"),
                   panel::tenthsText(status::upHumiUnsigned(s)) + QStringLiteral(" %RH"));
        printField(msg("ui_status_humi_down"),
                   panel::tenthsText(status::downHumiSigned(s)) + QStringLiteral(" %RH"));
    }
    printField(msg("ui_status_logger_clock"), QString::fromLatin1(isoLocalTime(clock)));
    return kDone;
}

// Picks the engine from --db and leaves it in place even when opening fails. dbPath is set before
// the attempt, because the failure texts name it, and a restore goes on with an engine whose file
// did not open.
int Run::openDatabase(bool replacing) {
    const QString given = opts.value("db");
    if (isServer(given)) {
        ServerConfig server;
        server.uri = given;
        dbPath = server.describe(); // never the password the address may carry
        onServer = true;
        auto pg = std::make_unique<PgStore>(server);
        const bool usable = pg->open();
        // Has to be read before the move into engine, after which pg is null.
        const ServerCheck why = pg->lastCheck();
        engine = std::move(pg);
        engine->setListingActivation(mktActivation()); // the listing's MKT as the reports' own
        if (!usable)
            // One line, the reason in plain words (the server's own only when nothing else tells).
            return fail(kDatabaseError, dbFailure() + QLatin1Char(' ') +
                                            serverProblemText(why).replace(QLatin1Char('\n'), ' '));
        return kDone;
    }
    dbPath = localDatabase();
    QDir().mkpath(QFileInfo(dbPath).absolutePath()); // as the work directory is made at start-up
    // The store works on the address of db, so the handle it opens is the one the destructor
    // closes.
    engine = std::make_unique<SqliteStore>(&db, dbPath);
    engine->setListingActivation(mktActivation());
    if (!store().open() && (!replacing || store().lastFailure() == DbResult::Busy))
        return fail(kDatabaseError, readFailure());
    return kDone;
}

ReportOutcome Run::writeReportsOf(const ReportRequest &files, const std::shared_ptr<const DataSet> &set,
                                  int *rc) {
    // Stays empty without --paper, which tells writeReports() that no size was named.
    std::optional<PaperSize> paper;
    if (PaperSize named; opts.has("paper") && parsePaper(opts.value("paper"), &named)) // checked when read
        paper = named;
    // The callback lets the writing find out about an interrupt between its steps; what it leaves
    // unwritten comes back in out.interrupted.
    ReportOutcome out = filing::writeReports(
        files, set, [] { return LoggerSession::interrupted.load(); }, paper);
    // Each file gets its own line. If any was interrupted the status is kInterrupted, even when
    // others failed; otherwise one failed file is enough for kFileError.
    for (const WrittenFile &f : out.failed)
        fail(kFileError, msgf("msg268", {f.path}));
    for (const WrittenFile &f : out.interrupted)
        fail(kInterrupted, msgf("msg422", {f.path}));
    *rc = !out.interrupted.empty() ? kInterrupted : !out.failed.empty() ? kFileError : kDone;
    return out;
}

QString reportLabel(const char *kind) {
    const QString k = QLatin1String(kind);
    if (k == QLatin1String("txt"))
        return msg("Toolbar9");
    if (k == QLatin1String("xls"))
        return msg("Toolbar7");
    if (k == QLatin1String("pdf"))
        return msg("Toolbar8");
    if (k == QLatin1String("xlsx"))
        return msg("msg540");
    return QStringLiteral("CSV");
}

// One entry per report, with its kind as the key. The paths are made absolute, so that they hold
// for a script that runs in another directory.
QJsonObject filesJson(const std::vector<WrittenFile> &files) {
    QJsonObject o;
    for (const WrittenFile &w : files)
        o.insert(QLatin1String(w.kind), QFileInfo(w.path).absoluteFilePath());
    return o;
}

namespace {
// A report file of one of several loggers: the logger's number before the suffix ("room.csv" →
// "room-N17.csv"), with what a file name should not hold replaced.
QString perLogger(const QString &path, const QString &number) {
    // An empty path means that this report was not asked for. It must stay empty, because with a
    // number added it would count as a request.
    if (path.isEmpty())
        return path;
    QString tag;
    // Letters, digits and dots are kept and the rest becomes an underscore: "A/7 2" gives "A_7_2",
    // so a slash in the number cannot send the file into another directory.
    for (const QChar c : number.trimmed())
        tag += c.isLetterOrNumber() || c == QLatin1Char('.') ? c : QLatin1Char('_');
    // A logger with a blank number still gets a mark: room.csv becomes room-_.csv and does not
    // take the name that was given.
    if (tag.isEmpty())
        tag = QStringLiteral("_");
    const QFileInfo f(path);
    // The suffix is what follows the last dot, and one character more is cut off for the dot
    // itself: room.v2.csv splits into room.v2 and csv and becomes room.v2-N17.csv.
    const QString suffix = f.suffix();
    const QString base = suffix.isEmpty() ? f.fileName() : f.fileName().chopped(suffix.size() + 1);
    const QString name =
        base + QLatin1Char('-') + tag + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    // QFileInfo gives "." as the path of a bare file name. Such a name is returned bare, while one
    // given as ./room.csv keeps its "./".
    return f.path() == QLatin1String(".") && !path.startsWith(QLatin1String("./"))
               ? name
               : f.path() + QLatin1Char('/') + name;
}
} // namespace

// Prepares what all loggers of the run share, the outputs, the database and the check of its file,
// and then downloads from one logger or from several. The output paths are compared with the
// database before it is opened.
int Run::download() {
    const QString name = opts.value("store");
    const ReportRequest files = reportRequest();
    if (const int rc = checkOutputs(files.outputs()))
        return rc;
    if (opts.has("store")) {
        // The name is checked before the logger is touched, so a refused name costs no download.
        if (const int rc = openDatabase())
            return rc;
        useKey();
        const char *key = nullptr;
        if (opts.has("all")) {
            // Each logger's set is NAME and its number, checked once the number is known.
            if ((key = checkdatasetname(name)))
                return fail(kBadUsage, msg(key));
        } else {
            // StoreOutcome::Stored means here that the name can be used; nothing has been stored
            // yet. On a refusal the key names the message that says why.
            const StoreOutcome checked = checkName(store(), name, &key);
            if (checked == StoreOutcome::Failed)
                return fail(kDatabaseError, readFailure());
            if (checked != StoreOutcome::Stored)
                return fail(kBadUsage, msg(key));
        }
    }

    // The store goes into a file whose every page was read and found sound; the check runs while the
    // logger is read, and stops early when nothing will be stored.
    std::atomic<bool> stopCheck{false};
    std::future<FileCheck> fileCheck;
    // A server has no file to read through, so no check is started and sound() answers Passed.
    if (opts.has("store") && !onServer)
        fileCheck = std::async(std::launch::async, [this, &stopCheck] {
            return checkdatabasefile(dbPath, [&stopCheck](int) { return !stopCheck.load(); });
        });
    // Declared after the future so that it is destroyed first. On return it asks the check to
    // stop, and then the future's destructor, which waits for a task started by std::async, has
    // little left to wait for. The other way round, a refused download would wait for the whole
    // file to be read.
    struct StopCheck {
        std::atomic<bool> &stop;
        ~StopCheck() { stop = true; }
    } stopOnReturn{stopCheck};
    std::optional<FileCheck> checked;
    // Waits for the check on the first call and keeps the answer, because a future can be read
    // only once and downloadAll() passes this function to every logger.
    const auto sound = [&]() {
        if (!checked)
            checked = fileCheck.valid() ? fileCheck.get() : FileCheck::Passed;
        return *checked;
    };
    if (opts.has("all"))
        return downloadAll(name, sound);
    return downloadFrom(port(), secondPort(), name, sound, nullptr);
}

// Downloads from each port in turn and collects one JSON object per logger. The loggers share the
// opened database and the one check of its file.
int Run::downloadAll(const QString &name, const std::function<FileCheck()> &sound) {
    // --port may name several ports with colons between them: a:b gives two. Empty parts are
    // dropped.
    const QStringList ports =
        opts.has("port") ? opts.value("port").split(QLatin1Char(':'), Qt::SkipEmptyParts) : loggerPorts();
    if (ports.isEmpty())
        return fail(kNoLogger, msg("msg419"));
    // One after the other: a logger that fails is said and the next one is downloaded all the same.
    int worst = kDone, done = 0;
    QJsonArray outcomes;
    for (const QString &p : ports) {
        if (!opts.has("json"))
            printField(msg("msg500"), p);
        // From here until it is cleared, each line of fail() starts with this port. The last
        // failure is emptied as well, so that one from the port before cannot be put down to this
        // one.
        m_failurePrefix = p;
        m_lastFailure.clear();
        QJsonObject outcome;
        const int rc = downloadFrom(p, QString(), name, sound, &outcome);
        m_failurePrefix.clear();
        // An interrupt ends the whole run and not just this logger: the ports left are not tried,
        // and the JSON gathered so far is not printed.
        if (rc == kInterrupted)
            return rc;
        // downloadFrom() fills the object once a download has come to its end. If it returned
        // earlier the object is empty, and the port with its last failure line stands in for it.
        if (outcome.isEmpty())
            outcome = QJsonObject{{"port", p}, {"failure", m_lastFailure}};
        outcome.insert(QStringLiteral("exit_status"), rc);
        outcomes.append(outcome);
        // Keeps the status of the first logger that failed, not the gravest: a success, then
        // kLoggerFailed, then kNoLogger ends as kLoggerFailed.
        if (rc == kDone)
            ++done;
        else if (worst == kDone)
            worst = rc;
    }
    if (opts.has("json"))
        printJson(QJsonObject{{"loggers", outcomes}});
    // Said after the ports' own lines, and without a port, as the prefix is cleared: with two of
    // three loggers downloaded the message gets 2 and 3.
    if (done < ports.size())
        fail(worst, msgf("msg501", {done, static_cast<int>(ports.size())}));
    return worst;
}

// Takes one logger through connecting, reading, storing and reporting. Failures up to the end of
// the reading return at once. Later ones are kept in rc while the work goes on, so that a failed
// store does not also cost the reports.
int Run::downloadFrom(const QString &first, const QString &second, const QString &baseName,
                      const std::function<FileCheck()> &sound, QJsonObject *json) {
    LoggerSession session(first, second);
    session.onProgress = [this](int percent, const QString &text) { progressLine(percent, text); };
    if (const int rc = connectLogger(session))
        return rc;
    const QString number = QString::fromLatin1(fieldBytes(session.status().productinf, 10)).trimmed();
    QString name = baseName;
    ReportRequest files = reportRequest();
    // The number is known only now that the status has been read. With N17 and --store lab the set
    // is named labN17, without a dash, while room.csv becomes room-N17.csv.
    if (opts.has("all")) {
        name += number;
        files = {perLogger(files.csv, number), perLogger(files.txt, number), perLogger(files.xls, number),
                 perLogger(files.pdf, number), perLogger(files.xlsx, number)};
        if (opts.has("store")) {
            const char *key = nullptr;
            // Still ahead of the download, so a name that is taken or not allowed costs no reading
            // of the logger.
            const StoreOutcome checked = checkName(store(), name, &key);
            if (checked == StoreOutcome::Failed)
                return fail(kDatabaseError, readFailure());
            if (checked != StoreOutcome::Stored)
                return fail(kBadUsage, msgf("msg502", {name}) + QLatin1Char(' ') + msg(key));
        }
    }
    const LoggerSession::Outcome got = session.download();
    // Ends the bar first, so that the messages below start on a line of their own.
    endProgress();
    // However an interrupt left the download, nothing of it is stored or written, and the interrupt is
    // named, not the logger.
    if (LoggerSession::interrupted)
        return fail(kInterrupted, msg("msg273"));
    switch (got) {
    case LoggerSession::Outcome::Ok:
        break;
    case LoggerSession::Outcome::Empty:
        // An empty logger is a failure only if something was to be stored or written. A plain
        // download goes on and reports 0 records.
        if (opts.has("store") || files.any())
            return fail(kLoggerFailed, msg("msg107"));
        break;
    case LoggerSession::Outcome::Incomplete:
        return loggerFailed(session, kLoggerFailed,
                            msgf("msg267", {session.received(), session.announced()}));
    case LoggerSession::Outcome::NoAnswer:
        // The worker's own reason, where it gave one (a header the logger cannot hold, say).
        return loggerFailed(session, kLoggerFailed,
                            session.notice().isEmpty() ? msg("msg043") : session.notice());
    case LoggerSession::Outcome::NoLogger:
    case LoggerSession::Outcome::Busy:
        return loggerFailed(session, kNoLogger, noLogger(session));
    }

    // The data set as the window holds it after a download: station and interval from the status
    // record, the download applied to an empty data set, the curve tab's summary values.
    const status_response st = session.status();
    std::shared_ptr<const DataSet> set;
    // Only a complete download is turned into samples. The empty logger that was let through above
    // gets a set with its status, station and interval, so that the output below can read the same
    // fields in both cases.
    if (const auto result = session.result(); result && got == LoggerSession::Outcome::Ok) {
        set = DataSet::downloaded(DataSet{}, st, *result);
    } else {
        auto none = std::make_shared<DataSet>();
        none->status = st;
        none->samples.set_station_id(status::station(st));
        none->samples.recordinterval = status::intervalSeconds(st);
        set = std::move(none);
    }
    const tamseldevice &dev = set->samples;
    const bool failTemp = set->failureTemp, failHumi = set->failureHumi;

    int rc = kDone;
    int id = -1;
    bool stored = false;
    // An interrupt that arrived since the test above still keeps the set out of the database.
    if (opts.has("store") && got == LoggerSession::Outcome::Ok && LoggerSession::interrupted)
        return fail(kInterrupted, msg("msg273"));
    // This is where the run waits for the file check, if it is still going. An empty logger stores
    // nothing, so its answer is not asked for.
    const FileCheck soundness = got == LoggerSession::Outcome::Ok ? sound() : FileCheck::Passed;
    if (opts.has("store") && got == LoggerSession::Outcome::Ok && soundness != FileCheck::Passed) {
        // Sets the status without returning: a database file that is busy or not sound keeps the
        // set from being stored, but the reports are still written from what was downloaded.
        rc = fail(kDatabaseError, soundness == FileCheck::Busy ? msg("msg196") : msgf("msg397", {dbPath}));
    } else if (opts.has("store") && got == LoggerSession::Outcome::Ok) {
        const char *key = nullptr;
        const StoreOutcome outcome = storeDataSet(store(), name, st, dev, &id, &key);
        stored = outcome == StoreOutcome::Stored;
        // A store that failed is a database error; any other refusal is about the name and counts
        // as bad usage.
        if (!stored)
            rc = fail(outcome == StoreOutcome::Failed ? kDatabaseError : kBadUsage, said(key));
    }
    ReportOutcome reports;
    if (got == LoggerSession::Outcome::Ok) {
        // A stored download's reports say what its rows in the database now give.
        std::shared_ptr<const DataSet> shown = set;
        // If nothing was stored, the reports are made from the downloaded set as it is.
        if (stored) {
            const RecordCheck check = store().check(id, st, dev);
            shown = set->storedAs(id, check, setProof(store(), id, st, dev, check.announced));
        }
        int written = kDone;
        reports = writeReportsOf(files, shown, &written);
        // A failed store keeps its status even if a report fails too: kDatabaseError followed by
        // kFileError stays kDatabaseError. Only an interrupt replaces it.
        if (rc == kDone || written == kInterrupted)
            rc = written;
    }

    // For an empty logger this is 0, and the JSON then gives null as the first sample.
    const int records = got == LoggerSession::Outcome::Ok ? dev.iDowntempCount : 0;
    const time_t first = tamselLocalTime(dev.year, dev.mon, dev.day, dev.hour, dev.min, dev.sec);
    if (opts.has("json")) {
        // Once the download is whole its object is printed, also when storing it or writing a report
        // failed afterwards: a script learns what was stored and written, and the exit status says the rest.
        std::vector<WrittenFile> notWritten = reports.failed;
        // Failed and interrupted reports appear together under "failed"; the exit status tells
        // whether an interrupt was among the causes.
        notWritten.insert(notWritten.end(), reports.interrupted.begin(), reports.interrupted.end());
        QJsonObject o{{"port", session.openedPort()},
                      {"model", status::modelCode(st)},
                      {"number", QString::fromLatin1(fieldBytes(st.productinf, 10))},
                      {"user", fromGB18030(fieldBytes(st.userinf, 100))},
                      {"records", records},
                      {"first_sample",
                       records > 0 ? QJsonValue(QString::fromLatin1(isoLocalTime(first))) : QJsonValue()},
                      {"interval_seconds", dev.recordinterval},
                      {"temperature_failed", failTemp},
                      {"humidity_failed", failHumi},
                      {"stored", stored ? QJsonValue(QJsonObject{{"id", id}, {"name", name}}) : QJsonValue()},
                      {"files", filesJson(reports.written)},
                      {"failed", filesJson(notWritten)}};
        // With --all the object goes to downloadAll(), which prints all of them as one document.
        if (json)
            *json = o;
        else
            printJson(o);
        return rc;
    }
    printField(msg("msg141"), QString::number(records));
    if (stored)
        printField(msg("msg167"), name);
    for (const WrittenFile &w : reports.written)
        printField(reportLabel(w.kind), w.path);
    return rc;
}

// Prints one line, or one JSON object, per stored set. What a set lacks, its model or its start,
// is a dash in the text and null in the JSON.
int Run::list() {
    if (const int rc = openDatabase())
        return rc;
    std::vector<ListedDataSet> sets;
    if (!listDataSets(store(), &sets))
        return fail(kDatabaseError, readFailure());
    QJsonArray array;
    for (const ListedDataSet &d : sets) {
        const time_t first = tamselLocalTime(d.year, d.mon, d.day, d.hour, d.min, d.sec);
        // Without a header the date fields say nothing, so the text stays empty and is not shown.
        const QString firstText = d.haveHeader ? QString::fromLatin1(isoLocalTime(first)) : QString();
        const QString name = QString::fromUtf8(d.name);
        if (opts.has("json")) {
            QJsonObject o{{"id", d.id},
                          {"name", name},
                          {"model", d.model >= 0 ? QJsonValue(d.model) : QJsonValue()},
                          {"number", QString::fromLatin1(
                                         fieldBytes(reinterpret_cast<const uint8_t *>(d.number.constData()),
                                                    static_cast<int>(d.number.size())))},
                          {"first_sample", d.haveHeader ? QJsonValue(firstText) : QJsonValue()},
                          {"records", d.records}};
            // A set stored before every record the logger announced had arrived.
            if (d.announced > 0)
                o.insert(QStringLiteral("announced"), d.announced);
            array.append(o);
            continue;
        }
        const QString model = d.model >= 0 ? QString::number(d.model) : QStringLiteral("-");
        const QString records =
            d.announced > 0
                ? QStringLiteral("%1 %2").arg(d.records).arg(msgf("msg302", {d.records, d.announced}))
                : QString::number(d.records);
        // The id is filled in first, and the other five texts in a single call. That call replaces
        // all its markers in one pass, so a "%3" inside a data set's name is not taken for a
        // marker.
        print(QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\n")
                  .arg(d.id)
                  .arg(printable(name), model, printable(QString::fromLatin1(d.number)),
                       d.haveHeader ? firstText : QStringLiteral("-"), records));
    }
    if (opts.has("json"))
        printJson(QJsonObject{{"datasets", array}});
    return kDone;
}

// Loads the named set, checks it against its digest, writes the reports and enters them in the
// audit trail. A set that was changed is still exported, with a warning.
int Run::exportReports() {
    const ReportRequest files = reportRequest();
    // Outputs are compared with the database before it is opened, so a path that would overwrite
    // it is refused first.
    if (const int rc = checkOutputs(files.outputs()))
        return rc;
    if (const int rc = openDatabase())
        return rc;
    const QByteArray name = opts.positional.first().toUtf8();
    int id = -1;
    if (const int rc = findNamed(&id))
        return rc;
    status_response st{};
    auto dev = std::make_unique<tamseldevice>(tamseldevice::WorkingCopy{});
    bool failTemp = false, failHumi = false;
    switch (store().load(id, st, *dev, failTemp, failHumi)) {
    case DbResult::Ok:
        break;
    case DbResult::Busy:
        return fail(kDatabaseError, said("msg196"));
    default: // incomplete rows, or rows that hold what the store never writes: the window's refusal
        return fail(kDatabaseError, said("msg197"));
    }
    if (dev->data_number < 1) // the window shows and reports nothing of such a data set
        return fail(kBadUsage, msg("msg006"));
    const RecordCheck check = store().check(id, st, *dev);
    // A digest that could not be read leaves the record unvouched for: no report pretends otherwise.
    if (check.kind == RecordCheck::Unread)
        return fail(kDatabaseError, msg("msg329"));
    // Also decides the exit status at the end: kDigestChanged takes the place of success or of a
    // file error, but not of an interrupt.
    const bool changed = check.kind == RecordCheck::Changed;
    if (changed) // the reports say so too; the user must not miss it
        fail(kDone, msg("msg258") + QLatin1Char(' ') + msg("msg259"));
    // So does a set stored before every record the logger announced had arrived.
    if (const QString shortfall = shortfallLine(*dev, check); !shortfall.isEmpty())
        fail(kDone, shortfall);
    int rc = kDone;
    // Has to come before the call below, which moves the samples out of *dev.
    proof::SetProof p = setProof(store(), id, st, *dev, check.announced);
    const ReportOutcome reports = writeReportsOf(
        files, DataSet::reopenedFrom(id, st, std::move(*dev), failTemp, failHumi, check, std::move(p)), &rc);
    QStringList written;
    for (const WrittenFile &w : reports.written) {
        printField(reportLabel(w.kind), w.path);
        // Builds the detail of the trail entry, such as "csv=/data/room.csv pdf=/data/room.pdf"
        // with a blank between the files.
        written << QStringLiteral("%1=%2").arg(QLatin1String(w.kind), QFileInfo(w.path).absoluteFilePath());
    }
    // Only files that were written are entered. If none was, there is no entry and the key is not
    // needed.
    if (!written.isEmpty()) {
        useKey();
        recordAudit(store(), {proof::Action::Export, id, name, written.join(QLatin1Char(' '))});
    }
    // A script must be able to tell a record that was changed after it was stored.
    return changed && rc != kInterrupted ? kDigestChanged : rc;
}

// Copies the database in use to the file named. A target that is the local database or one of its
// own files is refused before anything is opened.
int Run::backup() {
    const QString target = opts.positional.first();
    if (const int rc = checkOutputs({target}))
        return rc;
    if (const int rc = openDatabase())
        return rc;
    useKey();
    // Checked before the target is touched, so a database with nothing in it leaves an existing
    // file there as it is.
    if (store().empty())
        return fail(kBadUsage, msg(onServer ? "msg284" : "msg330"));
    if (!store().backup(target))
        return fail(kFileError, msgf("msg215", {target}));
    print(msgf("msg331", {QFileInfo(target).absoluteFilePath()}) + QLatin1Char('\n'));
    return kDone;
}

// Replaces the database's content by that of the file named and keeps a copy of what was there.
// The source is tested first, so an unsuitable file is refused before the database is opened.
int Run::restore() {
    const QString source = opts.positional.first();
    if (!isrestoresource(source))
        return fail(kBadUsage, msgf("msg332", {source}));
    if (const int rc = openDatabase(true))
        return rc;
    // Can be asked only after the opening, because the policy that may demand a reason is kept in
    // the database itself.
    if (const int rc = requireReason())
        return rc;
    useKey();
    QDir().mkpath(
        QFileInfo(localDatabase()).absolutePath()); // where the replaced data is kept, also for a server
    QString kept;
    // kept receives the path of the copy. NotKept names that path in its message, and after a
    // restore it is printed if it was set.
    switch (restoreKeepingCopy(store(), source, localDatabase(), &kept, reason())) {
    case RestoreOutcome::Restored:
        break;
    case RestoreOutcome::NotKept:
        return fail(kFileError, msgf("msg198", {kept}));
    case RestoreOutcome::Busy:
        return fail(kDatabaseError, said("msg196"));
    case RestoreOutcome::Failed:
        return fail(kDatabaseError, onServer ? msgf("msg298", {dbPath}) : msgf("msg198", {dbPath}));
    }
    print((onServer ? msgf("msg299", {dbPath}) : msgf("msg011", {})) + QLatin1Char('\n'));
    if (!kept.isEmpty())
        print(msgf("msg199", {kept}) + QLatin1Char('\n'));
    return kDone;
}

// Looks for damage in two passes, first through the pages of the file and then through the data
// sets. The first pass ends the command if it does not succeed; the second goes through all sets
// and counts the problems.
int Run::check() {
    if (const int rc = openDatabase())
        return rc;
    if (!onServer) {
        // Every page of the file; on a terminal as a bar, otherwise (--progress) a line every tenth.
        QString finding;
        const FileCheck file = checkdatabasefile(
            dbPath,
            [this](int percent) {
                // Without a terminal only 0, 10, 20 and so on are reported. The callback returns
                // true each time, so this check is not stopped halfway.
                if (io.errIsTerminal || percent % 10 == 0)
                    progressLine(percent, msgf("msg391", {dbPath, percent}));
                return true;
            },
            &finding);
        endProgress();
        switch (file) {
        case FileCheck::Passed:
            break;
        case FileCheck::Damaged:
            return fail(kDatabaseError, msgf("msg393", {dbPath, finding.simplified()}));
        case FileCheck::Busy:
            return fail(kDatabaseError, msg("msg196"));
        case FileCheck::Stopped:
        case FileCheck::Failed:
            return fail(kDatabaseError, dbFailure());
        }
    }
    // Then every data set, read whole as a reopen reads it, against the digest stored with it.
    std::vector<DataSetEntry> sets;
    if (!store().list(&sets))
        return fail(kDatabaseError, dbFailure());
    int problems = 0, verified = 0, done = 0;
    const int count = static_cast<int>(sets.size());
    for (const DataSetEntry &e : sets) {
        // On a terminal each set moves the bar. Elsewhere the first set and each new tenth give a
        // line: of 40 sets the fourth does, since 3 * 10 / 40 is 0 and 4 * 10 / 40 is 1. count is
        // not zero here, as the loop has a set.
        if (io.errIsTerminal || done * 10 / count != (done + 1) * 10 / count || done == 0)
            progressLine(done * 100 / count, msgf("msg398", {dbPath, done + 1, count}));
        ++done;
        status_response st{};
        auto dev = std::make_unique<tamseldevice>(tamseldevice::WorkingCopy{});
        bool failTemp = false, failHumi = false;
        const QString name = QString::fromUtf8(e.name);
        if (store().load(e.id, st, *dev, failTemp, failHumi) != DbResult::Ok) {
            // A set that does not load is named and counted, and the next one is checked all the
            // same.
            ++problems;
            fail(kDone, msgf("msg394", {name, e.id}));
            continue;
        }
        // A set without a digest, or with one that could not be read, is neither a problem nor
        // verified. The closing line can therefore give fewer verified sets than there are sets.
        switch (store().check(e.id, st, *dev).kind) {
        case RecordCheck::Changed:
            ++problems;
            fail(kDone, msgf("msg395", {name, e.id}));
            break;
        case RecordCheck::Verified:
            ++verified;
            break;
        default:
            break;
        }
    }
    endProgress();
    if (problems > 0)
        return fail(kDatabaseError, msgf("msg396", {dbPath, problems}));
    print(msgf("msg392", {dbPath, static_cast<int>(sets.size()), verified}) + QLatin1Char('\n'));
    return kDone;
}

int Run::setClock() {
    LoggerSession session(port(), secondPort());
    if (const int rc = connectLogger(session))
        return rc;
    // The answer to this command alone decides between kDone and kLoggerFailed; what happens with
    // the database afterwards does not change the status.
    const bool set = session.setClock() == LoggerSession::Outcome::Ok;
    if (set) {
        print(msg("msg032") + QLatin1Char('\n'));
        // Into the trail of the database in use; a database that cannot be opened says so, the clock is set.
        if (openDatabase() == kDone) {
            useKey();
            const QString detail = QStringLiteral("logger=%1 clock=%2")
                                       .arg(QString::fromLatin1(fieldBytes(session.status().productinf, 10)),
                                            QDateTime::currentDateTime().toString(Qt::ISODate));
            // The entry is about no data set, hence the id -1 and the empty name; audit() shows
            // such an id as a dash, or as null in JSON.
            recordAudit(store(), {proof::Action::LoggerClock, -1, QByteArray(), detail});
        }
    } else
        loggerFailed(session, kLoggerFailed, msg("msg033"));
    // An interrupt meanwhile still ends the program by its signal, once the outcome is said.
    if (LoggerSession::interrupted)
        return kInterrupted;
    return set ? kDone : kLoggerFailed;
}

// Gives the engine the identity it signs with. It belongs after openDatabase() and before the
// write that is to carry the signature; without an engine it does nothing.
void Run::useKey() {
    if (!engine)
        return;
    engine->setIdentity(installationIdentity());
    // The file trusts its own installation's key; on a server only a role that may change the list does.
    trustOwnKey(store());
}

// Turns the name on the command line into an id. A name that is not there counts as bad usage,
// unlike a lock or a failed read, which are database errors.
int Run::findNamed(int *id) {
    const QByteArray name = opts.positional.first().toUtf8();
    QByteArray found;
    switch (store().find(&name, id, &found)) {
    case DbResult::Failed:
        return fail(kDatabaseError, dbFailure());
    case DbResult::Busy:
        return fail(kDatabaseError, said("msg196"));
    case DbResult::NotFound:
        return fail(kBadUsage, msgf("msg270", {opts.positional.first()}));
    case DbResult::Ok:
        break;
    }
    return kDone;
}

int Run::loadNamed(int *id, status_response &st, tamseldevice &dev) {
    if (const int rc = findNamed(id))
        return rc;
    // The two sensor flags are needed for the call but not passed on: verify() and approve() work
    // with the rows and the digest alone.
    bool failTemp = false, failHumi = false;
    switch (store().load(*id, st, dev, failTemp, failHumi)) {
    case DbResult::Ok:
        return kDone;
    case DbResult::Busy:
        return fail(kDatabaseError, said("msg196"));
    default:
        return fail(kDatabaseError, said("msg197"));
    }
}

// Prints all findings before it chooses the status. A changed record comes first, then a proof
// that could not be read, and kDone is left for a verified digest together with a signed proof;
// the rest is kNotProven.
int Run::verify() {
    if (const int rc = openDatabase())
        return rc;
    int id = -1;
    status_response st{};
    auto dev = std::make_unique<tamseldevice>(tamseldevice::WorkingCopy{});
    if (const int rc = loadNamed(&id, st, *dev))
        return rc;
    const RecordCheck check = store().check(id, st, *dev);
    if (check.kind == RecordCheck::Unread)
        return fail(kDatabaseError, msg("msg329"));
    const proof::SetProof p = setProof(store(), id, st, *dev, check.announced);
    if (check.kind == RecordCheck::Changed)
        fail(kDone, msg("msg258") + QLatin1Char(' ') + msg("msg259"));
    else if (check.kind == RecordCheck::Verified)
        print(msg("msg474") + QLatin1Char('\n'));
    // The rows are what was stored; that the logger held more is said with them.
    if (const QString shortfall = shortfallLine(*dev, check); !shortfall.isEmpty())
        print(shortfall + QLatin1Char('\n'));
    for (const QString &line : proof::proofLines(p))
        print(line + QLatin1Char('\n'));
    // Asked before the state of the proof, so that a changed record gets its own status even if
    // its signature cannot be read.
    if (check.kind == RecordCheck::Changed)
        return kDigestChanged;
    if (p.state == proof::SetProof::Unread)
        return fail(kDatabaseError, dbFailure());
    // Only a digest that holds under a trusted signature proves the record.
    return check.kind == RecordCheck::Verified && p.state == proof::SetProof::Signed ? kDone : kNotProven;
}

// Removes one stored set. The name is looked up before the reason is demanded, so a mistyped name
// is reported as such.
int Run::deleteSet() {
    if (const int rc = openDatabase())
        return rc;
    useKey();
    const QByteArray name = opts.positional.first().toUtf8();
    int id = -1;
    if (const int rc = findNamed(&id))
        return rc;
    if (const int rc = requireReason())
        return rc;
    switch (store().remove(id, reason())) {
    case DbResult::Ok:
        print(msgf("msg475", {opts.positional.first()}) + QLatin1Char('\n'));
        return kDone;
    case DbResult::Busy:
        return fail(kDatabaseError, said("msg196"));
    default:
        return fail(kDatabaseError, dbFailure());
    }
}

// Prints the audit trail, and with --verify also what is wrong with its chain. Without that option
// the findings are not mentioned and the status is kDone, provided the trail could be read.
int Run::audit() {
    if (const int rc = openDatabase())
        return rc;
    std::vector<proof::AuditEntry> entries;
    const proof::ChainCheck check = readTrail(store(), &entries);
    if (!check.read)
        return fail(kDatabaseError, msg("msg490"));
    if (opts.has("json")) {
        QJsonArray array;
        for (const proof::AuditEntry &e : entries)
            array.append(QJsonObject{{"id", e.id},
                                     {"time", e.at},
                                     {"user", e.osUser},
                                     {"role", e.dbRole},
                                     {"computer", e.host},
                                     {"action", e.action},
                                     {"dataset_id", e.setId >= 0 ? QJsonValue(e.setId) : QJsonValue()},
                                     {"dataset", QString::fromUtf8(e.setName)},
                                     {"detail", e.detail},
                                     {"key", QString::fromLatin1(e.publicKey)}});
        // The answer to "holds" appears only when the check was asked for, so a script cannot
        // mistake its absence for a pass.
        QJsonObject o{{"entries", array}};
        if (opts.has("verify"))
            o.insert(QStringLiteral("holds"), check.holds());
        printJson(o);
    } else {
        // As in list(), the texts go in with a single call, so that a marker inside a user name or
        // a detail is left as it is. An entry about no data set shows a dash as its id.
        for (const proof::AuditEntry &e : entries)
            print(QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8\t%9\n")
                      .arg(e.id)
                      .arg(e.at, printable(e.osUser), printable(e.dbRole), printable(e.host), e.action,
                           e.setId >= 0 ? QString::number(e.setId) : QStringLiteral("-"),
                           printable(QString::fromUtf8(e.setName)), printable(e.detail)));
    }
    if (!opts.has("verify"))
        return kDone;
    // Each finding gets a warning line with the id of its entry; the failure after the loop then
    // gives their number and the exit status.
    for (const proof::ChainFinding &f : check.findings) {
        const char *key = f.kind == proof::ChainFinding::Unlinked   ? "msg477"
                          : f.kind == proof::ChainFinding::Altered  ? "msg478"
                          : f.kind == proof::ChainFinding::Unsigned ? "msg479"
                                                                    : "msg480";
        fail(kDone, msgf(key, {static_cast<int>(f.id)}));
    }
    if (!check.holds())
        return fail(kNotProven, msgf("msg481", {static_cast<int>(check.findings.size())}));
    // Goes to standard error, so that standard output holds nothing but the entries. With --json
    // the object already says it.
    if (!opts.has("json"))
        std::fprintf(io.err, "%s\n", msgf("msg476", {check.entries}).toUtf8().constData());
    return kDone;
}

// Reads one line of standard input, without the line end. On a terminal it prompts on standard
// error, so that a redirected standard output does not swallow the question. Piped input gets no
// prompt, and successive calls take successive lines.
QString Run::ask(const char *promptKey, bool secret) {
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    termios saved{};
    if (terminal) {
        std::fputs(msg(promptKey).toUtf8().constData(), io.err);
        std::fflush(io.err);
        if (secret && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
            termios quiet = saved;
            // Turns off the echo and nothing else, so that correcting the line with backspace
            // still works.
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
    }
    QByteArray line;
    // c is an int so that the end of the input stays distinct from a byte of value 255. If the
    // input ends at once, the result is an empty text.
    for (int c; (c = std::fgetc(stdin)) != EOF && c != '\n';)
        line += static_cast<char>(c);
    if (terminal && secret) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The Enter key was not echoed either, so the line break is written here.
        std::fputc('\n', io.err);
    }
    // Piped text with Windows line ends leaves a carriage return, which would otherwise become
    // part of the password.
    if (line.endsWith('\r'))
        line.chop(1);
    QString text = QString::fromUtf8(line);
    line.fill('\0');
    return text;
}

// Signs a stored set in the name of an account. The key, the set and its digest are checked first,
// so that the user is not asked for a password that could not be used.
int Run::approve() {
    if (const int rc = openDatabase())
        return rc;
    useKey();
    if (!store().identity()->key.valid())
        return fail(kNotProven, msg("msg486"));
    int id = -1;
    status_response st{};
    auto dev = std::make_unique<tamseldevice>(tamseldevice::WorkingCopy{});
    if (const int rc = loadNamed(&id, st, *dev))
        return rc;
    // Only a record that still gives its digest is signed: a signature would vouch for a changed one.
    const RecordCheck check = store().check(id, st, *dev);
    // Stricter than an export: a set without a digest is refused as well, not only a changed one.
    if (check.kind != RecordCheck::Verified)
        return fail(kDigestChanged, msg("msg489"));
    // With --user nothing is read for the name, so the first line of piped input is then the
    // password; otherwise it is the second.
    const QString user = opts.has("user") ? opts.value("user") : ask("msg482", false);
    QByteArray password = ask("msg483", true).toUtf8();
    // parse() has admitted nothing but "reviewed" and "approved", so whatever is not the second is
    // the first.
    const proof::Meaning meaning = opts.value("meaning") == QLatin1String("approved")
                                       ? proof::Meaning::Approved
                                       : proof::Meaning::Reviewed;
    const proof::ApproveResult result =
        approveSet(store(), id, st, *dev, check.announced, user, password, meaning, opts.value("comment"));
    // Overwritten as soon as approveSet() has returned, before any outcome is handled, so that no
    // return below skips it.
    password.fill('\0');
    switch (result) {
    case proof::ApproveResult::Approved:
        print(msgf("msg485",
                   {opts.positional.first(), QString::fromLatin1(proof::meaningName(meaning)), user}) +
              QLatin1Char('\n'));
        return kDone;
    case proof::ApproveResult::WrongLogin:
        return fail(kNotProven, msg("msg484"));
    case proof::ApproveResult::Failed:
        break;
    }
    return fail(kDatabaseError, dbFailure());
}

int Run::addAccount() {
    if (const int rc = openDatabase())
        return rc;
    const QString user = opts.positional.first();
    QByteArray password = ask("msg483", true).toUtf8();
    // An empty password stops here: withLink() is not called, and the command ends as a failed
    // one.
    const bool added = !password.isEmpty() && store().withLink([&](proof::SqlLink &link) {
        return proof::addAccount(link, user, password);
    });
    password.fill('\0');
    if (!added)
        return fail(kDatabaseError, dbFailure());
    print(msgf("msg487", {user}) + QLatin1Char('\n'));
    return kDone;
}

// Prints the public half of the installation's key in hexadecimal, together with its fingerprint.
int Run::key() {
    if (const int rc = openDatabase())
        return rc;
    useKey();
    const proof::KeyPair &k = store().identity()->key;
    if (!k.valid())
        return fail(kNotProven, msg("msg486"));
    print(msgf("msg488", {QString::fromLatin1(k.publicKey().toHex()), proof::fingerprint(k.publicKey())}) +
          QLatin1Char('\n'));
    return kDone;
}

// Called after openDatabase() by the commands that replace or remove data. With a reason on the
// command line the policy is not even read.
int Run::requireReason() {
    if (opts.has("reason"))
        return kDone;
    // A policy that cannot be read at all is of a database that does not open (a restore's job);
    // a refused one asks for a reason as one that says so.
    const proof::PolicyRead read = storePolicy(store());
    if (read.state == proof::PolicyRead::Refused || (read.usable() && read.policy.reasonsRequired))
        return fail(kBadUsage, msg("msg626"));
    return kDone;
}

// Shows the policy of the database, after changing it if any of the three options is given. The
// values printed are in both cases those in p.
int Run::policy() {
    if (const int rc = openDatabase())
        return rc;
    const bool setting = opts.has("sign-in") || opts.has("idle-minutes") || opts.has("reasons");
    const proof::PolicyRead read = storePolicy(store());
    if (read.state == proof::PolicyRead::Unread)
        return fail(kDatabaseError, msg("msg631"));
    // A refused policy is never taken for the values it could not give: set anew, it is set whole.
    if (read.state == proof::PolicyRead::Refused &&
        !(setting && opts.has("sign-in") && opts.has("idle-minutes") && opts.has("reasons")))
        return fail(setting ? kBadUsage : kDatabaseError,
                    msgf("msg630", {read.refusal}) +
                        (setting ? QLatin1Char('\n') + msg("msg633") : QString()));
    // Starts from the stored values, so what is not named stays: --idle-minutes 15 alone leaves
    // the sign-in and the reasons as they are.
    proof::Policy p = read.policy;
    if (setting) {
        // The results of these calls need no test, because parse() has refused values that do not
        // parse.
        if (opts.has("sign-in"))
            proof::parseSwitch(opts.value("sign-in"), &p.signInRequired);
        if (opts.has("idle-minutes"))
            proof::parseIdleMinutes(opts.value("idle-minutes"), &p.idleMinutes);
        if (opts.has("reasons"))
            proof::parseSwitch(opts.value("reasons"), &p.reasonsRequired);
        useKey();
        int changed = 0;
        if (!setStorePolicy(store(), p, &changed))
            return fail(kDatabaseError, dbFailure());
        // The number of changes goes to standard error, so that standard output carries just the
        // policy.
        if (!opts.has("json"))
            std::fprintf(io.err, "%s\n", msgf("msg632", {changed}).toUtf8().constData());
    }
    const auto onOff = [](bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); };
    if (opts.has("json")) {
        printJson(QJsonObject{
            {"sign_in", p.signInRequired}, {"idle_minutes", p.idleMinutes}, {"reasons", p.reasonsRequired}});
        return kDone;
    }
    print(msgf("msg627", {onOff(p.signInRequired)}) + QLatin1Char('\n') +
          msgf("msg628", {QString::number(p.idleMinutes)}) + QLatin1Char('\n') +
          msgf("msg629", {onOff(p.reasonsRequired)}) + QLatin1Char('\n'));
    return kDone;
}

} // namespace

// Any status from 0 up ends the run here; -1 is the sign to go on. The database is closed when r
// goes out of scope, after the command's status is known.
int run(const QStringList &args, const Streams &io) {
    Run r(io);
    if (const int rc = r.parse(args); rc >= 0)
        return rc;
    return r.dispatch();
}

} // namespace cli
