/*
 * Signs stored sets, approvals and audit entries, and checks them again later from their database
 * rows. Signing and checking share one function per kind of text, so both see the same bytes. Each
 * audit entry carries the hash of the one before it, which makes the trail a chain. Keys count as
 * trusted when prooftrust lists them, and checkSet() and verifyChain() report that apart from
 * whether a signature holds. The tables of createTables() must exist before the rest is used.
 */
#include "proof/Proof.h"

#include <QSet>
#include <QStringList>
#include <algorithm>

namespace proof {
namespace {

// One field of a signed text: its value percent-encoded, so that no value can make a field of its own.
void field(QByteArray &out, const char *key, const QByteArray &value) {
    // The result is one line: the name "A b" gives "name=A%20b" and a newline. An equals sign in a
    // value becomes %3D and a newline %0A.
    out += key;
    out += '=';
    out += value.toPercentEncoding();
    out += '\n';
}

QByteArray utf8(const QString &s) {
    return s.toUtf8();
}

QByteArray nowText() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toLatin1();
}

// Stands as prevhash in the first entry, with the length of a real hash in hex. appendAudit()
// writes it and verifyEntries() starts from it, so both must use this one value.
const QByteArray kFirstLink(64, '0');

// A value inside an entry's detail, which separates its fields by spaces.
QString detailValue(const QString &v) {
    // The listed characters stay readable, while a space becomes %20 and an equals sign %3D: "user
    // one@desk" is written as "user%20one@desk".
    return QString::fromUtf8(v.toUtf8().toPercentEncoding(QByteArrayLiteral("@.-_~+:/")));
}

// Field names, their order and the first line are all part of what is signed; changing one makes
// the signatures already stored fail. The digest is lowered so that the case of its hex digits
// does not matter.
QByteArray setPayload(int id, const QByteArray &name, const QByteArray &digestHex,
                      const QByteArray &storedAt) {
    QByteArray out("tamsel-set 1\n");
    field(out, "id", QByteArray::number(id));
    field(out, "name", name);
    field(out, "sha256", digestHex.toLower());
    field(out, "storedat", storedAt);
    return out;
}

// The same key signs sets, approvals and audit entries. The differing first line keeps a signature
// made for one kind from holding for another.
QByteArray approvalPayload(int id, const QByteArray &name, const QByteArray &digestHex,
                           const QByteArray &user, const QByteArray &meaning, const QByteArray &comment,
                           const QByteArray &at) {
    QByteArray out("tamsel-approval 1\n");
    field(out, "id", QByteArray::number(id));
    field(out, "name", name);
    field(out, "sha256", digestHex.toLower());
    field(out, "user", user);
    field(out, "meaning", meaning);
    field(out, "comment", comment);
    field(out, "signedat", at);
    return out;
}

// Leaves out the row id, so entries copied under new ids still verify, and the signature, which
// cannot cover itself. An entry about no set has deviceid=-1 here.
QByteArray entryBody(const AuditEntry &e) {
    QByteArray out("tamsel-audit 1\n");
    field(out, "at", utf8(e.at));
    field(out, "osuser", utf8(e.osUser));
    field(out, "dbrole", utf8(e.dbRole));
    field(out, "host", utf8(e.host));
    field(out, "action", utf8(e.action));
    field(out, "deviceid", QByteArray::number(e.setId));
    field(out, "setname", e.setName);
    field(out, "detail", utf8(e.detail));
    field(out, "prevhash", e.prevHash);
    field(out, "publickey", e.publicKey);
    return out;
}

// What the next entry carries as the hash of this one: its body and its signature, so that neither
// can be changed or taken away without the next entry showing it.
QByteArray linkHash(const AuditEntry &e) {
    // The signature goes in as the hex text of its column. An unsigned entry links too, with
    // nothing after the equals sign.
    return sha256Hex(entryBody(e) + "signature=" + e.signature + '\n');
}

// BEGIN IMMEDIATE takes SQLite's write lock at the start, so no other writer can get in between
// reading the last entry and adding the next. The server gets its ordering from the advisory lock
// in appendAudit().
bool begin(SqlLink &link) {
    return link.exec(link.engine() == SqlLink::Engine::File ? "BEGIN IMMEDIATE" : "BEGIN");
}

// Runs f in the link's transaction when one is open, else in one of its own.
template <class F> bool inTransaction(SqlLink &link, F f) {
    // Inside a caller's transaction a failure is only reported; rolling back is then up to the
    // caller.
    if (link.inTransaction())
        return f();
    if (!begin(link))
        return false;
    if (!f() || !link.exec("COMMIT")) {
        link.exec("ROLLBACK");
        return false;
    }
    return true;
}

// Only hex is lowered here, so the list must hold lower-case text already, as trustedHex() makes
// it. Callers that hand verifyEntries() a list of their own must do the same.
bool isTrusted(const std::vector<QByteArray> &trusted, const QByteArray &hex) {
    return std::find(trusted.begin(), trusted.end(), hex.toLower()) != trusted.end();
}

bool trustedHex(SqlLink &link, std::vector<QByteArray> *out) {
    Rows rows;
    if (!link.exec("select publickey from prooftrust", {}, &rows))
        return false;
    for (const Row &r : rows)
        out->push_back(r.value(0).toLower());
    return true;
}

// Reads the columns by position, so the numbers here and the order in kEntryColumns must change
// together. A null deviceid becomes -1, which gives entryBody() the same text as when the entry
// was signed.
AuditEntry entryOf(const Row &r) {
    AuditEntry e;
    e.id = r.value(0).toLongLong();
    e.at = QString::fromUtf8(r.value(1));
    e.osUser = QString::fromUtf8(r.value(2));
    e.dbRole = QString::fromUtf8(r.value(3));
    e.host = QString::fromUtf8(r.value(4));
    e.action = QString::fromUtf8(r.value(5));
    e.setId = r.value(6).isNull() ? -1 : r.value(6).toLongLong();
    e.setName = r.value(7);
    e.detail = QString::fromUtf8(r.value(8));
    e.prevHash = r.value(9);
    e.publicKey = r.value(10);
    e.signature = r.value(11);
    return e;
}

const char *const kEntryColumns =
    "id,at,osuser,dbrole,host,action,deviceid,setname,detail,prevhash,publickey,signature";
} // namespace

// The two lists hold the same tables and columns and differ mainly in how ids are made; a new
// column belongs in both and in columnsOf(). The unique prevhash keeps two entries from following
// the same one. On the server, "by default" identity still accepts explicit ids, which
// copyProofRows() needs when it keeps them.
const std::vector<TableStatement> &tableStatements(SqlLink::Engine engine) {
    static const std::vector<TableStatement> file = {
        {"prooftrust", "create table if not exists prooftrust(id integer primary key autoincrement,"
                       "publickey varchar(64) unique,label text,addedat text)"},
        {"proofsignature",
         "create table if not exists proofsignature(id integer primary key autoincrement,"
         "deviceid integer,name text,sha256 varchar(64),storedat text,publickey varchar(64),"
         "signature varchar(128) unique)"},
        {"proofapproval",
         "create table if not exists proofapproval(id integer primary key autoincrement,"
         "deviceid integer,name text,sha256 varchar(64),username text,meaning text,comment text,"
         "signedat text,publickey varchar(64),signature varchar(128) unique)"},
        {"proofaccount", "create table if not exists proofaccount(id integer primary key autoincrement,"
                         "username text unique,pwhash text,addedat text)"},
        {"proofaudit",
         "create table if not exists proofaudit(id integer primary key autoincrement,at text,"
         "osuser text,dbrole text,host text,action text,deviceid integer,setname text,detail text,"
         "prevhash varchar(64) unique,publickey varchar(64),signature varchar(128))"},
        {"proofpolicy", "create table if not exists proofpolicy(id integer primary key autoincrement,"
                        "name text unique,value text,changedat text)"},
    };
    static const std::vector<TableStatement> server = {
        {"prooftrust", "create table if not exists prooftrust(id bigint generated by default as identity "
                       "primary key,publickey varchar(64) unique,label text,addedat text)"},
        {"proofsignature",
         "create table if not exists proofsignature(id bigint generated by default as identity "
         "primary key,deviceid integer,name text,sha256 varchar(64),storedat text,"
         "publickey varchar(64),signature varchar(128) unique)"},
        {"proofapproval",
         "create table if not exists proofapproval(id bigint generated by default as identity "
         "primary key,deviceid integer,name text,sha256 varchar(64),username text,meaning text,"
         "comment text,signedat text,publickey varchar(64),signature varchar(128) unique)"},
        {"proofaccount", "create table if not exists proofaccount(id bigint generated by default as identity "
                         "primary key,username text unique,pwhash text,addedat text)"},
        {"proofaudit", "create table if not exists proofaudit(id bigint generated by default as identity "
                       "primary key,at text,osuser text,dbrole text,host text,action text,deviceid integer,"
                       "setname text,detail text,prevhash varchar(64) unique,publickey varchar(64),"
                       "signature varchar(128))"},
        {"proofpolicy", "create table if not exists proofpolicy(id bigint generated by default as identity "
                        "primary key,name varchar(32) unique,value text,changedat text)"},
    };
    return engine == SqlLink::Engine::File ? file : server;
}

// Stops at the first statement that fails. Tables made before it do no harm to a second run, since
// each statement skips a table that exists.
bool createTables(SqlLink &link) {
    for (const TableStatement &t : tableStatements(link.engine()))
        if (!link.exec(t.create))
            return false;
    return true;
}

// Takes the raw 32 bytes, not hex, and stores lower-case hex. A key already listed keeps its first
// label and date, and the call still succeeds.
bool trustKey(SqlLink &link, const QByteArray &publicKey, const QString &label) {
    if (publicKey.size() != 32)
        return false;
    const char *sql =
        link.engine() == SqlLink::Engine::File
            ? "insert or ignore into prooftrust(publickey,label,addedat) values(?,?,?)"
            : "insert into prooftrust(publickey,label,addedat) values(?,?,?) on conflict do nothing";
    return link.exec(sql, {publicKey.toHex(), utf8(label), nowText()});
}

bool trustedKeys(SqlLink &link, std::vector<TrustedKey> *out) {
    Rows rows;
    if (!link.exec("select publickey,label,addedat from prooftrust order by id", {}, &rows))
        return false;
    for (const Row &r : rows)
        out->push_back(
            {QByteArray::fromHex(r.value(0)), QString::fromUtf8(r.value(1)), QString::fromUtf8(r.value(2))});
    return true;
}

// False both when the query fails and when no set has this id; *name is left alone then.
bool storedSetName(SqlLink &link, int id, QByteArray *name) {
    Rows names;
    if (!link.exec("select name from devicelist where id=?", {QByteArray::number(id)}, &names) ||
        names.size() != 1)
        return false;
    *name = names[0].value(0);
    return true;
}

// The audit entry is written with or without a key and says signed=yes or signed=no. signSet()
// opens no transaction, so the signature and the entry stand or fall together only inside one that
// the caller has open.
bool recordStore(SqlLink &link, const Identity &who, int id, const QByteArray &digestHex) {
    QByteArray name;
    if (!storedSetName(link, id, &name))
        return false;
    return signSet(link, who, id, name, digestHex, QDateTime::currentDateTimeUtc()) &&
           appendAudit(link, who,
                       {Action::Store, id, name,
                        QStringLiteral("sha256=%1 signed=%2")
                            .arg(QString::fromLatin1(digestHex.toLower()),
                                 who.key.valid() ? QStringLiteral("yes") : QStringLiteral("no"))});
}

namespace {
// Gives the columns without the id. It also serves as the list of tables that may be copied:
// copyProofRows() puts the table name straight into its SQL and stops when this returns null.
const char *columnsOf(const char *table) {
    static const std::pair<const char *, const char *> columns[] = {
        {"prooftrust", "publickey,label,addedat"},
        {"proofsignature", "deviceid,name,sha256,storedat,publickey,signature"},
        {"proofapproval", "deviceid,name,sha256,username,meaning,comment,signedat,publickey,signature"},
        {"proofaccount", "username,pwhash,addedat"},
        {"proofaudit", "at,osuser,dbrole,host,action,deviceid,setname,detail,prevhash,publickey,signature"},
        {"proofpolicy", "name,value,changedat"},
    };
    for (const auto &c : columns)
        if (qstrcmp(c.first, table) == 0)
            return c.second;
    return nullptr;
}
} // namespace

// A failed query also answers false. On the server, to_regclass() gives null for an unknown table
// instead of an error, and "t" is how PostgreSQL writes true.
bool hasTable(SqlLink &link, const char *table) {
    Rows rows;
    if (link.engine() == SqlLink::Engine::File)
        return link.exec("select count(*) from sqlite_master where type='table' and name=?", {table},
                         &rows) &&
               rows.size() == 1 && rows[0].value(0).toInt() > 0;
    return link.exec("select to_regclass(?) is not null", {table}, &rows) && rows.size() == 1 &&
           rows[0].value(0) == "t";
}

// Reads in id order, so that new ids rise in the same order and the audit chain keeps its
// sequence. A row that collides with a unique column in the target is skipped without an error,
// and the target's row stays as it was. Rows copied before a failure are undone only if the caller
// has a transaction open.
bool copyProofRows(SqlLink &from, SqlLink &to, const char *table, bool keepIds) {
    const char *cols = columnsOf(table);
    if (!cols || !hasTable(from, table))
        return false;
    const QByteArray list = keepIds ? QByteArray("id,") + cols : QByteArray(cols);
    Rows rows;
    if (!from.exec(("select " + list + " from " + table + " order by id").constData(), {}, &rows))
        return false;
    // One mark for each column: "id,publickey,label,addedat" has three commas and gives "?,?,?,?".
    QByteArray marks("?");
    for (int i = 1; i < list.count(',') + 1; ++i)
        marks += ",?";
    const bool file = to.engine() == SqlLink::Engine::File;
    const QByteArray sql = QByteArray(file ? "insert or ignore into " : "insert into ") + table + "(" + list +
                           ") values(" + marks + ")" + (file ? "" : " on conflict do nothing");
    for (const Row &r : rows)
        if (!to.exec(sql.constData(), r))
            return false;
    return true;
}

bool signSet(SqlLink &link, const Identity &who, int id, const QByteArray &name, const QByteArray &digestHex,
             const QDateTime &storedAt) {
    if (!who.key.valid())
        return true; // nothing to sign with: the set says "not signed"
    // The same text is signed and stored, because checkSet() builds the payload again from the
    // storedat column. A time formatted a second time in another way would break the signature.
    const QByteArray at = storedAt.toUTC().toString(Qt::ISODateWithMs).toLatin1();
    const QByteArray signature = who.key.sign(setPayload(id, name, digestHex, at));
    return link.exec("insert into proofsignature(deviceid,name,sha256,storedat,publickey,signature) "
                     "values(?,?,?,?,?,?)",
                     {QByteArray::number(id), name, digestHex.toLower(), at, who.key.publicKey().toHex(),
                      signature.toHex()});
}

// Judges the newest signature of the set against the content whose digest the caller gives, then
// lists the approvals of that content. If a query fails or the set is not there, the proof goes
// back with its state as constructed, which is different from NotSigned.
SetProof checkSet(SqlLink &link, int id, const QByteArray &digestHex) {
    SetProof proof;
    Rows names, sigs, approvals;
    std::vector<QByteArray> trusted;
    const QByteArray key = QByteArray::number(id);
    if (!link.exec("select name from devicelist where id=?", {key}, &names) || names.size() != 1 ||
        !link.exec("select name,sha256,storedat,publickey,signature from proofsignature where deviceid=? "
                   "order by id desc limit 1",
                   {key}, &sigs) ||
        !link.exec(
            "select name,sha256,username,meaning,comment,signedat,publickey,signature from proofapproval "
            "where deviceid=? order by id",
            {key}, &approvals) ||
        !trustedHex(link, &trusted))
        return proof;
    const QByteArray name = names[0].value(0), now = digestHex.toLower();
    if (sigs.empty()) {
        proof.state = SetProof::NotSigned;
    } else {
        const Row &s = sigs[0];
        const QByteArray publicKey = QByteArray::fromHex(s.value(3));
        proof.fingerprint = fingerprint(publicKey);
        proof.storedAt = QString::fromLatin1(s.value(2));
        // Verified against the values in the signature row, not the live ones. This shows only
        // that the row is intact; the next test ties it to the present set. A set renamed after
        // signing passes here and then comes out as Broken, because the names differ.
        const bool holds = verifySignature(publicKey, setPayload(id, s.value(0), s.value(1), s.value(2)),
                                           QByteArray::fromHex(s.value(4)));
        if (!holds || s.value(1).toLower() != now || s.value(0) != name)
            proof.state = SetProof::Broken;
        else
            proof.state = isTrusted(trusted, s.value(3)) ? SetProof::Signed : SetProof::Untrusted;
    }
    for (const Row &a : approvals) {
        // Only approvals of the content the rows hold now belong to this set (an id handed out again
        // after a restore may have approvals of an earlier set).
        if (a.value(1).toLower() != now)
            continue;
        ApprovalState st;
        st.user = QString::fromUtf8(a.value(2));
        st.meaning = QString::fromUtf8(a.value(3));
        st.comment = QString::fromUtf8(a.value(4));
        st.signedAt = QString::fromLatin1(a.value(5));
        const QByteArray publicKey = QByteArray::fromHex(a.value(6));
        st.fingerprint = fingerprint(publicKey);
        // An approval of the present content is listed even when it does not hold. A changed set
        // name, a key that is not trusted or a bad signature each make holds false.
        st.holds = a.value(0) == name && isTrusted(trusted, a.value(6)) &&
                   verifySignature(publicKey,
                                   approvalPayload(id, a.value(0), a.value(1), a.value(2), a.value(3),
                                                   a.value(4), a.value(5)),
                                   QByteArray::fromHex(a.value(7)));
        proof.approvals.push_back(st);
    }
    return proof;
}

// These words are stored and signed as text. Changing one leaves old entries verifiable but gives
// the trail two words for the same action. The switch has no default, so compilers can warn when
// an Action is left out.
const char *actionName(Action action) {
    switch (action) {
    case Action::Store:
        return "store";
    case Action::Delete:
        return "delete";
    case Action::Restore:
        return "restore";
    case Action::Backup:
        return "backup";
    case Action::Export:
        return "export";
    case Action::Print:
        return "print";
    case Action::Mail:
        return "mail";
    case Action::LoggerSettings:
        return "logger-settings";
    case Action::LoggerClock:
        return "logger-clock";
    case Action::LoggerNumber:
        return "logger-number";
    case Action::LoggerUserText:
        return "logger-user-text";
    case Action::LoggerStop:
        return "logger-stop";
    case Action::SystemSettings:
        return "system-settings";
    case Action::Approve:
        return "approve";
    case Action::SignInFailed:
        return "sign-in-failed";
    case Action::SignIn:
        return "sign-in";
    case Action::Lock:
        return "lock";
    case Action::Unlock:
        return "unlock";
    case Action::Policy:
        return "policy";
    }
    return "unknown";
}

// Reads the last entry, links the new one to it, signs and inserts, all in one transaction. It
// joins the caller's transaction when one is open, so that the entry is kept only if the recorded
// change is.
bool appendAudit(SqlLink &link, const Identity &who, const AuditEvent &event) {
    return inTransaction(link, [&] {
        AuditEntry e;
        if (link.engine() == SqlLink::Engine::Server) {
            // Desks take turns: each entry follows the one committed before it.
            Rows role;
            // The lock lasts until the transaction ends, so another desk reads the last entry only
            // after this one is committed or gone. Without it, two desks could link to the same
            // entry, and the unique prevhash would refuse the second.
            if (!link.exec("select pg_advisory_xact_lock(7627634)") ||
                !link.exec("select current_user", {}, &role) || role.size() != 1)
                return false;
            e.dbRole = QString::fromUtf8(role[0].value(0));
        }
        Rows last;
        const QByteArray lastSql =
            QByteArray("select ") + kEntryColumns + " from proofaudit order by id desc limit 1";
        if (!link.exec(lastSql.constData(), {}, &last))
            return false;
        // The hash is worked out from the last row as it reads now, since no row stores its own
        // hash.
        e.prevHash = last.empty() ? kFirstLink : linkHash(entryOf(last[0]));
        e.at = QString::fromLatin1(nowText());
        e.osUser = who.osUser;
        e.host = who.host;
        e.action = QString::fromLatin1(actionName(event.action));
        e.setId = event.setId;
        e.setName = event.setName;
        e.detail = event.detail;
        // Added before signing, so the signature covers the account name as well.
        if (!who.signedIn.isEmpty())
            e.detail += (e.detail.isEmpty() ? QString() : QStringLiteral(" ")) + QStringLiteral("signedin=") +
                        detailValue(who.signedIn);
        // The signature comes last because it covers every other field, the public key included; a
        // field set after it would make the entry fail its check. Without a key both stay empty,
        // and verifyEntries() reports the entry as Unsigned.
        if (who.key.valid()) {
            e.publicKey = who.key.publicKey().toHex();
            e.signature = who.key.sign(entryBody(e)).toHex();
        }
        // A negative set id goes in as a null value, and entryOf() turns a null column back into
        // -1. Set 0 is stored as a number.
        return link.exec(
            "insert into proofaudit(at,osuser,dbrole,host,action,deviceid,setname,detail,prevhash,"
            "publickey,signature) values(?,?,?,?,?,?,?,?,?,?,?)",
            {utf8(e.at), utf8(e.osUser), utf8(e.dbRole), utf8(e.host), utf8(e.action),
             e.setId >= 0 ? QByteArray::number(e.setId) : QByteArray(),
             e.setName.isNull() ? QByteArray("") : e.setName, utf8(e.detail), e.prevHash,
             e.publicKey.isNull() ? QByteArray("") : e.publicKey,
             e.signature.isNull() ? QByteArray("") : e.signature});
    });
}

// Call it before the rows are deleted, since it reads the name, digest and newest signature from
// them. These go into the entry's detail, which keeps them in the trail after the set is gone. A
// set that is no longer listed still gets an entry, with an empty name.
bool appendDelete(SqlLink &link, const Identity &who, int id, const QString &reason) {
    Rows names, sigs, digests;
    const QByteArray key = QByteArray::number(id);
    // devicedigest may be missing, and then the detail has an empty sha256. It is looked up first
    // because in PostgreSQL a select from a missing table would abort the whole open transaction.
    if (!link.exec("select name from devicelist where id=?", {key}, &names) ||
        (hasTable(link, "devicedigest") &&
         !link.exec("select sha256 from devicedigest where deviceid=? order by id desc limit 1", {key},
                    &digests)) ||
        !link.exec("select storedat,publickey,signature from proofsignature where deviceid=? order by id "
                   "desc limit 1",
                   {key}, &sigs))
        return false;
    AuditEvent event;
    event.action = Action::Delete;
    event.setId = id;
    event.setName = names.empty() ? QByteArray("") : names[0].value(0);
    QStringList detail;
    detail << QStringLiteral("sha256=%1")
                  .arg(QString::fromLatin1(digests.empty() ? QByteArray() : digests[0].value(0)));
    if (!sigs.empty())
        detail << QStringLiteral("storedat=%1").arg(QString::fromLatin1(sigs[0].value(0)))
               << QStringLiteral("publickey=%1").arg(QString::fromLatin1(sigs[0].value(1)))
               << QStringLiteral("signature=%1").arg(QString::fromLatin1(sigs[0].value(2)));
    else
        detail << QStringLiteral("signature=none");
    if (!reason.isEmpty())
        detail << QStringLiteral("reason=%1").arg(reason);
    event.detail = detail.join(QLatin1Char(' '));
    return appendAudit(link, who, event);
}

// Appends to *out in id order, the order in which verifyEntries() follows the links.
bool readAudit(SqlLink &link, std::vector<AuditEntry> *out) {
    Rows rows;
    const QByteArray sql = QByteArray("select ") + kEntryColumns + " from proofaudit order by id";
    if (!link.exec(sql.constData(), {}, &rows))
        return false;
    for (const Row &r : rows)
        out->push_back(entryOf(r));
    return true;
}

// Works on entries already read, oldest first, and needs no database. A broken link is noted apart
// from the signature, so one entry can have two findings, while of Unsigned, Altered and Untrusted
// it gets at most one.
ChainCheck verifyEntries(const std::vector<AuditEntry> &entries, const std::vector<QByteArray> &trustedHex) {
    ChainCheck check;
    // Set even for an empty trail, which gives no entries and no findings.
    check.read = true;
    QByteArray prev = kFirstLink;
    for (const AuditEntry &e : entries) {
        ++check.entries;
        if (e.prevHash != prev)
            check.findings.push_back({e.id, ChainFinding::Unlinked});
        if (e.signature.isEmpty())
            check.findings.push_back({e.id, ChainFinding::Unsigned});
        else if (!verifySignature(QByteArray::fromHex(e.publicKey), entryBody(e),
                                  QByteArray::fromHex(e.signature)))
            check.findings.push_back({e.id, ChainFinding::Altered});
        else if (!isTrusted(trustedHex, e.publicKey))
            check.findings.push_back({e.id, ChainFinding::Untrusted});
        // Goes on from the entry as it reads, even after a finding, so one change does not mark
        // the whole rest. If the detail of signed entry 2 is changed, 2 is Altered and 3 is
        // Unlinked, while 4 still follows 3.
        prev = linkHash(e);
    }
    return check;
}

// When the entries or the trusted keys cannot be read, the result goes back without the read mark
// that verifyEntries() sets.
ChainCheck verifyChain(SqlLink &link) {
    std::vector<AuditEntry> entries;
    std::vector<QByteArray> trusted;
    if (!readAudit(link, &entries) || !trustedHex(link, &trusted))
        return {};
    return verifyEntries(entries, trusted);
}

// usernames are unique, so adding one that exists fails and leaves its password as it was. A
// failed hash arrives empty and is refused, so no account is stored without one.
bool addAccount(SqlLink &link, const QString &user, const QByteArray &password) {
    const QByteArray hash = hashPassword(password);
    if (user.isEmpty() || hash.isEmpty())
        return false;
    return link.exec("insert into proofaccount(username,pwhash,addedat) values(?,?,?)",
                     {utf8(user), hash, nowText()});
}

// The word is part of the signed approval. Every value but Approved gives "reviewed", so a further
// Meaning needs a branch of its own.
const char *meaningName(Meaning meaning) {
    return meaning == Meaning::Approved ? "approved" : "reviewed";
}

namespace {
// Whether user's password gives the account's hash; false in *read when the accounts could not be read.
bool accountMatches(SqlLink &link, const QString &user, const QByteArray &password, bool *read) {
    Rows hashes;
    *read = link.exec("select pwhash from proofaccount where username=?", {utf8(user)}, &hashes);
    // An unknown user and a wrong password look alike to the caller: false, with *read true.
    return *read && hashes.size() == 1 && passwordMatches(hashes[0].value(0), password);
}
} // namespace

// Checks the password and records the attempt, under the action in done when it matches and as
// SignInFailed otherwise. Failed means that the accounts could not be read or the entry could not
// be written.
SignInResult signIn(SqlLink &link, const Identity &who, const QString &user, const QByteArray &password,
                    Action done) {
    bool read = false;
    const bool matches = accountMatches(link, user, password, &read);
    if (!read)
        return SignInResult::Failed;
    Identity as = who; // the entry names the account in its detail, whoever was signed in before
    as.signedIn.clear();
    const AuditEvent event{matches ? done : Action::SignInFailed, -1, QByteArray(),
                           QStringLiteral("user=%1").arg(detailValue(user))};
    // No entry, no sign-in: even the right password gives Failed when the trail cannot be written.
    if (!appendAudit(link, as, event))
        return SignInResult::Failed;
    return matches ? SignInResult::SignedIn : SignInResult::WrongLogin;
}

// Checks the password, then signs with the installation's key; the account appears as a field of
// the signed text. digestHex must be the digest of the content as stored now, because checkSet()
// leaves out approvals whose digest differs.
ApproveResult approve(SqlLink &link, const Identity &who, int id, const QByteArray &digestHex,
                      const QString &user, const QByteArray &password, Meaning meaning,
                      const QString &comment) {
    QByteArray name;
    bool read = false;
    const bool matches = accountMatches(link, user, password, &read);
    if (!read || !storedSetName(link, id, &name))
        return ApproveResult::Failed;
    // Comes before the key test, so a wrong login is recorded even where nothing can be signed.
    if (!matches) {
        AuditEvent failed{Action::SignInFailed, id, name, QStringLiteral("user=%1").arg(user)};
        return appendAudit(link, who, failed) ? ApproveResult::WrongLogin : ApproveResult::Failed;
    }
    if (!who.key.valid())
        return ApproveResult::Failed;
    // The time is taken once, since the signed text and the signedat column must agree for
    // checkSet() to verify the approval.
    const QByteArray at = nowText(), meaningText = meaningName(meaning);
    const QByteArray signature =
        who.key.sign(approvalPayload(id, name, digestHex, utf8(user), meaningText, utf8(comment), at));
    // The approval and its audit entry share one transaction, so neither is kept without the
    // other; appendAudit() joins the one opened here.
    const bool ok = inTransaction(link, [&] {
        return link.exec("insert into proofapproval(deviceid,name,sha256,username,meaning,comment,signedat,"
                         "publickey,signature) values(?,?,?,?,?,?,?,?,?)",
                         {QByteArray::number(id), name, digestHex.toLower(), utf8(user), meaningText,
                          utf8(comment), at, who.key.publicKey().toHex(), signature.toHex()}) &&
               appendAudit(
                   link, who,
                   {Action::Approve, id, name,
                    QStringLiteral("user=%1 meaning=%2 sha256=%3")
                        .arg(user, QLatin1String(meaningText), QString::fromLatin1(digestHex.toLower()))});
    });
    return ok ? ApproveResult::Approved : ApproveResult::Failed;
}

} // namespace proof
