/*
 * Runs the proof and policy operations on a store's database through DataStore::withLink.
 * Functions whose answer is more than a bool declare it as a local, let the lambda fill it on the
 * link, and return it afterwards. The lambda's own bool tells withLink whether the operation went
 * through. If the lambda is never called, as with no open database, the caller gets the local's
 * starting value.
 */
#include "store/StoreProof.h"

#include "analysis/RecordDigest.h"
#include "core/tlog.h"

namespace {
// Used by both setProof and approveSet, so a set is checked against a digest formed the same way
// as the one it was approved with.
QByteArray digestNow(const status_response &rec, const tamseldevice &dev, int announced) {
    return digestHex(recordDigest(rec, dev, announced)).toLatin1();
}
} // namespace

proof::SetProof setProof(DataStore &store, int id, const status_response &rec, const tamseldevice &dev,
                         int announced) {
    proof::SetProof result;
    const QByteArray digest = digestNow(rec, dev, announced);
    store.withLink([&](proof::SqlLink &link) {
        result = proof::checkSet(link, id, digest);
        // Unread alone counts as a failed run; whatever other state checkSet found is an answer
        // and reaches the caller in result.
        return result.state != proof::SetProof::Unread;
    });
    return result;
}

bool recordAudit(DataStore &store, const proof::AuditEvent &event) {
    const auto who = store.identity();
    return store.withLink([&](proof::SqlLink &link) {
        // The set's name beside its number, as the store's own entries have it; a set gone keeps its number.
        proof::AuditEvent named = event;
        // A negative setId belongs to no data set, and a name the caller gave is kept. The lookup
        // fills a copy because event is const, and its failure does not hold back the entry.
        if (named.setId >= 0 && named.setName.isEmpty())
            proof::storedSetName(link, named.setId, &named.setName);
        const bool ok = proof::appendAudit(link, *who, named);
        if (!ok)
            tlog("%s,%s", {"proof", link.error()});
        return ok;
    });
}

proof::ChainCheck readTrail(DataStore &store, std::vector<proof::AuditEntry> *entries) {
    proof::ChainCheck check;
    store.withLink([&](proof::SqlLink &link) {
        std::vector<proof::TrustedKey> keys;
        // If either read fails, the caller gets a default ChainCheck, though entries may already
        // have been filled.
        if (!proof::readAudit(link, entries) || !proof::trustedKeys(link, &keys))
            return false;
        std::vector<QByteArray> hex;
        for (const proof::TrustedKey &k : keys)
            hex.push_back(k.publicKey.toHex());
        check = proof::verifyEntries(*entries, hex);
        return true;
    });
    return check;
}

bool trustOwnKey(DataStore &store) {
    const auto who = store.identity();
    // Without a valid key there is nothing to put into the list, so the link is not even asked
    // for.
    if (!who->key.valid())
        return false;
    return store.withLink([&](proof::SqlLink &link) {
        // The label names where the key comes from: osUser lab on host bench2 gives lab@bench2.
        return proof::trustKey(link, who->key.publicKey(), who->osUser + QLatin1Char('@') + who->host);
    });
}

proof::ApproveResult approveSet(DataStore &store, int id, const status_response &rec, const tamseldevice &dev,
                                int announced, const QString &user, const QByteArray &password,
                                proof::Meaning meaning, const QString &comment) {
    const auto who = store.identity();
    const QByteArray digest = digestNow(rec, dev, announced);
    // Starting at Failed covers the lambda not running at all; signInAt does the same.
    proof::ApproveResult result = proof::ApproveResult::Failed;
    store.withLink([&](proof::SqlLink &link) {
        result = proof::approve(link, *who, id, digest, user, password, meaning, comment);
        return result != proof::ApproveResult::Failed;
    });
    return result;
}

proof::PolicyRead storePolicy(DataStore &store) {
    proof::PolicyRead read;
    store.withLink([&](proof::SqlLink &link) {
        read = proof::readPolicy(link);
        // Logged inside the lambda because the link, and with it the error text, is at hand only
        // there.
        if (read.state == proof::PolicyRead::Unread)
            tlog("%s,%s", {"policy", link.error()});
        return read.state != proof::PolicyRead::Unread;
    });
    return read;
}

bool setStorePolicy(DataStore &store, const proof::Policy &policy, int *changed) {
    const auto who = store.identity();
    return store.withLink([&](proof::SqlLink &link) {
        const bool ok = proof::writePolicy(link, *who, policy, changed);
        if (!ok)
            tlog("%s,%s", {"policy", link.error()});
        return ok;
    });
}

proof::SignInResult signInAt(DataStore &store, const QString &user, const QByteArray &password,
                             proof::Action done) {
    const auto who = store.identity();
    proof::SignInResult result = proof::SignInResult::Failed;
    store.withLink([&](proof::SqlLink &link) {
        result = proof::signIn(link, *who, user, password, done);
        return result != proof::SignInResult::Failed;
    });
    return result;
}
