// tamsel-cli as a script runs it: the real program against the simulated logger, on a headless
// machine, for every command and every exit status.
#include "CliRunner.h"

#include "core/MessageFormat.h"
#include "core/mytamsel.h"
#include "logger/usb2uart.h"
#include "store/DataStore.h"
#include "store/PgStore.h"
#include "store/SqliteDatabase.h"
#include "tests/store/StoreFixture.h"
#include "tools/LoggerSimulator.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <QElapsedTimer>
#include <QThread>

#include <clocale>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
int scalar(const QString &dbFile, const char *sql) {
    sqlite3 *db = nullptr;
    int v = -1;
    if (sqlite3_open(QFile::encodeName(dbFile).constData(), &db) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            v = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return v;
}

class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        link = home.filePath(QStringLiteral("logger"));
    }
    void startLogger(int model, int records) {
        sim.setModel(model);
        sim.setLimits(300, -100, 800, 200);
        sim.generateHistory(records, 1718000000);
        ASSERT_TRUE(sim.start(link));
    }
    CliRun cli(const QStringList &args, const QStringList &env = {}) {
        return runCli(home.path(), args, env);
    }
    // Started without waiting for it to end.
    bool start(QProcess &p, const QStringList &args) { return startCli(p, home.path(), args); }
    QString path(const QString &name) const { return home.filePath(name); }
    // A data set as large as a logger holds, stored as "big".
    void storeBig() {
        sqlite3 *db = nullptr;
        ASSERT_TRUE(QDir().mkpath(home.filePath("Tamsel")));
        ASSERT_TRUE(createdatabase(dbFile(), &db));
        tamseldevice dev;
        fillDevice(dev, tamseldevice::kCapacity);
        int id = -1;
        ASSERT_EQ(startstore(db, "big", makeRecord(41), &id), StoreStart::Ok);
        ASSERT_EQ(savedatalog(db, id, dev), DbResult::Ok);
        sqlite3_close(db);
    }
    QString dbFile() const { return home.filePath(QStringLiteral("Tamsel/tamsellog.db")); }

    QTemporaryDir home;
    LoggerSimulator sim;
    QString link;
};
} // namespace

TEST_F(Cli, BadUsageIsRefusedBeforeTheLoggerIsAskedWithOneLine) {
    startLogger(41, 10);
    const QString taken = QStringLiteral("first");
    ASSERT_EQ(cli({"--port", link, "download", "--store", taken}).exitCode, 0);
    sim.clearRequests();
    const QList<QStringList> cases{
        {},
        {"bogus"},
        {"status", "--csv", "x.csv"},
        {"list", "--frobnicate"},
        {"list", "extra"},
        {"--db"},
        {"export"},
        {"export", "first"},
        {"export", "nothing-stored-so", "--txt", "t.txt"},
        {"download", "--store"},
        {"download", "--store", "two words"},
        {"download", "--store", "under_score"},
        {"download", "--store", taken},
    };
    for (const QStringList &args : cases) {
        const CliRun r = cli(QStringList{"--port", link} + args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_EQ(r.errLines().size(), 1) << args.join(' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << args.join(' ').toStdString();
    }
    EXPECT_EQ(sim.requestCount(0x01), 0); // no download was started for a refused name
    EXPECT_EQ(scalar(dbFile(), "select count(*) from devicelist"), 1);

    const CliRun all = cli({"--help"});
    EXPECT_EQ(all.exitCode, 0);
    for (const char *command : {"ports", "status", "download", "list", "export", "set-clock", "check"})
        EXPECT_TRUE(all.out.contains(QStringLiteral("\n  %1").arg(QLatin1String(command)))) << command;
    const CliRun one = cli({"download", "--help"});
    EXPECT_EQ(one.exitCode, 0);
    EXPECT_TRUE(one.out.contains("--store NAME"));
    EXPECT_FALSE(one.out.contains("set-clock"));
}

TEST_F(Cli, NoLoggerExitsThreeInTheUsersLanguage) {
    const QString absent = path(QStringLiteral("absent"));
    for (const char *command : {"ports", "status", "download", "set-clock"}) {
        const CliRun r = cli({"--port", absent, QLatin1String(command)});
        EXPECT_EQ(r.exitCode, 3) << command;
        ASSERT_EQ(r.errLines().size(), 1) << command << ": " << r.err.toStdString();
        EXPECT_TRUE(r.errLines()[0].contains(absent)) << r.err.toStdString();
    }
    const CliRun zh = cli({"status"}, {"TAMSEL_LANG=zh_CN", "TAMSEL_PORT=" + absent});
    EXPECT_EQ(zh.exitCode, 3);
    EXPECT_EQ(zh.err.trimmed(), tsformat(mytamsel::text("zh_CN", "msg265"), {absent}));

    // Neither --port nor TAMSEL_PORT, and no adapter plugged in: no adapter, not a port with no name.
    const AdapterLookup here;
    ASSERT_TRUE(here.ports(AdapterLookup::Family::SiliconLabs).isEmpty() &&
                here.ports(AdapterLookup::Family::Wch).isEmpty())
        << "a logger adapter is plugged into this machine";
    for (const char *command : {"ports", "status", "download", "set-clock"}) {
        const CliRun r = cli({QLatin1String(command)});
        EXPECT_EQ(r.exitCode, 3) << command;
        EXPECT_EQ(r.errLines(), QStringList{msg("msg419")}) << command;
    }
}

TEST_F(Cli, StatusPrintsTheRecordFieldsFromThePortInTheEnvironment) {
    sim.setFahrenheit(true);
    sim.setUserText("Cold room 3");
    sim.setNumberText("N-17");
    sim.setWorkState(2);
    startLogger(42, 120);
    const CliRun r = cli({"status", "--json"}, {"TAMSEL_PORT=" + link});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject o = json(r);
    EXPECT_EQ(o["port"].toString(), link);
    EXPECT_EQ(o["model"].toInt(), 42);
    EXPECT_EQ(o["number"].toString(), "N-17");
    EXPECT_EQ(o["user"].toString(), "Cold room 3");
    EXPECT_EQ(o["records"].toInt(), 120);
    EXPECT_EQ(o["state"].toString(), "stopped");
    EXPECT_EQ(o["interval_seconds"].toInt(),
              sim.statusRecord().iMin1 * 60 + sim.statusRecord().iSecs1 + sim.statusRecord().iHour1 * 3600);
    EXPECT_EQ(o["unit"].toString(), "°F");
    EXPECT_DOUBLE_EQ(o["temp_upper"].toDouble(), 86.0); // 30.0 °C
    EXPECT_DOUBLE_EQ(o["temp_lower"].toDouble(), 14.0); // -10.0 °C
    EXPECT_DOUBLE_EQ(o["humi_upper"].toDouble(), 80.0);
    EXPECT_DOUBLE_EQ(o["humi_lower"].toDouble(), 20.0);
    EXPECT_TRUE(QDateTime::fromString(o["clock"].toString(), Qt::ISODate).isValid());

    const CliRun text = cli({"--port", link, "status"});
    ASSERT_EQ(text.exitCode, 0);
    EXPECT_TRUE(text.out.contains(mytamsel::text("en", "ui_status_user_text") + ": Cold room 3"));
    EXPECT_TRUE(text.out.contains(mytamsel::text("en", "ui_status_working_state") + ": " +
                                  mytamsel::text("en", "msg119")));
}

TEST_F(Cli, DownloadStoredReopensWithTheSameSamplesAndReports) {
    startLogger(41, 250);
    // The user's ΔH/R for the mean kinetic temperature, from the settings file.
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral(".config/Tamsel")));
    QFile settings(path(QStringLiteral(".config/Tamsel/Tamsel.conf")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[General]\nmymktactivation=5000\n");
    settings.close();
    const QStringList reports{"--csv", path("d.csv"), "--txt", path("d.txt"),
                              "--xls", path("d.xls"), "--pdf", path("d.pdf")};
    const CliRun r = cli(QStringList{"--port", link, "download", "--store", "room.1", "--json"} + reports,
                         {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "XDG_CONFIG_HOME=" + path(".config")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject o = json(r);
    EXPECT_EQ(o["records"].toInt(), 250);
    EXPECT_EQ(o["stored"].toObject()["name"].toString(), "room.1");
    EXPECT_EQ(o["files"].toObject().size(), 4);
    EXPECT_TRUE(o["failed"].toObject().isEmpty());
    EXPECT_TRUE(readAll(path("d.pdf")).startsWith("%PDF"));
    // The figure beside the user's ΔH/R is computed with it: the textbook formula, summed plainly here.
    long double sum = 0;
    for (int16_t t : sim.historyTemp())
        sum += std::exp(-5000.0L / (t / 10.0L + 273.15L));
    const double mkt = static_cast<double>(5000.0L / -std::log(sum / 250) - 273.15L);
    EXPECT_TRUE(
        QString::fromUtf8(readAll(path("d.txt")))
            .contains(msgf("msg245", {QString::number(mkt, 'f', 1) + QStringLiteral(" °C"), "5000"})));

    // The load function reads back the logger's own samples and record.
    sqlite3 *db = nullptr;
    ASSERT_TRUE(createdatabase(dbFile(), &db));
    int id = -1;
    QByteArray name = "room.1", found;
    ASSERT_EQ(finddataset(db, &name, &id, &found), DbResult::Ok);
    status_response st{};
    auto dev = std::make_unique<tamseldevice>(tamseldevice::WorkingCopy{});
    bool failTemp = true, failHumi = true;
    ASSERT_EQ(loaddataset(db, id, st, *dev, failTemp, failHumi), DbResult::Ok);
    sqlite3_close(db);
    const status_response sent = sim.statusRecord();
    // Every field but the clock and the last-connection time, which run on.
    const auto same = [&](size_t from, size_t to) {
        return std::memcmp(reinterpret_cast<const char *>(&st) + from,
                           reinterpret_cast<const char *>(&sent) + from, to - from) == 0;
    };
    EXPECT_TRUE(same(0, offsetof(status_response, iYear2)));
    EXPECT_TRUE(same(offsetof(status_response, iWorkstats), offsetof(status_response, iYear4)));
    EXPECT_TRUE(same(offsetof(status_response, userinf), offsetof(status_response, ichecksum)));
    ASSERT_EQ(dev->iDowntempCount, 250);
    const auto temp = sim.historyTemp(), humi = sim.historyHumi();
    for (int i = 0; i < 250; ++i) {
        ASSERT_EQ(dev->temp[i], temp[i]) << i;
        ASSERT_EQ(dev->humi[i], humi[i]) << i;
    }

    // Exported from the database: the same reports byte for byte, the PDF's creation time aside, also
    // when the program runs under a locale that writes numbers with a decimal comma.
    const std::string was = std::setlocale(LC_ALL, nullptr);
    ASSERT_TRUE(std::setlocale(LC_ALL, "de_DE.UTF-8")) << "the de_DE.UTF-8 locale is not installed";
    std::setlocale(LC_ALL, was.c_str());
    // The paper named: the download's was the C locale's letter, de_DE's own would be A4.
    const CliRun e = cli({"export", "room.1", "--csv", path("e.csv"), "--txt", path("e.txt"), "--xls",
                          path("e.xls"), "--pdf", path("e.pdf"), "--paper", "letter"},
                         {"LANG=de_DE.UTF-8", "LC_ALL=de_DE.UTF-8", "XDG_CONFIG_HOME=" + path(".config")});
    ASSERT_EQ(e.exitCode, 0) << e.err.toStdString();
    for (const char *kind : {"csv", "txt", "xls"})
        EXPECT_EQ(readAll(path(QStringLiteral("d.") + kind)).toStdString(),
                  readAll(path(QStringLiteral("e.") + kind)).toStdString())
            << kind;
    static const QRegularExpression created(QStringLiteral("/CreationDate \\(D:[0-9Z+'-]+\\)"));
    const QString pdfDownloaded = QString::fromLatin1(readAll(path("d.pdf"))).remove(created);
    const QString pdfExported = QString::fromLatin1(readAll(path("e.pdf"))).remove(created);
    EXPECT_EQ(pdfDownloaded, pdfExported);

    const CliRun l = cli({"list", "--json"});
    ASSERT_EQ(l.exitCode, 0);
    const QJsonArray sets = json(l)["datasets"].toArray();
    ASSERT_EQ(sets.size(), 1);
    const QJsonObject s = sets[0].toObject();
    EXPECT_EQ(s["id"].toInt(), id);
    EXPECT_EQ(s["name"].toString(), "room.1");
    EXPECT_EQ(s["model"].toInt(), 41);
    EXPECT_EQ(s["records"].toInt(), 250);
    EXPECT_EQ(QDateTime::fromString(s["first_sample"].toString(), Qt::ISODate).toSecsSinceEpoch(),
              1718000000);
}

TEST_F(Cli, LoggerThatFailsExitsFourAndLeavesNothing) {
    struct Case {
        const char *what;
        std::function<void(LoggerSimulator &)> fault;
    };
    const Case cases[] = {
        {"status unanswered", [](LoggerSimulator &s) { s.setShortStatus(100, -1); }},
        {"history header unanswered", [](LoggerSimulator &s) { s.setAnswerOverride(0x01, {}); }},
        {"a block never answered", [](LoggerSimulator &s) { s.setSilence(1, -1); }},
        {"unplugged during the download", [](LoggerSimulator &s) { s.setDisappearAfterBlock(0); }},
    };
    startLogger(41, 250);
    for (const Case &c : cases) {
        sim.clearFaults();
        if (!sim.plugged())
            sim.plug();
        c.fault(sim);
        const CliRun r = cli({"--port", link, "download", "--store", "faulty", "--txt", path("f.txt")});
        EXPECT_EQ(r.exitCode, 4) << c.what;
        EXPECT_EQ(failureLines(r).size(), 1) << c.what << ": " << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path("f.txt"))) << c.what;
        EXPECT_EQ(scalar(dbFile(), "select count(*) from devicelist"), 0) << c.what;
    }
    // A count the logger cannot hold is refused by the worker; its reason is the line the user reads.
    sim.clearFaults();
    if (!sim.plugged())
        sim.plug();
    sim.setHeaderCount(20000);
    const CliRun r = cli({"--port", link, "download", "--store", "faulty"});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(failureLines(r), QStringList{tsformat(mytamsel::text("en", "msg206"), {20000, 8000})});
    EXPECT_EQ(scalar(dbFile(), "select count(*) from devicelist"), 0);
}

TEST_F(Cli, ADownloadThatEndsShortCountsTheRecordsThatArrived) {
    struct Case {
        const char *what;
        std::function<void(LoggerSimulator &)> fault;
        int arrived;
    };
    const Case cases[] = {
        {"unplugged after the history header", [](LoggerSimulator &s) { s.setVanish(0x01); }, 0},
        {"unplugged after the second block", [](LoggerSimulator &s) { s.setVanish(0x02, 1); }, 200},
        {"unplugged half-way through the third", [](LoggerSimulator &s) { s.setVanish(0x02, 2, 100); }, 200},
        {"the second block unreadable", [](LoggerSimulator &s) { s.setSilence(1, -1); }, 100},
    };
    startLogger(41, 250);
    const QRegularExpression progress(QStringLiteral("^Received (\\d+) of 250 records$"));
    for (const Case &c : cases) {
        sim.clearFaults();
        if (!sim.plugged())
            sim.plug();
        c.fault(sim);
        const CliRun r = cli({"--port", link, "--progress", "download", "--txt", path("f.txt")});
        EXPECT_EQ(r.exitCode, 4) << c.what;
        // The message counts what the progress lines said had arrived.
        int said = 0;
        for (const QString &l : r.errLines())
            if (const auto m = progress.match(l); m.hasMatch())
                said = m.captured(1).toInt();
        EXPECT_EQ(said, c.arrived) << c.what;
        EXPECT_EQ(failureLines(r), QStringList{tsformat(mytamsel::text("en", "msg267"), {c.arrived, 250})})
            << c.what;
        EXPECT_FALSE(QFileInfo::exists(path("f.txt"))) << c.what;
    }
}

TEST_F(Cli, DatabaseThatFailsExitsFiveAndKeepsNoPartOfTheDataSet) {
    startLogger(41, 250);
    QFile junk(path("junk.db"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    const CliRun r = cli({"--db", path("junk.db"), "list"});
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(r.errLines().size(), 1) << r.err.toStdString();

    // A database whose samples cannot be written: the name row goes with them.
    ASSERT_EQ(cli({"list"}).exitCode, 0); // creates the database
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(dbFile()).constData(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(
            db,
            "create trigger full before insert on devicedata when (select count(*) from devicedata) >= 200 "
            "begin select raise(fail, 'disk full'); end",
            nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    const CliRun s = cli({"--port", link, "download", "--store", "room.2", "--txt", path("s.txt")});
    EXPECT_EQ(s.exitCode, 5);
    EXPECT_EQ(failureLines(s), QStringList{mytamsel::text("en", "msg195")}); // the window's "not stored"
    EXPECT_EQ(scalar(dbFile(), "select count(*) from devicelist"), 0);
    EXPECT_EQ(scalar(dbFile(), "select count(*) from devicedata"), 0);
    EXPECT_TRUE(QFileInfo::exists(path("s.txt"))); // the download itself is not lost
}

TEST_F(Cli, FileThatCannotBeWrittenExitsSixOthersAreWrittenWhole) {
    startLogger(40, 130);
    const QString missing = path("no/such/dir/r.txt");
    const CliRun r = cli({"--port", link, "download", "--txt", missing, "--csv", path("r.csv")});
    EXPECT_EQ(r.exitCode, 6);
    EXPECT_EQ(failureLines(r), QStringList{msgf("msg268", {missing})});
    const QByteArray csv = readAll(path("r.csv"));
    EXPECT_TRUE(csv.startsWith("number,time,temperature (\xC2\xB0"
                               "C)\r\n")); // no humidity column
    EXPECT_EQ(csv.count('\n'), 131);
    EXPECT_TRUE(QDir(home.path()).entryList({".r.*"}, QDir::Hidden | QDir::Files).isEmpty());
}

TEST_F(Cli, SetClockSetsTheLoggersClockFromTheComputers) {
    sim.setClockOffset(7200);
    startLogger(41, 10);
    const CliRun r = cli({"--port", link, "set-clock"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_LE(std::llabs(sim.clockOffset()), 2);
    sim.setAnswerOverride(0x07, {});
    EXPECT_EQ(cli({"--port", link, "set-clock"}).exitCode, 4);
}

// What export makes of a stored data set whose rows were changed or damaged: a record that no longer
// gives its digest is reported with an exit status of its own; rows that no store writes (a sample
// beyond 16 bits, a digest that is none) are not reported; a damaged index never puts a sample in
// another's place (its rows are read from the table) or, where it leaves one out, is not reported.
TEST_F(Cli, ExportTellsAChangedRecordAndReportsNoDamagedOne) {
    startLogger(41, 60);
    ASSERT_EQ(cli({"--port", link, "download", "--store", "room", "--csv", path("stored.csv")}).exitCode, 0);
    const struct {
        const char *what;
        QString sql;           // empty: the index damaged as below
        int entry, row, owner; // the index entry of row `entry` leads to row `row` under data set `owner`
        int exit;
        QString line; // the failure line, if any
    } cases[] = {
        {"a sample changed after storing", "update devicedata set temp=temp+1 where id=5", 0, 0, 0, 7,
         msg("msg258") + ' ' + msg("msg259")},
        {"a sample beyond 16 bits", "update devicedata set temp=70000 where id=5", 0, 0, 0, 5, msg("msg197")},
        {"a digest that is no digest", "update devicedigest set sha256='0123'", 0, 0, 0, 5, msg("msg329")},
        {"a damaged index that leads to row 12 twice", QString(), 11, 12, -1, 0, QString()},
        {"a damaged index that leaves the first row out", QString(), 1, 1, 9, 5, msg("msg197")},
    };
    int k = 0;
    for (const auto &c : cases) {
        const QString copy = path(QStringLiteral("case%1.db").arg(k));
        const QString report = path(QStringLiteral("case%1.csv").arg(k++));
        ASSERT_TRUE(QFile::copy(dbFile(), copy));
        if (c.sql.isEmpty()) {
            sqlite3 *db = nullptr;
            ASSERT_EQ(sqlite3_open(QFile::encodeName(copy).constData(), &db), SQLITE_OK);
            ASSERT_TRUE(leadIndexEntryToRow(db, c.entry, c.row, c.owner));
            sqlite3_close(db);
        } else {
            ASSERT_TRUE(edit(copy, c.sql)) << c.what;
        }
        const CliRun r = cli({"--db", copy, "export", "room", "--csv", report});
        EXPECT_EQ(r.exitCode, c.exit) << c.what << ": " << r.err.toStdString();
        EXPECT_EQ(r.errLines(), c.line.isEmpty() ? QStringList() : QStringList{c.line}) << c.what;
        EXPECT_EQ(QFileInfo::exists(report), c.exit == 0 || c.exit == 7) << c.what;
        if (c.exit == 0) {
            EXPECT_EQ(readAll(report), readAll(path("stored.csv"))) << c.what;
        }
    }
}

// No output may take the place of the database, its journal or another output of the same command:
// the database would be gone, with exit 0.
TEST_F(Cli, OutputsThatWouldReplaceTheDatabaseAreRefused) {
    startLogger(41, 30);
    ASSERT_EQ(cli({"--port", link, "download", "--store", "kept"}).exitCode, 0);
    const QByteArray before = readAll(dbFile());
    ASSERT_TRUE(QFile::link(dbFile(), path("innocent.pdf")));
    sim.clearRequests();
    const QString own = path("own.db");
    ASSERT_EQ(cli({"--db", own, "list"}).exitCode, 0);
    const struct {
        QStringList args;
        QString refused;
    } cases[] = {
        {{"download", "--pdf", dbFile()}, dbFile()},
        {{"download", "--store", "more", "--txt", dbFile() + "-journal"}, dbFile() + "-journal"},
        {{"download", "--csv", path("innocent.pdf")}, path("innocent.pdf")},
        {{"download", "--csv", path("same"), "--txt", path("./same")}, path("./same")},
        {{"export", "kept", "--xls", dbFile() + "-wal"}, dbFile() + "-wal"},
        {{"export", "kept", "--xlsx", dbFile()}, dbFile()},
        {{"download", "--xlsx", path("both"), "--pdf", path("both")}, path("both")},
        {{"--db", own, "export", "kept", "--pdf", own}, own},
        {{"backup", dbFile()}, dbFile()},
        {{"backup", path("innocent.pdf")}, path("innocent.pdf")},
    };
    for (const auto &c : cases) {
        const CliRun r = cli(QStringList{"--port", link} + c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args.join(' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_EQ(r.errLines(), QStringList{msgf("msg320", {c.refused})}) << c.args.join(' ').toStdString();
    }
    EXPECT_EQ(readAll(dbFile()), before);
    EXPECT_FALSE(QFileInfo::exists(dbFile() + "-journal"));
    EXPECT_EQ(sim.requestCount(0x01), 0); // refused before the logger was asked
}

// The workbook with numbers and date-times, and the PDF report's paper, from the command line: read back
// by an independent reader (openpyxl) with the logger's own samples; a paper it does not know is refused
// before the logger is asked.
TEST_F(Cli, WorkbookAndPaperFromTheCommandLine) {
    startLogger(41, 30);
    const CliRun r = cli({"--port", link, "download", "--store", "room.x", "--xlsx", path("d.xlsx"), "--pdf",
                          path("a4.pdf"), "--paper", "A4", "--json"},
                         {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(json(r)["files"].toObject()["xlsx"].toString(), QFileInfo(path("d.xlsx")).absoluteFilePath());
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TAMSEL_XLSX_READER), path("d.xlsx")});
    ASSERT_TRUE(py.waitForFinished(60000));
    const QJsonArray sheets =
        QJsonDocument::fromJson(py.readAllStandardOutput()).object()["sheets"].toArray();
    ASSERT_EQ(sheets.size(), 2);
    const auto temp = sim.historyTemp(), humi = sim.historyHumi();
    int samples = 0;
    for (const QJsonValue &v : sheets[1].toObject()["cells"].toArray()) {
        const QJsonObject c = v.toObject();
        const int row = c["r"].toInt(), col = c["c"].toInt();
        if (row == 0 || col < 1)
            continue;
        if (col == 1) {
            EXPECT_EQ(c["t"].toString(), "d");
            EXPECT_EQ(QDateTime::fromString(c["v"].toString(), Qt::ISODate).toSecsSinceEpoch(),
                      1718000000 +
                          (row - 1) * static_cast<long long>(status::intervalSeconds(sim.statusRecord())))
                << row;
            ++samples;
            continue;
        }
        EXPECT_EQ(c["t"].toString(), "n") << row << "," << col;
        const int16_t want = col == 2 ? temp[row - 1] : humi[row - 1];
        EXPECT_DOUBLE_EQ(c["v"].toDouble(), want * 0.1) << row << "," << col;
    }
    EXPECT_EQ(samples, 30);
    const auto pageSize = [](const QString &pdf) {
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {pdf});
        info.waitForFinished(30000);
        return QString::fromUtf8(info.readAllStandardOutput())
            .section(QStringLiteral("Page size:"), 1)
            .section('\n', 0, 0)
            .simplified();
    };
    EXPECT_TRUE(pageSize(path("a4.pdf")).startsWith("595 x 842")) << pageSize(path("a4.pdf")).toStdString();

    // From the database, on letter, whatever the locale says.
    const CliRun e =
        cli({"export", "room.x", "--xlsx", path("e.xlsx"), "--pdf", path("letter.pdf"), "--paper", "letter"},
            {"LANG=de_DE.UTF-8", "LC_ALL=de_DE.UTF-8"});
    ASSERT_EQ(e.exitCode, 0) << e.err.toStdString();
    EXPECT_TRUE(readAll(path("e.xlsx")).startsWith("PK"));
    EXPECT_TRUE(pageSize(path("letter.pdf")).startsWith("612 x 792"));

    // Without --paper: the settings' paper, else the locale's (A4 for de_DE, letter for the C locale).
    const struct {
        const char *locale, *stored, *size;
    } defaults[] = {{"de_DE.UTF-8", nullptr, "595 x 842"},
                    {"C.UTF-8", nullptr, "612 x 792"},
                    {"en_US.UTF-8", nullptr, "612 x 792"},
                    {"de_DE.UTF-8", "letter", "612 x 792"},
                    {"C.UTF-8", "a4", "595 x 842"}};
    for (const auto &d : defaults) {
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral(".config/Tamsel")));
        QFile settings(path(QStringLiteral(".config/Tamsel/Tamsel.conf")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(d.stored ? QByteArray("[General]\nreportpaper=") + d.stored + "\n" : QByteArray());
        settings.close();
        const QString lang = QLatin1String(d.locale);
        const CliRun x = cli({"export", "room.x", "--pdf", path("default.pdf")},
                             {"LANG=" + lang, "LC_ALL=" + lang, "XDG_CONFIG_HOME=" + path(".config")});
        ASSERT_EQ(x.exitCode, 0) << d.locale << ": " << x.err.toStdString();
        EXPECT_TRUE(pageSize(path("default.pdf")).startsWith(QLatin1String(d.size)))
            << d.locale << " " << (d.stored ? d.stored : "-") << ": "
            << pageSize(path("default.pdf")).toStdString();
    }

    sim.clearRequests();
    const CliRun bad = cli({"--port", link, "download", "--pdf", path("x.pdf"), "--paper", "a5"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.errLines(), QStringList{msgf("msg271", {"--paper a5"})});
    EXPECT_EQ(sim.requestCount(0x01), 0);
    EXPECT_FALSE(QFileInfo::exists(path("x.pdf")));
}

// backup and restore as the window does them: a restore checks its source, keeps the database it
// replaces beside it, and replaces all of it in one step.
TEST_F(Cli, BackupAndRestoreKeepTheWindowsRules) {
    startLogger(41, 40);
    const QString backup = path("week.tamseldat");
    CliRun r = cli({"backup", backup});
    EXPECT_EQ(r.exitCode, 2) << "nothing stored yet";
    EXPECT_EQ(r.errLines(), QStringList{msg("msg330")});
    for (const char *name : {"monday", "tuesday"})
        ASSERT_EQ(cli({"--port", link, "download", "--store", name}).exitCode, 0);
    r = cli({"backup", backup});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), msgf("msg331", {backup}));
    EXPECT_TRUE(isrestoresource(backup));
    ASSERT_EQ(cli({"--port", link, "download", "--store", "wednesday"}).exitCode, 0);

    const QString notes = path("notes.tamseldat");
    {
        QFile f(notes);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'n'));
    }
    r = cli({"restore", notes});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.errLines(), QStringList{msgf("msg332", {notes})});
    EXPECT_EQ(scalar(dbFile(), "select count(*) from devicelist"), 3);

    r = cli({"restore", backup});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList kept = QDir(home.filePath("Tamsel")).entryList({"tamsellog-*.tamseldat"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    const QString keptPath = home.filePath("Tamsel/" + kept[0]);
    EXPECT_EQ(r.out.split('\n', Qt::SkipEmptyParts),
              (QStringList{msg("msg011"), msgf("msg199", {keptPath})}));
    EXPECT_EQ(scalar(dbFile(), "select count(*) from devicelist"), 2);
    EXPECT_EQ(scalar(keptPath, "select count(*) from devicelist"), 3);
    const CliRun l = cli({"list", "--json"});
    ASSERT_EQ(l.exitCode, 0);
    EXPECT_EQ(json(l)["datasets"].toArray().size(), 2);

    // A damaged database is what a restore is for (opening reads only its catalogue: "check" finds
    // the damage deeper in the file).
    ASSERT_TRUE(damageMiddlePage(dbFile()) || QFile::resize(dbFile(), 1000));
    ASSERT_EQ(cli({"check"}).exitCode, 5);
    r = cli({"restore", backup});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(cli({"export", "tuesday", "--csv", path("t.csv")}).exitCode, 0);
}

// A name with a tab or a line break would forge rows and columns of the listing: it is refused, and
// one a hand-edited database holds is shown escaped on its own line.
TEST_F(Cli, EveryStoredNameIsOneFieldOfOneLine) {
    startLogger(41, 10);
    for (const QString &name : {QStringLiteral("a\tb"), QStringLiteral("a\nb"), QStringLiteral("a\rb")}) {
        const CliRun r = cli({"--port", link, "download", "--store", name});
        EXPECT_EQ(r.exitCode, 2) << name.toStdString();
        EXPECT_EQ(r.errLines(), QStringList{msg("msg188")});
    }
    ASSERT_EQ(cli({"--port", link, "download", "--store", "real"}).exitCode, 0);
    ASSERT_TRUE(edit(dbFile(),
                     "insert into devicelist(name) values('x' || char(10) || '99' || char(9) || "
                     "'forged' || char(9) || '40' || char(9) || '-' || char(9) || '-' || char(9) || '0')"));
    const CliRun r = cli({"list"});
    ASSERT_EQ(r.exitCode, 0);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << r.out.toStdString();
    EXPECT_EQ(lines[1].section('\t', 1, 1), QStringLiteral("x\\n99\\tforged\\t40\\t-\\t-\\t0"));
    EXPECT_EQ(lines[1].count('\t'), 5);
}

// A lock another program holds longer than the wait is told as such, not as a broken database.
TEST_F(Cli, ALockHeldBeyondTheWaitIsBusy) {
    startLogger(41, 10);
    ASSERT_EQ(cli({"--port", link, "download", "--store", "held"}).exitCode, 0);
    sqlite3 *holder = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(dbFile()).constData(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    for (const QStringList &args :
         {QStringList{"list"}, QStringList{"export", "held", "--csv", path("h.csv")},
          QStringList{"--port", link, "download", "--store", "other"}}) {
        const CliRun r = cli(args);
        EXPECT_EQ(r.exitCode, 5) << args.join(' ').toStdString();
        EXPECT_EQ(r.errLines(), QStringList{msg("msg196")}) << args.join(' ').toStdString();
    }
    sqlite3_close(holder);
    EXPECT_EQ(cli({"list"}).exitCode, 0);
}

// A malformed server address is said to be one; its password appears nowhere, not even in the
// developer log (libpq's own reason quotes the whole address).
TEST_F(Cli, AMalformedServerAddressIsNamedAndNeverRepeated) {
    for (const char *address :
         {"postgresql://lab:Sec-ret-9@[127.0.0.1/tamsel", "postgresql://lab:Sec-ret-9@db:port/x"}) {
        const CliRun r = cli({"--verbose", "--db", QLatin1String(address), "list"});
        EXPECT_EQ(r.exitCode, 5) << address;
        EXPECT_FALSE(r.err.contains("Sec-ret-9")) << r.err.toStdString();
        ServerConfig named;
        named.uri = QLatin1String(address);
        EXPECT_TRUE(r.errLines().contains(msgf("msg275", {named.describe()}) + ' ' + msg("msg322")))
            << r.err.toStdString();
    }
}

// Hidden temporary files that an export killed with SIGKILL left behind are removed by the next run
// that writes into their folder; those of running programs are not touched.
TEST_F(Cli, TemporaryFilesOfAKilledExportAreRemovedByTheNextRun) {
    ASSERT_NO_FATAL_FAILURE(storeBig());
    const QDir out(home.filePath("out"));
    ASSERT_TRUE(QDir().mkpath(out.path()));
    const auto hidden = [&] { return out.entryList({".big.pdf.*"}, QDir::Files | QDir::Hidden); };
    QProcess p;
    ASSERT_TRUE(start(p, {"export", "big", "--pdf", out.filePath("big.pdf")}));
    QElapsedTimer waited;
    waited.start();
    while (hidden().isEmpty() && p.state() == QProcess::Running && waited.elapsed() < 60000)
        QThread::msleep(2);
    ASSERT_FALSE(hidden().isEmpty()) << "the export ended before its temporary file was seen";
    ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
    p.waitForFinished();
    ASSERT_FALSE(hidden().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(out.filePath("big.pdf")));
    // Another program's file of that form, still being written, stays.
    const QString running =
        out.filePath(QStringLiteral(".big.pdf.tamsel-%1-Abc123").arg(QCoreApplication::applicationPid()));
    {
        QFile f(running);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const CliRun r = cli({"export", "big", "--csv", out.filePath("big.csv")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(hidden(), QStringList{QFileInfo(running).fileName()});
}

// What scripters expect of a Unix tool: the version, help as a command as well as an option, and each
// command's own help with its options and an example that uses only them.
TEST_F(Cli, VersionAndEveryCommandsOwnHelp) {
    for (const QStringList &args : {QStringList{"--version"}, QStringList{"download", "--version"}}) {
        const CliRun r = cli(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, QStringLiteral("tamsel-cli " TAMSEL_VERSION "\n"));
        EXPECT_TRUE(r.err.isEmpty());
    }
    // The window's program answers too, without a display.
    for (const char *option : {"--version", "--help"}) {
        QProcess app;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            e.remove(QLatin1String(name));
        app.setProcessEnvironment(e);
        app.start(QStringLiteral(TAMSEL_APP_PATH), {QLatin1String(option)});
        ASSERT_TRUE(app.waitForFinished(30000));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0) << option;
        const QString out = QString::fromUtf8(app.readAllStandardOutput());
        EXPECT_TRUE(QLatin1String(option) == QLatin1String("--help") ? out.startsWith("Usage: tamsel ")
                                                                     : out == "tamsel " TAMSEL_VERSION "\n")
            << out.toStdString();
    }

    const CliRun all = cli({"--help"});
    EXPECT_EQ(all.exitCode, 0);
    EXPECT_EQ(cli({"help"}).out, all.out);
    for (const char *global : {"--db FILE", "--port PATH", "--quiet", "--progress", "--verbose", "--version"})
        EXPECT_TRUE(all.out.contains(QStringLiteral("\n  %1 ").arg(QLatin1String(global)))) << global;
    const QStringList reports{"--csv FILE",  "--txt FILE", "--xls FILE",
                              "--xlsx FILE", "--pdf FILE", "--paper SIZE"};
    const struct {
        const char *command;
        QStringList options;
    } commands[] = {
        {"ports", {}},
        {"status", {"--json"}},
        {"download", QStringList{"--all", "--store NAME"} + reports + QStringList{"--json"}},
        {"list", {"--json"}},
        {"export", reports},
        {"set-clock", {}},
        {"backup", {}},
        {"restore", {"--reason TEXT"}},
    };
    const QStringList globals{"--db", "--port", "--quiet", "--progress", "--verbose"};
    QList<QStringList> examples;
    for (const auto &c : commands) {
        const QString command = QLatin1String(c.command);
        const CliRun own = cli({command, "--help"});
        EXPECT_EQ(own.exitCode, 0) << c.command;
        EXPECT_EQ(cli({"help", command}).out, own.out) << c.command;
        EXPECT_TRUE(own.out.startsWith("Usage: tamsel-cli [GLOBAL OPTIONS] " + command))
            << own.out.toStdString();
        // The options it lists are the command's own, each with its line of explanation.
        QStringList listed;
        static const QRegularExpression optionLine(QStringLiteral("^  (--[a-z]+(?: [A-Z]+)?)  +\\S"),
                                                   QRegularExpression::MultilineOption);
        for (auto it = optionLine.globalMatch(own.out); it.hasNext();)
            listed << it.next().captured(1);
        EXPECT_EQ(listed, c.options) << c.command;
        // An example of the command with its own options and the global ones only.
        const QString example = own.out.section(QStringLiteral("Example:\n  "), 1).section('\n', 0, 0);
        const QStringList words = example.split(' ', Qt::SkipEmptyParts);
        ASSERT_GE(words.size(), 2) << c.command;
        EXPECT_EQ(words[0], "tamsel-cli");
        EXPECT_TRUE(words.contains(command)) << example.toStdString();
        for (const QString &w : words) {
            if (w.startsWith("--")) {
                EXPECT_TRUE(globals.contains(w) ||
                            !c.options.filter(QRegularExpression("^" + w + "\\b")).isEmpty())
                    << c.command << ": " << w.toStdString();
            }
        }
        examples << words.mid(1);
    }
    // The examples that need only a logger and the database work as they stand, in this order.
    startLogger(41, 30);
    for (const QStringList &example : examples) {
        if (example.contains("download") || example.contains("export")) {
            const CliRun r = cli(QStringList{"--port", link} + example);
            EXPECT_EQ(r.exitCode, 0) << example.join(' ').toStdString() << ": " << r.err.toStdString();
        }
    }
    for (const QStringList &args : {QStringList{"help", "bogus"}, QStringList{"help", "list", "extra"},
                                    QStringList{"--quiet", "--progress", "list"}}) {
        const CliRun r = cli(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_EQ(r.errLines().size(), 1) << args.join(' ').toStdString();
    }
}

// Run without a terminal (cron, udev, a script), the program says nothing on standard error when all
// goes well: the README's cron line, run as cron runs it, mails nothing. Progress is a bar on a
// terminal, plain lines only when asked for, and --quiet keeps a terminal quiet too.
TEST_F(Cli, StandardErrorIsSilentWhenAllGoesWell) {
    startLogger(41, 250);
    const QString readme = QString::fromUtf8(readAll(QStringLiteral(TAMSEL_README)));
    static const QRegularExpression cronLine(QStringLiteral("^ *0 2 \\* \\* \\* (tamsel-cli .*)$"),
                                             QRegularExpression::MultilineOption);
    const auto m = cronLine.match(readme);
    ASSERT_TRUE(m.hasMatch()) << "no cron line in the README";
    // Cron hands the line to the shell with its escaped percent signs as plain ones.
    const QString command = m.captured(1).replace("\\%", "%").replace("/srv/reports", path("reports"));
    ASSERT_TRUE(QDir(home.path()).mkpath("reports"));
    QProcess cron;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.remove(QStringLiteral("QT_QPA_PLATFORM"));
    e.remove(QStringLiteral("DISPLAY"));
    e.insert(QStringLiteral("HOME"), home.path());
    e.insert(QStringLiteral("TAMSEL_PORT"), link);
    e.insert(QStringLiteral("PATH"), QFileInfo(QStringLiteral(TAMSEL_CLI_PATH)).path() + ":/usr/bin:/bin");
    cron.setProcessEnvironment(e);
    cron.setStandardInputFile(QProcess::nullDevice());
    cron.start(QStringLiteral("/bin/sh"), {"-c", command});
    ASSERT_TRUE(cron.waitForFinished(120000));
    EXPECT_EQ(cron.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(cron.readAllStandardError()), QString()) << "cron would mail this";
    EXPECT_TRUE(cron.readAllStandardOutput().isEmpty());
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    const QJsonObject logged = QJsonDocument::fromJson(readAll(path("tamsel-cli.log"))).object();
    EXPECT_EQ(logged["stored"].toObject()["name"].toString(), today);
    EXPECT_TRUE(readAll(path("reports/logger-" + today + ".pdf")).startsWith("%PDF"));

    // Asked for, the progress as lines, the last one the whole download.
    const CliRun lines = cli({"--port", link, "--progress", "download"});
    ASSERT_EQ(lines.exitCode, 0);
    ASSERT_FALSE(lines.errLines().isEmpty());
    EXPECT_EQ(lines.errLines().last(), msgf("msg115", {250, 250}));

    // On a terminal a bar, which --quiet leaves out.
    for (const bool quiet : {false, true}) {
        QProcess terminal;
        QProcessEnvironment te = QProcessEnvironment::systemEnvironment();
        te.insert(QStringLiteral("HOME"), home.path());
        terminal.setProcessEnvironment(te);
        const QString run = QStringLiteral("'%1' --port '%2' %3 download 2>&1 >/dev/null")
                                .arg(QStringLiteral(TAMSEL_CLI_PATH), link, quiet ? "--quiet" : "");
        terminal.start(QStringLiteral("script"), {"-qec", run, "/dev/null"});
        ASSERT_TRUE(terminal.waitForFinished(120000));
        EXPECT_EQ(terminal.exitCode(), 0) << quiet;
        const QString shown = QString::fromUtf8(terminal.readAllStandardOutput());
        if (quiet)
            EXPECT_EQ(shown, QString());
        else
            EXPECT_TRUE(shown.contains("] 100% " + msgf("msg115", {250, 250}))) << shown.toStdString();
    }
}

// A download that is whole prints its object also when storing it or writing a report failed after it,
// so a script learns what was stored (its id) and what was written; the exit status says what failed.
TEST_F(Cli, JsonTellsWhatWasStoredAndWrittenWhenAReportFailed) {
    startLogger(41, 120);
    const QString missing = path("no/such/dir/r.txt");
    const CliRun r = cli(
        {"--port", link, "download", "--store", "kept", "--txt", missing, "--csv", path("r.csv"), "--json"});
    EXPECT_EQ(r.exitCode, 6);
    EXPECT_EQ(r.errLines(), QStringList{msgf("msg268", {missing})});
    QJsonObject o = json(r);
    EXPECT_EQ(o["records"].toInt(), 120);
    EXPECT_EQ(o["stored"].toObject()["id"].toInt(),
              scalar(dbFile(), "select id from devicelist where name='kept'"));
    EXPECT_EQ(o["files"].toObject(), (QJsonObject{{"csv", path("r.csv")}}));
    EXPECT_EQ(o["failed"].toObject(), (QJsonObject{{"txt", missing}}));

    // Not stored, since the database refuses the samples: stored is null, the report is written.
    ASSERT_TRUE(edit(dbFile(), "create trigger full before insert on devicedata "
                               "begin select raise(fail, 'disk full'); end"));
    const CliRun s =
        cli({"--port", link, "download", "--store", "refused", "--csv", path("s.csv"), "--json"});
    EXPECT_EQ(s.exitCode, 5);
    o = json(s);
    EXPECT_TRUE(o["stored"].isNull());
    EXPECT_EQ(o["files"].toObject(), (QJsonObject{{"csv", path("s.csv")}}));

    // A download that could not be completed has no object to print.
    sim.setSilence(0, -1);
    const CliRun f = cli({"--port", link, "download", "--csv", path("f.csv"), "--json"});
    EXPECT_EQ(f.exitCode, 4);
    EXPECT_TRUE(f.out.isEmpty());
}

namespace {
// Waits until the process's standard error holds text; false when it ended first.
bool waitForError(QProcess &p, QByteArray &err, const QByteArray &text) {
    while (!err.contains(text)) {
        if (p.state() != QProcess::Running)
            return false;
        p.waitForReadyRead(100);
        err += p.readAllStandardError();
    }
    return true;
}
} // namespace

// An interrupt (Ctrl-C, or the service manager's SIGTERM) ends a run as an interrupt: said so, not
// blamed on the logger, nothing of the download stored or written and no temporary file left; the
// program ends by the signal, as a shell expects of it. Reports already in place stay.
TEST_F(Cli, AnInterruptIsSaidSoAndLeavesNoPartOfAFile) {
    sim.setAnswerDelay(100);
    startLogger(42, 2000);
    // Interrupted once the clock frame may be on its way, set-clock waits for the answer and says what
    // it was before it ends by the signal: the logger's clock is then set, and not said to be unset.
    sim.setClockOffset(3600);
    {
        QProcess p;
        ASSERT_TRUE(start(p, {"--port", link, "--verbose", "set-clock"}));
        QByteArray err;
        ASSERT_TRUE(waitForError(p, err, "SET_DEVICE_CLOCK")) << err.toStdString();
        ::kill(static_cast<pid_t>(p.processId()), SIGINT);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(p.exitCode(), SIGINT);
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), msg("msg032"));
        EXPECT_LE(std::llabs(sim.clockOffset()), 2);
    }

    const QDir out(path("out"));
    ASSERT_TRUE(out.mkpath("."));
    for (const int sig : {SIGINT, SIGTERM}) {
        QProcess p;
        ASSERT_TRUE(start(p, {"--port", link, "--progress", "download", "--store", "cut", "--txt",
                              out.filePath("cut.txt"), "--pdf", out.filePath("cut.pdf")}));
        QByteArray err;
        ASSERT_TRUE(waitForError(p, err, "Received ")) << err.toStdString();
        ::kill(static_cast<pid_t>(p.processId()), sig);
        ASSERT_TRUE(p.waitForFinished(60000));
        err += p.readAllStandardError();
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit) << "it did not end by the signal " << sig;
        EXPECT_EQ(p.exitCode(), sig);
        const QStringList lines = QString::fromUtf8(err).split('\n', Qt::SkipEmptyParts);
        EXPECT_EQ(lines.last(), msg("msg273")) << sig;
        EXPECT_EQ(out.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList())
            << sig;
        EXPECT_EQ(scalar(dbFile(), "select count(*) from devicelist"), 0) << sig;
    }

    // Interrupted while the reports of a large data set are written: those in place stay, the one being
    // written is thrown away and the rest are not begun; each is named.
    ASSERT_NO_FATAL_FAILURE(storeBig());
    QStringList args{"export", "big"};
    for (const char *k : {"csv", "xls", "pdf"})
        args << QStringLiteral("--%1").arg(QLatin1String(k))
             << out.filePath(QStringLiteral("big.%1").arg(QLatin1String(k)));
    QProcess p;
    ASSERT_TRUE(start(p, args));
    const auto hidden = [&] { return out.entryList({".big.*"}, QDir::Files | QDir::Hidden); };
    QElapsedTimer waited;
    waited.start();
    while (hidden().filter(".big.xls.").isEmpty() && p.state() == QProcess::Running &&
           waited.elapsed() < 60000)
        QThread::msleep(2);
    ASSERT_FALSE(hidden().isEmpty()) << "the export ended before the Excel report was begun";
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(hidden().isEmpty()) << hidden().join(' ').toStdString();
    const QString said = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    EXPECT_TRUE(QFileInfo::exists(out.filePath("big.csv")));
    EXPECT_FALSE(QFileInfo::exists(out.filePath("big.pdf")));
    EXPECT_TRUE(said.contains(msgf("msg422", {out.filePath("big.pdf")})));
    // The Excel report was either put in place before the signal came, and said so, or not written.
    const bool xls = QFileInfo::exists(out.filePath("big.xls"));
    EXPECT_NE(said.contains(msgf("msg422", {out.filePath("big.xls")})), xls) << said.toStdString();
}

// One program per port: while one run downloads, a second is told that the port is in use (exit 3) and
// sends the logger nothing; the first downloads whole. A serial program that locks the port keeps it
// as well, and once it lets go the port is the next run's.
TEST_F(Cli, OneProgramPerPort) {
    sim.setAnswerDelay(100);
    startLogger(42, 2000);
    QProcess first;
    ASSERT_TRUE(start(first, {"--port", link, "download", "--store", "whole", "--json"}));
    QElapsedTimer waited;
    waited.start();
    while (sim.requestCount(0x02) == 0 && first.state() == QProcess::Running && waited.elapsed() < 60000)
        QThread::msleep(5);
    ASSERT_GT(sim.requestCount(0x02), 0) << "the first run never downloaded";
    const int asked = sim.requests().size(), statusAsked = sim.requestCount(0x06);
    for (const char *command : {"status", "download", "set-clock"}) {
        const CliRun r = cli({"--port", link, QLatin1String(command)});
        EXPECT_EQ(r.exitCode, 3) << command;
        EXPECT_EQ(r.errLines(), QStringList{msgf("msg420", {link})}) << command;
    }
    EXPECT_EQ(first.state(), QProcess::Running) << "the first run ended before the others were refused";
    EXPECT_EQ(sim.requestCount(0x06), statusAsked) << "a refused run asked the logger";
    EXPECT_EQ(sim.requestCount(0x07), 0);
    ASSERT_TRUE(first.waitForFinished(120000));
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(first.readAllStandardOutput()).object()["records"].toInt(), 2000);
    EXPECT_GT(sim.requests().size(), asked);

    const int other = ::open(QFile::encodeName(link).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    const CliRun held = cli({"--port", link, "status"});
    EXPECT_EQ(held.exitCode, 3);
    EXPECT_EQ(held.errLines(), QStringList{msgf("msg420", {link})});
    ::close(other);
    EXPECT_EQ(cli({"--port", link, "status"}).exitCode, 0);
}

TEST_F(Cli, ProgramLinksNoWidgets) {
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(TAMSEL_CLI_PATH)});
    ASSERT_TRUE(ldd.waitForFinished());
    const QString libs = QString::fromUtf8(ldd.readAllStandardOutput());
    EXPECT_TRUE(libs.contains("libQt6Gui")) << libs.toStdString();
    EXPECT_FALSE(libs.contains("Widgets")) << libs.toStdString();
}

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The whole-file check is no part of opening: "check" does it on demand, with every data set read whole
// and against its digest; a store waits for the file to pass it.
TEST_F(Cli, CheckReadsEveryPageAndEveryDataSetAndAStoreWaitsForIt) {
    startLogger(42, 2000);
    for (const char *name : {"a", "b"})
        ASSERT_EQ(cli({"--port", link, "download", "--store", name}).exitCode, 0) << name;
    const CliRun sound = cli({"check"});
    EXPECT_EQ(sound.exitCode, 0) << sound.err.toStdString();
    EXPECT_EQ(sound.out, msgf("msg392", {dbFile(), 2, 2}) + '\n');

    // One sample of "b" changed behind the store's back: named, and the check fails.
    const int b = scalar(dbFile(), "select id from devicelist where name='b'");
    ASSERT_EQ(scalar(dbFile(), "select count(*) from devicedata"), 4000);
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(dbFile()).constData(), &db), SQLITE_OK);
        const QByteArray sql = "update devicedata set temp=temp+1 where id=(select max(id) from devicedata "
                               "where deviceid=" +
                               QByteArray::number(b) + ")";
        ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    const CliRun changed = cli({"check"});
    EXPECT_EQ(changed.exitCode, 5);
    EXPECT_TRUE(changed.out.isEmpty());
    EXPECT_EQ(failureLines(changed).filter(QRegularExpression("^(?!Checking )")),
              QStringList({msgf("msg395", {"b", b}), msgf("msg396", {dbFile(), 1})}));

    // A damaged page: found by the check, and a download is not stored into that file, though its
    // reports are written.
    ASSERT_TRUE(damageMiddlePage(dbFile()));
    const CliRun damaged = cli({"check"});
    EXPECT_EQ(damaged.exitCode, 5);
    ASSERT_FALSE(failureLines(damaged).isEmpty());
    EXPECT_TRUE(failureLines(damaged).last().startsWith(msgf("msg393", {dbFile(), QString()})))
        << damaged.err.toStdString();
    const QByteArray before = readAll(dbFile());
    const QString csv = path("c.csv");
    const CliRun store = cli({"--port", link, "download", "--store", "c", "--csv", csv, "--json"});
    EXPECT_EQ(store.exitCode, 5);
    EXPECT_TRUE(failureLines(store).contains(msgf("msg397", {dbFile()}))) << store.err.toStdString();
    // The download was whole: its object says that nothing was stored and what was written.
    EXPECT_TRUE(json(store)["stored"].isNull());
    EXPECT_EQ(json(store)["files"].toObject(), (QJsonObject{{"csv", csv}}));
    EXPECT_TRUE(QFileInfo::exists(csv));
    EXPECT_EQ(readAll(dbFile()), before);
}
