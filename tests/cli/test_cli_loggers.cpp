// Several loggers on one computer: the real tamsel-cli against simulated loggers on ports of their own,
// one of them failing half-way through its download.
#include "CliRunner.h"

#include "core/MessageFormat.h"
#include "core/mytamsel.h"
#include "tools/LoggerSimulator.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>

namespace {
// The stored names and their record counts, in name order.
QStringList storedSets(const QString &dbFile) {
    // The database is opened read-only, so looking never creates or changes it. If the file is
    // missing or the query cannot be prepared, the list stays empty and the comparison in the test
    // fails.
    QStringList rows;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(dbFile).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        // The count is a subquery for each set, so a set without any record would still be listed,
        // as "name:0", where an inner join would drop it.
        const char *sql = "select d.name, (select count(*) from devicedata where devicedata.deviceid = d.id) "
                          "from devicelist d order by d.name";
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                rows << QStringLiteral("%1:%2")
                            .arg(
                                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))))
                            .arg(sqlite3_column_int(st, 1));
        // SQLite wants the statement finalized before the connection closes. Finalizing a null
        // statement, as after a failed prepare, does nothing.
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}

// Members are destroyed in reverse order, so the simulators go before the temporary directory that
// holds their links. Keep home declared first.
class SeveralLoggers : public ::testing::Test {
protected:
    // The number ends up in the names of stored sets and report files: with "--store site", A1
    // becomes siteA1.
    struct Logger {
        const char *number, *user;
        int records;
    };
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        const Logger loggers[] = {{"A1", "Cold room", 120}, {"B2", "Freezer", 250}, {"C3", "Lab", 60}};
        for (const Logger &l : loggers) {
            auto sim = std::make_unique<LoggerSimulator>();
            sim->setModel(41);
            sim->setLimits(300, -100, 800, 200);
            sim->setNumberText(l.number);
            sim->setUserText(l.user);
            sim->generateHistory(l.records, 1718000000);
            const QString link = home.filePath(QStringLiteral("logger-%1").arg(QLatin1String(l.number)));
            // A fatal failure here ends SetUp, and the test body is then not run.
            ASSERT_TRUE(sim->start(link));
            links << link;
            sims.push_back(std::move(sim));
        }
    }
    // The ports reach the program as one colon-separated variable, in the order given, so a port
    // path must not contain a colon itself.
    CliRun cli(const QStringList &args, const QStringList &ports) {
        return runCli(home.path(), args, {"TAMSEL_PORT=" + ports.join(QLatin1Char(':'))});
    }
    QString dbFile() const { return home.filePath(QStringLiteral("Tamsel/tamsellog.db")); }

    QTemporaryDir home;
    std::vector<std::unique_ptr<LoggerSimulator>> sims;
    QStringList links;
};
} // namespace

TEST_F(SeveralLoggers, PortsListsEveryLoggerWithItsNumberAndUserText) {
    sims[2]->setShortStatus(100, -1); // this one never answers: listed by its port alone
    const QString absent = home.filePath(QStringLiteral("not-there"));
    // The ports are passed out of number order, with the absent one second, to show that the
    // listing follows the given order and drops only the port that does not exist.
    const CliRun r = cli({"ports"}, {links[1], absent, links[0], links[2]});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              QStringList({links[1] + "\tB2\tFreezer", links[0] + "\tA1\tCold room", links[2]}));

    const CliRun none = cli({"ports"}, {absent});
    EXPECT_EQ(none.exitCode, 3);
    EXPECT_TRUE(none.out.isEmpty());
}

TEST_F(SeveralLoggers, DownloadAllGoesOnPastALoggerThatFailsAndSaysSoInItsExitStatus) {
    sims[1]->setVanish(0x02, 1); // the second logger is pulled out after its second block
    const CliRun r = cli({"download", "--all", "--store", "site", "--csv", home.filePath("out.csv")}, links);
    // One failure decides the exit status, although the loggers before and after it were stored.
    // B2 leaves no partial set behind.
    EXPECT_EQ(r.exitCode, 4) << r.err.toStdString();
    EXPECT_EQ(storedSets(dbFile()), QStringList({"siteA1:120", "siteC3:60"}));
    EXPECT_EQ(failureLines(r),
              QStringList({links[1] + ": " + tsformat(mytamsel::text("en", "msg267"), {200, 250}),
                           tsformat(mytamsel::text("en", "msg501"), {2, 3})}));
    // Each logger's own report; nothing of the failed one.
    EXPECT_EQ(readAll(home.filePath("out-A1.csv")).count('\n'), 121);
    // One line more than there are records: 120 gives 121 and 60 gives 61.
    EXPECT_EQ(readAll(home.filePath("out-C3.csv")).count('\n'), 61);
    EXPECT_FALSE(QFileInfo::exists(home.filePath("out-B2.csv")));
    // The given path is only a pattern here: the number goes in before the suffix, and out.csv
    // itself is not written.
    EXPECT_FALSE(QFileInfo::exists(home.filePath("out.csv")));
    for (const QString &l : links)
        EXPECT_TRUE(r.out.contains("Port: " + l + "\n")) << r.out.toStdString();

    // Again, with the failed logger back: the names taken refuse the two stored, and the third is stored.
    sims[1]->clearFaults();
    sims[1]->plug();
    const CliRun again = cli({"download", "--all", "--store", "site", "--json"}, links);
    // B2 is stored this time, yet the two refused names still make the overall status 2.
    EXPECT_EQ(again.exitCode, 2) << again.err.toStdString();
    // The outcomes come in the order of the ports, so index 1 is B2.
    const QJsonArray outcomes = json(again).value("loggers").toArray();
    ASSERT_EQ(outcomes.size(), 3) << again.out.toStdString();
    EXPECT_EQ(outcomes[0].toObject().value("exit_status").toInt(), 2);
    EXPECT_EQ(outcomes[0].toObject().value("port").toString(), links[0]);
    EXPECT_FALSE(outcomes[0].toObject().value("failure").toString().isEmpty());
    EXPECT_EQ(outcomes[1].toObject().value("exit_status").toInt(), 0);
    EXPECT_EQ(outcomes[1].toObject().value("stored").toObject().value("name").toString(), "siteB2");
    EXPECT_EQ(outcomes[1].toObject().value("records").toInt(), 250);
    EXPECT_EQ(outcomes[2].toObject().value("exit_status").toInt(), 2);
    // The counts of A1 and C3 are unchanged: a refused name neither adds to nor replaces the
    // stored set.
    EXPECT_EQ(storedSets(dbFile()), QStringList({"siteA1:120", "siteB2:250", "siteC3:60"}));

    // Every logger there and sound: status 0.
    const CliRun whole = cli({"download", "--all", "--store", "again"}, links);
    EXPECT_EQ(whole.exitCode, 0) << whole.err.toStdString();
    // Three sets named from "site" and three from "again".
    EXPECT_EQ(storedSets(dbFile()).size(), 6);
    EXPECT_EQ(cli({"download", "--all"}, {home.filePath("none")}).exitCode, 3);
}

int main(int argc, char **argv) {
    // Qt expects its application object to outlive the code that uses it, so it is made before the
    // tests run and lives until main returns.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
