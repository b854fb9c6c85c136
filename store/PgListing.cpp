// The listing table on the server (store/StoredListing.h): the same columns as on the file.
#include "core/tlog.h"
#include "store/PgDetail.h"
#include "store/PgStore.h"

#include <QDateTime>

namespace {
// Each value sent as text (NULL as NULL), the server taking it in the column's type.
pg::Params listingParams(const ListedSet &row) {
    pg::Params p;
    for (const std::optional<QByteArray> &v : listingValues(row))
        if (v)
            p.text(*v);
        else
            p.null();
    return p;
}

// Built once, on first use. The placeholders follow the order of listingColumns(), so
// listingParams must give its values in that same order. Columns "deviceid,a,b" would give
// values($1,$2,$3) and then a=excluded.a,b=excluded.b.
const QByteArray &upsert() {
    static const QByteArray sql = [] {
        const QList<QByteArray> columns = listingColumns().split(',');
        QByteArray s = "insert into datasetlisting(" + listingColumns() + ") values(";
        for (int i = 0; i < columns.size(); ++i)
            s += (i ? ",$" : "$") + QByteArray::number(i + 1);
        s += ") on conflict (deviceid) do update set ";
        // Starts at 1 because the first column is taken to be deviceid, the conflict key, which an
        // update leaves as it is.
        for (int i = 1; i < columns.size(); ++i)
            s += (i > 1 ? "," : "") + columns[i] + "=excluded." + columns[i];
        return s;
    }();
    return sql;
}
} // namespace

// Runs inside the transaction and under the lock of finishStore, so the select sees the name row
// that beginStore inserted but has not committed. On false, finishStore rolls the whole store
// back.
bool PgStore::listNewSet(int id, const status_response &rec, const tamseldevice &dev) {
    pg::Params key;
    key.integer(id);
    const pg::Result name = pg::exec(m_conn, "select name from devicelist where id=$1", key);
    if (!name.ok() || name.rows() != 1) {
        tlog("%s,%s", {"select name from devicelist", pg::errorText(m_conn, name)});
        return false;
    }
    // Verified without a check of its own: finishStore has just written the digest of this same
    // record in this transaction.
    const ListedSet row = listedSet(id, name.bytes(0, 0), rec, dev, listingActivation(),
                                    RecordCheck::Verified, QDateTime::currentSecsSinceEpoch());
    const pg::Result r = pg::exec(m_conn, upsert().constData(), listingParams(row));
    if (!r.ok()) {
        tlog("%s,%s", {upsert().constData(), pg::errorText(m_conn, r)});
        m_lastFailure = r.is(pg::kLockNotAvailable) ? DbResult::Busy : DbResult::Failed;
        return false;
    }
    return true;
}

// Outside a transaction the upsert commits by itself. A failure is only logged and returned;
// m_lastFailure keeps its value.
bool PgStore::putListing(const ListedSet &row) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Never inside a store under way: the row would be kept or lost with that store.
    if (!connected() || PQtransactionStatus(m_conn) != PQTRANS_IDLE)
        return false;
    const pg::Result r = pg::exec(m_conn, upsert().constData(), listingParams(row));
    if (!r.ok()) {
        tlog("%s,%s", {upsert().constData(), pg::errorText(m_conn, r)});
        return false;
    }
    return true;
}

// Appends to *out without clearing it, and adds nothing when it returns false. The left join also
// brings sets that have no listing row.
bool PgStore::listing(std::vector<ListedSet> *out) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!connected())
        return false;
    // Every column as text, so that both engines hand the same texts to one reader.
    QByteArray columns;
    for (const QByteArray &c : listingColumns().split(','))
        columns += ",l." + c + "::text";
    const QByteArray sql = "select d.id,d.name" + columns +
                           " from devicelist d left join datasetlisting l on l.deviceid=d.id order by d.id";
    const pg::Result r = pg::exec(m_conn, sql.constData());
    if (!r.ok()) {
        tlog("%s,%s", {sql.constData(), pg::errorText(m_conn, r)});
        m_lastFailure = r.is(pg::kLockNotAvailable) ? DbResult::Busy : DbResult::Failed;
        return false;
    }
    // One more than the commas: "a,b,c" has two commas and three columns. Listing column c is
    // result column c + 2, after d.id and d.name.
    const int n = static_cast<int>(listingColumns().count(',')) + 1;
    std::vector<std::optional<QByteArray>> values(n);
    for (int row = 0; row < r.rows(); ++row) {
        const long long id = r.integer(row, 0);
        if (r.null(row, 0) || id < 1 || id > INT_MAX)
            continue;
        for (int c = 0; c < n; ++c)
            values[c] = r.null(row, c + 2) ? std::nullopt : std::optional<QByteArray>(r.bytes(row, c + 2));
        // The first listing column is the join key, so null there means that no listing row
        // matched.
        ListedSet s =
            r.null(row, 2) ? ListedSet{} : listingFromValues(static_cast<int>(id), r.bytes(row, 1), values);
        // Set for both cases, so an unlisted set still carries its id and name.
        s.id = static_cast<int>(id);
        s.name = r.bytes(row, 1);
        out->push_back(s);
    }
    return true;
}
