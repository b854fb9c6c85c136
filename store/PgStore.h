#pragma once
// The store on a PostgreSQL server (libpq), for sites where several desks share one archive. Same
// tables and columns as the embedded file, same rules and outcomes; a backup is the same SQLite file.
#include <QString>
#include <memory>
#include <mutex>

#include "store/DataStore.h"

enum class KeptCount;

// Where the server is. The password comes from the credential store and is never logged or shown.
// Every field goes to the server's library as a value of its own: none is read as a connection
// string, so no field can name another host to send the password to.
struct ServerConfig {
    QString uri;     // a postgresql:// address as given on the command line; replaces the fields below
    QString host;    // name, address, or the folder of a local socket
    int port = 5432; //
    QString database = QStringLiteral("tamsel");
    QString user;
    // disable, prefer, require, verify-ca, verify-full. Required by default: a server that does not
    // offer TLS is refused rather than given the password in plain text.
    QString sslmode = QStringLiteral("require");
    QString cafile; // the certificate authority's certificate that verify-full checks the server's against
    QString password;
    // "user@host:port/database" (or the address without its password) for messages and the log; a
    // malformed address is not shown at all, since the password may be anywhere in it.
    QString describe() const;
};

// Whether a postgresql:// address can be read as one.
bool readableAddress(const QString &uri);

// Why a server cannot be used, in the words a user can act on.
enum class ServerProblem {
    None,          // connected, and the tables are there (or were created)
    Unreachable,   // the name does not resolve, or no answer from the address
    Refused,       // the machine answered, but nothing takes connections at that port
    WrongPassword, // the server refused the user or the password
    NoDatabase,    // the server has no database of that name
    Tls,           // the TLS mode asked for cannot be met
    NoTables,      // connected, but the tables are missing and this user may not create them
    BadAddress,    // the postgresql:// address is malformed
    Failed,        // anything else; detail says what the server said
};
struct ServerCheck {
    ServerProblem problem = ServerProblem::Failed;
    QString detail; // the engine's own words, for the log and a second line of the message
    // Connected over the network without TLS: the password and the data travelled in plain text.
    bool unencrypted = false;
};

// Connects, creates the missing tables and indexes, and disconnects.
ServerCheck checkServer(const ServerConfig &config);

struct pg_conn;

// One connection, reopened when the server was lost. The calls may come from two threads (the store's
// second half runs on a background thread), one at a time.
class PgStore final : public DataStore {
public:
    explicit PgStore(ServerConfig config);
    ~PgStore() override;

    // Why the last open() failed.
    ServerCheck lastCheck() const;

    bool open() override;
    StoreStart beginStore(const QByteArray &name, const status_response &rec, int *id) override;
    DbResult finishStore(int id, const tamseldevice &dev) override;
    int countName(const QByteArray &name) override;
    DbResult find(const QByteArray *name, int *id, QByteArray *foundName) override;
    DbResult load(int id, status_response &st, tamseldevice &dev, bool &failureTemp,
                  bool &failureHumi) override;
    RecordCheck check(int id, const status_response &rec, const tamseldevice &dev) override;
    bool list(std::vector<DataSetEntry> *out) override;
    bool summaries(std::vector<ListedDataSet> *out) override;
    bool listing(std::vector<ListedSet> *out) override;
    bool putListing(const ListedSet &row) override;
    bool empty() override;
    DbResult lastFailure() override;
    DbResult remove(int id, const QString &reason = QString()) override;
    bool exists() const override;
    bool backup(const QString &target) override;
    DbResult restore(const QString &source, const QString &reason = QString()) override;
    bool withLink(const std::function<bool(proof::SqlLink &)> &f) override;

private:
    // True when the connection is up, reconnecting first when it was lost.
    bool connected();
    // Ends an open transaction without keeping anything of it.
    void rollback();
    // Runs the statement; on failure logs it and notes whether a lock held elsewhere was the reason.
    bool run(const char *sql, const char *logAs = nullptr);
    // Writes the listing row of data set id just stored (record as its row gives it back), in the open
    // transaction.
    bool listNewSet(int id, const status_response &rec, const tamseldevice &dev);
    // The count kept for data set id stored short (store/StoredShortfall.h), in the open snapshot.
    KeptCount readAnnounced(int id, long long received, int model, int *announced);
    // After a COMMIT whose answer was lost: whether the server kept data set id.
    bool committedAfterAll(int id);

    ServerConfig m_config;
    mutable std::recursive_mutex m_lock;
    pg_conn *m_conn = nullptr;
    ServerCheck m_check;
    DbResult m_lastFailure = DbResult::Failed;
    int m_storeId = -1; // the data set whose store transaction is open
};
