#include "store/digeststore.h"

#include "analysis/RecordDigest.h"
#include "core/tlog.h"
#include "store/AttributeColumns.h"
#include "store/Statement.h"

#include <cstdio>
#include <cstring>
#include <sqlite3.h>

namespace {
// The status record of data set id as its row gives it back (the last row, as the loader takes it).
bool storedRecord(sqlite3 *db, int id, status_response &rec) {
    char sql[96];
    std::snprintf(sql, sizeof sql, "select * from  deviceattribute where deviceid = %d", id);
    Statement st(db, sql);
    if (!st.ok()) {
        tlog("%s,%s", {sql, st.error()});
        return false;
    }
    bool found = false;
    auto *bytes = reinterpret_cast<uint8_t *>(&rec);
    while (st.step() == SQLITE_ROW) {
        found = true;
        std::memset(&rec, 0, sizeof rec);
        int col = 2;
        for (const AttributeColumn &c : kAttributeColumns) {
            uint8_t *p = bytes + c.offset;
            if (c.kind == AttributeColumn::BigEndian16) {
                setBe16(p, static_cast<int>(st.columnInt64(col) & 0xFFFF));
            } else if (c.kind == AttributeColumn::Text) {
                const QByteArray text = st.columnBytes(col);
                std::memcpy(p, text.constData(), std::min<std::size_t>(text.size(), c.size));
            } else {
                *p = static_cast<uint8_t>(st.columnInt64(col) & 0xFF);
            }
            ++col;
        }
    }
    return found;
}
} // namespace

bool storedigest(sqlite3 *db, int id, const tamseldevice &dev) {
    status_response rec;
    if (!db || !storedRecord(db, id, rec))
        return false;
    const QByteArray hex = digestHex(recordDigest(rec, dev)).toLatin1();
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
    return true;
}

RecordCheck checkdigest(sqlite3 *db, int id, const status_response &rec, const tamseldevice &dev) {
    RecordCheck check;
    check.kind = RecordCheck::NoDigest;
    {
        // No table (a database from before digests were kept) fails to prepare: no digest.
        Statement st(db, "select sha256 from devicedigest where deviceid = ?");
        if (!st.ok())
            return check;
        st.bindInt(1, id);
        while (st.step() == SQLITE_ROW)
            check.stored = QByteArray::fromHex(st.columnBytes(0));
    }
    if (check.stored.isEmpty())
        return check;

    // The loader has put the rows on show only when they made a whole data set, so the digest of what
    // it read is the digest of the rows.
    check.kind = recordDigest(rec, dev) == check.stored ? RecordCheck::Verified : RecordCheck::Changed;
    return check;
}

void deletedigest(sqlite3 *db, int id) {
    if (!db)
        return;
    char sql[64];
    std::snprintf(sql, sizeof sql, "delete  from devicedigest where deviceid=%d", id);
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}
