#pragma once
// Home folders for the benchmarks that start the application or the command-line program: one with an
// empty database, one with a large one (SETS data sets of SAMPLES samples, with the indexes and the
// digests the store writes). They live in the temporary directory (TMPDIR), are built once and reused
// by later runs; a large one that was cut short is built again.
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sqlite3.h>
#include <vector>

#include "analysis/RecordDigest.h"
#include "logger/status_response.h"
#include "logger/tamseldevice.h"
#include "store/SqliteDatabase.h"
#include "store/digeststore.h"

namespace bench {

constexpr int kBuilt = 31; // user_version of a finished large database

inline bool exec(sqlite3 *db, const char *sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

inline int userVersion(const QString &path) {
    if (!QFile::exists(path))
        return 0;
    sqlite3 *db = nullptr;
    int v = 0;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr);
        v = st && sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return v;
}

// The record and samples of data set `set` (a temperature-and-humidity logger, one sample a minute).
inline void fillSet(int set, int samples, status_response &rec, tamseldevice &dev) {
    std::memset(&rec, 0, sizeof rec);
    rec.product_type[1] = 42;
    setBe16(rec.iRecorditems, samples);
    rec.iMin1 = 1;
    setBe16(rec.iUptemp, 400);
    setBe16(rec.iDowntemp, -100);
    setBe16(rec.iupshidu, 900);
    setBe16(rec.idownshidu, 100);
    dev.year = 2024;
    dev.mon = 1;
    dev.day = 1 + set % 28;
    dev.hour = dev.min = dev.sec = 0;
    dev.recordinterval = 60;
    dev.havehumi = 1;
    dev.data_number = samples;
    dev.iDowntempCount = dev.iDownhumiCount = samples;
    for (int i = 0; i < samples; ++i) {
        dev.temp[i] = static_cast<int16_t>((set * 37 + i) % 900 - 200);
        dev.humi[i] = static_cast<int16_t>(i % 1000);
    }
}

// Writes the rows of one data set as the store does (name, record, header, samples, digest), without
// its per-row log.
inline bool insertSet(sqlite3 *db, int set, int samples, tamseldevice &dev) {
    status_response rec;
    fillSet(set, samples, rec, dev);
    const QByteArray name = "set" + QByteArray::number(set);
    int id = -1;
    if (startstore(db, name, rec, &id) != StoreStart::Ok)
        return false;
    bool ok = exec(db, headerinsert(id, dev).constData());
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "insert into devicedata(deviceid,temp,humi) values(?,?,?)", -1, &st, nullptr);
    for (int i = 0; i < samples && ok; ++i) {
        sqlite3_bind_int(st, 1, id);
        sqlite3_bind_int(st, 2, dev.temp[i]);
        sqlite3_bind_int(st, 3, dev.humi[i]);
        ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    return ok && storedigest(db, id, dev) && exec(db, "COMMIT");
}

// home/Tamsel/tamsellog.db with sets data sets of samples samples; 0 sets: an empty home (its
// database is made by the first start).
inline QString ensureHome(int sets, int samples) {
    const QString home =
        QDir::temp().filePath(sets ? QStringLiteral("tamsel-bench-home-%1x%2").arg(sets).arg(samples)
                                   : QStringLiteral("tamsel-bench-home-empty"));
    const QString db = home + QStringLiteral("/Tamsel/tamsellog.db");
    QDir().mkpath(home + QStringLiteral("/Tamsel"));
    if (sets == 0 || userVersion(db) == kBuilt)
        return home;
    std::printf("building %d data sets of %d samples in %s (once)\n", sets, samples, qPrintable(db));
    std::fflush(stdout);
    QFile::remove(db);
    QFile::remove(db + QStringLiteral("-journal"));
    sqlite3 *handle = nullptr;
    if (!createdatabase(db, &handle)) {
        sqlite3_close(handle);
        return QString();
    }
    // Bulk load: no journal, no syncs; a build that is cut short is simply built again.
    bool ok = exec(handle, "PRAGMA journal_mode=OFF") && exec(handle, "PRAGMA synchronous=OFF") &&
              exec(handle, "PRAGMA cache_size=-262144") && exec(handle, kCreateDigest);
    auto dev = std::make_unique<tamseldevice>(tamseldevice::WorkingCopy{});
    QElapsedTimer t;
    t.start();
    for (int s = 0; s < sets && ok; ++s) {
        ok = insertSet(handle, s, samples, *dev);
        if (s % 100 == 99) {
            std::printf("  built %d of %d data sets (%.0f s)\n", s + 1, sets, t.elapsed() / 1000.0);
            std::fflush(stdout);
        }
    }
    ok = ok && exec(handle, ("PRAGMA user_version=" + QByteArray::number(kBuilt)).constData());
    sqlite3_close(handle);
    return ok ? home : QString();
}

inline double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace bench
