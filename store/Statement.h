#pragma once
// A prepared statement that finalizes itself; every failure is one the caller logs.
#include <QByteArray>
#include <optional>
#include <sqlite3.h>

#include "core/tlog.h"

// Runs statements without results; a failure is logged with the statement and the engine's reason.
inline bool execLogged(sqlite3 *db, const char *sql) {
    char *err = nullptr;
    const bool ok = sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK;
    if (!ok)
        tlog("%s,%s", {sql, err ? err : sqlite3_errmsg(db)});
    sqlite3_free(err);
    return ok;
}

class Statement {
public:
    Statement(sqlite3 *db, const char *sql) : m_db(db) {
        if (db && sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool ok() const { return m_stmt != nullptr; }
    sqlite3_stmt *get() const { return m_stmt; }
    // The engine's error text of the handle ("no database" without one).
    const char *error() const { return m_db ? sqlite3_errmsg(m_db) : "no database"; }

    // Binds the bytes as text, unchanged (SQLITE_TRANSIENT: the engine keeps its own copy).
    void bindText(int index, const QByteArray &bytes) {
        sqlite3_bind_text(m_stmt, index, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    }
    void bindInt(int index, int v) { sqlite3_bind_int(m_stmt, index, v); }
    int step() { return sqlite3_step(m_stmt); }
    int columnInt(int col) const { return sqlite3_column_int(m_stmt, col); }
    long long columnInt64(int col) const { return sqlite3_column_int64(m_stmt, col); }
    QByteArray columnBytes(int col) const {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, col));
        return p ? QByteArray(p, sqlite3_column_bytes(m_stmt, col)) : QByteArray();
    }

    // A value as it is stored: an integer only when the column holds one (no conversion of a text, a
    // real number or NULL); bytes only when it holds a text, a blob or NULL (as no bytes).
    std::optional<long long> storedInt(int col) const {
        if (sqlite3_column_type(m_stmt, col) != SQLITE_INTEGER)
            return std::nullopt;
        return sqlite3_column_int64(m_stmt, col);
    }
    std::optional<QByteArray> storedBytes(int col) const {
        const int type = sqlite3_column_type(m_stmt, col);
        if (type == SQLITE_NULL)
            return QByteArray();
        if (type != SQLITE_TEXT && type != SQLITE_BLOB)
            return std::nullopt;
        const auto *p = static_cast<const char *>(sqlite3_column_blob(m_stmt, col));
        return QByteArray(p, sqlite3_column_bytes(m_stmt, col));
    }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
};
