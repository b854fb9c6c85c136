// tamsel-cli with --db postgresql://…: the real program stores on a private test server what it
// stores in the file, refuses a taken name there too, and never shows the address's password.
#include "CliRunner.h"

#include "core/mytamsel.h"
#include "store/PgStore.h"
#include "tests/store/PgServer.h"
#include "tools/LoggerSimulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <memory>

namespace {
class CliServer : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_POSTGRES();
        ASSERT_TRUE(home.isValid());
        ASSERT_GT(PgServer::shared().port(), 0);
        link = home.filePath(QStringLiteral("logger"));
        sim.setModel(42);
        sim.setLimits(300, -100, 800, 200);
        sim.generateHistory(180, 1718000000);
        ASSERT_TRUE(sim.start(link));
    }
    CliRun cli(const QStringList &args) { return runCli(home.path(), QStringList{"--port", link} + args); }
    QString path(const QString &name) const { return home.filePath(name); }
    static QString uri(const QString &database) {
        const PgServer &s = PgServer::shared();
        return QStringLiteral("postgresql://tamsel:%1@127.0.0.1:%2/%3?sslmode=disable")
            .arg(s.password())
            .arg(s.port())
            .arg(database);
    }

    QTemporaryDir home;
    LoggerSimulator sim;
    QString link;
};
} // namespace

TEST_F(CliServer, StoresOnTheServerWhatItStoresInTheFile) {
    const QString db = PgServer::shared().freshDatabase();
    ASSERT_FALSE(db.isEmpty());
    const CliRun onServer =
        cli({"--db", uri(db), "download", "--store", "cold.1", "--csv", path("server.csv"), "--json"});
    ASSERT_EQ(onServer.exitCode, 0) << onServer.err.toStdString();
    const CliRun inFile = cli({"--db", path("local.db"), "download", "--store", "cold.1"});
    ASSERT_EQ(inFile.exitCode, 0) << inFile.err.toStdString();

    // Another desk's connection finds every sample the logger sent.
    PgStore desk(PgServer::shared().config(db));
    ASSERT_TRUE(desk.open());
    int id = -1;
    QByteArray name = "cold.1", found;
    ASSERT_EQ(desk.find(&name, &id, &found), DbResult::Ok);
    status_response st{};
    auto dev = std::make_unique<tamseldevice>(tamseldevice::WorkingCopy{});
    bool failTemp = true, failHumi = true;
    ASSERT_EQ(desk.load(id, st, *dev, failTemp, failHumi), DbResult::Ok);
    ASSERT_EQ(dev->iDowntempCount, 180);
    const auto temp = sim.historyTemp(), humi = sim.historyHumi();
    for (int i = 0; i < 180; ++i) {
        ASSERT_EQ(dev->temp[i], temp[i]) << i;
        ASSERT_EQ(dev->humi[i], humi[i]) << i;
    }
    EXPECT_EQ(desk.check(id, st, *dev).kind, RecordCheck::Verified);

    // The server's listing and export are the file's.
    for (const char *command : {"list"}) {
        const CliRun a = cli({"--db", uri(db), command, "--json"});
        const CliRun b = cli({"--db", path("local.db"), command, "--json"});
        ASSERT_EQ(a.exitCode, 0) << a.err.toStdString();
        EXPECT_EQ(a.out, b.out);
    }
    const CliRun exported = cli({"--db", uri(db), "export", "cold.1", "--csv", path("export.csv")});
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    EXPECT_EQ(readAll(path("export.csv")), readAll(path("server.csv")));

    // A taken name is refused before the logger is asked, as in the file.
    sim.clearRequests();
    const CliRun taken = cli({"--db", uri(db), "download", "--store", "cold.1"});
    EXPECT_EQ(taken.exitCode, 2);
    EXPECT_EQ(taken.err.trimmed(), msg("msg023"));
    EXPECT_EQ(sim.requestCount(0x01), 0);
}

// A set stored short on the server (as the window stores one) says so in the program as it does from
// the file: listed with both counts, exported with the line, its rows matching their digest.
TEST_F(CliServer, ASetStoredShortSaysSoFromTheServer) {
    const QString db = PgServer::shared().freshDatabase();
    ASSERT_FALSE(db.isEmpty());
    const CliRun downloaded = cli({"--db", uri(db), "download", "--store", "whole"});
    ASSERT_EQ(downloaded.exitCode, 0) << downloaded.err.toStdString();
    PgStore desk(PgServer::shared().config(db));
    ASSERT_TRUE(desk.open());
    int id = -1;
    QByteArray name = "whole", found;
    ASSERT_EQ(desk.find(&name, &id, &found), DbResult::Ok);
    status_response st{};
    auto dev = std::make_unique<tamseldevice>(tamseldevice::WorkingCopy{});
    bool failTemp = true, failHumi = true;
    ASSERT_EQ(desk.load(id, st, *dev, failTemp, failHumi), DbResult::Ok);
    dev->iDowntempCount = dev->iDownhumiCount = 100; // 100 of the 180 announced arrived
    dev->data_number = 180;
    int cut = -1;
    ASSERT_EQ(desk.beginStore("cut", st, &cut), StoreStart::Ok);
    ASSERT_EQ(desk.finishStore(cut, *dev), DbResult::Ok);

    const QString line = msgf("msg300", {100, 180});
    const CliRun listed = cli({"--db", uri(db), "list", "--json"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    const QJsonArray sets = json(listed).value("datasets").toArray();
    ASSERT_EQ(sets.size(), 2);
    EXPECT_FALSE(sets[0].toObject().contains("announced")) << "a whole download says nothing new";
    EXPECT_EQ(sets[1].toObject().value("records").toInt(), 100);
    EXPECT_EQ(sets[1].toObject().value("announced").toInt(), 180);
    const CliRun exported = cli({"--db", uri(db), "export", "cut", "--txt", path("cut.txt")});
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    EXPECT_TRUE(exported.errLines().contains(line)) << exported.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(readAll(path("cut.txt"))).contains(line));
    // Every set read whole gives its stored digest (a changed one would end the check with 5).
    const CliRun checked = cli({"--db", uri(db), "check"});
    EXPECT_EQ(checked.exitCode, 0) << checked.err.toStdString();
}

TEST_F(CliServer, AServerThatCannotBeUsedExitsFiveWithItsReasonAndWithoutThePassword) {
    const PgServer &s = PgServer::shared();
    const QString secret = QStringLiteral("not-the-password-%1").arg(s.port());
    const auto address = [&](const QString &password, int port, const QString &database) {
        return QStringLiteral("postgresql://tamsel:%1@127.0.0.1:%2/%3?sslmode=disable")
            .arg(password)
            .arg(port)
            .arg(database);
    };
    const int nobody = PgServer::freePort();
    const struct {
        QString address, named;
        const char *reason;
    } cases[] = {
        {address(secret, s.port(), "tamsel"), QStringLiteral("tamsel@127.0.0.1:%1/tamsel").arg(s.port()),
         "msg288"},
        {address(s.password(), s.port(), "nosuchdatabase"),
         QStringLiteral("tamsel@127.0.0.1:%1/nosuchdatabase").arg(s.port()), "msg289"},
        {address(secret, nobody, "tamsel"), QStringLiteral("tamsel@127.0.0.1:%1/tamsel").arg(nobody),
         "msg287"},
    };
    for (const auto &c : cases) {
        const CliRun r = cli({"--db", c.address, "list"});
        EXPECT_EQ(r.exitCode, 5) << c.reason;
        ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
        EXPECT_EQ(r.errLines()[0], msgf("msg275", {c.named}) + QLatin1Char(' ') + msg(c.reason));
        EXPECT_FALSE(r.err.contains(secret)) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(s.password())) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

// On a server the program's news names the server, as the window's does: a store the server refused
// is not said to have failed in "the local database".
TEST_F(CliServer, NewsOfTheServerNamesTheServer) {
    const QString db = PgServer::shared().freshDatabase();
    ASSERT_EQ(cli({"--db", uri(db), "list"}).exitCode, 0); // creates the tables
    ASSERT_TRUE(PgServer::shared().sql(QStringLiteral("create function refuse() returns trigger language "
                                                      "plpgsql as $$begin raise exception 'full'; end$$"),
                                       db));
    ASSERT_TRUE(PgServer::shared().sql(
        QStringLiteral(
            "create trigger refuse before insert on devicedigest for each row execute function refuse()"),
        db));
    const CliRun r = cli({"--db", uri(db), "download", "--store", "refused"});
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(r.errLines().last(), msg("msg280")) << r.err.toStdString();
}

// An address that names no TLS mode requires TLS, as a new server setting of the window does; a
// connection without TLS is said to be one in the developer log.
TEST_F(CliServer, TlsIsRequiredUnlessTheAddressSaysOtherwise) {
    const QString db = PgServer::shared().freshDatabase();
    QString plain = uri(db);
    plain.remove(QStringLiteral("?sslmode=disable"));
    const CliRun required = cli({"--db", plain, "list"});
    EXPECT_EQ(required.exitCode, 5);
    EXPECT_TRUE(required.err.trimmed().endsWith(msg("msg290"))) << required.err.toStdString();
    const CliRun unencrypted = cli({"--verbose", "--db", uri(db), "list"});
    EXPECT_EQ(unencrypted.exitCode, 0) << unencrypted.err.toStdString();
    EXPECT_TRUE(
        unencrypted.err.contains("connected without TLS: the password and the data are not encrypted"))
        << unencrypted.err.toStdString();
    EXPECT_FALSE(unencrypted.err.contains(PgServer::shared().password()));
}

// backup and restore on the server: the same backup file as the local database's, and what a
// restore replaces is kept beside the local database.
TEST_F(CliServer, BackupAndRestoreOnTheServer) {
    const QString db = PgServer::shared().freshDatabase();
    ASSERT_EQ(cli({"--db", uri(db), "download", "--store", "first"}).exitCode, 0);
    const QString backup = path("server.tamseldat");
    CliRun r = cli({"--db", uri(db), "backup", backup});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(cli({"--db", uri(db), "download", "--store", "second"}).exitCode, 0);
    r = cli({"--db", uri(db), "restore", backup});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList kept = QDir(home.filePath("Tamsel")).entryList({"tamsellog-*.tamseldat"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(r.out.startsWith(
        msgf("msg299", {QStringLiteral("tamsel@127.0.0.1:%1/%2").arg(PgServer::shared().port()).arg(db)})))
        << r.out.toStdString();
    EXPECT_EQ(PgServer::shared().query(QStringLiteral("select string_agg(name, ',') from devicelist"), db),
              QStringLiteral("first"));
    // The local database takes the server's backup as it is.
    r = cli({"restore", backup});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(cli({"export", "first", "--csv", path("first.csv")}).exitCode, 0);
}

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
