#pragma once
// The proof of a stored record, beside the store's own tables (which keep their layout): the
// signature of each data set over its digest and the time it was stored, the public keys the
// database trusts, an append-only audit trail whose entries are chained by hash and signed, and the
// approvals users sign with a meaning. Each call works on the link it is given; a call made while the
// link's transaction is open puts its rows into that transaction.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <utility>
#include <vector>

#include "proof/AuditEvent.h"
#include "proof/Identity.h"
#include "proof/SetProof.h"
#include "proof/SqlLink.h"

namespace proof {

// The proof's tables, named and created in the engine's dialect.
struct TableStatement {
    const char *name;
    const char *create;
};
const std::vector<TableStatement> &tableStatements(SqlLink::Engine engine);
// Creates the missing tables (the file; the server creates them with its schema).
bool createTables(SqlLink &link);

// The keys whose signatures count.
bool trustKey(SqlLink &link, const QByteArray &publicKey, const QString &label);
struct TrustedKey {
    QByteArray publicKey;
    QString label, addedAt;
};
bool trustedKeys(SqlLink &link, std::vector<TrustedKey> *out);

// What a store adds in its own transaction: the set's signature and its entry in the trail.
bool recordStore(SqlLink &link, const Identity &who, int id, const QByteArray &digestHex);
// The name data set id is stored under; false when there is no such set or it does not read.
bool storedSetName(SqlLink &link, int id, QByteArray *name);
// Copies the rows of one of the proof's tables (keepIds: with their ids; otherwise a row whose
// signature is there already is left out). False when from has no such table or it does not read.
bool copyProofRows(SqlLink &from, SqlLink &to, const char *table, bool keepIds);
// Whether the link's database has the table.
bool hasTable(SqlLink &link, const char *table);

// Signs data set id (named name, its digest digestHex) as stored at storedAt.
bool signSet(SqlLink &link, const Identity &who, int id, const QByteArray &name, const QByteArray &digestHex,
             const QDateTime &storedAt);
// The proof of data set id, whose rows give digestHex now (recomputed from them, not read back).
SetProof checkSet(SqlLink &link, int id, const QByteArray &digestHex);

const char *actionName(Action action);
// Appends one entry, chained to the last and signed by who's key (unsigned without one).
bool appendAudit(SqlLink &link, const Identity &who, const AuditEvent &event);
// The entry of a delete, written before the rows go: the set's name, digest and signature kept, and
// the reason given (refused without one when the policy asks for it: proof/Policy.h).
bool appendDelete(SqlLink &link, const Identity &who, int id, const QString &reason = QString());

struct AuditEntry {
    long long id = 0;
    QString at, osUser, dbRole, host, action;
    long long setId = -1;
    QByteArray setName;
    QString detail;
    QByteArray prevHash, publicKey, signature; // hex
};
bool readAudit(SqlLink &link, std::vector<AuditEntry> *out);

struct ChainFinding {
    long long id = 0;
    enum Kind {
        Unlinked,  // does not follow the entry before it: one was removed or changed
        Altered,   // changed after it was signed
        Unsigned,  // written without a key: nothing vouches for it
        Untrusted, // signed by a key that is not in the trusted list
    } kind = Unlinked;
};
struct ChainCheck {
    bool read = false;
    int entries = 0;
    std::vector<ChainFinding> findings;
    bool holds() const { return read && findings.empty(); }
};
ChainCheck verifyChain(SqlLink &link);
// The same over entries read already, with the trusted keys (hex) given.
ChainCheck verifyEntries(const std::vector<AuditEntry> &entries, const std::vector<QByteArray> &trustedHex);

// Signing accounts, managed by an administrator: user names with Argon2id password hashes.
bool addAccount(SqlLink &link, const QString &user, const QByteArray &password);

// Checks user and password against the accounts (Argon2id) and records the outcome in the trail: done
// (a sign-in or an unlock) under the user's name, or a failed attempt (never the password). Failed:
// the accounts or the trail could not be reached.
enum class SignInResult { SignedIn, WrongLogin, Failed };
SignInResult signIn(SqlLink &link, const Identity &who, const QString &user, const QByteArray &password,
                    Action done);

enum class Meaning { Reviewed, Approved };
const char *meaningName(Meaning meaning);
enum class ApproveResult { Approved, WrongLogin, Failed };
// Checks user and password against the accounts (a failure goes into the trail), then signs data set
// id, whose rows give digestHex now, with the meaning and comment, and records it in the trail.
ApproveResult approve(SqlLink &link, const Identity &who, int id, const QByteArray &digestHex,
                      const QString &user, const QByteArray &password, Meaning meaning,
                      const QString &comment);

} // namespace proof
