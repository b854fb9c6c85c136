/*
 * Keeps the announced record count of a data set that was stored short, and gives it back on load.
 * The write joins the transaction savedatalog has open; the read comes after loaddataset has
 * counted the sample rows, since that count is what the kept value is judged against.
 */
#include "store/StoredShortfall.h"

#include "core/tlog.h"
#include "store/Statement.h"

#include <vector>

// A count of 0 writes nothing and still succeeds; false makes savedatalog roll the whole set back.
bool storeannounced(sqlite3 *db, int id, const tamseldevice &dev) {
    const int announced = announcedToKeep(dev);
    if (announced == 0)
        return true;
    if (!db || !execLogged(db, kCreateShortfall))
        return false;
    const char *sql = "insert into deviceshortfall(deviceid,announced) values(?,?)";
    Statement st(db, sql);
    if (!st.ok()) {
        tlog("%s,%s", {sql, st.error()});
        return false;
    }
    st.bindInt(1, id);
    st.bindInt(2, announced);
    if (st.step() != SQLITE_DONE) {
        tlog("%s,%s", {sql, st.error()});
        return false;
    }
    return true;
}

KeptCount readannounced(sqlite3 *db, int id, long long received, int model, int *announced) {
    *announced = 0;
    {
        // A file without the table has no set stored short.
        Statement table(db,
                        "select count(*) from sqlite_master where type='table' and name='deviceshortfall'");
        // count(*) yields a row even for a missing table, so no row here means an error.
        if (!table.ok() || table.step() != SQLITE_ROW)
            return KeptCount::Failed;
        if (table.columnInt(0) == 0)
            return KeptCount::Read;
    }
    // From the table itself: an index could leave a row out.
    const char *sql = "select announced from deviceshortfall not indexed where deviceid = ?";
    Statement st(db, sql);
    if (!st.ok()) {
        tlog("%s,%s", {sql, st.error()});
        return KeptCount::Failed;
    }
    st.bindInt(1, id);
    // Every matching row is collected, so keptCount sees duplicates too.
    std::vector<StoredInt> values;
    int rc;
    while ((rc = st.step()) == SQLITE_ROW)
        values.push_back(st.storedInt(0));
    // Busy or a read error also ends the loop; without this test a partial list would be judged as
    // complete.
    if (rc != SQLITE_DONE) {
        tlog("%s,%s", {sql, st.error()});
        return KeptCount::Failed;
    }
    const KeptCount kept = keptCount(values, received, model, announced);
    if (kept == KeptCount::NotStored)
        tlog("%s,%s %d %s", {sql, "deviceshortfall", id, "holds a value the store never writes"});
    return kept;
}
