/*
 * Stores a digest for a data set and later compares the set as loaded with it. storedigest reads
 * the status record back from its row, so the digest covers what the database returns, not what
 * was handed over for writing. checkdigest first fetches the announced count, then lets
 * digestcheck look for the digest; a count or query that fails gives Unread, which is kept apart
 * from NoDigest.
 */
#include "store/digeststore.h"

#include "analysis/RecordDigest.h"
#include "core/tlog.h"
#include "store/AttributeColumns.h"
#include "store/LoadedSet.h"
#include "store/Statement.h"
#include "store/StoredShortfall.h"

#include <cstdio>
#include <cstring>
#include <sqlite3.h>

// With several rows for id each overwrites the one before, so both rec and the result are those of
// the last row stepped: a last row that takeRecord refuses gives false even after a good one.
bool storedrecord(sqlite3 *db, int id, status_response &rec) {
    const QByteArray sql = "select " + attributeColumnList() + " from deviceattribute where deviceid = ?";
    Statement st(db, sql.constData());
    if (!st.ok()) {
        tlog("%s,%s", {sql.constData(), st.error()});
        return false;
    }
    st.bindInt(1, id);
    bool found = false;
    while (st.step() == SQLITE_ROW) {
        std::memset(&rec, 0, sizeof rec);
        found = takeRecord(
            rec, id, [&](int col) { return st.storedInt(col); },
            [&](int col) { return st.storedBytes(col); });
    }
    return found;
}

bool storedigest(sqlite3 *db, int id, const tamseldevice &dev, QByteArray *hexOut) {
    status_response rec;
    // The deviceattribute row of id must already be written: without it there is no record to
    // digest and nothing is stored.
    if (!db || !storedrecord(db, id, rec))
        return false;
    // The announced count goes into the digest, so checkdigest has to supply the same count to
    // arrive at the same digest.
    const QByteArray hex = digestHex(recordDigest(rec, dev, announcedToKeep(dev))).toLatin1();
    if (sqlite3_exec(db, kCreateDigest, nullptr, nullptr, nullptr) != SQLITE_OK) {
        tlog("%s,%s", {kCreateDigest, sqlite3_errmsg(db)});
        return false;
    }
    const char *sql = "insert into devicedigest(deviceid,sha256) values(?,?)";
    Statement st(db, sql);
    if (!st.ok()) {
        tlog("%s,%s", {sql, st.error()});
        return false;
    }
    st.bindInt(1, id);
    st.bindText(2, hex);
    if (st.step() != SQLITE_DONE) {
        tlog("%s,%s", {sql, st.error()});
        return false;
    }
    if (hexOut)
        *hexOut = hex;
    return true;
}

namespace {
RecordCheck digestcheck(sqlite3 *db, int id, const status_response &rec, const tamseldevice &dev,
                        int announced) {
    RecordCheck check;
    // A database from before digests were kept has no table: no digest. Any other failure leaves the
    // digest unknown, which is not the same news.
    check.kind = RecordCheck::Unread;
    {
        Statement table(db, "select count(*) from sqlite_master where type='table' and name='devicedigest'");
        if (!table.ok() || table.step() != SQLITE_ROW)
            return check;
        if (table.columnInt(0) == 0) {
            check.kind = RecordCheck::NoDigest;
            return check;
        }
    }
    const char *sql = "select sha256 from devicedigest where deviceid = ?";
    Statement st(db, sql);
    if (!st.ok()) {
        tlog("%s,%s", {sql, st.error()});
        return check;
    }
    st.bindInt(1, id);
    bool found = false;
    StoredBytes hex;
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
        found = true;
        hex = st.storedBytes(0);
    }
    // An error after a row was read still gives Unread: the digest is used only when the query ran
    // to its end.
    if (rc != SQLITE_DONE) {
        tlog("%s,%s", {sql, st.error()});
        return check;
    }
    return storedDigestCheck(found, hex, rec, dev, announced);
}
} // namespace

RecordCheck checkdigest(sqlite3 *db, int id, const status_response &rec, const tamseldevice &dev) {
    // The count the logger announced, where the set was stored short, is part of what the digest
    // covers: unread, the digest cannot vouch for the set either.
    int announced = 0;
    if (readannounced(db, id, dev.iDowntempCount, status::modelCode(rec), &announced) != KeptCount::Read)
        return RecordCheck{RecordCheck::Unread, {}, 0};
    RecordCheck check = digestcheck(db, id, rec, dev, announced);
    check.announced = announced;
    return check;
}

void deletedigest(sqlite3 *db, int id) {
    if (!db)
        return;
    // The fixed text takes 41 characters and an int at most 11, so 52 and the closing zero fit in
    // 64.
    char sql[64];
    std::snprintf(sql, sizeof sql, "delete  from devicedigest where deviceid=%d", id);
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}
