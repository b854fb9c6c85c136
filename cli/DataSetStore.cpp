#include "cli/DataSetStore.h"

#include "app/core/textcodec.h"
#include "app/core/tlog.h"
#include "store/Statement.h"
#include "store/tamselstore.h"

#include <algorithm>
#include <sqlite3.h>

namespace cli {
namespace {
bool exec(sqlite3 *db, const char *sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    tlog("%s,%s", {sql, sqlite3_errmsg(db)});
    return false;
}
} // namespace

StoreOutcome checkName(sqlite3 *db, const QString &name, const char **key) {
    if ((*key = checkdatasetname(name)))
        return StoreOutcome::NameRefused;
    const int count = countdatasetname(db, name.toUtf8());
    if (count < 0) {
        *key = "msg020";
        return StoreOutcome::Failed;
    }
    if (count >= 1) {
        *key = "msg023";
        return StoreOutcome::NameTaken;
    }
    *key = nullptr;
    return StoreOutcome::Stored;
}

StoreOutcome storeDataSet(sqlite3 *db, const QString &name, const status_response &st,
                          const tamseldevice &dev, int *id, const char **key) {
    // The name row, the status record, the header and the samples in one transaction, taken for
    // writing at once, so that another writer cannot take the name in between and a failure or an
    // interruption leaves no part of the data set behind.
    if (!db || !exec(db, "BEGIN IMMEDIATE")) {
        *key = "msg020";
        return StoreOutcome::Failed;
    }
    const auto fail = [&](StoreOutcome outcome, const char *k) {
        exec(db, "ROLLBACK");
        *key = k;
        return outcome;
    };
    const StoreOutcome named = checkName(db, name, key);
    if (named != StoreOutcome::Stored)
        return fail(named, *key);
    const QByteArray utf8 = name.toUtf8();
    if (!insertdatasetname(db, utf8))
        return fail(StoreOutcome::Failed, "msg020");
    *id = datasetidforname(db, utf8);
    if (*id < 0 || !insertdeviceattribute(db, *id, st))
        return fail(StoreOutcome::Failed, "msg020");
    const SaveResult saved = savedatalog(db, *id, dev);
    const int count = std::clamp(dev.iDowntempCount, 0, tamseldevice::kCapacity);
    if (!saved.headerOk || !saved.samplesOk || saved.rowsWritten != count)
        return fail(StoreOutcome::Failed, "msg020");
    if (!exec(db, "COMMIT"))
        return fail(StoreOutcome::Failed, "msg020");
    *key = nullptr;
    return StoreOutcome::Stored;
}

bool listDataSets(sqlite3 *db, std::vector<ListedDataSet> *out) {
    std::vector<DataSetEntry> entries;
    if (!listdatasets(db, &entries))
        return false;
    Statement attr(db, "select product_type, productinf from deviceattribute where deviceid = ?");
    Statement head(db, "select data_number, year1, mon1, day1, hour1, min1, sec1 from devicetotaldata "
                       "where deviceid = ?");
    if (!attr.ok() || !head.ok()) {
        tlog("%s", {attr.ok() ? head.error() : attr.error()});
        return false;
    }
    for (const DataSetEntry &e : entries) {
        ListedDataSet d;
        d.id = e.id;
        d.name = e.name;
        sqlite3_reset(attr.get());
        attr.bindInt(1, e.id);
        if (attr.step() == SQLITE_ROW) {
            // The loader takes the model code from the low byte of the stored product type.
            d.model = static_cast<int>(attr.columnInt64(0) & 0xFF);
            d.number = attr.columnBytes(1).left(10);
        }
        sqlite3_reset(head.get());
        head.bindInt(1, e.id);
        if (head.step() == SQLITE_ROW) {
            d.haveHeader = true;
            d.records = head.columnInt(0);
            d.year = static_cast<int16_t>(head.columnInt64(1) & 0xFFFF);
            d.mon = head.columnInt(2);
            d.day = head.columnInt(3);
            d.hour = head.columnInt(4);
            d.min = head.columnInt(5);
            d.sec = head.columnInt(6);
        }
        out->push_back(d);
    }
    return true;
}

} // namespace cli
