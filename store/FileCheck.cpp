#include "store/FileCheck.h"

#include "core/tlog.h"
#include "store/Statement.h"
#include "store/tamselstore.h"

#include <algorithm>
#include <sqlite3.h>

namespace {
// How far a statement that reads the whole file has got: the pages it has read from the file against
// the pages the file has. The engine calls the handler every few thousand instructions.
class Progress {
public:
    Progress(sqlite3 *db, const FileProgress &report, int from, int to)
        : m_db(db), m_report(report), m_from(from), m_to(to) {
        Statement st(db, "PRAGMA page_count");
        m_pages = st.ok() && st.step() == SQLITE_ROW ? std::max<long long>(1, st.columnInt64(0)) : 1;
        int current = 0, highest = 0;
        sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_MISS, &current, &highest, 1);
        sqlite3_progress_handler(db, 10000, &Progress::handler, this);
    }
    ~Progress() { sqlite3_progress_handler(m_db, 0, nullptr, nullptr); }
    bool stopped() const { return m_stopped; }

private:
    static int handler(void *self) { return static_cast<Progress *>(self)->tick() ? 0 : 1; }
    bool tick() {
        int read = 0, highest = 0;
        sqlite3_db_status(m_db, SQLITE_DBSTATUS_CACHE_MISS, &read, &highest, 0);
        // Some pages are read twice; the last percent is said only once the work is done.
        const int percent =
            m_from + static_cast<int>(std::min<long long>(read, m_pages) * (m_to - m_from) / m_pages);
        const int shown = std::min(percent, m_to - 1);
        if (shown != m_last) {
            m_last = shown;
            if (m_report && !m_report(shown))
                m_stopped = true;
        }
        return !m_stopped;
    }

    sqlite3 *m_db;
    const FileProgress &m_report;
    int m_from, m_to;
    long long m_pages = 1;
    int m_last = -1;
    bool m_stopped = false;
};

// A connection of the checker's own; the window's stays free for the user's reads meanwhile.
sqlite3 *openOwn(const QString &path, int flags) {
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        tlog("%@,%s", {path, db ? sqlite3_errmsg(db) : "out of memory"});
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return db;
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
    FileCheck outcome;
    {
        Progress watch(db, progress, 0, 100);
        // Every page of the file, whatever the statement count: the check reads them all.
        Statement st(db, "PRAGMA quick_check(1)");
        const int rc = st.ok() ? st.step() : sqlite3_errcode(db);
        const QByteArray answer = rc == SQLITE_ROW ? st.columnBytes(0) : QByteArray(sqlite3_errmsg(db));
        if (answer == "ok") {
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
        // Each index reads its table once: the samples' table is nearly all of the file.
        Progress watch(db, progress, 0, 100);
        if (!createindexes(db))
            outcome = outcomeOf(db, sqlite3_errcode(db), watch);
    }
    sqlite3_close(db);
    if (outcome == FileCheck::Passed && progress)
        progress(100);
    return outcome;
}
