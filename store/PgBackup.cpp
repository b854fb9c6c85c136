// Backup and restore on the server: a backup is the embedded engine's file, so it moves between engines.
#include "core/OutputFiles.h"
#include "core/tlog.h"
#include "proof/Policy.h"
#include "proof/Proof.h"
#include "store/BackupTables.h"
#include "store/PgDetail.h"
#include "store/PgStore.h"
#include "store/Statement.h"
#include "store/StoredShortfall.h"
#include "store/digeststore.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QTemporaryFile>
#include <cstdio>
#include <memory>
#include <sqlite3.h>
#include <unistd.h>

namespace {
bool isInteger(Oid type) {
    return type == 20 || type == 21 || type == 23; // int8, int2, int4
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
    removeStaleTemporaries(target);
    QString part;
    {
        QTemporaryFile name(temporaryTemplate(target));
        if (!name.open())
            return false;
        part = name.fileName(); // removed again here; the engine creates it anew
    }
    sqlite3 *db = nullptr;
    bool ok = createdatabase(part, &db) && execLogged(db, kCreateDigest) &&
              execLogged(db, kCreateShortfall) && execLogged(db, "BEGIN") &&
              run("begin isolation level repeatable read read only");
    for (std::size_t t = 0; ok && t < backupTables().size(); ++t) {
        const BackupTable &table = backupTables()[t];
        const QByteArray declare = "declare rows no scroll cursor for select " + table.columnList() +
                                   " from " + table.name + " order by id";
        if (!run(declare.constData())) {
            ok = false;
            break;
        }
        const int n = static_cast<int>(table.columns.size());
        QByteArray marks("?");
        for (int i = 1; i < n; ++i)
            marks += ",?";
        const QByteArray insert =
            "insert into " + QByteArray(table.name) + "(" + table.columnList() + ") values(" + marks + ")";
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
    // The data sets' signatures and approvals go with them; the trail stays on the server.
    if (ok) {
        proof::PgLink server(m_conn);
        proof::SqliteLink file(db);
        ok = proof::createTables(file);
        for (const char *table : {"proofsignature", "proofapproval"})
            ok = ok && proof::copyProofRows(server, file, table, true);
        if (!ok)
            tlog("%s,%s %s", {"backup", "proof", server.error() + file.error()});
    }
    if (ok) {
        const pg::Result r(PQexec(m_conn, "COMMIT"));
        ok = r.ok();
    } else {
        rollback();
    }
    ok = ok && execLogged(db, "COMMIT");
    if (db && !ok && !sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    if (ok && std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0) {
        tlog("%@:%@", {part, target});
        ok = false;
    }
    if (!ok) {
        QFile::remove(part);
        return false;
    }
    proof::PgLink link(m_conn);
    if (!proof::appendAudit(link, *identity(),
                            {proof::Action::Backup, -1, QByteArray(), backupDetail(target)}))
        tlog("%s,%s", {"proof", link.error()});
    return true;
}

DbResult PgStore::restore(const QString &source, const QString &reason) {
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
    proof::PgLink policyLink(m_conn);
    bool ok =
        hasBackupShape(from) && run("BEGIN") && !proof::reasonMissing(policyLink, reason) &&
        run("lock table devicelist,deviceattribute,devicetotaldata,devicedata,devicedigest,deviceshortfall "
            "in "
            "access exclusive mode") &&
        run("truncate devicelist,deviceattribute,devicetotaldata,devicedata,devicedigest,deviceshortfall,"
            "datasetlisting");
    // The rows of each table in one copy, each value checked as it is read.
    std::unique_ptr<pg::CopyIn> copy;
    QByteArray copySql;
    const auto finish = [&] {
        if (!copy)
            return true;
        const bool done = copy->finish();
        if (!done) {
            tlog("%s,%s", {copySql.constData(), copy->error()});
            m_lastFailure = copy->sqlstate() == pg::kLockNotAvailable ? DbResult::Busy : DbResult::Failed;
        }
        copy.reset();
        return done;
    };
    const BackupTable *current = nullptr;
    ok = ok && readBackupRows(from, source, [&](const BackupTable &t, const Statement &row) {
             if (&t != current) {
                 if (!finish())
                     return false;
                 current = &t;
                 copySql =
                     "copy " + QByteArray(t.name) + "(" + t.columnList() + ") from stdin (format binary)";
                 copy = std::make_unique<pg::CopyIn>(m_conn, copySql.constData());
             }
             copy->row(static_cast<int>(t.columns.size()));
             for (std::size_t col = 0; col < t.columns.size(); ++col) {
                 const int i = static_cast<int>(col);
                 if (t.columns[col].text())
                     copy->bytes(*row.storedBytes(i));
                 else
                     copy->integer(*row.storedInt(i)); // 32 bits wide, as every rule allows
             }
             return copy->ok();
         });
    ok = finish() && ok;
    // The backup's signatures and approvals join those kept (each is checked when it is shown), and the
    // restore's entry goes into the trail in the same transaction.
    if (ok) {
        proof::PgLink server(m_conn);
        proof::SqliteLink backup(from);
        for (const char *table : {"proofsignature", "proofapproval"})
            if (proof::hasTable(backup, table) && !proof::copyProofRows(backup, server, table, false))
                tlog("%@,%s %s", {source, table, backup.error() + server.error()});
        ok = server.inTransaction() &&
             proof::appendAudit(server, *identity(),
                                {proof::Action::Restore, -1, QByteArray(), restoreDetail(source, reason)});
        if (!ok)
            tlog("%@,%s %s", {source, "proof", server.error()});
    }
    sqlite3_close(from);
    // New data sets get ids after the restored ones.
    for (const BackupTable &t : backupTables()) {
        const QByteArray sequence = "select setval(pg_get_serial_sequence('" + QByteArray(t.name) +
                                    "','id'),coalesce(max(id),0)+1,false) from " + t.name;
        ok = ok && run(sequence.constData());
    }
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
