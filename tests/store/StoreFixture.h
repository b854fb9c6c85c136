#pragma once
// Shared helpers of the database tests: a temporary database and a filled status record and data set.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstring>
#include <sqlite3.h>

#include "logger/status_response.h"
#include "logger/tamseldevice.h"

// A status record of the given model, with limits, texts and interval set.
inline status_response makeRecord(int model = 42) {
    status_response s;
    std::memset(&s, 0, sizeof s);
    s.cmdtype = 0x06;
    s.iStation = 1;
    setBe16(s.product_type, model);
    s.iMin1 = 1; // one sample a minute
    setBe16(s.iUptemp, 300);
    setBe16(s.iDowntemp, -200);
    setBe16(s.iRecorditems, 10);
    setBe16(s.iupshidu, 800);
    setBe16(s.idownshidu, 200);
    std::memcpy(s.userinf, "\xB2\xE2\xCA\xD4 user", 9); // GB18030 bytes stay bytes
    std::memcpy(s.productinf, "SN-0042", 7);
    return s;
}

// n samples from 2024-03-01 10:00:00, humidity when withHumi.
inline void fillDevice(tamseldevice &d, int n, bool withHumi = true) {
    d.data_number = static_cast<int16_t>(n);
    d.year = 2024;
    d.mon = 3;
    d.day = 1;
    d.hour = 10;
    d.min = 0;
    d.sec = 0;
    d.recordinterval = 60;
    d.havehumi = withHumi ? 1 : 0;
    d.iDowntempCount = n;
    d.iDownhumiCount = withHumi ? n : 0;
    for (int i = 0; i < n; ++i) {
        d.temp[i] = static_cast<int16_t>(i % 700 - 300);
        d.humi[i] = withHumi ? static_cast<int16_t>(i % 1000) : 0;
    }
}

// Single integer answer of a query, -1 when there is none.
inline long long queryInt(sqlite3 *db, const char *sql) {
    sqlite3_stmt *st = nullptr;
    long long v = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return v;
}

// The data sets of the kill test: set k holds kKillTestSamples samples that depend on k and the index.
constexpr int kKillTestSamples = 32000;
inline int16_t killTestTemp(int k, int i) {
    return static_cast<int16_t>((k * 7919 + i * 31) % 2000 - 700);
}
inline int16_t killTestHumi(int k, int i) {
    return static_cast<int16_t>((k * 131 + i) % 1000);
}
inline void fillKillTestSet(tamseldevice &d, int k) {
    fillDevice(d, kKillTestSamples);
    for (int i = 0; i < kKillTestSamples; ++i) {
        d.temp[i] = killTestTemp(k, i);
        d.humi[i] = killTestHumi(k, i);
    }
}

// Overwrites the page in the middle of a closed database file with garbage, as a bad sector would.
inline bool damageMiddlePage(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    const QByteArray head = f.read(18);
    const int pageSize = (static_cast<uint8_t>(head[16]) << 8 | static_cast<uint8_t>(head[17])) == 1
                             ? 65536
                             : static_cast<uint8_t>(head[16]) << 8 | static_cast<uint8_t>(head[17]);
    const qint64 pages = f.size() / pageSize;
    if (pages < 4)
        return false;
    f.seek(pages / 2 * pageSize);
    return f.write(QByteArray(pageSize, '\x5A')) == pageSize;
}

// Damages the samples' index as a bad write can, in a way the engine's checks do not see: its entry
// for sample row `entry` leads to row `row` instead (row ids as devicedata holds them), filed under
// data set `owner` (-1: the row's own). The index's pages are swapped for those of a table whose
// records look like index entries.
inline bool leadIndexEntryToRow(sqlite3 *db, int entry, int row, int owner = -1) {
    const QByteArray fill =
        QStringLiteral("create table fake(a, r, x, primary key(a, r)) without rowid;"
                       "insert into fake select case when id=%1 and %3>=0 then %3 else "
                       "deviceid end, id, case when id=%1 then %2 else id end from devicedata")
            .arg(entry)
            .arg(row)
            .arg(owner)
            .toUtf8();
    if (sqlite3_exec(db, fill.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    const long long index =
        queryInt(db, "select rootpage from sqlite_master where name='devicedata_deviceid'");
    const long long fake = queryInt(db, "select rootpage from sqlite_master where name='fake'");
    const QByteArray swap =
        QStringLiteral("PRAGMA writable_schema=ON;"
                       "update sqlite_master set rootpage=%1 where name='devicedata_deviceid';"
                       "update sqlite_master set rootpage=%2 where name='fake';"
                       "PRAGMA writable_schema=RESET")
            .arg(fake)
            .arg(index)
            .toUtf8();
    return index > 0 && fake > 0 &&
           sqlite3_exec(db, swap.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}
