// The server engine's connection: what a user is told when the server cannot be used, and the tables.
#include <gtest/gtest.h>

#include "PgServer.h"
#include "analysis/AnalysisText.h"
#include "core/mytamsel.h"
#include "store/PgStore.h"

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <ostream>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The problems by name in failure messages.
void PrintTo(ServerProblem p, std::ostream *os) {
    static const char *const names[] = {"None", "Unreachable", "Refused",    "WrongPassword", "NoDatabase",
                                        "Tls",  "NoTables",    "BadAddress", "Failed"};
    *os << names[static_cast<int>(p)];
}

namespace {
QString tableCount(PgServer &server, const QString &database) {
    return server.query(QStringLiteral("select count(to_regclass(t)) from unnest(array['devicelist',"
                                       "'deviceattribute','devicetotaldata','devicedata','devicedigest']) t"),
                        database);
}
} // namespace

TEST(PgConnect, EachProblemIsToldApart) {
    REQUIRE_POSTGRES();
    PgServer &server = PgServer::shared();
    ASSERT_GT(server.port(), 0);
    static bool roles = server.createRole(QStringLiteral("reader"), QStringLiteral("rpw"), false) &&
                        server.createRole(QStringLiteral("desk"), QStringLiteral("dpw"), false);
    ASSERT_TRUE(roles);
    // "desk" may not create tables but may use them where they exist.
    const QString prepared = server.freshDatabase();
    ASSERT_EQ(checkServer(server.config(prepared)).problem, ServerProblem::None);
    ASSERT_TRUE(
        server.sql(QStringLiteral("grant select,insert,update,delete,truncate on all tables in schema "
                                  "public to desk"),
                   prepared));

    const struct {
        const char *what;
        std::function<void(ServerConfig &)> change;
        ServerProblem problem;
    } cases[] = {
        {"the test server", [](ServerConfig &) {}, ServerProblem::None},
        {"its address", [&](ServerConfig &c) { c.uri = server.uri(); }, ServerProblem::None},
        {"nothing at that port", [](ServerConfig &c) { c.port = PgServer::freePort(); },
         ServerProblem::Refused},
        {"a name that does not resolve",
         [](ServerConfig &c) { c.host = QStringLiteral("nosuchhost.invalid"); }, ServerProblem::Unreachable},
        {"a wrong password", [](ServerConfig &c) { c.password = QStringLiteral("wrong"); },
         ServerProblem::WrongPassword},
        {"no password", [](ServerConfig &c) { c.password.clear(); }, ServerProblem::WrongPassword},
        {"an unknown user",
         [](ServerConfig &c) {
             c.user = QStringLiteral("nobody");
             c.password = QStringLiteral("x");
         },
         ServerProblem::WrongPassword},
        {"a wrong password in the address",
         [&](ServerConfig &c) { c.uri = server.uri().replace(server.password(), QStringLiteral("wrong")); },
         ServerProblem::WrongPassword},
        {"a database that does not exist", [](ServerConfig &c) { c.database = QStringLiteral("nosuchdb"); },
         ServerProblem::NoDatabase},
        {"TLS required of a server without it",
         [](ServerConfig &c) { c.sslmode = QStringLiteral("require"); }, ServerProblem::Tls},
        {"a user who may not create the missing tables",
         [](ServerConfig &c) {
             c.user = QStringLiteral("reader");
             c.password = QStringLiteral("rpw");
         },
         ServerProblem::NoTables},
        {"a user who may not create tables, where they exist",
         [&](ServerConfig &c) {
             c.database = prepared;
             c.user = QStringLiteral("desk");
             c.password = QStringLiteral("dpw");
         },
         ServerProblem::None},
    };
    for (const auto &c : cases) {
        const QString database = server.freshDatabase();
        ServerConfig config = server.config(database);
        c.change(config);
        if (!config.uri.isEmpty())
            config.uri.replace(QStringLiteral("/tamsel?"), QStringLiteral("/%1?").arg(database));
        PgStore store(config);
        EXPECT_EQ(store.open(), c.problem == ServerProblem::None) << c.what;
        EXPECT_EQ(store.lastCheck().problem, c.problem)
            << c.what << ": " << store.lastCheck().detail.toStdString();
        EXPECT_EQ(checkServer(config).problem, c.problem) << c.what;
        if (c.problem != ServerProblem::None) {
            EXPECT_FALSE(store.lastCheck().detail.isEmpty()) << c.what;
        }
        EXPECT_FALSE(store.lastCheck().detail.contains(server.password())) << c.what;
    }
    // A user refused the tables leaves none behind; a good start leaves all five.
    const QString database = server.freshDatabase();
    ServerConfig reader = server.config(database);
    reader.user = QStringLiteral("reader");
    reader.password = QStringLiteral("rpw");
    EXPECT_EQ(checkServer(reader).problem, ServerProblem::NoTables);
    EXPECT_EQ(tableCount(server, database), QStringLiteral("0"));
    EXPECT_EQ(checkServer(server.config(database)).problem, ServerProblem::None);
    EXPECT_EQ(tableCount(server, database), QStringLiteral("5"));
}

// The TLS mode asked for is the one used: required by default, and verify-full checks the server's
// certificate against the certificate authority's that the settings name.
TEST(PgConnect, TlsIsRequiredByDefaultAndChecksTheCertificateWhenAsked) {
    REQUIRE_POSTGRES();
    PgServer tls;
    ASSERT_TRUE(tls.enableTls());
    ASSERT_TRUE(tls.start());
    const struct {
        const char *what;
        const char *mode; // nullptr: a new setting's default
        QString cafile;
        ServerProblem problem;
        bool unencrypted;
    } cases[] = {
        {"the default", nullptr, {}, ServerProblem::None, false},
        {"verify-full with the server's certificate authority", "verify-full", tls.caFile(),
         ServerProblem::None, false},
        {"verify-full with a certificate authority that signed nothing of it", "verify-full",
         tls.otherCaFile(), ServerProblem::Tls, false},
        {"off", "disable", {}, ServerProblem::None, true},
    };
    for (const auto &c : cases) {
        ServerConfig config = tls.config();
        config.sslmode = c.mode ? QString::fromLatin1(c.mode) : ServerConfig().sslmode;
        config.cafile = c.cafile;
        const ServerCheck check = checkServer(config);
        EXPECT_EQ(check.problem, c.problem) << c.what << ": " << check.detail.toStdString();
        EXPECT_EQ(check.unencrypted, c.unencrypted) << c.what;
    }
    // A server that offers no TLS is refused the password by default, not sent it in plain text.
    ServerConfig plain = PgServer::shared().config();
    plain.sslmode = ServerConfig().sslmode;
    EXPECT_EQ(checkServer(plain).problem, ServerProblem::Tls);
    plain.uri = PgServer::shared().uri().remove(QStringLiteral("?sslmode=disable"));
    EXPECT_EQ(checkServer(plain).problem, ServerProblem::Tls) << "an address without a TLS mode";
}

// A field is a value, never a connection string: a database name that names another host and port
// must not make the desk connect there (with the stored password).
TEST(PgConnect, EveryFieldIsAValueOfItsOwn) {
    REQUIRE_POSTGRES();
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len), 0);
    ServerConfig config = PgServer::shared().config();
    config.database = QStringLiteral("dbname=tamsel host=127.0.0.1 port=%1").arg(ntohs(a.sin_port));
    const ServerCheck check = checkServer(config);
    const int reached = ::accept(listener, nullptr, nullptr); // a connection already made is waiting here
    EXPECT_LT(reached, 0) << "the desk connected to the host the database name named";
    if (reached >= 0)
        ::close(reached);
    ::close(listener);
    EXPECT_EQ(check.problem, ServerProblem::NoDatabase) << check.detail.toStdString();
}

// An address that cannot be read is said to be one (not "nothing at that port"), and neither the
// check nor its detail carries any of it: libpq's own reason quotes the address, password and all.
TEST(PgConnect, AMalformedAddressIsToldAndNeverRepeated) {
    for (const char *uri :
         {"postgresql://desk:s3cret@[127.0.0.1/tamsel", "postgresql://desk:s3cret@host:port/db",
          "postgresql://desk:s3cret@127.0.0.1/tamsel?sslmode"}) {
        ServerConfig c;
        c.uri = QString::fromLatin1(uri);
        const ServerCheck check = checkServer(c);
        EXPECT_EQ(check.problem, ServerProblem::BadAddress) << uri;
        EXPECT_FALSE(check.detail.contains(QStringLiteral("s3cret"))) << uri;
        EXPECT_FALSE(c.describe().contains(QStringLiteral("s3cret"))) << uri;
    }
}

TEST(PgConnect, DescriptionsNeverCarryThePassword) {
    ServerConfig c;
    c.host = QStringLiteral("db.lab");
    c.port = 5433;
    c.database = QStringLiteral("archive");
    c.user = QStringLiteral("desk1");
    c.password = QStringLiteral("s3cret");
    EXPECT_EQ(c.describe(), QStringLiteral("desk1@db.lab:5433/archive"));
    c.uri = QStringLiteral("postgresql://desk2:s3cret@db2.lab:6000/other?sslmode=require");
    EXPECT_EQ(c.describe(), QStringLiteral("desk2@db2.lab:6000/other"));
    c.uri = QStringLiteral("postgresql://desk2:s3cret@[broken");
    EXPECT_FALSE(c.describe().contains(QStringLiteral("s3cret"))) << c.describe().toStdString();
}

// Two desks starting on an empty database at the same moment both get their tables.
TEST(PgConnect, DesksStartingAtOnceBothSucceed) {
    REQUIRE_POSTGRES();
    PgServer &server = PgServer::shared();
    for (int run = 0; run < 8; ++run) {
        const ServerConfig config = server.config(server.freshDatabase());
        ServerProblem a = ServerProblem::Failed, b = ServerProblem::Failed;
        std::thread first([&] { a = checkServer(config).problem; });
        std::thread second([&] { b = checkServer(config).problem; });
        first.join();
        second.join();
        EXPECT_EQ(a, ServerProblem::None) << run;
        EXPECT_EQ(b, ServerProblem::None) << run;
    }
}

// A backup that cannot be completed leaves the file that was there; the next call reconnects.
TEST(PgBackup, AnUnfinishedBackupLeavesTheOldFile) {
    REQUIRE_POSTGRES();
    PgServer &server = PgServer::shared();
    const QString database = server.freshDatabase();
    PgStore store(server.config(database));
    ASSERT_TRUE(store.open());
    tamseldevice dev;
    dev.iDowntempCount = dev.iDownhumiCount = 10;
    int id = -1;
    ASSERT_EQ(store.beginStore("one", status_response{}, &id), StoreStart::Ok);
    ASSERT_EQ(store.finishStore(id, dev), DbResult::Ok);

    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("copy.tamseldat"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the last backup");
    }
    ASSERT_TRUE(server.sql(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where "
                                          "application_name='tamsel' and datname='%1'")
                               .arg(database)));
    EXPECT_FALSE(store.backup(target));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "the last backup");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("copy.tamseldat")});
    EXPECT_TRUE(store.backup(target));
    EXPECT_TRUE(isrestoresource(target));
}

namespace {
// A link between the store and the server that, once armed, is cut at the next COMMIT: before it reaches
// the server (the server never commits), or right after the server has answered it and before that
// answer reaches the store (the server has kept the data set, the desk never heard so). Everything else
// is passed through untouched.
class CutAtCommit {
public:
    enum When { BeforeTheServer, AfterTheServer };
    CutAtCommit(int serverPort, When when) : m_serverPort(serverPort), m_when(when) {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = loopback(0);
        socklen_t len = sizeof a;
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(m_listen, 8);
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_accepting = std::thread([this] { accept(); });
    }
    ~CutAtCommit() {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_accepting.join();
        for (std::thread &t : m_links)
            t.join();
    }
    int port() const { return m_port; }
    void arm() { m_armed = true; }
    bool cut() const { return m_cut; }

private:
    static sockaddr_in loopback(int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        return a;
    }
    void accept() {
        for (;;) {
            const int desk = ::accept(m_listen, nullptr, nullptr);
            if (desk < 0 || m_stop)
                return;
            m_links.emplace_back([this, desk] { pass(desk); });
        }
    }
    void pass(int desk) {
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in a = loopback(m_serverPort);
        if (::connect(server, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0) {
            ::close(desk);
            ::close(server);
            return;
        }
        // The simple query "COMMIT": type, length 11, the text and its terminating zero.
        static const QByteArray commit("Q\0\0\0\x0b"
                                       "COMMIT\0",
                                       12);
        bool committing = false;
        char buf[65536];
        for (;;) {
            pollfd fds[2] = {{desk, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(fds, 2, 200) < 0 || m_stop)
                break;
            if (fds[0].revents) {
                const ssize_t n = ::read(desk, buf, sizeof buf);
                if (n <= 0)
                    break;
                if (m_armed && !m_cut && QByteArray::fromRawData(buf, static_cast<int>(n)).contains(commit)) {
                    if (m_when == BeforeTheServer) { // the server never sees it
                        m_cut = true;
                        break;
                    }
                    committing = true;
                }
                if (::write(server, buf, n) != n)
                    break;
            }
            if (fds[1].revents) {
                const ssize_t n = ::read(server, buf, sizeof buf);
                if (n <= 0)
                    break;
                if (committing) { // the server has answered: the desk does not get to hear it
                    m_cut = true;
                    break;
                }
                if (::write(desk, buf, n) != n)
                    break;
            }
        }
        ::close(desk);
        ::close(server);
    }

    int m_serverPort;
    When m_when;
    int m_listen = -1, m_port = -1;
    std::atomic<bool> m_stop{false}, m_armed{false}, m_cut{false};
    std::thread m_accepting;
    std::vector<std::thread> m_links;
};
} // namespace

// A COMMIT whose answer was lost with the connection is not called a failure when the server kept the
// data set, and not called stored when it never reached the server: the desk looks, on a fresh
// connection, before it says what happened.
TEST(PgStoreCommit, AConnectionLostAtTheCommitSaysWhatTheServerKept) {
    REQUIRE_POSTGRES();
    PgServer &server = PgServer::shared();
    struct Case {
        const char *name;
        CutAtCommit::When when;
        DbResult said;
        const char *rowsKept, *namesKept;
    } cases[] = {
        {"answer lost", CutAtCommit::AfterTheServer, DbResult::Ok, "50", "1"},
        {"commit lost", CutAtCommit::BeforeTheServer, DbResult::Failed, "0", "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString database = server.freshDatabase();
        CutAtCommit link(server.port(), c.when);
        ServerConfig config = server.config(database);
        config.port = link.port();
        PgStore desk(config);
        ASSERT_TRUE(desk.open());
        tamseldevice dev;
        dev.iDowntempCount = dev.iDownhumiCount = 50;
        for (int i = 0; i < 50; ++i)
            dev.temp[i] = static_cast<int16_t>(i * 3);
        int id = -1;
        ASSERT_EQ(desk.beginStore("cut", status_response{}, &id), StoreStart::Ok);
        link.arm();
        EXPECT_EQ(desk.finishStore(id, dev), c.said);
        EXPECT_TRUE(link.cut()); // the link really was lost there
        EXPECT_EQ(server.query(QStringLiteral("select count(*) from devicedata"), database), c.rowsKept);
        EXPECT_EQ(server.query(QStringLiteral("select count(*) from devicelist"), database), c.namesKept);
    }
}

// A server lost between the load and the digest read leaves the digest unread: the reports must not
// say that the data set was stored before digests were kept.
TEST(PgStoreDigest, AServerLostBeforeTheDigestIsReadLeavesItUnread) {
    REQUIRE_POSTGRES();
    PgServer own;
    ASSERT_TRUE(own.start());
    PgStore store(own.config());
    ASSERT_TRUE(store.open());
    tamseldevice dev;
    dev.havehumi = 1;
    dev.iDowntempCount = dev.iDownhumiCount = 40;
    for (int i = 0; i < 40; ++i)
        dev.temp[i] = dev.humi[i] = static_cast<int16_t>(i * 7);
    int id = -1;
    ASSERT_EQ(store.beginStore("lost", status_response{}, &id), StoreStart::Ok);
    ASSERT_EQ(store.finishStore(id, dev), DbResult::Ok);
    status_response rec{};
    tamseldevice back;
    bool ft = false, fh = false;
    ASSERT_EQ(store.load(id, rec, back, ft, fh), DbResult::Ok);
    own.crash();
    const RecordCheck check = store.check(id, rec, back);
    EXPECT_EQ(check.kind, RecordCheck::Unread);
    EXPECT_NE(digestLine(rec, back, check, true), msg("msg257"));
}
