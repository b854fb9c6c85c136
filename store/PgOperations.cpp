// The server engine's store, load, list and delete: the rules and outcomes of the embedded file.
#include "analysis/RecordDigest.h"
#include "core/textcodec.h"
#include "core/tlog.h"
#include "logger/SampleSummary.h"
#include "proof/Policy.h"
#include "proof/Proof.h"
#include "store/AttributeColumns.h"
#include "store/LoadedSet.h"
#include "store/PgDetail.h"
#include "store/PgStore.h"
#include "store/StoredShortfall.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {
// "id,deviceid,cmdtype,...,ishidufix": the record row in table order.
const QByteArray &attributeSelect() {
    static const QByteArray sql =
        "select " + attributeColumnList() + " from deviceattribute where deviceid = $1 order by id";
    return sql;
}

const QByteArray &attributeInsert() {
    static const QByteArray sql = [] {
        QByteArray names("deviceid"), marks("$1");
        int n = 1;
        for (const AttributeColumn &c : kAttributeColumns) {
            names += QByteArray(",") + c.name;
            marks += ",$" + QByteArray::number(++n);
        }
        return "insert into deviceattribute(" + names + ") values(" + marks + ")";
    }();
    return sql;
}

// The status record of data set id from a record row read by attributeSelect, as the embedded
// loader decodes it; false when the row holds what the store never writes.
bool decodeRecord(const pg::Result &r, int row, int id, status_response &rec) {
    return takeRecord(
        rec, id, [&](int col) { return r.storedInt(row, col); },
        [&](int col) { return r.storedBytes(row, col); });
}

bool isTrue(const pg::Result &r) {
    return r.rows() == 1 && r.bytes(0, 0) == QByteArray(1, '\1');
}
} // namespace

void PgStore::rollback() {
    m_storeId = -1;
    if (!m_conn)
        return;
    const PGTransactionStatusType t = PQtransactionStatus(m_conn);
    if (t == PQTRANS_INTRANS || t == PQTRANS_INERROR)
        pg::Result(PQexec(m_conn, "ROLLBACK"));
}

bool PgStore::run(const char *sql, const char *logAs) {
    const pg::Result r(PQexec(m_conn, sql));
    if (r.ok())
        return true;
    tlog("%s,%s", {logAs ? logAs : sql, pg::errorText(m_conn, r)});
    m_lastFailure = r.is(pg::kLockNotAvailable) ? DbResult::Busy : DbResult::Failed;
    return false;
}

StoreStart PgStore::beginStore(const QByteArray &name, const status_response &rec, int *id) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_lastFailure = DbResult::Failed;
    if (!connected())
        return StoreStart::Failed;
    if (PQtransactionStatus(m_conn) != PQTRANS_IDLE) {
        tlog("%s,%s", {"BEGIN", "a store is already under way"});
        return StoreStart::Failed;
    }
    if (!run("BEGIN"))
        return StoreStart::Failed;
    // The unique constraint decides between two desks storing one name at once: the second waits
    // for the first, and is refused once the first commits.
    pg::Params name1;
    name1.text(name);
    pg::Result r = pg::exec(m_conn, "insert into devicelist(name) values($1) returning id", name1);
    if (!r.ok() || r.rows() != 1) {
        const bool taken = r.is(pg::kUniqueViolation), busy = r.is(pg::kLockNotAvailable);
        if (!taken)
            tlog("%s,%s", {"insert into devicelist(name) values(?)", pg::errorText(m_conn, r)});
        rollback();
        m_lastFailure = busy ? DbResult::Busy : DbResult::Failed;
        return taken ? StoreStart::NameTaken : busy ? StoreStart::Busy : StoreStart::NameFailed;
    }
    *id = static_cast<int>(r.integer(0, 0));

    pg::Params values;
    values.integer(*id);
    const auto *bytes = reinterpret_cast<const uint8_t *>(&rec);
    for (const AttributeColumn &c : kAttributeColumns) {
        const uint8_t *p = bytes + c.offset;
        switch (c.kind) {
        case AttributeColumn::Signed8:
            values.integer(static_cast<int8_t>(*p));
            break;
        case AttributeColumn::Unsigned8:
            values.integer(*p);
            break;
        case AttributeColumn::BigEndian16:
            values.integer(be16u(p));
            break;
        case AttributeColumn::Text:
            values.bytes(fieldBytes(p, c.size));
            break;
        }
    }
    r = pg::exec(m_conn, attributeInsert().constData(), values);
    if (!r.ok()) {
        tlog("%s,%s", {QString::fromUtf8(attributeInsertStatement()), pg::errorText(m_conn, r)});
        const bool busy = r.is(pg::kLockNotAvailable);
        rollback();
        m_lastFailure = busy ? DbResult::Busy : DbResult::Failed;
        return busy ? StoreStart::Busy : StoreStart::Failed;
    }
    tlog("%s", {QString::fromUtf8(attributeInsertStatement())});
    m_storeId = *id;
    return StoreStart::Ok;
}

DbResult PgStore::finishStore(int id, const tamseldevice &dev) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_lastFailure = DbResult::Failed;
    // Only inside the transaction of beginStore: on its own the header would be kept without the
    // name and record rows it belongs to.
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK || PQtransactionStatus(m_conn) != PQTRANS_INTRANS ||
        m_storeId != id) {
        tlog("%s,%s", {"savedatalog", "no store transaction"});
        rollback();
        return DbResult::Failed;
    }
    auto fail = [this] {
        rollback();
        return m_lastFailure;
    };
    const QByteArray header = headerinsert(id, dev);
    if (!run(header.constData()))
        return fail();
    tlog("%s %s OK", {header.constData(), "devicetotaldata"});

    // All samples in one copy: a statement per row costs a round trip per row.
    const char *copySql = "copy devicedata(deviceid,temp,humi) from stdin (format binary)";
    const int count = std::clamp(dev.iDowntempCount, 0, tamseldevice::kCapacity);
    {
        pg::CopyIn copy(m_conn, copySql);
        for (int i = 0; i < count && copy.ok(); ++i) {
            copy.row(3);
            copy.integer(id);
            copy.integer(dev.temp[i]);
            copy.integer(dev.humi[i]);
        }
        if (!copy.finish()) {
            tlog("%s,%s", {copySql, copy.error()});
            m_lastFailure = copy.sqlstate() == pg::kLockNotAvailable ? DbResult::Busy : DbResult::Failed;
            return fail();
        }
    }
    char line[128];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "insert into devicedata(deviceid,temp,humi) values(%d,%d,%d)", id,
                      int(dev.temp[i]), int(dev.humi[i]));
        tlog("%s %d OK", {line, i});
    }
    // How many records the logger announced, when not all of them arrived: a reopened set says so.
    if (const int announced = announcedToKeep(dev)) {
        pg::Params kept;
        kept.integer(id).integer(announced);
        const char *keptSql = "insert into deviceshortfall(deviceid,announced) values($1,$2)";
        const pg::Result k = pg::exec(m_conn, keptSql, kept);
        if (!k.ok()) {
            tlog("%s,%s", {keptSql, pg::errorText(m_conn, k)});
            m_lastFailure = k.is(pg::kLockNotAvailable) ? DbResult::Busy : DbResult::Failed;
            return fail();
        }
    }

    // The digest of the record as its row gives it back, in the same transaction as the rows.
    pg::Params key;
    key.integer(id);
    pg::Result r = pg::exec(m_conn, attributeSelect().constData(), key);
    if (!r.ok() || r.rows() < 1) {
        tlog("%s,%s", {attributeSelect().constData(), pg::errorText(m_conn, r)});
        return fail();
    }
    status_response rec;
    std::memset(&rec, 0, sizeof rec);
    if (!decodeRecord(r, r.rows() - 1, id, rec)) {
        tlog("%s,%s", {attributeSelect().constData(), "the record row does not read back"});
        return fail();
    }
    pg::Params digest;
    const QByteArray digestText = digestHex(recordDigest(rec, dev, announcedToKeep(dev))).toLatin1();
    digest.integer(id).text(digestText);
    const char *digestSql = "insert into devicedigest(deviceid,sha256) values($1,$2)";
    r = pg::exec(m_conn, digestSql, digest);
    if (!r.ok()) {
        tlog("%s,%s", {digestSql, pg::errorText(m_conn, r)});
        return fail();
    }
    // The set's signature and its entry in the trail, in the same transaction again.
    proof::PgLink link(m_conn);
    if (!proof::recordStore(link, *identity(), id, digestText)) {
        tlog("%s,%s", {"proof", link.error()});
        m_lastFailure = link.busy() ? DbResult::Busy : DbResult::Failed;
        return fail();
    }
    // And its listing row: a listing never shows a set that is not stored whole.
    if (!listNewSet(id, rec, dev))
        return fail();
    // Stored means committed. A COMMIT that the server answers with a rollback, or that is never
    // answered (connection lost), keeps nothing this desk can vouch for.
    r = pg::Result(PQexec(m_conn, "COMMIT"));
    if (!r.ok() || qstrcmp(PQcmdStatus(r.get()), "COMMIT") != 0) {
        tlog("%s,%s", {"COMMIT", pg::errorText(m_conn, r)});
        if (PQstatus(m_conn) == CONNECTION_BAD && committedAfterAll(id))
            return DbResult::Ok;
        return fail();
    }
    m_storeId = -1;
    return DbResult::Ok;
}

bool PgStore::committedAfterAll(int id) {
    // The connection went down with the COMMIT under way, so the server may have kept the data set or
    // not. Its digest row went into the same transaction as every other row: found on a fresh
    // connection, the whole data set is there.
    if (!open())
        return false;
    pg::Params key;
    key.integer(id);
    const pg::Result r = pg::exec(m_conn, "select count(*) from devicedigest where deviceid=$1", key);
    const bool kept = r.ok() && r.rows() == 1 && r.integer(0, 0) == 1;
    if (kept)
        tlog("%s,%s %d", {"COMMIT", "kept by the server: data set", id});
    return kept;
}

int PgStore::countName(const QByteArray &name) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_lastFailure = DbResult::Failed;
    if (!connected())
        return -1;
    pg::Params p;
    p.text(name);
    const pg::Result r = pg::exec(m_conn, "select count(*) from devicelist where name=$1", p);
    if (!r.ok() || r.rows() != 1) {
        tlog("%s,%s", {"select count(*) from devicelist where name=?", pg::errorText(m_conn, r)});
        return -1;
    }
    return static_cast<int>(r.integer(0, 0));
}

DbResult PgStore::find(const QByteArray *name, int *id, QByteArray *foundName) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_lastFailure = DbResult::Failed;
    const char *logged =
        name ? "select * from  devicelist where name = ?" : "select * from  devicelist order by id ";
    tlog(QString::fromLatin1(logged));
    if (!connected())
        return DbResult::Failed;
    pg::Params p;
    if (name)
        p.text(*name);
    const pg::Result r =
        pg::exec(m_conn,
                 name ? "select id,name from devicelist where name = $1 order by id desc limit 1"
                      : "select id,name from devicelist order by id desc limit 1",
                 p);
    if (!r.ok()) {
        tlog("%s,%s", {logged, pg::errorText(m_conn, r)});
        m_lastFailure = r.is(pg::kLockNotAvailable) ? DbResult::Busy : DbResult::Failed;
        return m_lastFailure;
    }
    if (r.rows() == 0)
        return DbResult::NotFound;
    if (!storedId(r.storedInt(0, 0))) {
        tlog("%s,%s", {logged, "not a data-set id"});
        return DbResult::Failed;
    }
    *id = static_cast<int>(r.integer(0, 0));
    *foundName = r.bytes(0, 1);
    return DbResult::Ok;
}

DbResult PgStore::load(int id, status_response &liveRec, tamseldevice &liveDev, bool &failureTemp,
                       bool &failureHumi) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_lastFailure = DbResult::Failed;
    if (!connected())
        return DbResult::Failed;
    // Read into copies: the data set on show is replaced only by a whole data set.
    status_response rec = liveRec;
    auto copy = std::make_unique<tamseldevice>(liveDev);
    tamseldevice &dev = *copy;
    dev.initself(0);
    char sql[128];
    auto readFailed = [&](const pg::Result &r) {
        if (r.ok())
            return false;
        tlog("%s,%s", {sql, pg::errorText(m_conn, r)});
        m_lastFailure = r.is(pg::kLockNotAvailable) ? DbResult::Busy : DbResult::Failed;
        return true;
    };
    auto incomplete = [&](const char *what, long long rows, long long expected) {
        tlog("%s,%s %d/%d", {sql, what, rows, expected});
        return DbResult::Failed;
    };
    auto notStored = [&](const char *what, long long row) {
        tlog("%s,%s %d %s", {sql, what, row, "holds a value the store never writes"});
        return DbResult::Failed;
    };
    // One snapshot for the three reads, so that another desk's change cannot fall between them.
    const bool snapshot =
        PQtransactionStatus(m_conn) == PQTRANS_IDLE && run("begin isolation level repeatable read read only");
    struct EndRead {
        PGconn *conn;
        bool active;
        ~EndRead() {
            if (active)
                pg::Result(PQexec(conn, "COMMIT"));
        }
    } endRead{m_conn, snapshot};
    pg::Params key;
    key.integer(id);

    std::snprintf(sql, sizeof sql, "select * from  deviceattribute where deviceid = %d", id);
    {
        const pg::Result r = pg::exec(m_conn, attributeSelect().constData(), key);
        if (readFailed(r))
            return m_lastFailure;
        for (int row = 0; row < r.rows(); ++row) {
            if (!decodeRecord(r, row, id, rec))
                return notStored("deviceattribute", row + 1);
            takeRecordFigures(dev, rec);
        }
        if (r.rows() != 1)
            return incomplete("deviceattribute", r.rows(), 1);
    }

    long long stored = 0;
    std::snprintf(sql, sizeof sql, "select * from  devicetotaldata where deviceid = %d", id);
    {
        const pg::Result r =
            pg::exec(m_conn,
                     "select id,deviceid,data_number,year1,mon1,day1,hour1,min1,sec1,havehumi "
                     "from devicetotaldata where deviceid = $1 order by id",
                     key);
        if (readFailed(r))
            return m_lastFailure;
        for (int row = 0; row < r.rows(); ++row)
            if (!takeHeader(dev, id, readHeader([&](int col) { return r.storedInt(row, col); }), &stored))
                return notStored("devicetotaldata", row + 1);
        if (r.rows() != 1)
            return incomplete("devicetotaldata", r.rows(), 1);
    }

    // The samples, in the order they were written.
    std::snprintf(sql, sizeof sql, "select * from  devicedata where deviceid = %d", id);
    const pg::Result r =
        pg::exec(m_conn, "select id,deviceid,humi,temp from devicedata where deviceid = $1 order by id", key);
    if (readFailed(r))
        return m_lastFailure;
    SampleRows samples(dev, id);
    for (int row = 0; row < r.rows(); ++row)
        if (!samples.add(r.storedInt(row, 0), r.storedInt(row, 1), r.storedInt(row, 3), r.storedInt(row, 2)))
            return notStored("devicedata", row + 1);
    if (samples.rows() != stored)
        return incomplete("devicedata", samples.rows(), stored);
    // A count kept for a set stored short must be one the store writes for it.
    std::snprintf(sql, sizeof sql, "select * from  deviceshortfall where deviceid = %d", id);
    int announced = 0;
    switch (readAnnounced(id, stored, status::modelCode(rec), &announced)) {
    case KeptCount::Read:
        break;
    case KeptCount::NotStored:
        return notStored("deviceshortfall", 1);
    case KeptCount::Failed:
        return m_lastFailure;
    }
    samples.putOnShow(rec, liveRec, liveDev, failureTemp, failureHumi);
    return DbResult::Ok;
}

RecordCheck PgStore::check(int id, const status_response &rec, const tamseldevice &dev) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // The server lost, or its answer refused: the digest is unknown, which is not "no digest".
    RecordCheck check;
    check.kind = RecordCheck::Unread;
    if (!connected())
        return check;
    pg::Params key;
    key.integer(id);
    const pg::Result r =
        pg::exec(m_conn, "select sha256 from devicedigest where deviceid = $1 order by id desc limit 1", key);
    if (!r.ok()) {
        tlog("%s,%s", {"select sha256 from devicedigest where deviceid = ?", pg::errorText(m_conn, r)});
        m_lastFailure = r.is(pg::kLockNotAvailable) ? DbResult::Busy : DbResult::Failed;
        return check;
    }
    // The count the logger announced, where the set was stored short, is part of what the digest
    // covers: unread, the digest cannot vouch for the set either.
    int announced = 0;
    if (readAnnounced(id, dev.iDowntempCount, status::modelCode(rec), &announced) != KeptCount::Read)
        return check;
    check = storedDigestCheck(r.rows() == 1, r.rows() == 1 ? r.storedBytes(0, 0) : StoredBytes(), rec, dev,
                              announced);
    check.announced = announced;
    return check;
}

KeptCount PgStore::readAnnounced(int id, long long received, int model, int *announced) {
    *announced = 0;
    pg::Params key;
    key.integer(id);
    const char *sql = "select announced from deviceshortfall where deviceid = $1 order by id";
    const pg::Result r = pg::exec(m_conn, sql, key);
    if (!r.ok()) {
        tlog("%s,%s", {sql, pg::errorText(m_conn, r)});
        m_lastFailure = r.is(pg::kLockNotAvailable) ? DbResult::Busy : DbResult::Failed;
        return KeptCount::Failed;
    }
    std::vector<StoredInt> values;
    for (int row = 0; row < r.rows(); ++row)
        values.push_back(r.storedInt(row, 0));
    const KeptCount kept = keptCount(values, received, model, announced);
    if (kept == KeptCount::NotStored)
        tlog("%s,%s %d %s", {sql, "deviceshortfall", id, "holds a value the store never writes"});
    return kept;
}

bool PgStore::list(std::vector<DataSetEntry> *out) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    out->clear();
    if (!connected())
        return false;
    const pg::Result r = pg::exec(m_conn, "select id,name from devicelist order by id");
    if (!r.ok()) {
        tlog("%s,%s", {"select * from  devicelist", pg::errorText(m_conn, r)});
        m_lastFailure = r.is(pg::kLockNotAvailable) ? DbResult::Busy : DbResult::Failed;
        return false;
    }
    for (int row = 0; row < r.rows(); ++row) {
        if (!storedId(r.storedInt(row, 0))) {
            tlog("%s,%s", {"select * from  devicelist", "not a data-set id"});
            m_lastFailure = DbResult::Failed;
            return false;
        }
        DataSetEntry e;
        e.id = static_cast<int>(r.integer(row, 0));
        e.name = r.bytes(row, 1);
        tlog("%s:%d", {QString::fromUtf8(e.name), e.id});
        out->push_back(std::move(e));
    }
    return true;
}

bool PgStore::summaries(std::vector<ListedDataSet> *out) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!connected())
        return false;
    // One query for the whole list: a round trip per data set would add up over a thousand of them.
    const char *sql =
        "select l.id,l.name,a.product_type,a.productinf,t.id,t.deviceid,t.data_number,t.year1,t.mon1,t.day1,"
        "t.hour1,t.min1,t.sec1,t.havehumi,s.announced from devicelist l "
        "left join lateral (select product_type,productinf from deviceattribute where deviceid=l.id "
        "order by id limit 1) a on true "
        "left join lateral (select id,deviceid,data_number,year1,mon1,day1,hour1,min1,sec1,havehumi from "
        "devicetotaldata where deviceid=l.id order by id limit 1) t on true "
        "left join lateral (select announced from deviceshortfall where deviceid=l.id order by id limit 1) s "
        "on true order by l.id";
    const pg::Result r = pg::exec(m_conn, sql);
    if (!r.ok()) {
        tlog("%s", {pg::errorText(m_conn, r)});
        m_lastFailure = r.is(pg::kLockNotAvailable) ? DbResult::Busy : DbResult::Failed;
        return false;
    }
    for (int row = 0; row < r.rows(); ++row) {
        if (!storedId(r.storedInt(row, 0))) {
            tlog("%s,%s", {"select * from  devicelist", "not a data-set id"});
            m_lastFailure = DbResult::Failed;
            return false;
        }
        ListedDataSet d;
        d.id = static_cast<int>(r.integer(row, 0));
        d.name = r.bytes(row, 1);
        tlog("%s:%d", {QString::fromUtf8(d.name), d.id});
        takeSummaryRecord(d, r.storedInt(row, 2), r.storedBytes(row, 3));
        takeSummaryHeader(d, readHeader([&](int col) { return r.storedInt(row, col); }, 4));
        takeSummaryAnnounced(d, r.storedInt(row, 14));
        out->push_back(d);
    }
    return true;
}

bool PgStore::empty() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!connected())
        return true;
    const pg::Result r = pg::exec(m_conn, "select id,name from devicelist where id >= 1 order by id limit 1");
    if (!r.ok() || r.rows() == 0)
        return true;
    tlog("%s %s found %d items", {QString::fromUtf8(r.bytes(0, 1)), "devicelist", r.integer(0, 0)});
    return false;
}

DbResult PgStore::lastFailure() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_lastFailure;
}

DbResult PgStore::remove(int id, const QString &reason) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_lastFailure = DbResult::Failed;
    if (!connected())
        return DbResult::Failed;
    // A BEGIN inside an open store would be ignored and the COMMIT below would keep that store half.
    if (PQtransactionStatus(m_conn) != PQTRANS_IDLE) {
        tlog("%s,%s", {"BEGIN", "a store is under way"});
        return DbResult::Failed;
    }
    if (!run("BEGIN"))
        return m_lastFailure;
    // The trail keeps what is about to go, in the transaction that removes it.
    {
        proof::PgLink link(m_conn);
        if (proof::reasonMissing(link, reason) || !proof::appendDelete(link, *identity(), id, reason)) {
            tlog("%s,%s", {"proof", link.error()});
            m_lastFailure = link.busy() ? DbResult::Busy : DbResult::Failed;
            rollback();
            return m_lastFailure;
        }
    }
    static const char *const formats[] = {
        "delete  from devicelist where id =%d",           "delete  from deviceattribute where deviceid=%d",
        "delete  from devicetotaldata where deviceid=%d", "delete  from devicedata where deviceid=%d",
        "delete  from devicedigest where deviceid=%d",    "delete  from datasetlisting where deviceid=%d",
        "delete  from deviceshortfall where deviceid=%d",
    };
    char sql[96];
    for (const char *f : formats) {
        std::snprintf(sql, sizeof sql, f, id);
        if (!run(sql)) {
            rollback();
            return m_lastFailure;
        }
    }
    const pg::Result r(PQexec(m_conn, "COMMIT"));
    if (!r.ok() || qstrcmp(PQcmdStatus(r.get()), "COMMIT") != 0) {
        tlog("%s,%s", {"COMMIT", pg::errorText(m_conn, r)});
        m_lastFailure = r.is(pg::kLockNotAvailable) ? DbResult::Busy : DbResult::Failed;
        rollback();
        return m_lastFailure;
    }
    return DbResult::Ok;
}

bool PgStore::exists() const {
    // A server that cannot be asked may hold data sets: a restore keeps a copy first, or does not run.
    auto *self = const_cast<PgStore *>(this);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!self->connected())
        return true;
    const pg::Result r = pg::exec(m_conn, "select exists(select 1 from devicelist)");
    return !r.ok() || isTrue(r);
}

bool PgStore::withLink(const std::function<bool(proof::SqlLink &)> &f) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!connected())
        return false;
    proof::PgLink link(m_conn);
    const bool ok = f(link);
    if (!ok)
        m_lastFailure = link.busy() ? DbResult::Busy : DbResult::Failed;
    return ok;
}
