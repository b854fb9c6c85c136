#include "cli/DataSetStore.h"

#include "core/textcodec.h"
#include "core/tlog.h"
#include "store/Statement.h"
#include "store/tamselstore.h"

#include <sqlite3.h>

namespace cli {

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
    // The window's store: the name is checked again under the write lock, and every row is kept or none.
    if ((*key = checkdatasetname(name)))
        return StoreOutcome::NameRefused;
    switch (startstore(db, name.toUtf8(), st, id)) {
    case StoreStart::Ok:
        break;
    case StoreStart::NameTaken:
        *key = "msg023";
        return StoreOutcome::NameTaken;
    case StoreStart::Busy:
        *key = "msg196";
        return StoreOutcome::Failed;
    case StoreStart::NameFailed:
    case StoreStart::Failed:
        *key = "msg195";
        return StoreOutcome::Failed;
    }
    switch (savedatalog(db, *id, dev)) {
    case DbResult::Ok:
        *key = nullptr;
        return StoreOutcome::Stored;
    case DbResult::Busy:
        *key = "msg196";
        return StoreOutcome::Failed;
    default:
        *key = "msg195";
        return StoreOutcome::Failed;
    }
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
