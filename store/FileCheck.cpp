#include "store/FileCheck.h"

#include "core/tlog.h"
#include "store/SqliteDatabase.h"
#include "store/Statement.h"

#include <algorithm>
#include <mutex>
#include <sqlite3.h>

namespace {
// How far the work has got is the bytes its connection has read from the file: the engine's check of
// the pages calls no progress handler, so a file system layer over the real one counts the reads of
// the checker's thread.
class Progress;
thread_local Progress *t_progress = nullptr;

class Progress {
public:
    // expected: the bytes the work reads in all.
    Progress(sqlite3 *db, const FileProgress &report, long long expected)
        : m_db(db), m_report(report), m_expected(std::max<long long>(1, expected)) {
        t_progress = this;
        sqlite3_progress_handler(db, 10000, &Progress::handler, this);
    }
    ~Progress() {
        sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
        t_progress = nullptr;
    }
    bool stopped() const { return m_stopped; }

    // From the file system layer: false stops the read, and with it the work.
    bool read(long long bytes) {
        m_read += bytes;
        return tick();
    }

private:
    static int handler(void *self) { return static_cast<Progress *>(self)->tick() ? 0 : 1; }
    bool tick() {
        // The estimate may fall short: the last percent is said only once the work is done.
        const int percent = static_cast<int>(std::min<long long>(m_read, m_expected) * 100 / m_expected);
        const int shown = std::min(percent, 99);
        if (shown != m_last && !m_stopped) {
            m_last = shown;
            if (m_report && !m_report(shown)) {
                m_stopped = true;
                sqlite3_interrupt(m_db);
            }
        }
        return !m_stopped;
    }

    sqlite3 *m_db;
    const FileProgress &m_report;
    long long m_expected;
    long long m_read = 0;
    int m_last = -1;
    bool m_stopped = false;
};

// The file system layer: everything goes to the real one; reads of a main database file are counted
// for the Progress of the thread, if any.
namespace counting {
struct File {
    sqlite3_file base;
    sqlite3_file *real; // the real layer's file, placed right after this struct
    bool mainDb;
};
sqlite3_vfs *g_real = nullptr;
sqlite3_file *realOf(sqlite3_file *f) {
    return reinterpret_cast<File *>(f)->real;
}
int xClose(sqlite3_file *f) {
    return realOf(f)->pMethods->xClose(realOf(f));
}
int xRead(sqlite3_file *f, void *p, int n, sqlite3_int64 off) {
    const int rc = realOf(f)->pMethods->xRead(realOf(f), p, n, off);
    if (t_progress && reinterpret_cast<File *>(f)->mainDb && !t_progress->read(n))
        return SQLITE_IOERR_READ;
    return rc;
}
int xWrite(sqlite3_file *f, const void *p, int n, sqlite3_int64 off) {
    return realOf(f)->pMethods->xWrite(realOf(f), p, n, off);
}
int xTruncate(sqlite3_file *f, sqlite3_int64 size) {
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}
int xSync(sqlite3_file *f, int flags) {
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}
int xFileSize(sqlite3_file *f, sqlite3_int64 *size) {
    return realOf(f)->pMethods->xFileSize(realOf(f), size);
}
int xLock(sqlite3_file *f, int l) {
    return realOf(f)->pMethods->xLock(realOf(f), l);
}
int xUnlock(sqlite3_file *f, int l) {
    return realOf(f)->pMethods->xUnlock(realOf(f), l);
}
int xCheckReservedLock(sqlite3_file *f, int *out) {
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
int xFileControl(sqlite3_file *f, int op, void *arg) {
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
int xSectorSize(sqlite3_file *f) {
    return realOf(f)->pMethods->xSectorSize(realOf(f));
}
int xDeviceCharacteristics(sqlite3_file *f) {
    return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
}
// Version 1: no shared memory (the store keeps its journal beside the file) and no memory mapping,
// so that every page comes through xRead.
const sqlite3_io_methods kMethods = {
    1,
    xClose,
    xRead,
    xWrite,
    xTruncate,
    xSync,
    xFileSize,
    xLock,
    xUnlock,
    xCheckReservedLock,
    xFileControl,
    xSectorSize,
    xDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};
int xOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags) {
    auto *file = reinterpret_cast<File *>(f);
    file->real = reinterpret_cast<sqlite3_file *>(file + 1);
    file->mainDb = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    const int rc = g_real->xOpen(g_real, name, file->real, flags, outFlags);
    file->base.pMethods = rc == SQLITE_OK ? &kMethods : nullptr;
    return rc;
}
const char *name() {
    static std::once_flag once;
    static sqlite3_vfs vfs;
    std::call_once(once, [] {
        g_real = sqlite3_vfs_find(nullptr);
        vfs = *g_real;
        vfs.iVersion = 2; // without the system-call overrides of version 3
        vfs.zName = "tamsel-counting";
        vfs.szOsFile = static_cast<int>(sizeof(File)) + g_real->szOsFile;
        vfs.xOpen = xOpen;
        vfs.pNext = nullptr;
        sqlite3_vfs_register(&vfs, 0);
    });
    return vfs.zName;
}
} // namespace counting

// A connection of the checker's own; the window's stays free for the user's reads meanwhile.
sqlite3 *openOwn(const QString &path, int flags) {
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, flags | SQLITE_OPEN_NOMUTEX, counting::name()) !=
        SQLITE_OK) {
        tlog("%@,%s", {path, db ? sqlite3_errmsg(db) : "out of memory"});
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return db;
}

long long fileBytes(sqlite3 *db) {
    Statement pages(db, "PRAGMA page_count"), size(db, "PRAGMA page_size");
    const long long n = pages.ok() && pages.step() == SQLITE_ROW ? pages.columnInt64(0) : 0;
    const long long b = size.ok() && size.step() == SQLITE_ROW ? size.columnInt64(0) : 0;
    return n * b;
}

FileCheck outcomeOf(sqlite3 *db, int rc, const Progress &progress) {
    if (progress.stopped() || rc == SQLITE_INTERRUPT)
        return FileCheck::Stopped;
    const int code = rc & 0xFF;
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        return FileCheck::Busy;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB || sqlite3_errcode(db) == SQLITE_CORRUPT
               ? FileCheck::Damaged
               : FileCheck::Failed;
}
} // namespace

FileCheck checkdatabasefile(const QString &path, const FileProgress &progress, QString *detail) {
    sqlite3 *db = openOwn(path, SQLITE_OPEN_READONLY);
    if (!db)
        return FileCheck::Failed;
    // The check reads every page, then the tables' pages once more: with the deviceid indexes they are
    // about three fifths of this store's files, without them nearly all.
    const long long expected = fileBytes(db) * (hasindexes(db) ? 16 : 20) / 10;
    FileCheck outcome;
    {
        Progress watch(db, progress, expected);
        Statement st(db, "PRAGMA quick_check(1)");
        const int rc = st.ok() ? st.step() : sqlite3_errcode(db);
        const QByteArray answer = rc == SQLITE_ROW ? st.columnBytes(0) : QByteArray(sqlite3_errmsg(db));
        if (watch.stopped()) {
            outcome = FileCheck::Stopped;
        } else if (answer == "ok") {
            outcome = FileCheck::Passed;
        } else {
            outcome = rc == SQLITE_ROW ? FileCheck::Damaged : outcomeOf(db, rc, watch);
            tlog("%s,%s", {"PRAGMA quick_check", QString::fromUtf8(answer)});
            if (detail)
                *detail = QString::fromUtf8(answer);
        }
    }
    sqlite3_close(db);
    if (outcome == FileCheck::Passed && progress)
        progress(100);
    return outcome;
}

FileCheck buildindexes(const QString &path, const FileProgress &progress) {
    sqlite3 *db = openOwn(path, SQLITE_OPEN_READWRITE);
    if (!db)
        return FileCheck::Failed;
    FileCheck outcome = FileCheck::Passed;
    {
        // Each index reads its table once: together nearly the whole file.
        Progress watch(db, progress, fileBytes(db));
        if (!createindexes(db))
            outcome = outcomeOf(db, sqlite3_errcode(db), watch);
    }
    sqlite3_close(db);
    if (outcome == FileCheck::Passed && progress)
        progress(100);
    return outcome;
}
