// Backup and restore on the server: a backup is the embedded engine's file, so it moves between engines.
#include "core/tlog.h"
#include "store/AttributeColumns.h"
#include "store/PgDetail.h"
#include "store/PgStore.h"
#include "store/Statement.h"
#include "store/digeststore.h"

#include <QFile>
#include <QList>
#include <cstdio>
#include <sqlite3.h>
#include <unistd.h>

namespace {
struct Table {
    const char *name;
    QByteArray columns;      // "id,deviceid,..." in table order
    QList<QByteArray> texts; // the columns of bytes; the others are integers
};
const std::vector<Table> &tables() {
    static const std::vector<Table> list = [] {
        QByteArray attribute("id,deviceid");
        for (const AttributeColumn &c : kAttributeColumns)
            attribute += QByteArray(",") + c.name;
        return std::vector<Table>{
            {"devicelist", "id,name", {"name"}},
            {"deviceattribute", attribute, {"userinf", "productinf"}},
            {"devicetotaldata", "id,deviceid,data_number,year1,mon1,day1,hour1,min1,sec1,havehumi", {}},
            {"devicedata", "id,deviceid,humi,temp", {}},
            {"devicedigest", "id,deviceid,sha256", {"sha256"}},
        };
    }();
    return list;
}

bool isInteger(Oid type) {
    return type == 20 || type == 21 || type == 23; // int8, int2, int4
}

bool sqliteExec(sqlite3 *db, const char *sql) {
    char *err = nullptr;
    const bool ok = sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK;
    if (!ok)
        tlog("%s,%s", {sql, err ? err : sqlite3_errmsg(db)});
    sqlite3_free(err);
    return ok;
}

bool sqliteHasTable(sqlite3 *db, const char *name) {
    Statement st(db, "select count(*) from sqlite_master where type='table' and name=?");
    if (!st.ok())
        return false;
    st.bindText(1, QByteArray(name));
    return st.step() == SQLITE_ROW && st.columnInt(0) > 0;
}
} // namespace

bool PgStore::backup(const QString &target) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!connected())
        return false;
    // The rows of a store under way are not committed: a backup of them would hold a half data set.
    if (PQtransactionStatus(m_conn) != PQTRANS_IDLE) {
        tlog("%s,%s", {"backup", "a store is under way"});
        return false;
    }
    tlog("%@:%@", {m_config.describe(), target});
    // Written beside the target and renamed into place only when complete.
    const QString part = target + QStringLiteral(".%1.part").arg(::getpid());
    QFile::remove(part);
    sqlite3 *db = nullptr;
    bool ok = createdatabase(part, &db) && sqliteExec(db, kCreateDigest) && sqliteExec(db, "BEGIN") &&
              run("begin isolation level repeatable read read only");
    for (std::size_t t = 0; ok && t < tables().size(); ++t) {
        const Table &table = tables()[t];
        const QByteArray declare = "declare rows no scroll cursor for select " + table.columns + " from " +
                                   table.name + " order by id";
        if (!run(declare.constData())) {
            ok = false;
            break;
        }
        const int n = static_cast<int>(table.columns.count(',')) + 1;
        QByteArray marks("?");
        for (int i = 1; i < n; ++i)
            marks += ",?";
        const QByteArray insert =
            "insert into " + QByteArray(table.name) + "(" + table.columns + ") values(" + marks + ")";
        Statement st(db, insert.constData());
        if (!st.ok()) {
            tlog("%s,%s", {insert.constData(), st.error()});
            ok = false;
            break;
        }
        for (;;) {
            const pg::Result r = pg::exec(m_conn, "fetch 20000 from rows");
            if (!r.ok()) {
                tlog("%s,%s", {declare.constData(), pg::errorText(m_conn, r)});
                ok = false;
                break;
            }
            if (r.rows() == 0)
                break;
            for (int row = 0; ok && row < r.rows(); ++row) {
                for (int col = 0; col < n; ++col) {
                    if (r.null(row, col))
                        sqlite3_bind_null(st.get(), col + 1);
                    else if (isInteger(PQftype(r.get(), col)))
                        sqlite3_bind_int64(st.get(), col + 1, r.integer(row, col));
                    else // names, record texts and digests as the embedded store writes them: their bytes
                        st.bindText(col + 1, r.bytes(row, col));
                }
                if (st.step() != SQLITE_DONE) {
                    tlog("%s,%s", {insert.constData(), st.error()});
                    ok = false;
                }
                sqlite3_reset(st.get());
            }
            if (!ok)
                break;
        }
        ok = ok && run("close rows");
    }
    if (ok) {
        const pg::Result r(PQexec(m_conn, "COMMIT"));
        ok = r.ok();
    } else {
        rollback();
    }
    ok = ok && sqliteExec(db, "COMMIT");
    if (db && !ok && !sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    if (ok && std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0) {
        tlog("%@:%@", {part, target});
        ok = false;
    }
    if (!ok)
        QFile::remove(part);
    return ok;
}

DbResult PgStore::restore(const QString &source) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_lastFailure = DbResult::Failed;
    if (!connected())
        return DbResult::Failed;
    if (PQtransactionStatus(m_conn) != PQTRANS_IDLE) {
        tlog("%s,%s", {"restore", "a store is under way"});
        return DbResult::Failed;
    }
    sqlite3 *from = nullptr;
    if (sqlite3_open_v2(source.toUtf8().constData(), &from, SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_READONLY,
                        nullptr) != SQLITE_OK) {
        tlog("%@,%s", {source, from ? sqlite3_errmsg(from) : "out of memory"});
        sqlite3_close(from);
        return DbResult::Failed;
    }
    // One transaction: the other desks wait (or are told the store is busy) and see the old content or
    // the new, never a mix; on any failure the server keeps what it had.
    bool ok = run("BEGIN") &&
              run("lock table devicelist,deviceattribute,devicetotaldata,devicedata,devicedigest in access "
                  "exclusive mode") &&
              run("truncate devicelist,deviceattribute,devicetotaldata,devicedata,devicedigest");
    for (std::size_t t = 0; ok && t < tables().size(); ++t) {
        const Table &table = tables()[t];
        if (qstrcmp(table.name, "devicedigest") == 0 && !sqliteHasTable(from, table.name))
            continue; // stored before digests were kept
        const QByteArray select = "select " + table.columns + " from " + table.name + " order by id";
        Statement st(from, select.constData());
        if (!st.ok()) {
            tlog("%@,%s", {source, st.error()});
            ok = false;
            break;
        }
        const QByteArray copySql =
            "copy " + QByteArray(table.name) + "(" + table.columns + ") from stdin (format binary)";
        pg::CopyIn copy(m_conn, copySql.constData());
        const int n = sqlite3_column_count(st.get());
        std::vector<bool> text;
        for (const QByteArray &c : table.columns.split(','))
            text.push_back(table.texts.contains(c));
        int rc = SQLITE_DONE;
        while (copy.ok() && (rc = st.step()) == SQLITE_ROW) {
            copy.row(n);
            for (int col = 0; col < n; ++col) {
                const int type = sqlite3_column_type(st.get(), col);
                if (type == SQLITE_NULL) {
                    copy.null();
                } else if (text[col]) {
                    const auto *p = static_cast<const char *>(sqlite3_column_blob(st.get(), col));
                    copy.bytes(QByteArray(p, sqlite3_column_bytes(st.get(), col)));
                } else {
                    const long long v = sqlite3_column_int64(st.get(), col);
                    if (v != static_cast<int32_t>(v)) { // the server's integer column cannot hold it
                        tlog("%@,%s %s", {source, table.name, "value out of range"});
                        ok = false;
                        break;
                    }
                    copy.integer(v);
                }
            }
            if (!ok)
                break;
        }
        if (ok && copy.ok() && rc != SQLITE_DONE) {
            tlog("%@,%s", {source, st.error()});
            ok = false;
        }
        if (!copy.finish() && ok) {
            tlog("%s,%s", {copySql.constData(), copy.error()});
            m_lastFailure = copy.sqlstate() == pg::kLockNotAvailable ? DbResult::Busy : DbResult::Failed;
            ok = false;
        }
        if (!ok)
            break;
        // New data sets get ids after the restored ones.
        const QByteArray sequence = "select setval(pg_get_serial_sequence('" + QByteArray(table.name) +
                                    "','id'),coalesce(max(id),0)+1,false) from " + table.name;
        ok = run(sequence.constData());
    }
    sqlite3_close(from);
    if (ok) {
        const pg::Result r(PQexec(m_conn, "COMMIT"));
        ok = r.ok() && qstrcmp(PQcmdStatus(r.get()), "COMMIT") == 0;
        if (!ok)
            tlog("%s,%s", {"COMMIT", pg::errorText(m_conn, r)});
    }
    if (!ok) {
        rollback();
        return m_lastFailure;
    }
    return DbResult::Ok;
}
