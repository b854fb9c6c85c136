#pragma once
// A private PostgreSQL server for the tests of the server engine: initdb and pg_ctl from Debian's
// postgresql package in a temporary folder, on a free loopback port and a socket in that folder.
// Superuser "tamsel" with a password (scram-sha-256 over TCP, trust on the socket); database "tamsel".
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <libpq-fe.h>
#include <memory>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "store/PgStore.h"

// The tests report through gtest; a benchmark defines PGSERVER_FAIL to print instead.
#ifndef PGSERVER_FAIL
#include <gtest/gtest.h>
#define PGSERVER_FAIL(what) ADD_FAILURE() << what
#endif

class PgServer {
public:
    // durable: the server's own settings (fsync on), for benchmarks; else fast settings for tests.
    explicit PgServer(bool durable = false) : m_durable(durable) {}
    PgServer(const PgServer &) = delete;
    PgServer &operator=(const PgServer &) = delete;
    ~PgServer() { stop(); }

    // The folder of initdb, pg_ctl and postgres (the newest version installed), "" when missing.
    static QString binDir() {
        QStringList versions =
            QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        std::sort(versions.begin(), versions.end(),
                  [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
        for (const QString &v : versions) {
            const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(v);
            if (QFile::exists(bin + QStringLiteral("/initdb")) &&
                QFile::exists(bin + QStringLiteral("/pg_ctl")) &&
                QFile::exists(bin + QStringLiteral("/postgres")))
                return bin;
        }
        return QString();
    }

    // The one server of a test program, started on first use and stopped at exit.
    static PgServer &shared() {
        static PgServer server;
        static const bool started = server.start();
        (void)started;
        return server;
    }

    // Turns TLS on for start(): a certificate authority of the test's own signs the server's
    // certificate for 127.0.0.1 (caFile()); otherCaFile() is one that signed nothing of it.
    bool enableTls() {
        if (!m_dir.isValid())
            return false;
        const QString d = m_dir.path() + QLatin1Char('/');
        {
            QFile ext(d + QStringLiteral("server.ext"));
            if (!ext.open(QIODevice::WriteOnly))
                return false;
            ext.write("subjectAltName=IP:127.0.0.1\n");
        }
        const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                             QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
        auto ca = [&](const QString &name) {
            return openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                           QStringList{QStringLiteral("-keyout"), d + name + QStringLiteral(".key"),
                                       QStringLiteral("-out"), d + name + QStringLiteral(".crt"),
                                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                                       QStringLiteral("/CN=") + name});
        };
        m_tls = ca(QStringLiteral("ca")) && ca(QStringLiteral("otherca")) &&
                openssl(QStringList{QStringLiteral("req")} + ec +
                        QStringList{QStringLiteral("-keyout"), d + QStringLiteral("server.key"),
                                    QStringLiteral("-out"), d + QStringLiteral("server.csr"),
                                    QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")}) &&
                openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                         d + QStringLiteral("server.csr"), QStringLiteral("-CA"),
                         d + QStringLiteral("ca.crt"), QStringLiteral("-CAkey"), d + QStringLiteral("ca.key"),
                         QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
                         d + QStringLiteral("server.crt"), QStringLiteral("-days"), QStringLiteral("2"),
                         QStringLiteral("-extfile"), d + QStringLiteral("server.ext")});
        if (m_tls) {
            QFile::setPermissions(d + QStringLiteral("server.key"), QFile::ReadOwner | QFile::WriteOwner);
            giveToServerUser(d + QStringLiteral("server.key"));
            giveToServerUser(d + QStringLiteral("server.crt"));
        }
        return m_tls;
    }
    QString caFile() const { return m_dir.filePath(QStringLiteral("ca.crt")); }
    QString otherCaFile() const { return m_dir.filePath(QStringLiteral("otherca.crt")); }

    bool start() {
        if (binDir().isEmpty() || !m_dir.isValid())
            return false;
        m_password = QStringLiteral("pw%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
        const QString pwfile = m_dir.filePath(QStringLiteral("pw"));
        {
            QFile f(pwfile);
            if (!f.open(QIODevice::WriteOnly))
                return false;
            f.write(m_password.toUtf8() + '\n');
        }
        giveToServerUser(m_dir.path());
        giveToServerUser(pwfile);
        if (!run(QStringLiteral("initdb"),
                 {QStringLiteral("-D"), dataDir(), QStringLiteral("-U"), QStringLiteral("tamsel"),
                  QStringLiteral("--pwfile=") + pwfile, QStringLiteral("--auth-local=trust"),
                  QStringLiteral("--auth-host=scram-sha-256"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                  QStringLiteral("--locale=C"), QStringLiteral("--no-sync")})) {
            PGSERVER_FAIL("initdb: " << m_output.toStdString());
            return false;
        }
        QFile::remove(pwfile);
        // Fast to start and to write; the tests lose the folder anyway.
        {
            QFile conf(dataDir() + QStringLiteral("/postgresql.conf"));
            if (!conf.open(QIODevice::Append))
                return false;
            conf.write("\nlisten_addresses = '127.0.0.1'\n"
                       "unix_socket_directories = '" +
                       m_dir.path().toUtf8() + "'\nmax_connections = 40\nlc_messages = 'C'\n");
            if (m_tls)
                conf.write("ssl = on\nssl_cert_file = '" +
                           m_dir.filePath(QStringLiteral("server.crt")).toUtf8() + "'\nssl_key_file = '" +
                           m_dir.filePath(QStringLiteral("server.key")).toUtf8() + "'\n");
            if (!m_durable)
                conf.write(
                    "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\nshared_buffers = 32MB\n");
        }
        for (int attempt = 0; attempt < 5; ++attempt) {
            m_port = freePort();
            if (m_port > 0 &&
                pgctl({QStringLiteral("start"), QStringLiteral("-o"), QStringLiteral("-p %1").arg(m_port)})) {
                m_running = true;
                break;
            }
        }
        if (!m_running)
            PGSERVER_FAIL("the test server did not start: " << m_output.toStdString());
        return m_running && sql(QStringLiteral("create database tamsel"), QStringLiteral("postgres"));
    }

    // Starts the server again on the same folder and port, after crash() or stop().
    bool restart() {
        m_running =
            pgctl({QStringLiteral("start"), QStringLiteral("-o"), QStringLiteral("-p %1").arg(m_port)});
        return m_running;
    }
    // The server is lost mid-work: no shutdown, connections cut.
    void crash() {
        if (m_running)
            pgctl({QStringLiteral("stop"), QStringLiteral("-m"), QStringLiteral("immediate")});
        m_running = false;
    }
    void stop() {
        if (m_running)
            pgctl({QStringLiteral("stop"), QStringLiteral("-m"), QStringLiteral("fast")});
        m_running = false;
    }

    int port() const { return m_port; }
    QString socketDir() const { return m_dir.path(); }
    QString password() const { return m_password; }

    ServerConfig config(const QString &database = QStringLiteral("tamsel")) const {
        ServerConfig c;
        c.host = QStringLiteral("127.0.0.1");
        c.port = m_port;
        c.database = database;
        c.user = QStringLiteral("tamsel");
        c.password = m_password;
        c.sslmode = QStringLiteral("disable");
        return c;
    }
    QString uri() const {
        return QStringLiteral("postgresql://tamsel:%1@127.0.0.1:%2/tamsel?sslmode=disable")
            .arg(m_password)
            .arg(m_port);
    }

    // Runs one statement as the superuser over the socket.
    bool sql(const QString &statement, const QString &database = QStringLiteral("tamsel")) const {
        return !query(statement, database).isNull();
    }
    // The first value of the statement's answer ("" when it gives no row); a null string on failure.
    QString query(const QString &statement, const QString &database = QStringLiteral("tamsel")) const {
        const QByteArray host = socketDir().toUtf8(), port = QByteArray::number(m_port),
                         db = database.toUtf8();
        const char *keys[] = {"host", "port", "dbname", "user", nullptr};
        const char *values[] = {host.constData(), port.constData(), db.constData(), "tamsel", nullptr};
        PGconn *conn = PQconnectdbParams(keys, values, 0);
        QString answer;
        if (PQstatus(conn) == CONNECTION_OK) {
            PGresult *r = PQexec(conn, statement.toUtf8().constData());
            const ExecStatusType s = PQresultStatus(r);
            if (s == PGRES_TUPLES_OK)
                answer = PQntuples(r) > 0 ? QString::fromUtf8(PQgetvalue(r, 0, 0)) : QStringLiteral("");
            else if (s == PGRES_COMMAND_OK)
                answer = QStringLiteral("");
            else
                PGSERVER_FAIL(statement.toStdString() << ": " << PQresultErrorMessage(r));
            PQclear(r);
        } else {
            PGSERVER_FAIL(PQerrorMessage(conn));
        }
        PQfinish(conn);
        return answer;
    }

    // A login role; mayCreate lets it create tables in the public schema of the database "tamsel".
    bool createRole(const QString &user, const QString &password, bool mayCreate) {
        if (!sql(QStringLiteral("create role \"%1\" login password '%2'").arg(user, password)))
            return false;
        return !mayCreate || sql(QStringLiteral("grant create on schema public to \"%1\"").arg(user));
    }

    // A database of its own for one test: "t1", "t2", ...
    QString freshDatabase() {
        static std::atomic<int> next{0};
        const QString name = QStringLiteral("t%1").arg(++next);
        return sql(QStringLiteral("create database %1").arg(name), QStringLiteral("postgres")) ? name
                                                                                               : QString();
    }

    // A port nobody listens on just now; the start is retried on another when it was taken meanwhile.
    static int freePort() {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        int port = -1;
        if (::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
            ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        ::close(s);
        return port;
    }

private:
    QString dataDir() const { return m_dir.filePath(QStringLiteral("data")); }

    // initdb and postgres refuse to run as root: CI runs as root, so they run as the package's user.
    static bool asRoot() { return geteuid() == 0; }
    static void giveToServerUser(const QString &path) {
        if (!asRoot())
            return;
        if (const passwd *pw = getpwnam("postgres"))
            if (::chown(QFile::encodeName(path).constData(), pw->pw_uid, pw->pw_gid) != 0)
                PGSERVER_FAIL("chown " << path.toStdString());
    }
    bool run(const QString &tool, const QStringList &args) const {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        const QString program = binDir() + QLatin1Char('/') + tool;
        if (asRoot())
            p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                                           QStringLiteral("--"), program} +
                                                   args);
        else
            p.start(program, args);
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            m_output = p.readAll();
            return false;
        }
        return true;
    }
    bool openssl(const QStringList &args) const {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("openssl"), args);
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            PGSERVER_FAIL("openssl " << args.join(' ').toStdString() << ": " << p.readAll().toStdString());
            return false;
        }
        return true;
    }
    bool pgctl(const QStringList &args) const {
        return run(QStringLiteral("pg_ctl"),
                   QStringList{QStringLiteral("-D"), dataDir(), QStringLiteral("-w"), QStringLiteral("-t"),
                               QStringLiteral("120"), QStringLiteral("-l"),
                               m_dir.filePath(QStringLiteral("server.log"))} +
                       args);
    }
    bool m_durable = false;
    bool m_tls = false;
    QTemporaryDir m_dir;
    QString m_password;
    int m_port = -1;
    bool m_running = false;
    mutable QByteArray m_output; // what the last failed tool said
};

// First line of a test that needs the server.
#define REQUIRE_POSTGRES()                                                                                   \
    do {                                                                                                     \
        if (PgServer::binDir().isEmpty())                                                                    \
            GTEST_SKIP() << "PostgreSQL server binaries not found (Debian package postgresql): the server "  \
                            "engine is not tested";                                                          \
    } while (0)
