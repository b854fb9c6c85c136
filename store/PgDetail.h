#pragma once
// The server engine's plumbing over libpq: results that clear themselves, parameters, binary COPY.
// Private to the store's Pg*.cpp files.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstring>
#include <libpq-fe.h>
#include <optional>
#include <vector>

#include "store/PgStore.h"

// How long a connection attempt waits for the server.
inline constexpr int kConnectTimeoutSeconds = 5;

// Connects with the settings of config (to another database when one is given). The caller checks
// PQstatus and finishes the connection.
PGconn *pgconnect(const ServerConfig &config, const QString &database = QString());

namespace pg {

// SQLSTATEs the store acts on.
inline constexpr const char *kUniqueViolation = "23505";
inline constexpr const char *kLockNotAvailable = "55P03";
inline constexpr const char *kInsufficientPrivilege = "42501";

class Result {
public:
    explicit Result(PGresult *r = nullptr) : m_r(r) {}
    ~Result() { PQclear(m_r); }
    Result(Result &&o) noexcept : m_r(o.m_r) { o.m_r = nullptr; }
    Result &operator=(Result &&o) noexcept {
        std::swap(m_r, o.m_r);
        return *this;
    }
    Result(const Result &) = delete;
    Result &operator=(const Result &) = delete;

    PGresult *get() const { return m_r; }
    ExecStatusType status() const { return m_r ? PQresultStatus(m_r) : PGRES_FATAL_ERROR; }
    bool ok() const { return status() == PGRES_COMMAND_OK || status() == PGRES_TUPLES_OK; }
    QByteArray sqlstate() const {
        const char *s = m_r ? PQresultErrorField(m_r, PG_DIAG_SQLSTATE) : nullptr;
        return s ? QByteArray(s) : QByteArray();
    }
    bool is(const char *state) const { return sqlstate() == state; }
    int rows() const { return m_r ? PQntuples(m_r) : 0; }
    bool null(int row, int col) const { return PQgetisnull(m_r, row, col) != 0; }
    // A value of a binary result: integers of any width, decoded from network order.
    long long integer(int row, int col) const {
        const auto *p = reinterpret_cast<const uint8_t *>(PQgetvalue(m_r, row, col));
        const int n = PQgetlength(m_r, row, col);
        if (PQfformat(m_r, col) == 0)
            return QByteArray(PQgetvalue(m_r, row, col), n).toLongLong();
        long long v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 8 | p[i];
        if (n == 2)
            return static_cast<int16_t>(v);
        if (n == 4)
            return static_cast<int32_t>(v);
        return v;
    }
    QByteArray bytes(int row, int col) const {
        return QByteArray(PQgetvalue(m_r, row, col), PQgetlength(m_r, row, col));
    }
    // A value as it is stored: an integer only from an integer column, bytes only from a column of
    // bytes or text (NULL as no bytes); empty otherwise, so that a column of another type is never
    // read as one of these.
    std::optional<long long> storedInt(int row, int col) const {
        const Oid type = PQftype(m_r, col);
        if (null(row, col) || (type != kInt2 && type != kInt4 && type != kInt8))
            return std::nullopt;
        return integer(row, col);
    }
    std::optional<QByteArray> storedBytes(int row, int col) const {
        const Oid type = PQftype(m_r, col);
        if (type != kBytea && type != kText && type != kVarchar)
            return std::nullopt;
        return null(row, col) ? QByteArray() : bytes(row, col);
    }
    static constexpr Oid kInt2 = 21, kInt4 = 23, kInt8 = 20, kBytea = 17, kText = 25, kVarchar = 1043;

private:
    PGresult *m_r = nullptr;
};

// Statement parameters: integers as text, texts and record bytes as they are (binary).
class Params {
public:
    Params &integer(long long v) { return add(QByteArray::number(v), 0); }
    Params &text(const QByteArray &v) { return add(v, 0); }
    Params &bytes(const QByteArray &v) { return add(v, 1); }
    Params &null() {
        add(QByteArray(), 0);
        m_null.back() = true;
        return *this;
    }
    int count() const { return static_cast<int>(m_values.size()); }
    const char *const *values() const {
        m_pointers.clear();
        for (std::size_t i = 0; i < m_values.size(); ++i)
            m_pointers.push_back(m_null[i] ? nullptr : m_values[i].constData());
        return m_pointers.data();
    }
    const int *lengths() const { return m_lengths.data(); }
    const int *formats() const { return m_formats.data(); }

private:
    Params &add(const QByteArray &v, int format) {
        m_values.push_back(v);
        m_lengths.push_back(static_cast<int>(v.size()));
        m_formats.push_back(format);
        m_null.push_back(false);
        return *this;
    }
    std::vector<QByteArray> m_values;
    std::vector<int> m_lengths, m_formats;
    std::vector<bool> m_null;
    mutable std::vector<const char *> m_pointers;
};

// Runs a statement; results come back in binary (integers in network order, bytes unescaped).
inline Result exec(PGconn *conn, const char *sql, const Params &p = Params()) {
    if (!conn)
        return Result();
    return Result(PQexecParams(conn, sql, p.count(), nullptr, p.count() ? p.values() : nullptr,
                               p.count() ? p.lengths() : nullptr, p.count() ? p.formats() : nullptr, 1));
}

// The server's error text of a failed result (or the connection's), on one line.
inline QString errorText(PGconn *conn, const Result &r) {
    QByteArray e = r.get() ? QByteArray(PQresultErrorMessage(r.get())) : QByteArray();
    if (e.isEmpty() && conn)
        e = PQerrorMessage(conn);
    if (e.isEmpty())
        e = "no connection";
    return QString::fromUtf8(e).simplified();
}

// Rows sent with COPY ... FROM STDIN (FORMAT binary), in pieces so that a large table never sits in
// memory whole.
class CopyIn {
public:
    CopyIn(PGconn *conn, const char *sql) : m_conn(conn) {
        Result r(conn ? PQexec(conn, sql) : nullptr);
        m_ok = m_started = r.status() == PGRES_COPY_IN;
        if (!m_ok)
            m_error = errorText(conn, r), m_state = r.sqlstate();
        static const char header[] = "PGCOPY\n\377\r\n\0\0\0\0\0\0\0\0\0";
        m_buf.append(header, 19);
    }
    bool ok() const { return m_ok; }
    void row(int fields) {
        put16(fields);
        if (m_buf.size() >= (1 << 20))
            flush();
    }
    void integer(long long v) {
        put32(4);
        put32(static_cast<uint32_t>(static_cast<int32_t>(v)));
    }
    void bytes(const QByteArray &v) {
        put32(static_cast<uint32_t>(v.size()));
        m_buf.append(v);
    }
    void null() { put32(0xFFFFFFFFu); }
    // Ends the copy: true when the server took every row.
    bool finish() {
        if (!m_started)
            return false;
        put16(-1);
        flush();
        // A copy ended with a message is refused by the server, so a short one never counts.
        if (PQputCopyEnd(m_conn, m_ok ? nullptr : "the rows could not be sent") != 1)
            m_ok = false;
        Result r(PQgetResult(m_conn));
        if (r.status() != PGRES_COMMAND_OK) {
            m_ok = false;
            m_error = errorText(m_conn, r);
            m_state = r.sqlstate();
        }
        while (PGresult *more = PQgetResult(m_conn))
            PQclear(more);
        return m_ok;
    }
    QString error() const { return m_error; }
    QByteArray sqlstate() const { return m_state; }

private:
    void put16(int v) {
        const char b[2] = {static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v & 0xFF)};
        m_buf.append(b, 2);
    }
    void put32(uint32_t v) {
        const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16 & 0xFF),
                           static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v & 0xFF)};
        m_buf.append(b, 4);
    }
    void flush() {
        if (m_ok && !m_buf.isEmpty() &&
            PQputCopyData(m_conn, m_buf.constData(), static_cast<int>(m_buf.size())) != 1) {
            m_ok = false;
            m_error = QString::fromUtf8(PQerrorMessage(m_conn)).simplified();
        }
        m_buf.clear();
    }

    PGconn *m_conn = nullptr;
    bool m_ok = false, m_started = false;
    QByteArray m_buf;
    QString m_error;
    QByteArray m_state;
};

} // namespace pg
