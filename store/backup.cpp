#include "store/tamselstore.h"

#include "core/tlog.h"
#include "store/AttributeColumns.h"
#include "store/Statement.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <sqlite3.h>

namespace {
// The columns of a table in their order, as the loader reads them by position.
QList<QByteArray> columnsOf(sqlite3 *db, const char *table) {
    QList<QByteArray> names;
    const QByteArray sql = QByteArray("PRAGMA table_info(") + table + ")";
    Statement st(db, sql.constData());
    while (st.ok() && st.step() == SQLITE_ROW)
        names << st.columnBytes(1);
    return names;
}

bool hasTheStoredShape(sqlite3 *db) {
    QList<QByteArray> attribute{"id", "deviceid"};
    for (const AttributeColumn &c : kAttributeColumns)
        attribute << QByteArray(c.name);
    const struct {
        const char *table;
        QList<QByteArray> columns;
    } tables[] = {
        {"devicelist", {"id", "name"}},
        {"deviceattribute", attribute},
        {"devicetotaldata",
         {"id", "deviceid", "data_number", "year1", "mon1", "day1", "hour1", "min1", "sec1", "havehumi"}},
        {"devicedata", {"id", "deviceid", "humi", "temp"}},
    };
    for (const auto &t : tables) {
        if (columnsOf(db, t.table) != t.columns) {
            tlog("%s,%s", {t.table, "not the stored columns"});
            return false;
        }
    }
    return true;
}

bool passesIntegrityCheck(sqlite3 *db) {
    Statement st(db, "PRAGMA integrity_check(1)");
    const QByteArray answer = st.ok() && st.step() == SQLITE_ROW ? st.columnBytes(0) : QByteArray(st.error());
    if (answer == "ok")
        return true;
    tlog("%s,%s", {"PRAGMA integrity_check", QString::fromUtf8(answer)});
    return false;
}
} // namespace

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
    const bool ok = rc == SQLITE_OK && checktable("devicelist", db) && passesIntegrityCheck(db) &&
                    hasTheStoredShape(db) && !emptytable("devicelist", db);
    sqlite3_close(db);
    return ok;
}

DbResult restoredatabase(const QString &source, sqlite3 *db) {
    if (!db)
        return DbResult::Failed;
    sqlite3 *from = nullptr;
    if (sqlite3_open_v2(source.toUtf8().constData(), &from, SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_READONLY,
                        nullptr) != SQLITE_OK) {
        tlog("%@,%s", {source, from ? sqlite3_errmsg(from) : "out of memory"});
        sqlite3_close(from);
        return DbResult::Failed;
    }
    // All pages in one step: the engine copies them in one write transaction on db, which it rolls
    // back when any page cannot be written.
    sqlite3_backup *copy = sqlite3_backup_init(db, "main", from, "main");
    int rc = copy ? sqlite3_backup_step(copy, -1) : sqlite3_errcode(db);
    if (copy && sqlite3_backup_finish(copy) != SQLITE_OK && rc == SQLITE_DONE)
        rc = sqlite3_errcode(db);
    sqlite3_close(from);
    if (rc != SQLITE_DONE) {
        tlog("%@,%s", {source, sqlite3_errstr(rc)});
        return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED ? DbResult::Busy : DbResult::Failed;
    }
    createindexes(db);
    return DbResult::Ok;
}

QString replacedcopyname(const QString &dbFile, const QDateTime &when) {
    const QFileInfo info(dbFile);
    const QString stem = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('-') +
                         when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = stem + QStringLiteral(".tamseldat");
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = stem + QStringLiteral("-%1.tamseldat").arg(n);
    return name;
}
