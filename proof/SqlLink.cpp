/*
 * Runs one SQL statement at a time through SQLite or libpq and gives both engines' results the
 * same form: rows of text, with a NULL as a null QByteArray. An exec first clears what the last
 * failure left, then binds the values, collects rows if asked and frees the engine's result. After
 * a false return the message and the state behind busy() and denied() stay in the link until the
 * next exec.
 */
#include "proof/SqlLink.h"

#include <libpq-fe.h>
#include <sqlite3.h>
#include <vector>

namespace proof {

bool SqliteLink::exec(const char *sql, const QList<QByteArray> &params, Rows *rows) {
    m_busy = false;
    m_error.clear();
    if (!m_db) {
        m_error = QStringLiteral("no database");
        return false;
    }
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK) {
        m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
        // Extended codes keep the primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517, and
        // 517 & 0xFF gives 5, SQLITE_BUSY.
        m_busy = (sqlite3_errcode(m_db) & 0xFF) == SQLITE_BUSY;
        sqlite3_finalize(st);
        return false;
    }
    for (int i = 0; i < params.size(); ++i) {
        const QByteArray &v = params[i];
        // Null and empty differ here: a null value is stored as NULL, an empty one as an empty
        // string. SQLite numbers its parameters from 1.
        if (v.isNull())
            sqlite3_bind_null(st, i + 1);
        else
            sqlite3_bind_text(st, i + 1, v.constData(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (!rows)
            continue;
        Row row;
        const int n = sqlite3_column_count(st);
        for (int c = 0; c < n; ++c) {
            if (sqlite3_column_type(st, c) == SQLITE_NULL) {
                row << QByteArray();
                continue;
            }
            // The text must be fetched before its length: the call may convert the value, and
            // sqlite3_column_bytes then counts the converted bytes.
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
            row << QByteArray(text ? text : "", sqlite3_column_bytes(st, c));
        }
        rows->push_back(std::move(row));
    }
    const bool ok = rc == SQLITE_DONE;
    if (!ok) {
        m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
        m_busy = (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED;
    }
    sqlite3_finalize(st);
    return ok;
}

bool SqliteLink::inTransaction() const {
    return m_db && sqlite3_get_autocommit(m_db) == 0;
}

bool PgLink::exec(const char *sql, const QList<QByteArray> &params, Rows *rows) {
    m_error.clear();
    m_state.clear();
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
        m_error = QStringLiteral("no connection");
        return false;
    }
    QByteArray text;
    // "a = ? AND b = ?" becomes "a = $1 AND b = $2". Quotes are not looked at, so a statement must
    // not carry a literal question mark.
    int mark = 0;
    for (const char *p = sql; *p; ++p) {
        if (*p == '?')
            text += '$' + QByteArray::number(++mark);
        else
            text += *p;
    }
    std::vector<const char *> values;
    std::vector<int> lengths;
    for (const QByteArray &v : params) {
        values.push_back(v.isNull() ? nullptr : v.constData());
        lengths.push_back(static_cast<int>(v.size()));
    }
    PGresult *r = PQexecParams(m_conn, text.constData(), static_cast<int>(params.size()), nullptr,
                               values.empty() ? nullptr : values.data(),
                               lengths.empty() ? nullptr : lengths.data(), nullptr, 0);
    const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!ok) {
        m_error = QString::fromUtf8(r ? PQresultErrorMessage(r) : PQerrorMessage(m_conn)).simplified();
        const char *state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        m_state = state ? QByteArray(state) : QByteArray();
    } else if (rows) {
        for (int i = 0; i < PQntuples(r); ++i) {
            Row row;
            for (int c = 0; c < PQnfields(r); ++c)
                row << (PQgetisnull(r, i, c) ? QByteArray()
                                             : QByteArray(PQgetvalue(r, i, c), PQgetlength(r, i, c)));
            rows->push_back(std::move(row));
        }
    }
    PQclear(r);
    return ok;
}

bool PgLink::inTransaction() const {
    if (!m_conn)
        return false;
    const PGTransactionStatusType t = PQtransactionStatus(m_conn);
    // A failed statement leaves the server's transaction open until it is rolled back, so the
    // error state counts too.
    return t == PQTRANS_INTRANS || t == PQTRANS_INERROR;
}

} // namespace proof
