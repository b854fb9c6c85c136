#pragma once
// The store of data sets as one interface, so that the window and the command-line program work the
// same way whatever engine keeps the rows. SqliteStore is the embedded file.
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "analysis/RecordCheck.h"
#include "logger/status_response.h"
#include "logger/tamseldevice.h"
#include "proof/Identity.h"
#include "proof/SqlLink.h"
#include "store/SqliteDatabase.h"
#include "store/StoredListing.h"

#include <atomic>

// A stored data set with the figures of its status record and header, for listings.
struct ListedDataSet {
    int id = -1;
    QByteArray name;
    int model = -1; // -1 when the data set has no status record
    QByteArray number;
    bool haveHeader = false;
    int year = 0, mon = 0, day = 0, hour = 0, min = 0, sec = 0;
    int records = 0;
    int announced = 0; // the records the logger announced, for a set stored short; else 0
};

class DataStore {
public:
    virtual ~DataStore() = default;

    // Opens the store and creates the missing tables and indexes; true when it is usable.
    virtual bool open() = 0;

    // Storing is split so that the name is claimed on the caller's thread and the rows are written on
    // a background one: beginStore claims the name and writes the record rows in an open transaction;
    // finishStore writes the rest (with the count the logger announced, when fewer records arrived) and
    // commits. Ok only after the commit; otherwise nothing was kept.
    virtual StoreStart beginStore(const QByteArray &name, const status_response &rec, int *id) = 0;
    virtual DbResult finishStore(int id, const tamseldevice &dev) = 0;

    // Number of data sets with exactly this name; -1 when it could not be read.
    virtual int countName(const QByteArray &name) = 0;
    // Finds a data set by exact name, or the most recent one when name is null.
    virtual DbResult find(const QByteArray *name, int *id, QByteArray *foundName) = 0;
    // Reads a whole data set into st and dev; nothing changes unless it is whole.
    virtual DbResult load(int id, status_response &st, tamseldevice &dev, bool &failureTemp,
                          bool &failureHumi) = 0;
    // Whether the loaded data set still gives its stored digest, with the count the logger announced
    // where the set was stored short (RecordCheck::announced; store/StoredShortfall.h).
    virtual RecordCheck check(int id, const status_response &rec, const tamseldevice &dev) = 0;
    // The stored data sets in table order.
    virtual bool list(std::vector<DataSetEntry> *out) = 0;
    // The stored data sets with their header figures.
    virtual bool summaries(std::vector<ListedDataSet> *out) = 0;
    // Every stored set in table order with its listing row where it has one (store/StoredListing.h),
    // else by id and name alone.
    virtual bool listing(std::vector<ListedSet> *out) = 0;
    // Writes (or replaces) the listing row of a stored set.
    virtual bool putListing(const ListedSet &row) = 0;
    // ΔH/R of the MKT in the listing rows written as sets are stored (the settings' value).
    void setListingActivation(double activation) { m_listingActivation = activation; }
    double listingActivation() const { return m_listingActivation; }
    // True when no data set is stored (also when that cannot be read).
    virtual bool empty() = 0;
    // Busy when the last failure was a lock held elsewhere, else Failed.
    virtual DbResult lastFailure() = 0;
    // Deletes a data set: all of its rows or none. The reason goes into the trail's entry; without
    // one the delete is refused when the database's policy asks for it (proof/Policy.h).
    virtual DbResult remove(int id, const QString &reason = QString()) = 0;

    // True when the store holds something a restore would replace.
    virtual bool exists() const = 0;
    // Writes the whole store as a backup file at target.
    virtual bool backup(const QString &target) = 0;
    // Replaces the content of the store by that of a backup file, in one transaction; the reason as
    // for remove.
    virtual DbResult restore(const QString &source, const QString &reason = QString()) = 0;

    // Runs f on the link to the store's tables (the proof's among them), one caller at a time; false
    // when the store cannot be reached or f fails.
    virtual bool withLink(const std::function<bool(proof::SqlLink &)> &f) = 0;

    // Who signs what this store writes and appears in its audit trail. Without a key given, the
    // entries name this computer's user, unsigned, and stored sets say "not signed".
    void setIdentity(std::shared_ptr<const proof::Identity> who) {
        std::lock_guard<std::mutex> lock(m_whoLock);
        m_who = std::move(who);
    }
    std::shared_ptr<const proof::Identity> identity() const {
        std::lock_guard<std::mutex> lock(m_whoLock);
        if (!m_who)
            m_who = std::make_shared<const proof::Identity>(proof::Identity::ofThisComputer());
        return m_who;
    }

private:
    // Set on the main thread, read where the store's second half runs.
    std::atomic<double> m_listingActivation{10000.0};
    mutable std::mutex m_whoLock;
    mutable std::shared_ptr<const proof::Identity> m_who;
};

// A restore with the window's rules, for any engine: what the store holds is first kept as a backup
// beside the local database file dbFile (replacedcopyname), then replaced by the backup source, which
// the caller has checked (isrestoresource), in one transaction. NotKept: the copy could not be
// written, and nothing was changed; Busy and Failed: the store was not changed, and the copy is gone
// again. *kept: the copy's path when one was made.
enum class RestoreOutcome { Restored, NotKept, Busy, Failed };
// The detail of a backup's entry in the audit trail.
QString backupDetail(const QString &target);
// The detail of a restore's entry: the backup's file name and the reason given.
QString restoreDetail(const QString &source, const QString &reason);

RestoreOutcome restoreKeepingCopy(DataStore &store, const QString &source, const QString &dbFile,
                                  QString *kept, const QString &reason = QString());

// The embedded SQLite file. The handle lives at *handle (the window's, which a restore may open), so
// that every user of the file shares one connection; the store does not close it.
class SqliteStore final : public DataStore {
public:
    SqliteStore(sqlite3 **handle, const QString &path) : m_handle(handle), m_path(path) {}
    // Only writes when something changed, so that a store running on another thread never sees a write.
    void rebind(sqlite3 **handle, const QString &path) {
        if (m_handle != handle)
            m_handle = handle;
        if (m_path != path)
            m_path = path;
    }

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
    sqlite3 *db() const { return m_handle ? *m_handle : nullptr; }

    sqlite3 **m_handle = nullptr;
    QString m_path;
};
