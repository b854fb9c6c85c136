/*
 * Puts the data store interface onto one SQLite file. Most methods hand the connection from db()
 * to a free function that does the database work and pass its answer back, some adding what the
 * store knows itself, such as its path or identity. Four do more: summaries joins several tables
 * in memory, backup adds a trail entry, restore may first open the file, and withLink lends the
 * connection to a callback. A store can exist without an open connection, so backup, restore and
 * withLink each deal with that case.
 */
#include "core/tlog.h"
#include "proof/Proof.h"
#include "store/DataStore.h"
#include "store/LoadedSet.h"
#include "store/Statement.h"
#include "store/StoredShortfall.h"
#include "store/digeststore.h"
#include "store/listingstore.h"

#include <QFileInfo>
#include <sqlite3.h>
#include <unordered_map>

bool SqliteStore::open() {
    return m_handle && createdatabase(m_path, m_handle);
}

StoreStart SqliteStore::beginStore(const QByteArray &name, const status_response &rec, int *id) {
    return startstore(db(), name, rec, id);
}

DbResult SqliteStore::finishStore(int id, const tamseldevice &dev) {
    // The listing row is written together with the set, so the activation its MKT is computed at
    // has to go along here.
    return savedatalog(db(), id, dev, listingActivation(), *identity());
}

int SqliteStore::countName(const QByteArray &name) {
    return countdatasetname(db(), name);
}

DbResult SqliteStore::find(const QByteArray *name, int *id, QByteArray *foundName) {
    return finddataset(db(), name, id, foundName);
}

DbResult SqliteStore::load(int id, status_response &st, tamseldevice &dev, bool &failureTemp,
                           bool &failureHumi) {
    return loaddataset(db(), id, st, dev, failureTemp, failureHumi);
}

RecordCheck SqliteStore::check(int id, const status_response &rec, const tamseldevice &dev) {
    return checkdigest(db(), id, rec, dev);
}

bool SqliteStore::list(std::vector<DataSetEntry> *out) {
    return listdatasets(db(), out);
}

// Names and ids come from listdatasets, the rest is looked up in maps keyed by deviceid. A set
// missing from a map is still listed, with those fields left at their defaults. Rows are appended
// to out only after the reads, so a return of false leaves it untouched.
bool SqliteStore::summaries(std::vector<ListedDataSet> *out) {
    std::vector<DataSetEntry> entries;
    if (!listdatasets(db(), &entries))
        return false;
    // Each table read once, from the table itself, its first row of a data set counting: an index
    // could lead to another data set's row.
    std::unordered_map<long long, std::pair<StoredInt, StoredBytes>> records;
    std::unordered_map<long long, StoredHeader> headers;
    {
        // The order matters because try_emplace keeps the first entry: if rows 3 and 8 both have
        // deviceid 5, row 3 counts and row 8 is ignored.
        Statement attr(db(), "select deviceid, product_type, productinf from deviceattribute order by id");
        Statement head(db(),
                       "select id, deviceid, data_number, year1, mon1, day1, hour1, min1, sec1, havehumi "
                       "from devicetotaldata order by id");
        if (!attr.ok() || !head.ok()) {
            tlog("%s", {attr.ok() ? head.error() : attr.error()});
            return false;
        }
        // A deviceid not stored as an integer gives no owner and its row is passed over; 0 is a
        // value like others, since the test asks for presence.
        while (attr.step() == SQLITE_ROW)
            if (const StoredInt owner = attr.storedInt(0))
                records.try_emplace(*owner, attr.storedInt(1), attr.storedBytes(2));
        // readHeader asks for its fields by column number, so the select list above and readHeader
        // must change together.
        while (head.step() == SQLITE_ROW)
            if (const StoredInt owner = head.storedInt(1))
                headers.try_emplace(*owner, readHeader([&](int col) { return head.storedInt(col); }));
    }
    std::unordered_map<long long, StoredInt> announced; // a file without the table has none
    // Preparing a select on a missing table fails, which would make the whole call return false;
    // asking first lets such a file list its sets without announced counts.
    if (checktable(kShortfallTable, db())) {
        Statement kept(db(), "select deviceid, announced from deviceshortfall order by id");
        if (!kept.ok()) {
            tlog("%s", {kept.error()});
            return false;
        }
        while (kept.step() == SQLITE_ROW)
            if (const StoredInt owner = kept.storedInt(0))
                announced.try_emplace(*owner, kept.storedInt(1));
    }
    for (const DataSetEntry &e : entries) {
        ListedDataSet d;
        d.id = e.id;
        d.name = e.name;
        if (const auto r = records.find(e.id); r != records.end())
            takeSummaryRecord(d, r->second.first, r->second.second);
        if (const auto h = headers.find(e.id); h != headers.end())
            takeSummaryHeader(d, h->second);
        if (const auto a = announced.find(e.id); a != announced.end())
            takeSummaryAnnounced(d, a->second);
        out->push_back(d);
    }
    return true;
}

bool SqliteStore::listing(std::vector<ListedSet> *out) {
    return readlisting(db(), out);
}

bool SqliteStore::putListing(const ListedSet &row) {
    return storelisting(db(), row);
}

bool SqliteStore::empty() {
    return emptytable("devicelist", db());
}

DbResult SqliteStore::lastFailure() {
    return failureof(db());
}

DbResult SqliteStore::remove(int id, const QString &reason) {
    return deletedataset(db(), id, *identity(), reason);
}

// Asks the file system, not the connection, so it is also true for a file that is there but did
// not open.
bool SqliteStore::exists() const {
    return QFileInfo::exists(m_path);
}

// The result tells of the copy alone. The entry goes into this store's trail after copying, so the
// copy does not contain it; its -1 stands for no data set.
bool SqliteStore::backup(const QString &target) {
    if (!backupdatabase(m_path, target))
        return false;
    // Written once the copy is whole; a trail that cannot take the entry leaves the copy written.
    if (db()) {
        proof::SqliteLink link(db());
        if (!proof::appendAudit(link, *identity(),
                                {proof::Action::Backup, -1, QByteArray(), backupDetail(target)}))
            tlog("%s,%s", {"proof", link.error()});
    }
    return true;
}

DbResult SqliteStore::restore(const QString &source, const QString &reason) {
    // Must come before db() is read below, so that the restore gets the connection opened here. A
    // null m_handle means there is nowhere to put one.
    if (m_handle && !*m_handle) // not opened at start-up (damaged, or it did not open): restore over the file
        opendatabasefile(m_path, m_handle);
    return restoredatabase(source, db(), *identity(), reason);
}

// Without a connection f is not called and the answer is false, so a caller's result variable
// keeps its starting value. The link ends with this call; f must not keep a reference to it.
bool SqliteStore::withLink(const std::function<bool(proof::SqlLink &)> &f) {
    if (!db())
        return false;
    proof::SqliteLink link(db());
    return f(link);
}
