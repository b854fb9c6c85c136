/*
 * Keeps computed listing rows of data sets in datasetlisting and reads them back beside
 * devicelist. listnewset gathers a set's record and name and passes them to storelisting;
 * readlisting gives a set that has no listing row by its id and name alone. The order of
 * listingColumns() ties the two sides together, since values are bound and read by position.
 */
#include "store/listingstore.h"

#include "store/SqliteDatabase.h"
#include "store/Statement.h"
#include "store/digeststore.h"

#include <QDateTime>

bool storelisting(sqlite3 *db, const ListedSet &row) {
    if (!db || !execLogged(db, listingCreateStatement()))
        return false;
    const std::vector<std::optional<QByteArray>> values = listingValues(row);
    QByteArray sql = "insert or replace into datasetlisting(" + listingColumns() + ") values(";
    for (std::size_t i = 0; i < values.size(); ++i)
        sql += i ? ",?" : "?";
    sql += ")";
    Statement st(db, sql.constData());
    if (!st.ok()) {
        tlog("%s,%s", {sql.constData(), st.error()});
        return false;
    }
    // A missing value is left unbound, which SQLite stores as NULL; readlisting turns it back into
    // nullopt.
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i])
            st.bindText(static_cast<int>(i) + 1, *values[i]);
    if (st.step() != SQLITE_DONE) {
        tlog("%s,%s", {sql.constData(), st.error()});
        return false;
    }
    return true;
}

// Both the deviceattribute and the devicelist row of id must exist before the call, else nothing
// is listed. The set is entered as Verified without a digest being compared here.
bool listnewset(sqlite3 *db, int id, const tamseldevice &dev, double activation) {
    status_response rec;
    if (!db || !storedrecord(db, id, rec))
        return false;
    Statement name(db, "select name from devicelist where id = ?");
    if (!name.ok())
        return false;
    name.bindInt(1, id);
    if (name.step() != SQLITE_ROW)
        return false;
    return storelisting(db, listedSet(id, name.columnBytes(0), rec, dev, activation, RecordCheck::Verified,
                                      QDateTime::currentSecsSinceEpoch()));
}

// Rows are appended to *out, which is not cleared first; after a false return it may hold those
// read before the error.
bool readlisting(sqlite3 *db, std::vector<ListedSet> *out) {
    if (!checktable(kListingTable, db)) {
        // No set listed yet: every set by its name, to be computed.
        std::vector<DataSetEntry> entries;
        if (!listdatasets(db, &entries))
            return false;
        for (const DataSetEntry &e : entries) {
            ListedSet r;
            r.id = e.id;
            r.name = e.name;
            out->push_back(r);
        }
        return true;
    }
    QByteArray columns;
    // Turns a,b into ,l.a,l.b so that it can follow d.name in the select.
    for (const QByteArray &c : listingColumns().split(','))
        columns += ",l." + c;
    const QByteArray sql = "select d.id,d.name" + columns +
                           " from devicelist d left join datasetlisting l on l.deviceid = d.id order by d.id";
    Statement st(db, sql.constData());
    if (!st.ok()) {
        tlog("%s,%s", {sql.constData(), st.error()});
        return false;
    }
    const int n = static_cast<int>(listingColumns().count(',')) + 1;
    std::vector<std::optional<QByteArray>> values(n);
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
        const std::optional<long long> id = st.storedInt(0);
        if (!id || *id < 1 || *id > INT_MAX)
            continue; // not a row the store writes
        // The left join fills the listing columns with NULL for a set without a row; the first of
        // them, after id and name, decides.
        const bool hasRow = sqlite3_column_type(st.get(), 2) != SQLITE_NULL;
        for (int c = 0; c < n; ++c)
            values[c] = sqlite3_column_type(st.get(), c + 2) == SQLITE_NULL
                            ? std::nullopt
                            : std::optional<QByteArray>(st.columnBytes(c + 2));
        ListedSet r =
            hasRow ? listingFromValues(static_cast<int>(*id), st.columnBytes(1), values) : ListedSet{};
        // Taken from devicelist in both cases, so an unlisted set is still identified.
        r.id = static_cast<int>(*id);
        r.name = st.columnBytes(1);
        out->push_back(r);
    }
    if (rc != SQLITE_DONE) {
        tlog("%s,%s", {sql.constData(), st.error()});
        return false;
    }
    return true;
}
