#pragma once
// The proof's tables are read and written through this small link, so that one piece of code serves
// the embedded file and the server: statements with ? marks, values and results as text (a NULL as a
// null QByteArray).
#include <QByteArray>
#include <QList>
#include <QString>
#include <vector>

struct sqlite3;
struct pg_conn;

namespace proof {

using Row = QList<QByteArray>;
using Rows = std::vector<Row>;

class SqlLink {
public:
    enum class Engine { File, Server };
    virtual ~SqlLink() = default;
    virtual Engine engine() const = 0;
    // Runs one statement; the rows it gives go into *rows when asked for.
    virtual bool exec(const char *sql, const QList<QByteArray> &params = {}, Rows *rows = nullptr) = 0;
    // Whether a transaction is open (the caller's: then the proof's rows go into it).
    virtual bool inTransaction() const = 0;
    // The last failure in the engine's words, for the log.
    virtual QString error() const = 0;
    // The last failure was a missing privilege (a desk's role that may not write there).
    virtual bool denied() const = 0;
    // The last failure was a lock held elsewhere beyond the wait.
    virtual bool busy() const = 0;
};

// Over the embedded file's handle.
class SqliteLink final : public SqlLink {
public:
    explicit SqliteLink(sqlite3 *db) : m_db(db) {}
    Engine engine() const override { return Engine::File; }
    bool exec(const char *sql, const QList<QByteArray> &params = {}, Rows *rows = nullptr) override;
    bool inTransaction() const override;
    QString error() const override { return m_error; }
    bool denied() const override { return false; }
    bool busy() const override { return m_busy; }

private:
    sqlite3 *m_db;
    QString m_error;
    bool m_busy = false;
};

// Over a server connection (libpq); the ? marks become $1, $2, ...
class PgLink final : public SqlLink {
public:
    explicit PgLink(pg_conn *conn) : m_conn(conn) {}
    Engine engine() const override { return Engine::Server; }
    bool exec(const char *sql, const QList<QByteArray> &params = {}, Rows *rows = nullptr) override;
    bool inTransaction() const override;
    QString error() const override { return m_error; }
    bool denied() const override { return m_state == "42501"; }
    bool busy() const override { return m_state == "55P03"; }

private:
    pg_conn *m_conn;
    QString m_error;
    QByteArray m_state;
};

} // namespace proof
