/*
 * Translates the store's answers into a StoreOutcome and a message key, which is null on success.
 * checkName writes nothing, so a name it finds free may be taken before storeDataSet runs;
 * storeDataSet therefore handles NameTaken again.
 */
#include "cli/DataSetStore.h"

namespace cli {

StoreOutcome checkName(DataStore &db, const QString &name, const char **key) {
    if ((*key = checkdatasetname(name)))
        return StoreOutcome::NameRefused;
    // A negative count means the query failed, which must not pass for a free name.
    const int count = db.countName(name.toUtf8());
    if (count < 0) {
        *key = "msg020";
        return StoreOutcome::Failed;
    }
    if (count >= 1) {
        *key = "msg023";
        return StoreOutcome::NameTaken;
    }
    *key = nullptr;
    // Stored here only means the name is free.
    return StoreOutcome::Stored;
}

StoreOutcome storeDataSet(DataStore &db, const QString &name, const status_response &st,
                          const tamseldevice &dev, int *id, const char **key) {
    // The window's store: the name is checked again under the write lock, and every row is kept or none.
    if ((*key = checkdatasetname(name)))
        return StoreOutcome::NameRefused;
    switch (db.beginStore(name.toUtf8(), st, id)) {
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
    // Reached only after StoreStart::Ok; the id passed to beginStore now tells finishStore which
    // data set to complete.
    switch (db.finishStore(*id, dev)) {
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

bool listDataSets(DataStore &db, std::vector<ListedDataSet> *out) {
    return db.summaries(out);
}

} // namespace cli
