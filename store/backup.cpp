#include "store/tamselstore.h"

#include "app/core/tlog.h"

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

bool backupdatabase(const QString &dbFile, const QString &target) {
    tlog("%@:%@", {dbFile, target});
    QFile::remove(target);
    return QFile::copy(dbFile, target);
}

bool isrestoresource(const QString &path) {
    sqlite3 *db = nullptr;
    // Read-only: looking at the chosen file must neither create nor change it.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db,
                                   SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_READONLY, nullptr);
    const bool ok = rc == SQLITE_OK && checktable("devicelist", db) && !emptytable("devicelist", db);
    sqlite3_close(db);
    return ok;
}

bool restoredatabase(const QString &source, const QString &dbFile, sqlite3 **db) {
    // Copy beside the database first, so that a failed copy leaves the current database in place.
    const QString staged = dbFile + QStringLiteral(".restore");
    QFile::remove(staged);
    if (!QFile::copy(source, staged)) {
        tlog("%@:%@", {source, staged});
        QFile::remove(staged);
        return false;
    }
    QFile(staged).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    sqlite3_close(*db);
    *db = nullptr;
    QFile::remove(dbFile);
    if (!QFile::rename(staged, dbFile))
        return false;
    sqlite3 *handle = nullptr;
    if (sqlite3_open_v2(dbFile.toUtf8().constData(), &handle,
                        SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(handle);
        return false;
    }
    *db = handle;
    return true;
}
