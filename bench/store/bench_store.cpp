// Stores a full data set of 64000 samples twice into fresh databases and prints the times: the
// store as the application does it (one transaction, one prepared statement) and, for comparison,
// one statement and one commit per row. The per-row log lines go to standard error; run it with
// 2>/dev/null to time the database alone. An argument gives the sample count.
// Then the same data set into a private PostgreSQL server (its own settings, fsync on) on loopback,
// as the server engine stores it: one transaction, the samples in one COPY.
#include <iostream>
#define PGSERVER_FAIL(what) (std::cerr << what << std::endl)
#include "core/tlog.h"
#include "store/PgStore.h"
#include "store/SqliteDatabase.h"
#include "tests/store/PgServer.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sqlite3.h>

namespace {
int prepare(sqlite3 *db, const char *name) {
    status_response rec;
    std::memset(&rec, 0, sizeof rec);
    int id = -1;
    startstore(db, name, rec, &id);
    return id;
}

// The rows as single statements in the engine's automatic-commit mode.
int storePerRow(sqlite3 *db, int id, const tamseldevice &dev) {
    char sql[128];
    int written = 0;
    for (int i = 0; i < dev.iDowntempCount; ++i) {
        std::snprintf(sql, sizeof sql, "insert into devicedata(deviceid,temp,humi) values(%d,%d,%d)", id,
                      int(dev.temp[i]), int(dev.humi[i]));
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            break;
        tlog("%s %d OK", {sql, i});
        ++written;
    }
    return written;
}
} // namespace

int main(int argc, char **argv) {
    const int n =
        argc > 1 ? std::clamp(std::atoi(argv[1]), 1, tamseldevice::kCapacity) : tamseldevice::kCapacity;
    QTemporaryDir dir(QStringLiteral("bench_store-XXXXXX")); // in the current directory: a real disk
    if (!dir.isValid())
        return 1;
    tamseldevice dev;
    dev.year = 2024;
    dev.mon = dev.day = 1;
    dev.havehumi = 1;
    dev.iDowntempCount = dev.iDownhumiCount = n;
    dev.data_number = static_cast<int16_t>(std::min(n, 32767));
    for (int i = 0; i < n; ++i) {
        dev.temp[i] = static_cast<int16_t>(i % 600 - 200);
        dev.humi[i] = static_cast<int16_t>(i % 1000);
    }

    sqlite3 *a = nullptr, *b = nullptr;
    if (!createdatabase(dir.filePath(QStringLiteral("transaction.db")), &a) ||
        !createdatabase(dir.filePath(QStringLiteral("perrow.db")), &b))
        return 1;

    const int idA = prepare(a, "bench");
    QElapsedTimer t;
    t.start();
    const bool stored = savedatalog(a, idA, dev) == DbResult::Ok;
    const double oneTransaction = t.nsecsElapsed() / 1e9;

    const int idB = prepare(b, "bench");
    sqlite3_exec(b, "COMMIT", nullptr, nullptr, nullptr); // the per-row store runs in automatic-commit mode
    t.restart();
    const int perRow = storePerRow(b, idB, dev);
    const double commitPerRow = t.nsecsElapsed() / 1e9;

    std::printf("samples stored: %d\n", n);
    std::printf("one transaction, one prepared statement: %.3f s (%d rows)\n", oneTransaction,
                stored ? n : 0);
    std::printf("one statement and commit per row:        %.3f s (%d rows)\n", commitPerRow, perRow);
    std::printf("speed-up: %.1fx\n", oneTransaction > 0 ? commitPerRow / oneTransaction : 0.0);
    sqlite3_close(a);
    sqlite3_close(b);

    bool serverStored = true;
    if (PgServer::binDir().isEmpty()) {
        std::printf("server engine: not measured (Debian package postgresql missing)\n");
    } else {
        PgServer server(true);
        serverStored = server.start();
        PgStore pg(server.config());
        status_response rec;
        std::memset(&rec, 0, sizeof rec);
        int id = -1;
        serverStored = serverStored && pg.open() && pg.beginStore("bench", rec, &id) == StoreStart::Ok;
        t.restart();
        serverStored = serverStored && pg.finishStore(id, dev) == DbResult::Ok;
        const double server1 = t.nsecsElapsed() / 1e9;
        // A second one, with the connection and the server warm.
        serverStored = serverStored && pg.beginStore("bench2", rec, &id) == StoreStart::Ok;
        t.restart();
        serverStored = serverStored && pg.finishStore(id, dev) == DbResult::Ok;
        const double server2 = t.nsecsElapsed() / 1e9;
        std::printf("server engine, one transaction, one COPY: %.3f s first, %.3f s second (%d rows)\n",
                    server1, server2, serverStored ? n : 0);
    }
    return stored && serverStored ? 0 : 1;
}
