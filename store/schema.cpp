#include "store/SqliteDatabase.h"

#include "proof/Proof.h"

#include "core/tlog.h"
#include "store/Statement.h"

#include <sqlite3.h>

namespace {
bool execute(sqlite3 *db, const char *sql, QByteArray *error = nullptr) {
    char *err = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    if (error)
        *error = err ? QByteArray(err) : QByteArray(sqlite3_errmsg(db));
    sqlite3_free(err);
    return rc == SQLITE_OK;
}

// A database that reads but cannot be written (read-only file, another process holding a lock)
// would fail every store later; find out at start-up by taking the write lock once.
bool takesWriteLock(sqlite3 *db) {
    if (sqlite3_db_readonly(db, "main") == 1) {
        tlog("%s,%s", {sqlite3_db_filename(db, "main"), "attempt to write a readonly database"});
        return false;
    }
    QByteArray error;
    if (!execute(db, "BEGIN IMMEDIATE", &error)) {
        tlog("%s,%s", {"BEGIN IMMEDIATE", QString::fromUtf8(error)});
        return false;
    }
    execute(db, "ROLLBACK");
    return true;
}

// SQLITE_OK when the catalogue can be read, else why not (not a database, damaged, locked elsewhere).
int readCatalogue(sqlite3 *db) {
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(db, "select count(*) from sqlite_master", -1, &st, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(st);
    sqlite3_finalize(st);
    return rc == SQLITE_ROW ? SQLITE_OK : rc;
}

bool hasIndex(sqlite3 *db, const char *name) {
    Statement st(db, "select count(*) from sqlite_master where type='index' and name=?");
    if (!st.ok())
        return false;
    st.bindText(1, QByteArray(name));
    return st.step() == SQLITE_ROW && st.columnInt(0) > 0;
}
} // namespace

bool createindexes(sqlite3 *db) {
    // Every load and delete looks its rows up by deviceid; without these it reads every stored sample.
    static const char *const indexes[][2] = {
        {"deviceattribute_deviceid", "create index deviceattribute_deviceid on deviceattribute(deviceid)"},
        {"devicetotaldata_deviceid", "create index devicetotaldata_deviceid on devicetotaldata(deviceid)"},
        {"devicedata_deviceid", "create index devicedata_deviceid on devicedata(deviceid)"},
    };
    for (const auto &index : indexes) {
        if (hasIndex(db, index[0]))
            continue;
        QByteArray error;
        if (!execute(db, index[1], &error)) {
            tlog("%s,%s", {index[1], QString::fromUtf8(error)});
            return false;
        }
        tlog("%s", {index[1]});
    }
    return true;
}

DbResult failureof(sqlite3 *db) {
    if (!db)
        return DbResult::Failed;
    const int code = sqlite3_errcode(db);
    return code == SQLITE_BUSY || code == SQLITE_LOCKED ? DbResult::Busy : DbResult::Failed;
}

bool opendatabasefile(const QString &path, sqlite3 **db) {
    *db = nullptr;
    sqlite3 *handle = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &handle,
                        SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(handle);
        return false;
    }
    // Another program holding the file briefly is waited for instead of failing at once.
    sqlite3_busy_timeout(handle, kBusyTimeoutMs);
    *db = handle;
    return true;
}

bool hasindexes(sqlite3 *db) {
    return hasIndex(db, "deviceattribute_deviceid") && hasIndex(db, "devicetotaldata_deviceid") &&
           hasIndex(db, "devicedata_deviceid");
}

bool createdatabase(const QString &path, sqlite3 **db, bool *indexesMissing) {
    if (!opendatabasefile(path, db)) {
        tlog("sqlite3_open Database Error");
        return false;
    }
    sqlite3 *handle = *db;
    // Only the catalogue is read here, so opening costs the same whatever the file holds; its pages are
    // read by the whole-file check.
    const int why = readCatalogue(handle) & 0xFF;
    if (why == SQLITE_NOTADB || why == SQLITE_CORRUPT) { // nothing may be stored into or read from it
        tlog("%@,%s", {path, sqlite3_errstr(why)});
        sqlite3_close(handle);
        *db = nullptr;
        return false;
    }
    if (why != SQLITE_OK) { // another program holds it (usable once it lets go), or it cannot be read
        tlog("%@,%s", {path, sqlite3_errstr(why)});
        return false;
    }
    const bool fresh = !checktable("devicelist", handle);

    QByteArray error;
    if (fresh) {
        tlog("devicelist no exist");
        if (!execute(handle, kCreateDevicelist, &error)) {
            tlog("devicelist Database Error:%s", {QString::fromUtf8(error)});
            return false;
        }
    }
    if (!checktable("deviceattribute", handle)) {
        if (!execute(handle, kCreateDeviceattribute)) {
            tlog("deviceattribute Database Error");
            return false;
        }
        tlog("%s", {kCreateDeviceattribute});
    }
    if (!checktable("devicedata", handle)) {
        if (!execute(handle, kCreateDevicedata)) {
            tlog("devicedata Database Error");
            return false;
        }
    }
    if (!checktable("devicetotaldata", handle)) {
        if (!execute(handle, kCreateDevicetotaldata)) {
            tlog("devicetotaldata Database Error");
            return false;
        }
    }
    // The proof's tables beside them (an older file gets them now).
    proof::SqliteLink link(handle);
    if (!proof::createTables(link)) {
        tlog("%s,%s", {"proof", link.error()});
        return false;
    }
    tlog("Create database OK");
    // A new file's indexes cost nothing; an older file's are built where the caller says.
    if (indexesMissing && !fresh)
        *indexesMissing = !hasindexes(handle);
    else if (!createindexes(handle))
        return false;
    return takesWriteLock(handle);
}

bool checktable(const char *name, sqlite3 *db) {
    Statement st(db, "select count(*) from sqlite_master where type='table' and name=?");
    if (!st.ok())
        return false;
    st.bindText(1, QByteArray(name));
    if (st.step() != SQLITE_ROW || st.columnInt(0) < 1)
        return false;
    tlog("found %s", {name});
    return true;
}

bool emptytable(const char *name, sqlite3 *db) {
    const QByteArray sql = QByteArray("select * from ") + name;
    Statement st(db, sql.constData());
    if (!st.ok())
        return false;
    while (st.step() == SQLITE_ROW) {
        const int id = st.columnInt(0);
        if (id >= 1) {
            tlog("%s %s found %d items", {QString::fromUtf8(st.columnBytes(1)), name, id});
            return false;
        }
    }
    return true;
}
