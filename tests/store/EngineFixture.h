/*
 * Runs the same store test on two engines, with the parameter string picking PgStore or
 * SqliteStore behind the DataStore interface. For each test, SetUp builds a fresh Engine and opens
 * its store. Test code then works through the store and checks the result with raw statements that
 * bypass it. The raw statements need the store opened first on the embedded engine, because they
 * share its SQLite handle; on the server they go through connections of their own.
 */
#pragma once
// One engine with a store on an empty database, the embedded file or a private server, and the
// test fixture that runs a test against each.
#include <gtest/gtest.h>

#include "PgServer.h"
#include "StoreFixture.h"
#include "store/DataStore.h"
#include "store/PgStore.h"

#include <QTemporaryDir>
#include <memory>
#include <string>

// One engine with a store on an empty database, and raw access to its rows for the checks.
class Engine {
public:
    // Any kind other than "postgresql" selects the embedded file. The SQLite store gets the
    // address of m_handle, so that member must outlive it.
    explicit Engine(const std::string &kind) : m_pg(kind == "postgresql") {
        if (m_pg) {
            m_server = &PgServer::shared();
            m_database = m_server->freshDatabase();
            m_store = std::make_unique<PgStore>(m_server->config(m_database));
        } else {
            m_store =
                std::make_unique<SqliteStore>(&m_handle, m_dir.filePath(QStringLiteral("tamsellog.db")));
        }
    }
    // The foreign lock goes first, then the store, then the handle the store pointed to. All are
    // closed before m_dir removes the database file.
    ~Engine() {
        unlock();
        m_store.reset();
        sqlite3_close(m_handle);
    }
    // Another program takes the tables and keeps them.
    bool lockElsewhere() {
        if (m_pg) {
            const ServerConfig c = m_server->config(m_database);
            const QByteArray info = QStringLiteral("host=%1 port=%2 dbname=%3 user=tamsel password=%4")
                                        .arg(c.host)
                                        .arg(c.port)
                                        .arg(c.database, c.password)
                                        .toUtf8();
            m_holder = PQconnectdb(info.constData());
            PGresult *r = PQexec(m_holder, "begin; lock table devicelist in access exclusive mode");
            // PQexec reports the last statement, here the lock. A failed connection yields a null
            // result, whose status is an error, so this turns false.
            const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
            PQclear(r);
            return ok;
        }
        return sqlite3_open(m_dir.filePath(QStringLiteral("tamsellog.db")).toUtf8().constData(), &m_other) ==
                   SQLITE_OK &&
               sqlite3_exec(m_other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // Closing a connection rolls back its open transaction and frees the lock. Both close calls
    // accept null, so this also works when nothing was locked, as in the destructor.
    void unlock() {
        PQfinish(m_holder);
        m_holder = nullptr;
        sqlite3_close(m_other);
        m_other = nullptr;
    }
    DataStore &store() { return *m_store; }
    bool pg() const { return m_pg; }
    sqlite3 *handle() const { return m_handle; }
    // The store opened afresh, as at the next start of the program.
    bool reopen() {
        // Only the embedded engine gets a new store object and handle; the server engine calls
        // open() again on the same store.
        if (!m_pg) {
            m_store.reset();
            sqlite3_close(m_handle);
            m_handle = nullptr;
            m_store =
                std::make_unique<SqliteStore>(&m_handle, m_dir.filePath(QStringLiteral("tamsellog.db")));
        }
        return m_store->open();
    }

    // A statement on the engine's rows, beside the store.
    bool raw(const QString &sql) {
        if (m_pg)
            return m_server->sql(sql, m_database);
        return sqlite3_exec(m_handle, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    long long count(const QString &sql) {
        if (m_pg) {
            const QString v = m_server->query(sql, m_database);
            // Gives -1 for a failed query, no row or a NULL, so a count of 0 stays distinct from
            // an error.
            return v.isEmpty() ? -1 : v.toLongLong();
        }
        return queryInt(m_handle, sql.toUtf8().constData());
    }
    // The first value of a query's first row, as text ("" when none).
    QString text(const QString &sql) {
        if (m_pg)
            return m_server->query(sql, m_database);
        sqlite3_stmt *st = nullptr;
        // Copied before the finalize, which frees the column's text. SQL NULL leaves it empty.
        QString v;
        if (sqlite3_prepare_v2(m_handle, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
            v = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return v;
    }
    long long rows(const char *table) { return count(QStringLiteral("select count(*) from %1").arg(table)); }

private:
    bool m_pg;
    QTemporaryDir m_dir;
    sqlite3 *m_handle = nullptr, *m_other = nullptr;
    PGconn *m_holder = nullptr;
    PgServer *m_server = nullptr;
    QString m_database;
    std::unique_ptr<DataStore> m_store;
};

class BothEngines : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // A skip returns from SetUp here, so no Engine is built and no server started.
        if (GetParam() == "postgresql")
            REQUIRE_POSTGRES();
        engine = std::make_unique<Engine>(GetParam());
        ASSERT_TRUE(engine->store().open());
    }
    DataStore &db() { return engine->store(); }
    int store(const QByteArray &name, const status_response &rec, const tamseldevice &dev) {
        int id = -1;
        // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
        EXPECT_EQ(db().beginStore(name, rec, &id), StoreStart::Ok) << name.constData();
        EXPECT_EQ(db().finishStore(id, dev), DbResult::Ok) << name.constData();
        return id;
    }
    std::unique_ptr<Engine> engine;
};

// Becomes the test name's suffix, so parameters may hold only letters, digits and underscores.
inline std::string engineName(const ::testing::TestParamInfo<std::string> &info) {
    return info.param;
}
