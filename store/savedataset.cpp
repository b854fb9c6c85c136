#include "store/SqliteDatabase.h"

#include "core/textcodec.h"
#include "core/tlog.h"
#include "proof/Proof.h"
#include "store/AttributeColumns.h"
#include "store/Statement.h"
#include "store/StoredShortfall.h"
#include "store/digeststore.h"
#include "store/listingstore.h"

#include <QChar>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

const char *checkdatasetname(const QString &name) {
    // Characters that never go into a name, tested in this order before the other tests.
    static const char16_t forbidden[] = u"* '[]_`~!#$%^&*()+{}|\\:\"<>?-=/,'";
    static_assert(sizeof(forbidden) / sizeof(forbidden[0]) == 33, "32 forbidden characters");
    for (int i = 0; i < 32; ++i)
        if (name.contains(QChar(forbidden[i])))
            return "msg188";
    // Nor characters that are no part of a shown name: tabs and line breaks would make rows of their
    // own in a listing, and direction marks would show it as another name.
    for (const QChar c : name) {
        const QChar::Category k = c.category();
        if (k == QChar::Other_Control || k == QChar::Other_Format || k == QChar::Separator_Line ||
            k == QChar::Separator_Paragraph)
            return "msg188";
    }
    if (name.isEmpty() || name.contains(QLatin1Char(' ')) || name.size() > kMaxDataSetName)
        return "msg022";
    return nullptr;
}

int countdatasetname(sqlite3 *db, const QByteArray &name) {
    const char *sql = "select count(*) from devicelist where name=?";
    Statement st(db, sql);
    if (!st.ok()) {
        tlog("%s,%s", {sql, st.error()});
        return -1;
    }
    st.bindText(1, name);
    if (st.step() != SQLITE_ROW)
        return -1;
    return st.columnInt(0);
}

bool insertdatasetname(sqlite3 *db, const QByteArray &name) {
    const char *sql = "insert into devicelist(name) values(?)";
    Statement st(db, sql);
    if (!st.ok()) {
        tlog("%s,%s", {sql, st.error()});
        return false;
    }
    st.bindText(1, name);
    if (st.step() != SQLITE_DONE) {
        tlog("%s,%s", {sql, st.error()});
        return false;
    }
    return true;
}

int datasetidforname(sqlite3 *db, const QByteArray &name) {
    const char *sql = "select id from devicelist where name=?";
    Statement st(db, sql);
    if (!st.ok()) {
        tlog("%s,%s", {sql, st.error()});
        return -1;
    }
    st.bindText(1, name);
    int id = -1;
    while (st.step() == SQLITE_ROW)
        id = st.columnInt(0);
    return id;
}

bool insertdeviceattribute(sqlite3 *db, int id, const status_response &rec) {
    const QByteArray &sql = attributeInsertStatement();
    Statement st(db, sql.constData());
    if (!st.ok()) {
        tlog("%s,%s", {QString::fromUtf8(sql), st.error()});
        return false;
    }
    const auto *bytes = reinterpret_cast<const uint8_t *>(&rec);
    st.bindInt(1, id);
    int index = 2;
    for (const AttributeColumn &c : kAttributeColumns) {
        const uint8_t *p = bytes + c.offset;
        switch (c.kind) {
        case AttributeColumn::Signed8:
            st.bindInt(index, static_cast<int8_t>(*p));
            break;
        case AttributeColumn::Unsigned8:
            st.bindInt(index, *p);
            break;
        case AttributeColumn::BigEndian16:
            st.bindInt(index, be16u(p));
            break;
        case AttributeColumn::Text:
            st.bindText(index, fieldBytes(p, c.size));
            break;
        }
        ++index;
    }
    if (st.step() != SQLITE_DONE) {
        tlog("%s,%s", {QString::fromUtf8(sql), st.error()});
        return false;
    }
    tlog("%s", {QString::fromUtf8(sql)});
    return true;
}

namespace {
bool execute(sqlite3 *db, const char *sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Ends the store's transaction without keeping anything of it.
void rollback(sqlite3 *db) {
    if (sqlite3_get_autocommit(db) == 0)
        execute(db, "ROLLBACK");
}
} // namespace

StoreStart startstore(sqlite3 *db, const QByteArray &name, const status_response &rec, int *id) {
    if (!db)
        return StoreStart::Failed;
    // The write lock first: a name checked free stays free until the data set is committed.
    if (!execute(db, "BEGIN IMMEDIATE")) {
        tlog("%s,%s", {"BEGIN IMMEDIATE", sqlite3_errmsg(db)});
        return failureof(db) == DbResult::Busy ? StoreStart::Busy : StoreStart::Failed;
    }
    auto fail = [db](StoreStart why) {
        const bool busy = failureof(db) == DbResult::Busy;
        rollback(db);
        return busy ? StoreStart::Busy : why;
    };
    const int count = countdatasetname(db, name);
    if (count < 0)
        return fail(StoreStart::Failed);
    if (count >= 1) {
        rollback(db);
        return StoreStart::NameTaken;
    }
    if (!insertdatasetname(db, name))
        return fail(StoreStart::NameFailed);
    *id = datasetidforname(db, name);
    if (*id < 0 || !insertdeviceattribute(db, *id, rec))
        return fail(StoreStart::Failed);
    return StoreStart::Ok;
}

QByteArray headerinsert(int id, const tamseldevice &dev) {
    char header[256];
    std::snprintf(
        header, sizeof header,
        "insert into devicetotaldata(deviceid,data_number,year1,mon1,day1,hour1,min1,sec1,havehumi) "
        "\tvalues(%d,%d,%d,%d,%d,%d,%d,%d,%d)",
        id, dev.iDowntempCount, static_cast<int>(dev.year), dev.mon, dev.day, dev.hour, dev.min, dev.sec,
        static_cast<int>(dev.havehumi));
    return header;
}

DbResult savedatalog(sqlite3 *db, int id, const tamseldevice &dev, double activation,
                     const proof::Identity &who) {
    if (!db)
        return DbResult::Failed;
    auto fail = [db] {
        const DbResult why = failureof(db);
        rollback(db);
        return why;
    };
    // Only inside the transaction of startstore: on its own the header would be kept without the
    // name and record rows it belongs to.
    if (sqlite3_get_autocommit(db) != 0) {
        tlog("%s,%s", {"savedatalog", "no store transaction"});
        return DbResult::Failed;
    }
    const QByteArray header = headerinsert(id, dev);
    char *err = nullptr;
    if (sqlite3_exec(db, header.constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        tlog("%s,%s", {header.constData(), err ? err : sqlite3_errmsg(db)});
        sqlite3_free(err);
        return fail();
    }
    tlog("%s %s OK", {header.constData(), "devicetotaldata"});

    // One prepared statement for every row: a statement compiled per row costs more than the row.
    const char *sql = "insert into devicedata(deviceid,temp,humi) values(?,?,?)";
    {
        Statement st(db, sql);
        if (!st.ok()) {
            tlog("%s,%s", {sql, st.error()});
            return fail();
        }
        const int count = std::clamp(dev.iDowntempCount, 0, tamseldevice::kCapacity);
        char line[128];
        for (int i = 0; i < count; ++i) {
            const int t = dev.temp[i], h = dev.humi[i];
            st.bindInt(1, id);
            st.bindInt(2, t);
            st.bindInt(3, h);
            const int rc = st.step();
            sqlite3_reset(st.get());
            std::snprintf(line, sizeof line, "insert into devicedata(deviceid,temp,humi) values(%d,%d,%d)",
                          id, t, h);
            if (rc != SQLITE_DONE) {
                tlog("%s,%s", {line, st.error()});
                return fail();
            }
            tlog("%s %d OK", {line, i});
        }
    }
    // How many records the logger announced, when not all of them arrived: a reopened set says so.
    if (!storeannounced(db, id, dev))
        return fail();
    // The digest, the set's signature and its entry in the trail go into the same transaction as the
    // rows they cover.
    QByteArray digest;
    if (!storedigest(db, id, dev, &digest))
        return fail();
    proof::SqliteLink link(db);
    if (!proof::recordStore(link, who, id, digest)) {
        tlog("%s,%s", {"proof", link.error()});
        return fail();
    }
    // And its listing row: a listing never shows a set that is not stored whole.
    if (!listnewset(db, id, dev, activation))
        return fail();
    // Stored means committed: a COMMIT that fails (full disk, I/O error, a reader that keeps its lock)
    // keeps nothing.
    if (!execute(db, "COMMIT")) {
        tlog("%s,%s", {"COMMIT", sqlite3_errmsg(db)});
        return fail();
    }
    return DbResult::Ok;
}
