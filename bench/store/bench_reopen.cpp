// Reopening and deleting one stored data set in a large database, without and with the deviceid
// indexes, and what the start-up check and the first creation of the indexes cost there.
//
// The database (1000 data sets of 64000 samples, about 1.5 GB; --quick: 100 of 6400) is built once
// in the temporary directory (TMPDIR) and reused by later runs. Run with 2>/dev/null to keep the
// developer log off the terminal.
//
// Then the same on a private PostgreSQL server (its own settings, fsync on) started for the run, with
// the server engine's tables and indexes; its database is built anew each run. --server: only that.
#include <iostream>
#define PGSERVER_FAIL(what) (std::cerr << what << std::endl)
#include "bench/common/BenchServer.h"
#include "core/tlog.h"
#include "proof/Proof.h"
#include "proof/SqlLink.h"
#include "store/AttributeColumns.h"
#include "store/PgStore.h"
#include "store/SqliteDatabase.h"
#include "tests/store/PgServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace {
constexpr int kBuilt = 7; // user_version of a finished benchmark database

bool exec(sqlite3 *db, const char *sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

int16_t sampleOf(int set, int i) {
    return static_cast<int16_t>((set * 37 + i) % 900 - 200);
}

// The rows of data set `set` as the store writes them, but fast and without the log.
bool insertSet(sqlite3 *db, int set, int samples) {
    const QByteArray name = "set" + QByteArray::number(set);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "insert into devicelist(name) values(?)", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, name.constData(), -1, SQLITE_TRANSIENT);
    const bool named = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_finalize(st);
    const int id = static_cast<int>(sqlite3_last_insert_rowid(db));
    status_response rec;
    std::memset(&rec, 0, sizeof rec);
    setBe16(rec.iRecorditems, samples);
    rec.iMin1 = 1;
    if (!named || !insertdeviceattribute(db, id, rec))
        return false;
    char header[200];
    std::snprintf(
        header, sizeof header,
        "insert into devicetotaldata(deviceid,data_number,year1,mon1,day1,hour1,min1,sec1,havehumi) "
        "values(%d,%d,2024,1,1,0,0,0,1)",
        id, samples);
    if (!exec(db, header))
        return false;
    sqlite3_prepare_v2(db, "insert into devicedata(deviceid,temp,humi) values(?,?,?)", -1, &st, nullptr);
    bool ok = true;
    for (int i = 0; i < samples && ok; ++i) {
        sqlite3_bind_int(st, 1, id);
        sqlite3_bind_int(st, 2, sampleOf(set, i));
        sqlite3_bind_int(st, 3, i % 1000);
        ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    return ok;
}

int userVersion(sqlite3 *db) {
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr);
    const int v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
    sqlite3_finalize(st);
    return v;
}

bool build(const QString &path, int sets, int samples) {
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
    sqlite3 *db = nullptr;
    if (!opendatabasefile(path, &db))
        return false;
    // Bulk load: no journal, no syncs; a build that is cut short is simply built again.
    bool ok = exec(db, "PRAGMA journal_mode=OFF") && exec(db, "PRAGMA synchronous=OFF") &&
              exec(db, "PRAGMA cache_size=-262144");
    for (const char *create :
         {kCreateDevicelist, kCreateDeviceattribute, kCreateDevicedata, kCreateDevicetotaldata})
        ok = ok && exec(db, create);
    QElapsedTimer t;
    t.start();
    for (int s = 0; s < sets && ok; ++s) {
        ok = exec(db, "BEGIN") && insertSet(db, s, samples) && exec(db, "COMMIT");
        if (s % 100 == 99)
            std::fprintf(stdout, "  built %d of %d data sets (%.0f s)\n", s + 1, sets, t.elapsed() / 1000.0),
                std::fflush(stdout);
    }
    ok = ok && exec(db, ("PRAGMA user_version=" + QByteArray::number(kBuilt)).constData());
    sqlite3_close(db);
    return ok;
}

double seconds(const QElapsedTimer &t) {
    return t.nsecsElapsed() / 1e9;
}

struct Figures {
    double reopen = 0, erase = 0;
};

// Reopens and deletes a few data sets spread over the database; every deleted one is stored again
// (untimed) so that the database keeps its size for the next round and the next run.
Figures measure(sqlite3 *db, int sets, int samples, int rounds) {
    Figures f;
    status_response rec;
    auto dev = std::make_unique<tamseldevice>(tamseldevice::WorkingCopy{});
    for (int r = 0; r < rounds; ++r) {
        const QByteArray name = "set" + QByteArray::number((r * 2 + 1) * sets / (rounds * 2));
        QElapsedTimer t;
        t.start();
        int id = -1;
        QByteArray found;
        bool ft = false, fh = false;
        const bool loaded = finddataset(db, &name, &id, &found) == DbResult::Ok &&
                            loaddataset(db, id, rec, *dev, ft, fh) == DbResult::Ok &&
                            dev->iDowntempCount == std::min(samples, tamseldevice::kCapacity);
        f.reopen += seconds(t);
        if (!loaded) {
            std::printf("reopen of %s failed\n", name.constData());
            return {};
        }
        t.restart();
        const bool deleted = deletedataset(db, id) == DbResult::Ok;
        f.erase += seconds(t);
        if (!deleted) {
            std::printf("delete of %s failed\n", name.constData());
            return {};
        }
        exec(db, "BEGIN");
        insertSet(db, name.mid(3).toInt(), samples);
        exec(db, "COMMIT");
    }
    f.reopen /= rounds;
    f.erase /= rounds;
    return f;
}

// The server's rows of data set `set`, generated by the server itself (the store's path is timed
// by bench_store).
bool insertServerSet(PGconn *conn, int set, int samples) {
    // Every record field, as the store writes them (a field left NULL is no record a logger sent).
    QString columns = QStringLiteral("deviceid"), values = QStringLiteral("id");
    for (const AttributeColumn &c : kAttributeColumns) {
        const QLatin1String name(c.name);
        columns += QLatin1Char(',') + name;
        values += c.kind == AttributeColumn::Text         ? QStringLiteral(",''")
                  : name == QLatin1String("iMin1")        ? QStringLiteral(",1")
                  : name == QLatin1String("iRecorditems") ? QStringLiteral(",%2")
                                                          : QStringLiteral(",0");
    }
    const QByteArray sql =
        (QStringLiteral("begin;"
                        "insert into devicelist(name) values('set%1');"
                        "insert into deviceattribute(") +
         columns + QStringLiteral(") select ") + values +
         QStringLiteral(" from devicelist where name='set%1';"
                        "insert into devicetotaldata(deviceid,data_number,year1,mon1,day1,hour1,min1,sec1,"
                        "havehumi) select id,%2,2024,1,1,0,0,0,1 from devicelist where name='set%1';"
                        "insert into devicedata(deviceid,temp,humi) select l.id,(%1*37+i)%900-200,i%1000 "
                        "from devicelist l,generate_series(0,%2-1) i where l.name='set%1' order by i;"
                        "commit"))
            .arg(set)
            .arg(samples)
            .toUtf8();
    PGresult *r = PQexec(conn, sql.constData());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok)
        std::printf("%s\n", PQresultErrorMessage(r));
    PQclear(r);
    return ok;
}

Figures measureServer(PgStore &store, PGconn *conn, int sets, int samples, int rounds) {
    Figures f;
    status_response rec;
    auto dev = std::make_unique<tamseldevice>(tamseldevice::WorkingCopy{});
    for (int r = 0; r < rounds; ++r) {
        const int set = (r * 2 + 1) * sets / (rounds * 2);
        const QByteArray name = "set" + QByteArray::number(set);
        QElapsedTimer t;
        t.start();
        int id = -1;
        QByteArray found;
        bool ft = false, fh = false;
        const bool loaded = store.find(&name, &id, &found) == DbResult::Ok &&
                            store.load(id, rec, *dev, ft, fh) == DbResult::Ok &&
                            dev->iDowntempCount == std::min(samples, tamseldevice::kCapacity);
        f.reopen += seconds(t);
        if (!loaded) {
            std::printf("server: reopen of %s failed\n", name.constData());
            return {};
        }
        t.restart();
        const bool deleted = store.remove(id) == DbResult::Ok;
        f.erase += seconds(t);
        if (!deleted || !insertServerSet(conn, set, samples)) {
            std::printf("server: delete of %s failed\n", name.constData());
            return {};
        }
    }
    f.reopen /= rounds;
    f.erase /= rounds;
    return f;
}

bool runServer(int sets, int samples, int rounds) {
    bool missing = false;
    const auto pg = bench::startServer("server engine", &missing);
    if (!pg)
        return missing;
    PgServer &server = pg->server;
    PgStore &store = *pg->store;
    const QByteArray info = QStringLiteral("host=%1 port=%2 dbname=tamsel user=tamsel")
                                .arg(server.socketDir())
                                .arg(server.port())
                                .toUtf8();
    PGconn *conn = PQconnectdb(info.constData());
    std::printf("server: building %d data sets of %d samples\n", sets, samples);
    std::fflush(stdout);
    QElapsedTimer t;
    t.start();
    bool ok = PQstatus(conn) == CONNECTION_OK;
    for (int s = 0; s < sets && ok; ++s) {
        ok = insertServerSet(conn, s, samples);
        if (s % 100 == 99)
            std::printf("  built %d of %d data sets (%.0f s)\n", s + 1, sets, t.elapsed() / 1000.0),
                std::fflush(stdout);
    }
    PQclear(PQexec(conn, "vacuum analyze"));
    const Figures f = ok ? measureServer(store, conn, sets, samples, rounds) : Figures{};
    PQfinish(conn);
    std::printf("server engine, %d data sets of %d samples:\n", sets, samples);
    std::printf("reopen one data set:      %8.4f s\n", f.reopen);
    std::printf("delete one data set:      %8.4f s\n", f.erase);
    return ok && f.reopen > 0;
}

void dropIndexes(sqlite3 *db) {
    for (const char *sql :
         {"drop index if exists deviceattribute_deviceid", "drop index if exists devicetotaldata_deviceid",
          "drop index if exists devicedata_deviceid"})
        exec(db, sql);
}
} // namespace

int main(int argc, char **argv) {
    bool quick = false, serverOnly = false;
    for (int i = 1; i < argc; ++i) {
        quick = quick || std::strcmp(argv[i], "--quick") == 0;
        serverOnly = serverOnly || std::strcmp(argv[i], "--server") == 0;
    }
    const int sets = quick ? 100 : 1000, samples = quick ? 6400 : 64000, rounds = 3;
    if (serverOnly)
        return runServer(sets, samples, rounds) ? 0 : 1;
    const QString path =
        QDir::temp().filePath(QStringLiteral("tamsel-bench-reopen-%1x%2.db").arg(sets).arg(samples));

    sqlite3 *db = nullptr;
    if (!opendatabasefile(path, &db))
        return 1;
    const bool built = userVersion(db) == kBuilt;
    sqlite3_close(db);
    if (!built) {
        std::printf("building %d data sets of %d samples in %s (once)\n", sets, samples, qPrintable(path));
        if (!build(path, sets, samples))
            return 1;
    }
    std::printf("database: %d data sets of %d samples, %.2f GB\n", sets, samples, QFile(path).size() / 1e9);

    // Without the indexes: the database as it was before they were introduced.
    if (!opendatabasefile(path, &db))
        return 1;
    dropIndexes(db);
    {
        // The proof's tables, as every open makes them: a delete writes its trail entry there.
        proof::SqliteLink link(db);
        if (!proof::createTables(link))
            return 1;
    }
    const Figures without = measure(db, sets, samples, rounds);

    // What the first start with the indexes costs on such a database, then the same without cost.
    QElapsedTimer t;
    t.start();
    const bool indexed = createindexes(db);
    const double indexing = seconds(t);
    sqlite3_close(db);
    t.restart();
    const bool usable = createdatabase(path, &db);
    const double startUp = seconds(t);
    const Figures with = indexed && usable ? measure(db, sets, samples, rounds) : Figures{};

    std::printf("                          without index   with index\n");
    std::printf("reopen one data set:      %10.3f s   %8.4f s\n", without.reopen, with.reopen);
    std::printf("delete one data set:      %10.3f s   %8.4f s\n", without.erase, with.erase);
    std::printf("creating the indexes (first start with this database): %.1f s\n", indexing);
    std::printf("start-up open and quick check with the indexes:         %.1f s\n", startUp);

    // Leave the database without indexes for the next run.
    dropIndexes(db);
    sqlite3_close(db);
    const bool server = runServer(sets, samples, rounds);
    return indexed && usable && with.reopen > 0 && server ? 0 : 1;
}
