#include "core/tlog.h"
#include "store/DataStore.h"
#include "store/LoadedSet.h"
#include "store/Statement.h"
#include "store/digeststore.h"

#include <QFileInfo>
#include <sqlite3.h>

bool SqliteStore::open() {
    return m_handle && createdatabase(m_path, m_handle);
}

StoreStart SqliteStore::beginStore(const QByteArray &name, const status_response &rec, int *id) {
    return startstore(db(), name, rec, id);
}

DbResult SqliteStore::finishStore(int id, const tamseldevice &dev) {
    return savedatalog(db(), id, dev);
}

int SqliteStore::countName(const QByteArray &name) {
    return countdatasetname(db(), name);
}

DbResult SqliteStore::find(const QByteArray *name, int *id, QByteArray *foundName) {
    return finddataset(db(), name, id, foundName);
}

DbResult SqliteStore::load(int id, status_response &st, tamseldevice &dev, bool &failureTemp,
                           bool &failureHumi) {
    return loaddataset(db(), id, st, dev, failureTemp, failureHumi);
}

RecordCheck SqliteStore::check(int id, const status_response &rec, const tamseldevice &dev) {
    return checkdigest(db(), id, rec, dev);
}

bool SqliteStore::list(std::vector<DataSetEntry> *out) {
    return listdatasets(db(), out);
}

bool SqliteStore::summaries(std::vector<DataSetSummary> *out) {
    std::vector<DataSetEntry> entries;
    if (!listdatasets(db(), &entries))
        return false;
    Statement attr(db(), "select product_type, productinf from deviceattribute where deviceid = ?");
    Statement head(db(), "select id, deviceid, data_number, year1, mon1, day1, hour1, min1, sec1, havehumi "
                         "from devicetotaldata where deviceid = ?");
    if (!attr.ok() || !head.ok()) {
        tlog("%s", {attr.ok() ? head.error() : attr.error()});
        return false;
    }
    for (const DataSetEntry &e : entries) {
        DataSetSummary d;
        d.id = e.id;
        d.name = e.name;
        sqlite3_reset(attr.get());
        attr.bindInt(1, e.id);
        if (attr.step() == SQLITE_ROW)
            takeSummaryRecord(d, attr.storedInt(0), attr.storedBytes(1));
        sqlite3_reset(head.get());
        head.bindInt(1, e.id);
        if (head.step() == SQLITE_ROW) {
            const StoredHeader h = readHeader([&](int col) { return head.storedInt(col); });
            takeSummaryHeader(d, h);
        }
        out->push_back(d);
    }
    return true;
}

bool SqliteStore::empty() {
    return emptytable("devicelist", db());
}

DbResult SqliteStore::lastFailure() {
    return failureof(db());
}

DbResult SqliteStore::remove(int id) {
    return deletedataset(db(), id);
}

bool SqliteStore::exists() const {
    return QFileInfo::exists(m_path);
}

bool SqliteStore::backup(const QString &target) {
    return backupdatabase(m_path, target);
}

DbResult SqliteStore::restore(const QString &source) {
    if (m_handle && !*m_handle) // not opened at start-up (damaged, or it did not open): restore over the file
        opendatabasefile(m_path, m_handle);
    return restoredatabase(source, db());
}
