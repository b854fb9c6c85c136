#include "store/SqliteDatabase.h"

#include "core/tlog.h"
#include "logger/SampleSummary.h"
#include "proof/Policy.h"
#include "proof/Proof.h"
#include "store/AttributeColumns.h"
#include "store/LoadedSet.h"
#include "store/Statement.h"
#include "store/StoredShortfall.h"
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
    Statement st(db, name ? "select id,name from devicelist where name = ?"
                          : "select id,name from devicelist order by id ");
    if (!st.ok()) {
        tlog("%s,%s", {sql, st.error()});
        return failureof(db);
    }
    if (name)
        st.bindText(1, *name);
    bool found = false;
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
        // An id the engine never hands out would be cut to another data set's.
        const StoredInt rowId = st.storedInt(0);
        if (!storedId(rowId)) {
            tlog("%s,%s", {sql, "not a data-set id"});
            return DbResult::Failed;
        }
        found = true;
        *id = static_cast<int>(*rowId);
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
    auto notStored = [&](const char *what, long long row) {
        tlog("%s,%s %d %s", {sql, what, row, "holds a value the store never writes"});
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

    // The status record, column by column in the record's field order. The columns are named, and the
    // statement logged is the one the format gives.
    std::snprintf(sql, sizeof sql, "select * from  deviceattribute where deviceid = %d", id);
    {
        // Read from the table itself (one row per data set, few enough): an index could lead to
        // another data set's row, or leave one of two out.
        const QByteArray named =
            "select " + attributeColumnList() + " from deviceattribute not indexed where deviceid = ?";
        Statement st(db, named.constData());
        if (!st.ok()) {
            tlog("%s,%s", {sql, st.error()});
            return failureof(db);
        }
        st.bindInt(1, id);
        int rows = 0, rc;
        while ((rc = st.step()) == SQLITE_ROW) {
            ++rows;
            if (!takeRecord(
                    rec, id, [&](int col) { return st.storedInt(col); },
                    [&](int col) { return st.storedBytes(col); }))
                return notStored("deviceattribute", rows);
            takeRecordFigures(dev, rec);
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
        Statement st(db, "select id,deviceid,data_number,year1,mon1,day1,hour1,min1,sec1,havehumi "
                         "from devicetotaldata not indexed where deviceid = ?");
        if (!st.ok()) {
            tlog("%s,%s ERROR", {sql, st.error()});
            return failureof(db);
        }
        st.bindInt(1, id);
        int rows = 0, rc;
        while ((rc = st.step()) == SQLITE_ROW) {
            ++rows;
            const StoredHeader h = readHeader([&](int col) { return st.storedInt(col); });
            if (!takeHeader(dev, id, h, &stored))
                return notStored("devicetotaldata", rows);
        }
        if (readFailed(rc))
            return failureof(db);
        if (rows != 1)
            return incomplete("devicetotaldata", rows, 1);
    }

    // The samples, in the order they were written. The index only tells where the data set's rows
    // lie; the rows themselves are read from the table, each with its id and the data set it names,
    // so that a damaged index can neither hand out a row twice nor a neighbour's row as this one's.
    // Rows of other data sets between them (stores that took turns) are passed over.
    std::snprintf(sql, sizeof sql, "select * from  devicedata where deviceid = %d", id);
    // Prepared also for a data set without samples: a table without the stored columns holds none.
    Statement st(db, "select id,deviceid,humi,temp from devicedata where id between ? and ?");
    if (!st.ok()) {
        tlog("%s,%s", {sql, st.error()});
        return failureof(db);
    }
    StoredInt ends[2]; // the first and the last row's id, from the index
    const char *const endSql[2] = {"select id from devicedata where deviceid = ? order by id limit 1",
                                   "select id from devicedata where deviceid = ? order by id desc limit 1"};
    for (int i = 0; i < 2; ++i) {
        Statement end(db, endSql[i]);
        if (!end.ok()) {
            tlog("%s,%s", {sql, end.error()});
            return failureof(db);
        }
        end.bindInt(1, id);
        const int rc = end.step();
        if (rc == SQLITE_ROW)
            ends[i] = end.storedInt(0);
        else if (readFailed(rc))
            return failureof(db);
    }
    const StoredInt &first = ends[0], &last = ends[1];
    SampleRows samples(dev, id);
    if (first && last) {
        sqlite3_bind_int64(st.get(), 1, *first);
        sqlite3_bind_int64(st.get(), 2, *last);
        int rc;
        while ((rc = st.step()) == SQLITE_ROW) {
            if (st.storedInt(1) != StoredInt(id))
                continue;
            if (!samples.add(st.storedInt(0), st.storedInt(1), st.storedInt(3), st.storedInt(2)))
                return notStored("devicedata", samples.rows() + 1);
        }
        if (readFailed(rc))
            return failureof(db);
    }
    if (samples.rows() != stored)
        return incomplete("devicedata", samples.rows(), stored);
    // A count kept for a set stored short must be one the store writes for it.
    std::snprintf(sql, sizeof sql, "select * from  deviceshortfall where deviceid = %d", id);
    int announced = 0;
    switch (readannounced(db, id, stored, status::modelCode(rec), &announced)) {
    case KeptCount::Read:
        break;
    case KeptCount::NotStored:
        return notStored("deviceshortfall", 1);
    case KeptCount::Failed:
        return failureof(db);
    }
    samples.putOnShow(rec, liveRec, liveDev, failureTemp, failureHumi);
    return DbResult::Ok;
}

bool listdatasets(sqlite3 *db, std::vector<DataSetEntry> *out) {
    out->clear();
    const char *sql = "select * from  devicelist";
    Statement st(db, "select id,name from devicelist");
    if (!st.ok()) {
        tlog("%s,%s", {sql, st.error()});
        return false;
    }
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
        const StoredInt rowId = st.storedInt(0);
        if (!storedId(rowId)) { // cut to 32 bits it would name another data set
            tlog("%s,%s", {sql, "not a data-set id"});
            return false;
        }
        DataSetEntry e;
        e.id = static_cast<int>(*rowId);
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

DbResult deletedataset(sqlite3 *db, int id, const proof::Identity &who, const QString &reason) {
    if (!db)
        return DbResult::Failed;
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        tlog("%s,%s", {"BEGIN IMMEDIATE", sqlite3_errmsg(db)});
        return failureof(db);
    }
    // The trail keeps what is about to go: the set's name, digest and signature.
    proof::SqliteLink link(db);
    if (proof::reasonMissing(link, reason) || !proof::appendDelete(link, who, id, reason)) {
        tlog("%s,%s", {"proof", link.error()});
        const DbResult why = failureof(db);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return why;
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
    // A set's listing row goes with it (a database without the table has none to remove).
    std::snprintf(sql, sizeof sql, "delete from datasetlisting where deviceid=%d", id);
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    std::snprintf(sql, sizeof sql, "delete from deviceshortfall where deviceid=%d", id);
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        tlog("%s,%s", {"COMMIT", sqlite3_errmsg(db)});
        const DbResult why = failureof(db);
        if (sqlite3_get_autocommit(db) == 0)
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return why;
    }
    return DbResult::Ok;
}
