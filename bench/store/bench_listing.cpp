// Filling the browser of stored data sets with 10 000 sets: the listing read from the engine, put into
// the table model, and sorted, on the embedded file and on a private PostgreSQL server started for the
// run (when the Debian package postgresql is there). Also what listing sets stored before the listing
// was kept costs, per set. Run with 2>/dev/null to keep the developer log off the terminal.
#include <iostream>
#define PGSERVER_FAIL(what) (std::cerr << what << std::endl)
#include "bench/common/BenchServer.h"
#include "browse/StoredSetsModel.h"
#include "store/DataStore.h"
#include "store/PgStore.h"
#include "store/SqliteDatabase.h"
#include "store/listingstore.h"
#include "tests/store/PgServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <sqlite3.h>

namespace {
constexpr int kSets = 10000;
constexpr int kSamples = 20; // the samples are never read for the listing; a few make the file real

bool exec(sqlite3 *db, const char *sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

ListedSet rowOf(int id) {
    tamseldevice dev(tamseldevice::WorkingCopy{});
    dev.year = 2024;
    dev.mon = 1 + id % 12;
    dev.day = 1 + id % 28;
    dev.recordinterval = 60;
    dev.havehumi = 1;
    dev.iDowntempCount = dev.iDownhumiCount = dev.data_number = kSamples;
    for (int i = 0; i < kSamples; ++i) {
        dev.temp[i] = static_cast<int16_t>((id * 37 + i * 11) % 600 - 200);
        dev.humi[i] = static_cast<int16_t>((id * 13 + i) % 900);
    }
    status_response rec;
    std::memset(&rec, 0, sizeof rec);
    setBe16(rec.iUptemp, 300);
    setBe16(rec.iDowntemp, -100);
    std::snprintf(reinterpret_cast<char *>(rec.productinf), sizeof rec.productinf, "N%05d", id % 40);
    std::snprintf(reinterpret_cast<char *>(rec.userinf), sizeof rec.userinf, "Room %d", id % 300);
    return listedSet(id, "set" + QByteArray::number(id), rec, dev, 10000.0, RecordCheck::Verified,
                     1700000000 + id);
}

// Reads the listing and fills and sorts the model as the browser does; milliseconds of each part.
struct Fill {
    double read = 0, model = 0, sort = 0;
    int rows = 0;
};
Fill fill(DataStore &store) {
    Fill f;
    QElapsedTimer t;
    t.start();
    std::vector<ListedSet> rows;
    if (!store.listing(&rows))
        return f;
    f.read = t.nsecsElapsed() / 1e6;
    t.restart();
    StoredSetsModel model;
    StoredSetsFilter filter;
    filter.setSourceModel(&model);
    model.setRows(std::move(rows));
    f.model = t.nsecsElapsed() / 1e6;
    t.restart();
    filter.sort(StoredSetsModel::Highest, Qt::DescendingOrder);
    f.sort = t.nsecsElapsed() / 1e6;
    f.rows = filter.rowCount();
    return f;
}

void print(const char *engine, const Fill &f) {
    std::printf("%s: %d sets listed in %.1f ms (read %.1f, model %.1f, sorted by highest %.1f)\n", engine,
                f.rows, f.read + f.model + f.sort, f.read, f.model, f.sort);
}

bool runFile(const QString &dir) {
    sqlite3 *db = nullptr;
    if (!createdatabase(dir + QStringLiteral("/tamsellog.db"), &db))
        return false;
    exec(db, "BEGIN");
    sqlite3_stmt *name = nullptr, *sample = nullptr;
    sqlite3_prepare_v2(db, "insert into devicelist(id,name) values(?,?)", -1, &name, nullptr);
    sqlite3_prepare_v2(db, "insert into devicedata(deviceid,temp,humi) values(?,?,?)", -1, &sample, nullptr);
    for (int id = 1; id <= kSets; ++id) {
        const ListedSet row = rowOf(id);
        sqlite3_bind_int(name, 1, id);
        sqlite3_bind_text(name, 2, row.name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(name);
        sqlite3_reset(name);
        for (int i = 0; i < kSamples; ++i) {
            sqlite3_bind_int(sample, 1, id);
            sqlite3_bind_int(sample, 2, i);
            sqlite3_bind_int(sample, 3, i);
            sqlite3_step(sample);
            sqlite3_reset(sample);
        }
        if (!storelisting(db, row))
            return false;
    }
    sqlite3_finalize(name);
    sqlite3_finalize(sample);
    exec(db, "COMMIT");
    SqliteStore store(&db, dir + QStringLiteral("/tamsellog.db"));
    fill(store); // the first read brings the file into the cache, as the window's start-up check does
    print("file", fill(store));
    sqlite3_close(db);
    return true;
}

bool runServer() {
    bool missing = false;
    const auto pg = bench::startServer("server", &missing);
    if (!pg)
        return missing;
    PgServer &server = pg->server;
    PgStore &store = *pg->store;
    // The names in one statement, the listing rows through the store (as the lazy listing writes them).
    if (!server.sql(QStringLiteral(
                        "insert into devicelist(id,name) select g, 'set' || g from generate_series(1,%1) g")
                        .arg(kSets)))
        return false;
    for (int id = 1; id <= kSets; ++id)
        if (!store.putListing(rowOf(id)))
            return false;
    fill(store);
    print("server", fill(store));
    return true;
}

// Sets stored before the listing was kept: each is read whole once (load and digest check).
bool runOlder(const QString &dir) {
    constexpr int kOlder = 200, kOlderSamples = 2000;
    sqlite3 *db = nullptr;
    if (!createdatabase(dir + QStringLiteral("/older.db"), &db))
        return false;
    SqliteStore store(&db, dir + QStringLiteral("/older.db"));
    tamseldevice dev(tamseldevice::WorkingCopy{});
    dev.year = 2024;
    dev.mon = dev.day = 1;
    dev.recordinterval = 60;
    dev.iDowntempCount = dev.data_number = kOlderSamples;
    status_response rec;
    std::memset(&rec, 0, sizeof rec);
    exec(db, "PRAGMA synchronous=OFF");
    for (int k = 0; k < kOlder; ++k) {
        int id = -1;
        for (int i = 0; i < kOlderSamples; ++i)
            dev.temp[i] = static_cast<int16_t>((k + i) % 400);
        if (store.beginStore("old" + QByteArray::number(k), rec, &id) != StoreStart::Ok ||
            store.finishStore(id, dev) != DbResult::Ok)
            return false;
    }
    exec(db, "delete from datasetlisting");
    QElapsedTimer t;
    t.start();
    std::vector<ListedSet> rows;
    if (!fillListing(store, 10000.0, &rows))
        return false;
    std::printf("file: %d older sets of %d samples listed in %.0f ms (%.2f ms a set, once)\n", kOlder,
                kOlderSamples, t.nsecsElapsed() / 1e6, t.nsecsElapsed() / 1e6 / kOlder);
    sqlite3_close(db);
    return true;
}
} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid() || !runFile(dir.path()) || !runServer() || !runOlder(dir.path())) {
        std::fprintf(stderr, "bench_listing failed\n");
        return 1;
    }
    return 0;
}
