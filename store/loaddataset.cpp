#include "store/tamselstore.h"

#include "core/tlog.h"
#include "logger/DataSetSummary.h"
#include "store/AttributeColumns.h"
#include "store/LoadedSet.h"
#include "store/Statement.h"
#include "store/digeststore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sqlite3.h>

DbResult finddataset(sqlite3 *db, const QByteArray *name, int *id, QByteArray *foundName) {
    const char *sql =
        name ? "select * from  devicelist where name = ?" : "select * from  devicelist order by id ";
    tlog(QString::fromLatin1(sql));
    Statement st(db, sql);
    if (!st.ok()) {
        tlog("%s,%s", {sql, st.error()});
        return failureof(db);
    }
    if (name)
        st.bindText(1, *name);
    bool found = false;
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
        found = true;
        *id = st.columnInt(0);
        *foundName = st.columnBytes(1);
    }
    if (rc != SQLITE_DONE) {
        tlog("%s,%s", {sql, st.error()});
        return failureof(db);
    }
    return found ? DbResult::Ok : DbResult::NotFound;
}

DbResult loaddataset(sqlite3 *db, int id, status_response &liveRec, tamseldevice &liveDev, bool &failureTemp,
                     bool &failureHumi) {
    // Read into copies: the data set on show is replaced only by a whole data set.
    status_response rec = liveRec;
    auto copy = std::make_unique<tamseldevice>(liveDev);
    tamseldevice &dev = *copy;
    dev.initself(0);
    char sql[128];
    // A read that ends in an error is no end of the rows.
    auto readFailed = [&](int rc) {
        if (rc == SQLITE_DONE)
            return false;
        tlog("%s,%s", {sql, sqlite3_errmsg(db)});
        return true;
    };
    auto incomplete = [&](const char *what, long long rows, long long expected) {
        tlog("%s,%s %d/%d", {sql, what, rows, expected});
        return DbResult::Failed;
    };
    // One snapshot for the three reads, so that another program's change cannot fall between them.
    const bool snapshot = db && sqlite3_get_autocommit(db) != 0 &&
                          sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    struct EndRead {
        sqlite3 *db;
        bool active;
        ~EndRead() {
            if (active)
                sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
    } endRead{db, snapshot};

    // The status record, column by column in the record's field order.
    std::snprintf(sql, sizeof sql, "select * from  deviceattribute where deviceid = %d", id);
    {
        Statement st(db, sql);
        if (!st.ok()) {
            tlog("%s,%s", {sql, st.error()});
            return failureof(db);
        }
        auto *bytes = reinterpret_cast<uint8_t *>(&rec);
        int rows = 0, rc;
        while ((rc = st.step()) == SQLITE_ROW) {
            ++rows;
            int col = 2;
            for (const AttributeColumn &c : kAttributeColumns) {
                uint8_t *p = bytes + c.offset;
                switch (c.kind) {
                case AttributeColumn::Signed8:
                case AttributeColumn::Unsigned8:
                    *p = static_cast<uint8_t>(st.columnInt64(col) & 0xFF);
                    break;
                case AttributeColumn::BigEndian16:
                    setBe16(p, static_cast<int>(st.columnInt64(col) & 0xFFFF));
                    break;
                case AttributeColumn::Text: {
                    const QByteArray text = st.columnBytes(col);
                    const int n = std::min<int>(static_cast<int>(text.size()), c.size);
                    std::memset(p, 0, c.size);
                    std::memcpy(p, text.constData(), n);
                    break;
                }
                }
                ++col;
            }
            // The logger's count is unsigned; the data set holds at most its capacity.
            dev.data_number =
                std::min(static_cast<int>(st.columnInt64(26) & 0xFFFF), tamseldevice::kCapacity);
            dev.recordinterval = static_cast<int8_t>(rec.iHour1) * 3600 +
                                 static_cast<int8_t>(rec.iMin1) * 60 + static_cast<int8_t>(rec.iSecs1);
        }
        if (readFailed(rc))
            return failureof(db);
        if (rows != 1)
            return incomplete("deviceattribute", rows, 1);
    }

    // The header.
    long long stored = 0;
    std::snprintf(sql, sizeof sql, "select * from  devicetotaldata where deviceid = %d", id);
    {
        Statement st(db, sql);
        if (!st.ok()) {
            tlog("%s,%s ERROR", {sql, st.error()});
            return failureof(db);
        }
        int rows = 0, rc;
        while ((rc = st.step()) == SQLITE_ROW) {
            ++rows;
            stored = takeHeader(dev, st.columnInt64(2), st.columnInt64(3), st.columnInt(4), st.columnInt(5),
                                st.columnInt(6), st.columnInt(7), st.columnInt(8), st.columnInt(9));
        }
        if (readFailed(rc))
            return failureof(db);
        if (rows != 1)
            return incomplete("devicetotaldata", rows, 1);
    }

    // The samples, in the order they were written.
    std::snprintf(sql, sizeof sql, "select * from  devicedata where deviceid = %d", id);
    Statement st(db, sql);
    if (!st.ok()) {
        tlog("%s,%s", {sql, st.error()});
        return failureof(db);
    }
    SampleRows samples(dev);
    int rc;
    while ((rc = st.step()) == SQLITE_ROW)
        samples.add(st.columnInt64(3), st.columnInt(2));
    if (readFailed(rc))
        return failureof(db);
    if (samples.rows() != stored)
        return incomplete("devicedata", samples.rows(), stored);
    samples.putOnShow(rec, liveRec, liveDev, failureTemp, failureHumi);
    return DbResult::Ok;
}

bool listdatasets(sqlite3 *db, std::vector<DataSetEntry> *out) {
    out->clear();
    const char *sql = "select * from  devicelist";
    Statement st(db, sql);
    if (!st.ok()) {
        tlog("%s,%s", {sql, st.error()});
        return false;
    }
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
        DataSetEntry e;
        e.id = st.columnInt(0);
        e.name = st.columnBytes(1);
        tlog("%s:%d", {QString::fromUtf8(e.name), e.id});
        out->push_back(std::move(e));
    }
    if (rc != SQLITE_DONE) {
        tlog("%s,%s", {sql, st.error()});
        return false;
    }
    return true;
}

DbResult deletedataset(sqlite3 *db, int id) {
    if (!db)
        return DbResult::Failed;
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        tlog("%s,%s", {"BEGIN IMMEDIATE", sqlite3_errmsg(db)});
        return failureof(db);
    }
    static const char *const formats[] = {
        "delete  from devicelist where id =%d",
        "delete  from deviceattribute where deviceid=%d",
        "delete  from devicetotaldata where deviceid=%d",
        "delete  from devicedata where deviceid=%d",
    };
    char sql[96];
    for (const char *f : formats) {
        std::snprintf(sql, sizeof sql, f, id);
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            tlog("%s,%s", {sql, sqlite3_errmsg(db)});
            const DbResult why = failureof(db);
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return why;
        }
    }
    deletedigest(db, id);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        tlog("%s,%s", {"COMMIT", sqlite3_errmsg(db)});
        const DbResult why = failureof(db);
        if (sqlite3_get_autocommit(db) == 0)
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return why;
    }
    return DbResult::Ok;
}
