// Several desks on one server, each a process of its own (store_desk): the name goes to one of them,
// a desk that loses the server keeps nothing, and no desk ever sees half a data set.
#include <gtest/gtest.h>

#include "PgServer.h"

#include <QProcess>
#include <memory>

namespace {
class Desk {
public:
    explicit Desk(const QString &uri) {
        m_p.setStandardErrorFile(QProcess::nullDevice());
        m_p.start(QStringLiteral(STORE_DESK), {uri});
    }
    ~Desk() {
        if (m_p.state() != QProcess::NotRunning) {
            m_p.kill();
            m_p.waitForFinished();
        }
    }
    bool ready() { return line() == "ready"; }
    void send(const QByteArray &command) {
        m_p.write(command + '\n');
        m_p.waitForBytesWritten();
    }
    // The desk's next answer ("" when it gave none within two minutes).
    QByteArray line() {
        while (!m_p.canReadLine())
            if (!m_p.waitForReadyRead(120000))
                return QByteArray();
        return m_p.readLine().trimmed();
    }
    bool canReadLine() { return m_p.canReadLine(); }
    // Whether an answer has come (looking for a moment).
    bool answered() { return m_p.canReadLine() || (m_p.waitForReadyRead(5) && m_p.canReadLine()); }
    void kill() {
        m_p.kill();
        m_p.waitForFinished();
    }

private:
    QProcess m_p;
};

class Desks : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_POSTGRES();
        server = &PgServer::shared();
        database = server->freshDatabase();
        ASSERT_FALSE(database.isEmpty());
        ASSERT_EQ(checkServer(server->config(database)).problem, ServerProblem::None);
        uri = server->uri().replace(QStringLiteral("/tamsel?"), QStringLiteral("/%1?").arg(database));
    }
    std::unique_ptr<Desk> desk() {
        auto d = std::make_unique<Desk>(uri);
        EXPECT_TRUE(d->ready());
        return d;
    }
    long long count(const QString &sql) { return server->query(sql, database).toLongLong(); }
    // Until the desk's statement waits for a lock another holds: true; false when it answered instead.
    bool untilItWaits(Desk &waiter) {
        while (count(QStringLiteral("select count(*) from pg_stat_activity where application_name='tamsel' "
                                    "and wait_event_type='Lock'")) == 0)
            if (waiter.answered())
                return false;
        return true;
    }
    // The data sets of that name, each with all its rows.
    ::testing::AssertionResult storedWhole(const char *name, long long sets, long long samples) {
        const long long n =
            count(QStringLiteral("select count(*) from devicelist where name='%1'").arg(name));
        const long long rows = count(QStringLiteral("select count(*) from devicedata d join devicelist l on "
                                                    "l.id=d.deviceid where l.name='%1'")
                                         .arg(name));
        const long long other = count(QStringLiteral(
            "select count(*) from devicedata where deviceid not in (select id from devicelist)"));
        if (n == sets && rows == sets * samples && other == 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << name << ": " << n << " sets, " << rows << " samples, " << other << " samples of no set";
    }

    PgServer *server = nullptr;
    QString database, uri;
};

// Holds a lock on the digest table, so that a store stops just before its last row.
class DigestLock {
public:
    explicit DigestLock(const PgServer &server, const QString &database) {
        const QByteArray info = QStringLiteral("host=%1 port=%2 dbname=%3 user=tamsel")
                                    .arg(server.socketDir())
                                    .arg(server.port())
                                    .arg(database)
                                    .toUtf8();
        m_conn = PQconnectdb(info.constData());
        PGresult *r = PQexec(m_conn, "begin; lock table devicedigest in access exclusive mode");
        m_ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
    }
    ~DigestLock() { release(); }
    bool ok() const { return m_ok; }
    void release() {
        PQfinish(m_conn);
        m_conn = nullptr;
    }

private:
    PGconn *m_conn = nullptr;
    bool m_ok = false;
};
} // namespace

TEST_F(Desks, TwoDesksStoringOneNameAtOnce) {
    for (int run = 0; run < 4; ++run) {
        auto a = desk(), b = desk();
        const QByteArray name = "same" + QByteArray::number(run);
        // Small enough that the loser's wait for the winner's commit stays within the lock timeout on a
        // slow machine.
        a->send("store " + name + " 16000");
        b->send("store " + name + " 16000");
        const QByteArray answers[] = {a->line(), b->line()};
        const int ok = int(answers[0] == "finish Ok") + int(answers[1] == "finish Ok");
        const int taken = int(answers[0] == "store NameTaken") + int(answers[1] == "store NameTaken");
        EXPECT_TRUE(ok == 1 && taken == 1) << answers[0].constData() << " / " << answers[1].constData();
        EXPECT_TRUE(storedWhole(name.constData(), 1, 16000));
    }
}

// The second desk waits on the name until the first commits (taken) or dies (free).
TEST_F(Desks, TheSecondDeskWaitsForTheFirstOnTheName) {
    for (const bool firstCommits : {true, false}) {
        const char *name = firstCommits ? "waited" : "freed";
        auto first = desk(), second = desk();
        first->send(QByteArray("begin ") + name);
        ASSERT_EQ(first->line(), "begin Ok");
        second->send(QByteArray("store ") + name + " 100");
        EXPECT_TRUE(untilItWaits(*second)) << "the second desk did not wait for the first";
        if (firstCommits) {
            first->send("finish 200");
            EXPECT_EQ(first->line(), "finish Ok");
            EXPECT_EQ(second->line(), "store NameTaken");
            EXPECT_TRUE(storedWhole(name, 1, 200));
        } else {
            first->kill();
            EXPECT_EQ(second->line(), "finish Ok");
            EXPECT_TRUE(storedWhole(name, 1, 100));
        }
    }
}

// A desk that loses the server in the middle of a store is told so, and nothing of it is kept.
TEST_F(Desks, ADeskThatLosesTheServerMidStoreKeepsNothing) {
    for (const bool crash : {false, true}) {
        const char *name = crash ? "crashed" : "cut";
        auto d = desk();
        {
            DigestLock lock(*server, database);
            ASSERT_TRUE(lock.ok());
            d->send(QByteArray("store ") + name + " 64000");
            ASSERT_TRUE(untilItWaits(*d)); // every sample is written, the commit has not come
            if (crash) {
                server->crash();
            } else {
                ASSERT_TRUE(
                    server->sql(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity "
                                               "where application_name='tamsel'")));
            }
            EXPECT_EQ(d->line(), "finish Failed") << name;
        }
        if (crash) {
            ASSERT_TRUE(server->restart());
        }
        EXPECT_TRUE(storedWhole(name, 0, 64000));
        // The same desk reconnects and stores.
        d->send(QByteArray("store ") + name + " 10");
        EXPECT_EQ(d->line(), "finish Ok") << name;
        EXPECT_TRUE(storedWhole(name, 1, 10));
    }
}

// A desk reading while another stores sees the name only with all its rows.
TEST_F(Desks, AReaderNeverSeesHalfADataSet) {
    auto writer = desk(), reader = desk();
    {
        DigestLock lock(*server, database);
        ASSERT_TRUE(lock.ok());
        reader->send("watch big");
        ASSERT_EQ(reader->line(), "absent");
        writer->send("store big 64000");
        ASSERT_TRUE(untilItWaits(*writer)); // the rows are written, not committed
        while (reader->canReadLine())
            reader->line();
        ASSERT_EQ(reader->line(), "still absent"); // read again while the rows are there
        lock.release();
    }
    EXPECT_EQ(writer->line(), "finish Ok");
    QByteArray last;
    do
        last = reader->line();
    while (last == "still absent");
    EXPECT_EQ(last, "whole 64000");
}
