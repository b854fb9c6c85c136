#include "store/SqliteDatabase.h"

#include "store/DataStore.h"

#include "core/tlog.h"
#include "store/Statement.h"

#include "core/OutputFiles.h"
#include "proof/Policy.h"
#include "proof/Proof.h"
#include "store/BackupTables.h"
#include "store/StoredShortfall.h"
#include "store/digeststore.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryFile>
#include <cstdio>
#include <memory>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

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

// Whether any schema object (table, view, index, trigger) carries the name.
bool named(sqlite3 *db, const char *name) {
    Statement st(db, "select count(*) from sqlite_master where name=?");
    if (!st.ok())
        return true;
    st.bindText(1, QByteArray(name));
    return st.step() != SQLITE_ROW || st.columnInt(0) > 0;
}

// A table of the store: an ordinary table (not a view, nor a virtual one whose rows some module
// makes up) with the stored columns in their order. An optional one may be missing altogether.
bool isStoredTable(sqlite3 *db, const BackupTable &t) {
    Statement st(db, "select sql from sqlite_master where type='table' and name=?");
    if (!st.ok())
        return false;
    st.bindText(1, QByteArray(t.name));
    if (st.step() != SQLITE_ROW) {
        if (t.optional && !named(db, t.name))
            return true;
        tlog("%s,%s", {t.name, "not an ordinary table"});
        return false;
    }
    if (!st.columnBytes(0).trimmed().toLower().startsWith("create table")) {
        tlog("%s,%s", {t.name, "not an ordinary table"});
        return false;
    }
    QList<QByteArray> columns;
    for (const BackupColumn &c : t.columns)
        columns << c.name;
    if (columnsOf(db, t.name) != columns) {
        tlog("%s,%s", {t.name, "not the stored columns"});
        return false;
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

bool hasBackupShape(sqlite3 *db) {
    for (const BackupTable &t : backupTables())
        if (!isStoredTable(db, t))
            return false;
    return true;
}

namespace {
// What the kept counts of sets stored short are checked against: each set's model and header count,
// read before them.
class AnnouncedCheck {
public:
    // False for a row no store writes.
    bool take(const BackupTable &t, const Statement &row) {
        const QByteArray table(t.name);
        if (table == "deviceattribute") {
            m_model.try_emplace(*row.storedInt(1),
                                static_cast<int>(*row.storedInt(column(t, "product_type")) & 0xFF));
        } else if (table == "devicetotaldata") {
            m_received.try_emplace(*row.storedInt(1), *row.storedInt(2));
        } else if (table == kShortfallTable) {
            const long long owner = *row.storedInt(1);
            const auto model = m_model.find(owner);
            const auto received = m_received.find(owner);
            return model != m_model.end() && received != m_received.end() && m_kept.insert(owner).second &&
                   storedAnnounced(row.storedInt(2), received->second, model->second);
        }
        return true;
    }

private:
    static int column(const BackupTable &t, const char *name) {
        for (std::size_t i = 0; i < t.columns.size(); ++i)
            if (t.columns[i].name == name)
                return static_cast<int>(i);
        return -1;
    }
    std::unordered_map<long long, int> m_model;
    std::unordered_map<long long, long long> m_received;
    std::unordered_set<long long> m_kept;
};
} // namespace

bool readBackupRows(sqlite3 *from, const QString &source,
                    const std::function<bool(const BackupTable &, const Statement &)> &row) {
    AnnouncedCheck announced;
    for (const BackupTable &t : backupTables()) {
        if (t.optional && !named(from, t.name))
            continue; // a backup made before digests were kept
        const QByteArray sql = "select " + t.columnList() + " from " + t.name + " order by id";
        Statement st(from, sql.constData());
        if (!st.ok()) {
            tlog("%@,%s", {source, st.error()});
            return false;
        }
        int rc;
        while ((rc = st.step()) == SQLITE_ROW) {
            for (std::size_t col = 0; col < t.columns.size(); ++col) {
                const BackupColumn &c = t.columns[col];
                const int i = static_cast<int>(col);
                if (c.text() ? !restorableText(c.rule, st.storedBytes(i))
                             : !restorableInt(c.rule, st.storedInt(i))) {
                    tlog("%@,%s %s %s",
                         {source, t.name, c.name.constData(), "holds a value the store never writes"});
                    return false;
                }
            }
            if (!announced.take(t, st)) {
                tlog("%@,%s %s", {source, t.name, "holds a count the store never writes for its data set"});
                return false;
            }
            if (!row(t, st))
                return false;
        }
        if (rc != SQLITE_DONE) {
            tlog("%@,%s", {source, st.error()});
            return false;
        }
    }
    return true;
}

namespace {
sqlite3 *openReadOnly(const QString &path) {
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_READONLY,
                        nullptr) != SQLITE_OK) {
        tlog("%@,%s", {path, db ? sqlite3_errmsg(db) : "out of memory"});
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

// A database of the program's own making (the create statements, the digest table, the indexes)
// holding the backup's rows of the store's tables and their id counters; nothing else of the file.
// Private and on disk: the engine removes it when it is closed, also when the program is killed.
sqlite3 *rebuiltFrom(sqlite3 *from, const QString &source) {
    sqlite3 *scratch = nullptr;
    if (sqlite3_open_v2("", &scratch, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        sqlite3_close(scratch);
        return nullptr;
    }
    bool ok = execLogged(scratch, "BEGIN");
    for (const char *create : {kCreateDevicelist, kCreateDeviceattribute, kCreateDevicedata,
                               kCreateDevicetotaldata, kCreateDigest, kCreateShortfall})
        ok = ok && execLogged(scratch, create);
    ok = ok && createindexes(scratch);
    std::vector<std::unique_ptr<Statement>> inserts;
    const BackupTable *current = nullptr;
    Statement *insert = nullptr;
    ok = ok && readBackupRows(from, source, [&](const BackupTable &t, const Statement &row) {
             if (&t != current) {
                 current = &t;
                 QByteArray marks("?");
                 for (std::size_t i = 1; i < t.columns.size(); ++i)
                     marks += ",?";
                 const QByteArray sql =
                     "insert into " + QByteArray(t.name) + "(" + t.columnList() + ") values(" + marks + ")";
                 inserts.push_back(std::make_unique<Statement>(scratch, sql.constData()));
                 insert = inserts.back().get();
                 if (!insert->ok()) {
                     tlog("%s,%s", {sql.constData(), insert->error()});
                     return false;
                 }
             }
             for (std::size_t col = 0; col < t.columns.size(); ++col) {
                 const int i = static_cast<int>(col);
                 if (t.columns[col].text())
                     insert->bindText(i + 1, *row.storedBytes(i));
                 else
                     sqlite3_bind_int64(insert->get(), i + 1, *row.storedInt(i));
             }
             const bool done = insert->step() == SQLITE_DONE;
             if (!done)
                 tlog("%s,%s", {t.name, insert->error()});
             sqlite3_reset(insert->get());
             return done;
         });
    // The ids of data sets deleted before the backup are not handed out again. A counter table that
    // cannot be read is as none: the restored ids alone say where the next ones start.
    Statement seq(from, "select name,seq from sqlite_sequence");
    if (ok && seq.ok()) {
        Statement raise(scratch, "update sqlite_sequence set seq=max(seq,?) where name=?");
        ok = raise.ok();
        while (ok && seq.step() == SQLITE_ROW) {
            const StoredInt n = seq.storedInt(1);
            if (!storedWithin(n, 0, INT32_MAX))
                continue;
            sqlite3_bind_int64(raise.get(), 1, *n);
            raise.bindText(2, seq.columnBytes(0));
            ok = raise.step() == SQLITE_DONE;
            sqlite3_reset(raise.get());
        }
        if (!ok)
            tlog("%@,%s %s", {source, "sqlite_sequence", raise.error()});
    }
    inserts.clear();
    ok = ok && execLogged(scratch, "COMMIT");
    if (!ok) {
        sqlite3_close(scratch);
        return nullptr;
    }
    return scratch;
}
// The proof across a restore: the trail, the trusted keys and the accounts of the database replaced
// stay (a restore must not take the record of what was done away); the signatures and approvals are
// those of the database replaced and of the backup (each checked when it is shown); and the restore's
// own entry in the trail goes in with them, in the one step that replaces the file.
bool carryProof(sqlite3 *db, sqlite3 *from, sqlite3 *scratch, const QString &source,
                const proof::Identity &who, const QString &reason) {
    proof::SqliteLink live(db), backup(from), into(scratch);
    // A policy that cannot be read at all is of a damaged file, which is what a restore is for.
    if (const proof::PolicyRead policy = proof::readPolicy(live);
        reason.trimmed().isEmpty() &&
        (policy.state == proof::PolicyRead::Refused || (policy.usable() && policy.policy.reasonsRequired))) {
        tlog("%@,%s", {source, "a reason is required"});
        return false;
    }
    bool ok = proof::createTables(into);
    for (const char *table :
         {"prooftrust", "proofaccount", "proofaudit", "proofsignature", "proofapproval", "proofpolicy"}) {
        if (!ok || !proof::hasTable(live, table) || proof::copyProofRows(live, into, table, true))
            continue;
        // A damaged database is what a restore is for: what of its proof cannot be read stays in the
        // copy kept of it. Anything else stops the restore.
        const int why = sqlite3_errcode(db) & 0xFF;
        tlog("%@,%s %s", {source, table, live.error()});
        ok = why == SQLITE_CORRUPT || why == SQLITE_NOTADB;
    }
    for (const char *table : {"proofsignature", "proofapproval"})
        if (ok && proof::hasTable(backup, table) && !proof::copyProofRows(backup, into, table, false))
            tlog("%@,%s %s", {source, table, backup.error()}); // a backup's signatures that do not read: none
    ok = ok && proof::appendAudit(into, who,
                                  {proof::Action::Restore, -1, QByteArray(), restoreDetail(source, reason)});
    if (!ok)
        tlog("%@,%s %s", {source, "proof", into.error()});
    return ok;
}
} // namespace

bool backupdatabase(const QString &dbFile, const QString &target) {
    tlog("%@:%@", {dbFile, target});
    removeStaleTemporaries(target);
    // Copied beside the target and renamed over it only when whole, so that a backup is the copy or
    // not there (and a file of that name is replaced only by a whole copy).
    QTemporaryFile part(temporaryTemplate(target));
    if (!part.open())
        return false;
    // A read transaction for the length of the copy: another program cannot commit into the file
    // meanwhile, so the copy is of one state of it.
    sqlite3 *reader = nullptr;
    bool locked = sqlite3_open_v2(QFile::encodeName(dbFile).constData(), &reader, SQLITE_OPEN_READWRITE,
                                  nullptr) == SQLITE_OK;
    if (locked)
        sqlite3_busy_timeout(reader, kBusyTimeoutMs);
    locked =
        locked && execLogged(reader, "BEGIN") && execLogged(reader, "select count(*) from sqlite_master");
    QFile from(dbFile);
    bool ok = locked && from.open(QIODevice::ReadOnly);
    for (QByteArray chunk; ok && !(chunk = from.read(1 << 20)).isEmpty();)
        ok = part.write(chunk) == chunk.size();
    ok = ok && from.error() == QFileDevice::NoError && part.flush() && ::fsync(part.handle()) == 0;
    from.close();
    sqlite3_close(reader); // ends the read transaction
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ok = ok && ::fchmod(part.handle(), 0666 & ~mask) == 0;
    part.close();
    ok = ok && std::rename(QFile::encodeName(part.fileName()).constData(),
                           QFile::encodeName(QFileInfo(target).absoluteFilePath()).constData()) == 0;
    if (ok)
        part.setAutoRemove(false);
    return ok;
}

bool isrestoresource(const QString &path) {
    // Read-only: looking at the chosen file must neither create nor change it.
    sqlite3 *db = QFileInfo(path).isFile() ? openReadOnly(path) : nullptr;
    const bool ok = db && checktable("devicelist", db) && passesIntegrityCheck(db) && hasBackupShape(db) &&
                    !emptytable("devicelist", db) &&
                    readBackupRows(db, path, [](const BackupTable &, const Statement &) { return true; });
    sqlite3_close(db);
    return ok;
}

DbResult restoredatabase(const QString &source, sqlite3 *db, const proof::Identity &who,
                         const QString &reason) {
    if (!db)
        return DbResult::Failed;
    sqlite3 *from = openReadOnly(source);
    if (!from)
        return DbResult::Failed;
    sqlite3 *scratch = hasBackupShape(from) ? rebuiltFrom(from, source) : nullptr;
    if (scratch && !carryProof(db, from, scratch, source, who, reason)) {
        sqlite3_close(scratch);
        scratch = nullptr;
    }
    sqlite3_close(from);
    if (!scratch)
        return DbResult::Failed;
    // All pages in one step: the engine copies them in one write transaction on db, which it rolls
    // back when any page cannot be written. What db held before (its own triggers, say) goes with it.
    sqlite3_backup *copy = sqlite3_backup_init(db, "main", scratch, "main");
    int rc = copy ? sqlite3_backup_step(copy, -1) : sqlite3_errcode(db);
    if (copy && sqlite3_backup_finish(copy) != SQLITE_OK && rc == SQLITE_DONE)
        rc = sqlite3_errcode(db);
    sqlite3_close(scratch);
    if (rc != SQLITE_DONE) {
        tlog("%@,%s", {source, sqlite3_errstr(rc)});
        return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED ? DbResult::Busy : DbResult::Failed;
    }
    return DbResult::Ok;
}

RestoreOutcome restoreKeepingCopy(DataStore &store, const QString &source, const QString &dbFile,
                                  QString *kept, const QString &reason) {
    // The database being replaced is kept beside it first, so that the restore can be undone.
    const QString copy = replacedcopyname(dbFile, QDateTime::currentDateTime());
    kept->clear();
    if (store.exists()) {
        if (!store.backup(copy)) {
            QFile::remove(copy);
            *kept = copy;
            return RestoreOutcome::NotKept;
        }
        *kept = copy;
    }
    const DbResult restored = store.restore(source, reason);
    if (restored == DbResult::Ok)
        return RestoreOutcome::Restored;
    if (!kept->isEmpty())
        QFile::remove(*kept); // the database was not changed: its copy is not needed
    kept->clear();
    return restored == DbResult::Busy ? RestoreOutcome::Busy : RestoreOutcome::Failed;
}

QString restoreDetail(const QString &source, const QString &reason) {
    QString detail = QStringLiteral("from=%1").arg(QFileInfo(source).fileName());
    if (!reason.isEmpty())
        detail += QStringLiteral(" reason=%1").arg(reason);
    return detail;
}

QString backupDetail(const QString &target) {
    return QStringLiteral("to=%1").arg(QFileInfo(target).absoluteFilePath());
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
