#include "store/tamselstore.h"

#include "app/core/tlog.h"
#include "store/AttributeColumns.h"
#include "store/Statement.h"
#include "store/digeststore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>

DbResult finddataset(sqlite3 *db, const QByteArray *name, int *id, QByteArray *foundName) {
    const char *sql =
        name ? "select * from  devicelist where name = ?" : "select * from  devicelist order by id ";
    tlog(QString::fromLatin1(sql));
    Statement st(db, sql);
    if (!st.ok()) {
        tlog("%s,%s", {sql, st.error()});
        return DbResult::Failed;
    }
    if (name)
        st.bindText(1, *name);
    bool found = false;
    while (st.step() == SQLITE_ROW) {
        found = true;
        *id = st.columnInt(0);
        *foundName = st.columnBytes(1);
    }
    return found ? DbResult::Ok : DbResult::NotFound;
}

DbResult loaddataset(sqlite3 *db, int id, status_response &rec, tamseldevice &dev, bool &failureTemp,
                     bool &failureHumi) {
    char sql[128];

    // The status record, column by column in the record's field order.
    std::snprintf(sql, sizeof sql, "select * from  deviceattribute where deviceid = %d", id);
    {
        Statement st(db, sql);
        if (!st.ok()) {
            tlog("%s,%s", {sql, st.error()});
            return DbResult::Failed;
        }
        auto *bytes = reinterpret_cast<uint8_t *>(&rec);
        while (st.step() == SQLITE_ROW) {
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
            dev.data_number = static_cast<int16_t>(st.columnInt64(26) & 0xFFFF);
            dev.recordinterval = static_cast<int8_t>(rec.iHour1) * 3600 +
                                 static_cast<int8_t>(rec.iMin1) * 60 + static_cast<int8_t>(rec.iSecs1);
        }
    }

    // The header.
    std::snprintf(sql, sizeof sql, "select * from  devicetotaldata where deviceid = %d", id);
    {
        Statement st(db, sql);
        if (!st.ok()) {
            tlog("%s,%s ERROR", {sql, st.error()});
            return DbResult::Failed;
        }
        while (st.step() == SQLITE_ROW) {
            // The views index the sample arrays by these counts: keep them within the capacity.
            const int count = std::clamp(st.columnInt(2), 0, tamseldevice::kCapacity);
            dev.iDowntempCount = count;
            dev.iDownhumiCount = count;
            dev.year = static_cast<int16_t>(st.columnInt64(3) & 0xFFFF);
            dev.mon = st.columnInt(4);
            dev.day = st.columnInt(5);
            dev.hour = st.columnInt(6);
            dev.min = st.columnInt(7);
            dev.sec = st.columnInt(8);
            dev.havehumi = static_cast<uint8_t>(st.columnInt(9));
            if (dev.havehumi == 0)
                dev.iDownhumiCount = 0;
        }
    }

    // The samples, in the order they were written.
    std::snprintf(sql, sizeof sql, "select * from  devicedata where deviceid = %d", id);
    Statement st(db, sql);
    if (!st.ok()) {
        tlog("%s,%s", {sql, st.error()});
        return DbResult::Failed;
    }
    failureTemp = true;
    if (dev.havehumi)
        failureHumi = true;
    int i = 0;
    for (; st.step() == SQLITE_ROW; ++i) {
        if (i >= tamseldevice::kCapacity)
            continue;
        const int16_t t = static_cast<int16_t>(st.columnInt64(3) & 0xFFFF);
        dev.temp[i] = t;
        if (t != kSensorFailure)
            failureTemp = false;
        if (dev.havehumi) {
            const int16_t h = static_cast<int16_t>(st.columnInt(2));
            dev.humi[i] = h;
            if (h != kSensorFailure)
                failureHumi = false;
        }
    }
    if (i == 0)
        failureTemp = failureHumi = false;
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
    while (st.step() == SQLITE_ROW) {
        DataSetEntry e;
        e.id = st.columnInt(0);
        e.name = st.columnBytes(1);
        tlog("%s:%d", {QString::fromUtf8(e.name), e.id});
        out->push_back(std::move(e));
    }
    return true;
}

void deletedataset(sqlite3 *db, int id) {
    if (!db)
        return;
    static const char *const formats[] = {
        "delete  from devicelist where id =%d",
        "delete  from deviceattribute where deviceid=%d",
        "delete  from devicetotaldata where deviceid=%d",
        "delete  from devicedata where deviceid=%d",
    };
    char sql[96];
    for (const char *f : formats) {
        std::snprintf(sql, sizeof sql, f, id);
        sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    }
    deletedigest(db, id);
}
