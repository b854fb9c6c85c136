// The server engine: connecting, telling why a server cannot be used, and the schema.
#include "store/PgStore.h"

#include "core/tlog.h"
#include "proof/Proof.h"
#include "store/AttributeColumns.h"
#include "store/PgDetail.h"
#include "store/StoredShortfall.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// A connection option as libpq resolved it (from the fields, the address or the environment).
QString option(PGconn *conn, const char *keyword) {
    QString value;
    if (PQconninfoOption *opts = PQconninfo(conn)) {
        for (PQconninfoOption *o = opts; o->keyword; ++o)
            if (qstrcmp(o->keyword, keyword) == 0 && o->val)
                value = QString::fromUtf8(o->val);
        PQconninfoFree(opts);
    }
    return value;
}

// What the network says about host:port, whatever the language of the messages.
enum class Reach { Unresolved, Refused, NoAnswer, Answered };
struct Probe {
    Reach reach = Reach::NoAnswer;
    char tls = 0; // the server's answer to a TLS request: 'S' offers it, 'N' does not
};

// Waits for fd to become ready for events within ms; false on timeout.
bool waitFor(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    int rc;
    do
        rc = ::poll(&p, 1, ms);
    while (rc < 0 && errno == EINTR);
    return rc > 0;
}

// Connects a socket of the address within ms and asks the server for TLS.
Reach reachAddress(const sockaddr *addr, socklen_t len, int family, int ms, char *tls) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Reach::NoAnswer;
    Reach reach = Reach::NoAnswer;
    int err = ::connect(fd, addr, len) == 0 ? 0 : errno;
    if (err == EINPROGRESS) {
        if (waitFor(fd, POLLOUT, ms)) {
            socklen_t n = sizeof err;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &n);
        } else {
            err = ETIMEDOUT;
        }
    }
    if (err == 0) {
        reach = Reach::Answered;
        // The protocol's TLS request: length 8, code 80877103; the server answers one byte.
        static const unsigned char request[8] = {0, 0, 0, 8, 0x04, 0xD2, 0x16, 0x2F};
        if (::send(fd, request, sizeof request, MSG_NOSIGNAL) == 8 && waitFor(fd, POLLIN, ms)) {
            char answer = 0;
            if (::recv(fd, &answer, 1, 0) == 1)
                *tls = answer;
        }
    } else if (err == ECONNREFUSED || err == ENOENT) {
        reach = Reach::Refused;
    }
    ::close(fd);
    return reach;
}

Probe probe(const QString &host, const QString &port, int ms) {
    Probe result;
    if (host.isEmpty() || host.startsWith(QLatin1Char('/'))) { // a local socket
        const QString path = (host.isEmpty() ? QStringLiteral("/var/run/postgresql") : host) +
                             QStringLiteral("/.s.PGSQL.") + port;
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const QByteArray p = path.toLocal8Bit();
        if (p.size() >= static_cast<int>(sizeof a.sun_path))
            return result;
        std::memcpy(a.sun_path, p.constData(), p.size());
        result.reach = reachAddress(reinterpret_cast<sockaddr *>(&a), sizeof a, AF_UNIX, ms, &result.tls);
        return result;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), port.toUtf8().constData(), &hints, &list) != 0 || !list) {
        result.reach = Reach::Unresolved;
        return result;
    }
    bool refused = false;
    for (addrinfo *a = list; a; a = a->ai_next) {
        const Reach r = reachAddress(a->ai_addr, a->ai_addrlen, a->ai_family, ms, &result.tls);
        if (r == Reach::Answered) {
            result.reach = r;
            break;
        }
        refused = refused || r == Reach::Refused;
    }
    ::freeaddrinfo(list);
    if (result.reach != Reach::Answered)
        result.reach = refused ? Reach::Refused : Reach::NoAnswer;
    return result;
}

bool demandsTls(const QString &mode) {
    return mode == QLatin1String("require") || mode.startsWith(QLatin1String("verify"));
}

// Why a connection did not come up. libpq gives no SQLSTATE for a failed start and its messages are
// translated, so the facts come first: the network, the password exchange, the TLS answer, and
// whether the same login reaches the server's own database.
ServerCheck classify(PGconn *conn, const ServerConfig &config) {
    ServerCheck check;
    check.problem = ServerProblem::Failed;
    check.detail = QString::fromUtf8(PQerrorMessage(conn)).simplified();
    if (PQconnectionNeedsPassword(conn)) {
        check.problem = ServerProblem::WrongPassword;
        return check;
    }
    QString host = option(conn, "host");
    if (host.isEmpty())
        host = option(conn, "hostaddr");
    if (host.contains(QLatin1Char(','))) // several servers: the first one speaks for them
        host = host.section(QLatin1Char(','), 0, 0);
    QString port = option(conn, "port").section(QLatin1Char(','), 0, 0);
    if (port.isEmpty())
        port = QStringLiteral("5432");
    // Shorter than the connection's own wait: an address that did not answer that is not asked as long again.
    const Probe p = probe(host, port, 3000);
    switch (p.reach) {
    case Reach::Unresolved:
    case Reach::NoAnswer:
        check.problem = ServerProblem::Unreachable;
        return check;
    case Reach::Refused:
        check.problem = ServerProblem::Refused;
        return check;
    case Reach::Answered:
        break;
    }
    const QString sslmode = option(conn, "sslmode");
    if (demandsTls(sslmode) &&
        (p.tls == 'N' || (sslmode.startsWith(QLatin1String("verify")) && !PQconnectionUsedPassword(conn)))) {
        check.problem = ServerProblem::Tls;
        return check;
    }
    // The same login on the server's own database: when that works, the database is what is wrong.
    const QString database = option(conn, "dbname");
    const QString maintenance =
        database == QLatin1String("postgres") ? QStringLiteral("template1") : QStringLiteral("postgres");
    PGconn *other = pgconnect(config, maintenance);
    if (PQstatus(other) == CONNECTION_OK) {
        pg::Params params;
        params.text(database.toUtf8());
        const pg::Result r = pg::exec(other, "select 1 from pg_database where datname = $1", params);
        if (r.ok() && r.rows() == 0)
            check.problem = ServerProblem::NoDatabase;
        PQfinish(other);
        return check;
    }
    const bool refusedTwice = PQconnectionUsedPassword(other) || PQconnectionNeedsPassword(other);
    PQfinish(other);
    if (refusedTwice) {
        check.problem = ServerProblem::WrongPassword;
        return check;
    }
    // Last resort, the words themselves (the server's are English unless it was set otherwise).
    const QString &d = check.detail;
    if (d.contains(QLatin1String("password")) || d.contains(QLatin1String("authentication")))
        check.problem = ServerProblem::WrongPassword;
    else if (d.contains(QLatin1String("does not exist")))
        check.problem = ServerProblem::NoDatabase;
    else if (d.contains(QLatin1String("SSL")))
        check.problem = ServerProblem::Tls;
    return check;
}

// The tables of the embedded file, in the server's types: the record texts are the logger's bytes
// (GB18030), which a text column of a UTF-8 database would refuse.
QByteArray attributeTable() {
    QByteArray sql = "create table if not exists deviceattribute(id integer generated by default as identity "
                     "primary key,deviceid integer";
    for (const AttributeColumn &c : kAttributeColumns) {
        sql += ',';
        sql += c.name;
        sql += c.kind == AttributeColumn::Text ? " bytea" : " integer";
    }
    return sql + ")";
}

struct SchemaObject {
    const char *name;
    QByteArray create;
};
const std::vector<SchemaObject> &storeObjects();
const std::vector<SchemaObject> &schemaObjects() {
    static const std::vector<SchemaObject> objects = [] {
        std::vector<SchemaObject> all = storeObjects();
        // The proof's tables beside the store's: signatures, trusted keys, accounts, the audit trail.
        for (const proof::TableStatement &t : proof::tableStatements(proof::SqlLink::Engine::Server))
            all.push_back({t.name, t.create});
        return all;
    }();
    return objects;
}

const std::vector<SchemaObject> &storeObjects() {
    static const std::vector<SchemaObject> objects = {
        {"devicelist", "create table if not exists devicelist(id integer generated by default as identity "
                       "primary key,name varchar(100) unique)"},
        {"deviceattribute", attributeTable()},
        {"devicedata", "create table if not exists devicedata(id integer generated by default as identity "
                       "primary key,deviceid integer,humi integer,temp integer)"},
        {"devicetotaldata",
         "create table if not exists devicetotaldata(id integer generated by default as identity primary key,"
         "deviceid integer,data_number integer,year1 integer,mon1 integer,day1 integer,hour1 integer,"
         "min1 integer,sec1 integer,havehumi integer)"},
        {"devicedigest",
         "create table if not exists devicedigest(id integer generated by default as identity "
         "primary key,deviceid integer,sha256 varchar(64))"},
        {"datasetlisting", listingCreateStatement()},
        {"deviceshortfall", kCreateShortfallServer},
        // Every load and delete looks its rows up by deviceid; the samples come back in written order.
        {"deviceattribute_deviceid",
         "create index if not exists deviceattribute_deviceid on deviceattribute(deviceid)"},
        {"devicetotaldata_deviceid",
         "create index if not exists devicetotaldata_deviceid on devicetotaldata(deviceid)"},
        {"devicedata_deviceid", "create index if not exists devicedata_deviceid on devicedata(deviceid,id)"},
        {"devicedigest_deviceid",
         "create index if not exists devicedigest_deviceid on devicedigest(deviceid)"},
    };
    return objects;
}

// Creates what is missing. Two desks starting at once take turns on an advisory lock, since two
// concurrent creates of one table can both fail on the catalogue.
// The tables and indexes not there yet; false when the catalogue could not be read.
bool missingObjects(PGconn *conn, std::vector<const SchemaObject *> *missing, ServerCheck *check) {
    missing->clear();
    for (const SchemaObject &o : schemaObjects()) {
        pg::Params p;
        p.text(o.name);
        const pg::Result r = pg::exec(conn, "select to_regclass($1) is null", p);
        if (!r.ok() || r.rows() != 1) {
            check->detail = pg::errorText(conn, r);
            tlog("%s,%s", {"to_regclass", check->detail});
            return false;
        }
        if (r.bytes(0, 0) == QByteArray(1, '\1')) // binary true
            missing->push_back(&o);
    }
    return true;
}

ServerCheck createSchema(PGconn *conn) {
    ServerCheck check;
    std::vector<const SchemaObject *> missing;
    if (!missingObjects(conn, &missing, &check))
        return check;
    if (missing.empty()) {
        check.problem = ServerProblem::None;
        return check;
    }
    auto fail = [&](const pg::Result &r, const char *what) {
        check.detail = pg::errorText(conn, r);
        check.problem = r.is(pg::kInsufficientPrivilege) ? ServerProblem::NoTables : ServerProblem::Failed;
        tlog("%s,%s", {what, check.detail});
        pg::Result(PQexec(conn, "ROLLBACK"));
        return check;
    };
    pg::Result r(PQexec(conn, "BEGIN"));
    if (!r.ok())
        return fail(r, "BEGIN");
    r = pg::Result(PQexec(conn, "select pg_advisory_xact_lock(7627633)"));
    if (!r.ok())
        return fail(r, "pg_advisory_xact_lock");
    // The desk that held the lock may have created them meanwhile.
    if (!missingObjects(conn, &missing, &check)) {
        pg::Result(PQexec(conn, "ROLLBACK"));
        return check;
    }
    for (const SchemaObject *o : missing) {
        if (qstrcmp(o->name, "devicelist") == 0)
            tlog("devicelist no exist");
        r = pg::Result(PQexec(conn, o->create.constData()));
        if (!r.ok())
            return fail(r, o->create.constData());
        tlog("%s", {o->create.constData()});
    }
    r = pg::Result(PQexec(conn, "COMMIT"));
    if (!r.ok() || qstrcmp(PQcmdStatus(r.get()), "COMMIT") != 0)
        return fail(r, "COMMIT");
    tlog("Create database OK");
    check.problem = ServerProblem::None;
    return check;
}

// Connects and makes the tables ready; *out keeps the connection when it is usable.
// explain: find out why a failed connection failed (a probe and a second login, seconds more when the
// server does not answer); not worth the wait when the caller only needs to know that it failed.
ServerCheck connectAndPrepare(const ServerConfig &config, PGconn **out, bool explain = true) {
    *out = nullptr;
    if (!config.uri.isEmpty() && !readableAddress(config.uri)) {
        tlog("%s,%s", {config.describe(), "not a postgresql:// address that can be read"});
        return ServerCheck{ServerProblem::BadAddress, QString()};
    }
    PGconn *conn = pgconnect(config);
    if (PQstatus(conn) != CONNECTION_OK) {
        ServerCheck check = explain ? classify(conn, config)
                                    : ServerCheck{ServerProblem::Failed,
                                                  QString::fromUtf8(PQerrorMessage(conn)).simplified()};
        tlog("%s,%s", {config.describe(), check.detail});
        PQfinish(conn);
        return check;
    }
    ServerCheck check = createSchema(conn);
    if (check.problem != ServerProblem::None) {
        PQfinish(conn);
        return check;
    }
    // A local socket never leaves the machine; anything else without TLS is said to be plain text.
    const char *via = PQhost(conn);
    check.unencrypted = PQsslInUse(conn) == 0 && via && via[0] != '/' && via[0] != '\0';
    if (check.unencrypted)
        tlog("%s,%s",
             {config.describe(), "connected without TLS: the password and the data are not encrypted"});
    *out = conn;
    return check;
}
} // namespace

namespace {
// The values of a postgresql:// address, keyword by keyword; false when it is malformed (the reason
// libpq gives quotes the address, password and all, so it is never kept).
bool addressValues(const QString &uri, std::vector<std::pair<QByteArray, QByteArray>> *values) {
    char *error = nullptr;
    PQconninfoOption *opts = PQconninfoParse(uri.toUtf8().constData(), &error);
    PQfreemem(error);
    if (!opts)
        return false;
    for (PQconninfoOption *o = opts; o->keyword; ++o)
        if (o->val)
            values->emplace_back(o->keyword, o->val);
    PQconninfoFree(opts);
    return true;
}
} // namespace

bool readableAddress(const QString &uri) {
    std::vector<std::pair<QByteArray, QByteArray>> values;
    if (!addressValues(uri, &values))
        return false;
    // libpq reads these only when it connects, and then says nothing a user can act on.
    static const QList<QByteArray> modes{"disable", "allow", "prefer", "require", "verify-ca", "verify-full"};
    for (const auto &[key, value] : values) {
        if (key == "port") {
            for (const QByteArray &part : value.split(',')) {
                bool ok = false;
                const int port = part.toInt(&ok);
                if (!part.isEmpty() && (!ok || port < 1 || port > 65535))
                    return false;
            }
        } else if (key == "sslmode" && !modes.contains(value)) {
            return false;
        }
    }
    return true;
}

PGconn *pgconnect(const ServerConfig &config, const QString &database) {
    std::vector<std::pair<QByteArray, QByteArray>> values;
    auto set = [&](const char *key, const QByteArray &value) {
        for (auto &kv : values)
            if (kv.first == key) {
                kv.second = value;
                return;
            }
        values.emplace_back(key, value);
    };
    // The password is a parameter of its own: it never appears in a connection string or a log.
    if (!config.password.isEmpty())
        set("password", config.password.toUtf8());
    if (!config.uri.isEmpty()) {
        std::vector<std::pair<QByteArray, QByteArray>> address;
        if (!addressValues(config.uri, &address))
            return nullptr;
        for (const auto &kv : address) // the address's own password replaces the one above
            set(kv.first.constData(), kv.second);
        // An address that names no TLS mode gets the window's default, unless the environment names one.
        bool mode = qEnvironmentVariableIsSet("PGSSLMODE");
        for (const auto &kv : address)
            mode = mode || kv.first == "sslmode";
        if (!mode)
            set("sslmode", "require");
    } else {
        set("host", config.host.toUtf8());
        set("port", QByteArray::number(config.port));
        set("dbname", config.database.toUtf8());
        if (!config.user.isEmpty())
            set("user", config.user.toUtf8());
        set("sslmode", config.sslmode.isEmpty() ? QByteArray("require") : config.sslmode.toUtf8());
        if (!config.cafile.isEmpty())
            set("sslrootcert", QFile::encodeName(config.cafile));
    }
    if (!database.isEmpty())
        set("dbname", database.toUtf8());
    set("connect_timeout", QByteArray::number(kConnectTimeoutSeconds));
    set("application_name", "tamsel");
    set("client_encoding", "UTF8");
    // A lock held by another desk is waited for as long as the embedded file waits, then Busy.
    set("options", QStringLiteral("-c lock_timeout=%1").arg(kBusyTimeoutMs).toUtf8());
    std::vector<const char *> k, v;
    for (const auto &kv : values) {
        k.push_back(kv.first.constData());
        v.push_back(kv.second.constData());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);
    // expand_dbname 0: the database name is a name, never a connection string of its own.
    PGconn *conn = PQconnectdbParams(k.data(), v.data(), 0);
    // The server's notices ("already exists, skipping") are no news for the log.
    PQsetNoticeProcessor(
        conn, [](void *, const char *) {}, nullptr);
    return conn;
}

QString ServerConfig::describe() const {
    QString u = user, h = host, p = QString::number(port), d = database;
    if (!uri.isEmpty()) {
        std::vector<std::pair<QByteArray, QByteArray>> address;
        if (!addressValues(uri, &address))
            return uri.section(QStringLiteral("://"), 0, 0) + QStringLiteral("://…");
        u = h = d = QString();
        p = QStringLiteral("5432");
        for (const auto &[key, value] : address) {
            const QString val = QString::fromUtf8(value);
            if (key == "user")
                u = val;
            else if (key == "host")
                h = val;
            else if (key == "port")
                p = val;
            else if (key == "dbname")
                d = val;
        }
    }
    return (u.isEmpty() ? QString() : u + QLatin1Char('@')) + h + QLatin1Char(':') + p + QLatin1Char('/') + d;
}

ServerCheck checkServer(const ServerConfig &config) {
    PGconn *conn = nullptr;
    const ServerCheck check = connectAndPrepare(config, &conn);
    PQfinish(conn);
    return check;
}

PgStore::PgStore(ServerConfig config) : m_config(std::move(config)) {}

PgStore::~PgStore() {
    PQfinish(m_conn);
}

ServerCheck PgStore::lastCheck() const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_check;
}

bool PgStore::open() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    PQfinish(m_conn);
    m_conn = nullptr;
    m_storeId = -1;
    m_check = connectAndPrepare(m_config, &m_conn);
    return m_check.problem == ServerProblem::None;
}

bool PgStore::connected() {
    if (m_conn && PQstatus(m_conn) == CONNECTION_OK)
        return true;
    // Lost since the last call (server restarted, connection cut): a fresh one, with nothing of the
    // old transaction. The caller only says that the operation failed, so no time goes on why.
    PQfinish(m_conn);
    m_conn = nullptr;
    m_storeId = -1;
    m_check = connectAndPrepare(m_config, &m_conn, false);
    return m_check.problem == ServerProblem::None;
}
