// The proof of a stored record: signatures, the trusted keys, the audit trail and approvals, on both
// engines, with the tampering a deliberate editor of the database would try.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "analysis/RecordDigest.h"
#include "proof/Policy.h"
#include "proof/Proof.h"
#include "store/StoreProof.h"

#include <QTemporaryDir>
#include <map>

namespace {

// One signature is made, then one input of the check is varied at a time: the text, the signature,
// the key, and last a missing signature. A failing line therefore points at the input that
// verifySignature did not take into account.
TEST(ProofCrypto, OnlyTheSignedTextUnderItsKeyVerifies) {
    const proof::KeyPair key = proof::KeyPair::generate(), other = proof::KeyPair::generate();
    ASSERT_TRUE(key.valid());
    const QByteArray text("sha256=ab12 storedat=2024-03-01T10:00:00.000Z");
    const QByteArray signature = key.sign(text);
    EXPECT_TRUE(proof::verifySignature(key.publicKey(), text, signature));
    QByteArray flipped = signature;
    // XOR with 1 turns over the lowest bit, so the byte is sure to differ, which a fixed
    // replacement value could not promise. The cast narrows the int that ^ yields.
    flipped[5] = static_cast<char>(flipped[5] ^ 1);
    EXPECT_FALSE(proof::verifySignature(key.publicKey(), text + ' ', signature)) << "a changed text";
    EXPECT_FALSE(proof::verifySignature(key.publicKey(), text, flipped)) << "a changed signature";
    EXPECT_FALSE(proof::verifySignature(other.publicKey(), text, signature)) << "another key";
    EXPECT_FALSE(proof::verifySignature(key.publicKey(), text, QByteArray())) << "no signature";
    EXPECT_NE(proof::fingerprint(key.publicKey()), proof::fingerprint(other.publicKey()));
    // Eight groups of four make 32 characters, and the seven separators between them bring the
    // length to 39.
    EXPECT_EQ(proof::fingerprint(key.publicKey()).size(), 39); // eight groups of four
}

// The hash is examined by its prefix and through passwordMatches, not against a fixed text,
// because Argon2 hashes are salted and differ from run to run. The trailing blank shows that a
// password is compared as typed, without trimming.
TEST(ProofCrypto, PasswordsAreCheckedAgainstTheirHash) {
    const QByteArray hash = proof::hashPassword("correct horse");
    ASSERT_TRUE(hash.startsWith("$argon2id$")) << hash.constData();
    EXPECT_FALSE(hash.contains("correct horse"));
    EXPECT_TRUE(proof::passwordMatches(hash, "correct horse"));
    EXPECT_FALSE(proof::passwordMatches(hash, "correct horse "));
    EXPECT_FALSE(proof::passwordMatches(hash, ""));
    // An empty stored hash has to count as a mismatch, so a record without a hash lets nobody in.
    EXPECT_FALSE(proof::passwordMatches("", "correct horse"));
}

// A map plays the credential store. Both functions capture it and the answers switch by reference,
// so the test can change what the store holds, or silence it, between calls without building a new
// SecretAccess.
TEST(ProofCrypto, TheInstallationKeyIsMadeOnceAndKeptInTheCredentialStore) {
    std::map<QString, QString> kept;
    bool answers = true;
    // The first function reads and the second writes. An empty text alone would be ambiguous, so
    // the reader also reports through available whether the store answered: reachable but empty
    // leads to a new key, unreachable to none.
    const proof::SecretAccess store{[&](bool *available) {
                                        *available = answers;
                                        return answers ? kept[QStringLiteral("k")] : QString();
                                    },
                                    [&](const QString &secret) {
                                        kept[QStringLiteral("k")] = secret;
                                        return answers;
                                    }};
    bool made = false;
    const proof::KeyPair first = proof::installationKey(store, &made);
    ASSERT_TRUE(first.valid());
    EXPECT_TRUE(made);
    // made is still true from the first call, so the check after this one also shows that
    // installationKey writes the flag when it finds a key and not just when it makes one. Equal
    // public keys then prove that the kept secret rebuilds the same pair.
    const proof::KeyPair again = proof::installationKey(store, &made);
    EXPECT_FALSE(made);
    EXPECT_EQ(again.publicKey(), first.publicKey());

    kept[QStringLiteral("k")] = QStringLiteral("bm90IGEgc2VlZA=="); // kept, but no seed
    EXPECT_FALSE(proof::installationKey(store, &made).valid()) << "a value that is no key is not replaced";
    EXPECT_EQ(kept[QStringLiteral("k")], QStringLiteral("bm90IGEgc2VlZA=="));
    answers = false;
    // Clearing the map brings back the state of the very first call, except that the store does
    // not answer. The missing key can then be put down to that alone and not to the unusable value
    // from before.
    kept.clear();
    EXPECT_FALSE(proof::installationKey(store, &made).valid()) << "no credential store: no key";
}

// Fifteen minutes give 15 * 60 = 900 seconds. A test time of "2" replaces them, while "0", "-3"
// and "x" are no positive number and leave 900. With 0 minutes there is no lock, and "2" does not
// create one.
TEST(ProofPolicy, TheTestIdleTimeOnlyShortensALockThePolicySets) {
    const struct {
        int minutes;
        const char *testSeconds;
        int seconds;
    } cases[] = {
        {0, "", 0}, {0, "2", 0}, {15, "", 900}, {15, "2", 2}, {15, "0", 900}, {15, "-3", 900}, {15, "x", 900},
    };
    // The braces fill proof::Policy in its member order: sign-in required, idle minutes, reasons
    // required. Just the middle one varies here.
    for (const auto &c : cases)
        EXPECT_EQ(proof::idleLimitSeconds({false, c.minutes, false}, c.testSeconds), c.seconds)
            << c.minutes << " min, " << c.testSeconds;
}

// Both engines, the store signing with a key that the database trusts.
class Proof : public BothEngines {
protected:
    // A skip or a fatal failure in the base SetUp returns from that function only, so both are
    // asked for here. Without the check the lines below would use an engine that was never set up.
    void SetUp() override {
        BothEngines::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The identity goes in first: trustOwnKey is given nothing but the database, so the key it
        // is to trust must already be there.
        useKey(key);
        ASSERT_TRUE(trustOwnKey(db()));
    }
    // An empty database again, the key trusted.
    void fresh() {
        // make_unique finishes before the assignment destroys the old engine, so the two exist
        // side by side for a moment. The new store knows nothing of the old one's identity or
        // trusted keys, hence the same steps as in SetUp, with the fixture's key unchanged.
        engine = std::make_unique<Engine>(GetParam());
        ASSERT_TRUE(db().open());
        useKey(key);
        ASSERT_TRUE(trustOwnKey(db()));
    }
    // The store shares a pointer to a const Identity, so an identity is replaced as a whole and
    // not edited in place. A default KeyPair may be passed too; sets are then stored without a
    // signature.
    void useKey(const proof::KeyPair &k) {
        db().setIdentity(std::make_shared<const proof::Identity>(proof::Identity::ofThisComputer(k)));
    }
    // Sets made here differ by name and sample count alone. Keep samples above 3 where
    // editSampleAndDigest is used, since it changes the fourth row.
    int storeSet(const QByteArray &name, int samples = 200) {
        tamseldevice dev;
        fillDevice(dev, samples);
        return store(name, makeRecord(), dev);
    }
    // The set is loaded anew, so the proof is judged on what the rows hold now and not on what was
    // once stored. EXPECT is used because the fatal ASSERT macros cannot stand in a function that
    // returns a value.
    proof::SetProof proofOf(int id) {
        status_response rec;
        tamseldevice dev;
        bool ft = false, fh = false;
        EXPECT_EQ(db().load(id, rec, dev, ft, fh), DbResult::Ok);
        return setProof(db(), id, rec, dev, 0);
    }
    // Callers who want just the findings pass nothing, and the entries go into a local vector that
    // is dropped on return.
    proof::ChainCheck trail(std::vector<proof::AuditEntry> *entries = nullptr) {
        std::vector<proof::AuditEntry> read;
        return readTrail(db(), entries ? entries : &read);
    }
    // Changes sample 3 of data set id and stores the digest its rows then give: the digest check is
    // satisfied again.
    void editSampleAndDigest(int id) {
        // Offset 3 skips samples 0 to 2 in the order of storing. Adding 1 makes the value differ
        // whatever it was, which setting a constant would not guarantee.
        ASSERT_TRUE(engine->raw(
            QStringLiteral("update devicedata set temp=temp+1 where id=(select id from devicedata "
                           "where deviceid=%1 order by id limit 1 offset 3)")
                .arg(id)));
        // The digest has to be computed from what load gives after the edit, as that is what a
        // later check compares. The load succeeds although the digest is stale at this point: a
        // mismatch is reported by check, not by load.
        status_response rec;
        tamseldevice dev;
        bool ft = false, fh = false;
        ASSERT_EQ(db().load(id, rec, dev, ft, fh), DbResult::Ok);
        ASSERT_TRUE(engine->raw(QStringLiteral("update devicedigest set sha256='%1' where deviceid=%2")
                                    .arg(digestHex(recordDigest(rec, dev)))
                                    .arg(id)));
        ASSERT_EQ(db().check(id, rec, dev).kind, RecordCheck::Verified) << "the digest alone is fooled";
    }
    // GoogleTest builds a new fixture object for each test, so each test has a key of its own,
    // ready before SetUp runs. Within one test it outlives the calls of fresh().
    proof::KeyPair key = proof::KeyPair::generate();
};

// Each TEST_P below runs once per engine; the string is what GetParam hands to Engine, and
// engineName turns it into the test's suffix.
INSTANTIATE_TEST_SUITE_P(Engines, Proof, ::testing::Values("sqlite", "postgresql"), engineName);

TEST_P(Proof, AStoredSetIsSignedAndWhatChangesItIsFound) {
    const int id = storeSet("signed");
    const proof::SetProof good = proofOf(id);
    EXPECT_EQ(good.state, proof::SetProof::Signed);
    EXPECT_EQ(good.fingerprint, proof::fingerprint(key.publicKey()));
    EXPECT_FALSE(good.storedAt.isEmpty());

    // The lambdas capture this and not the engine, because fresh() replaces the engine between the
    // building of the table and the call. They have to reach the one in place when they run.
    const struct {
        const char *what;
        std::function<void(int)> tamper;
        proof::SetProof::State expected;
    } cases[] = {
        {"a sample changed and the digest recomputed", [this](int id) { editSampleAndDigest(id); },
         proof::SetProof::Broken},
        {"the signed digest replaced as well",
         [this](int id) {
             // Afterwards the rows, devicedigest and the copy in proofsignature all agree, so
             // comparing digests finds nothing. What still gives the change away is the signature,
             // made over the earlier digest.
             editSampleAndDigest(id);
             ASSERT_TRUE(engine->raw(
                 QStringLiteral(
                     "update proofsignature set sha256=(select sha256 from devicedigest where deviceid=%1) "
                     "where deviceid=%1")
                     .arg(id)));
         },
         proof::SetProof::Broken},
        {"the name changed",
         [this](int id) {
             // recordDigest takes the record and the samples but no name, so the digest still
             // matches after a renaming. The set is found Broken because the name is part of what
             // signSet signs.
             ASSERT_TRUE(
                 engine->raw(QStringLiteral("update devicelist set name='other' where id=%1").arg(id)));
         },
         proof::SetProof::Broken},
        {"its key taken off the trusted list",
         [this](int) { ASSERT_TRUE(engine->raw(QStringLiteral("delete from prooftrust"))); },
         proof::SetProof::Untrusted},
        {"signed again by a key the database does not trust",
         [this](int id) {
             // Here the signature does fit the edited data, so the expected state is Untrusted and
             // not Broken: the sum is right, but the key behind it is not on the database's list.
             editSampleAndDigest(id);
             status_response rec;
             tamseldevice dev;
             bool ft, fh;
             ASSERT_EQ(db().load(id, rec, dev, ft, fh), DbResult::Ok);
             const proof::Identity stranger = proof::Identity::ofThisComputer(proof::KeyPair::generate());
             // signSet is called directly, past the store's own identity. The name has to be the
             // one the loop stored the set under, or the case would end as Broken for another
             // reason.
             ASSERT_TRUE(db().withLink([&](proof::SqlLink &link) {
                 return proof::signSet(link, stranger, id, "signed",
                                       digestHex(recordDigest(rec, dev)).toLatin1(),
                                       QDateTime::currentDateTimeUtc());
             }));
         },
         proof::SetProof::Untrusted},
        {"its signature removed",
         [this](int) { ASSERT_TRUE(engine->raw(QStringLiteral("delete from proofsignature"))); },
         proof::SetProof::NotSigned},
    };
    // Some cases empty a whole table, so each starts from a fresh database.
    // ASSERT_NO_FATAL_FAILURE is needed because a failed ASSERT inside fresh() leaves just
    // fresh(), and the loop would go on with a half-made store.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(fresh());
        const int set = storeSet("signed");
        c.tamper(set);
        EXPECT_EQ(proofOf(set).state, c.expected);
    }
}

TEST_P(Proof, ASetStoredWithoutAKeySaysNotSigned) {
    // A default KeyPair holds no key. Storing still succeeds and still writes its trail entry, but
    // both stay unsigned; the key trusted in SetUp makes no difference to that.
    useKey(proof::KeyPair());
    const int id = storeSet("unsigned");
    EXPECT_EQ(proofOf(id).state, proof::SetProof::NotSigned);
    const proof::ChainCheck check = trail();
    ASSERT_EQ(check.findings.size(), 1u);
    EXPECT_EQ(check.findings[0].kind, proof::ChainFinding::Unsigned)
        << "its trail entry proves nothing either";
}

// Each entry is linked to the one before it, so a change to entry 2 also shows at entry 3. Entry 4
// stays clean because entry 3 itself is unchanged. Losing the trusted key touches no link but
// leaves all four signers unknown.
TEST_P(Proof, TheTrailFindsARemovedAnEditedAndAStrangersEntry) {
    const struct {
        const char *what;
        const char *tamper;                                           // %1: the second entry's id
        std::vector<std::pair<int, proof::ChainFinding::Kind>> found; // entry (1-based in order), finding
    } cases[] = {
        {"untouched", "select 1", {}},
        {"an entry removed", "delete from proofaudit where id=%1", {{3, proof::ChainFinding::Unlinked}}},
        {"an entry edited",
         "update proofaudit set osuser='someone else' where id=%1",
         {{2, proof::ChainFinding::Altered}, {3, proof::ChainFinding::Unlinked}}},
        {"a signature blanked",
         "update proofaudit set signature='',publickey='' where id=%1",
         {{2, proof::ChainFinding::Unsigned}, {3, proof::ChainFinding::Unlinked}}},
        {"the signer's key no longer trusted",
         "delete from prooftrust",
         {{1, proof::ChainFinding::Untrusted},
          {2, proof::ChainFinding::Untrusted},
          {3, proof::ChainFinding::Untrusted},
          {4, proof::ChainFinding::Untrusted}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(fresh());
        // This makes four entries: store a, store b, delete b, export. The second has neighbours
        // on both sides, so its removal or change can show in the link that follows.
        storeSet("a");
        const int b = storeSet("b");
        ASSERT_EQ(db().remove(b), DbResult::Ok);
        ASSERT_TRUE(recordAudit(db(), {proof::Action::Export, -1, "a", QStringLiteral("pdf=/tmp/a.pdf")}));
        std::vector<proof::AuditEntry> before;
        // The trail must hold before the tampering, or a later finding would say nothing. The
        // entries read here also supply the ids by which findings are matched below.
        ASSERT_TRUE(trail(&before).holds());
        ASSERT_EQ(before.size(), 4u);
        // Two of the statements have no %1. QString::arg then leaves the text as it is and merely
        // prints a warning.
        ASSERT_TRUE(engine->raw(QString::fromLatin1(c.tamper).arg(before[1].id)));
        std::vector<proof::AuditEntry> after;
        const proof::ChainCheck check = trail(&after);
        ASSERT_TRUE(check.read);
        std::vector<std::pair<int, proof::ChainFinding::Kind>> found;
        // Findings name entries by database id, while the table counts positions. The lookup uses
        // the list read before the change because a removed entry is absent afterwards: with entry
        // 2 deleted, the finding on the third id has i = 2 and becomes {3, Unlinked}.
        for (const proof::ChainFinding &f : check.findings)
            for (std::size_t i = 0; i < before.size(); ++i)
                if (before[i].id == f.id)
                    found.emplace_back(static_cast<int>(i) + 1, f.kind);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(check.holds(), c.found.empty());
    }
}

TEST_P(Proof, ADeleteKeepsTheSetsNameDigestAndSignatureInTheTrail) {
    const int id = storeSet("gone");
    const QString digest =
        engine->text(QStringLiteral("select sha256 from devicedigest where deviceid=%1").arg(id));
    const QString signature =
        engine->text(QStringLiteral("select signature from proofsignature where deviceid=%1").arg(id));
    // This guards the comparison further down: contains() is true for an empty text, so a
    // signature that was not read would pass there unnoticed.
    ASSERT_EQ(signature.size(), 128);
    ASSERT_EQ(db().remove(id), DbResult::Ok);
    std::vector<proof::AuditEntry> entries;
    ASSERT_TRUE(trail(&entries).holds());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].action, QStringLiteral("store"));
    const proof::AuditEntry &gone = entries[1];
    EXPECT_EQ(gone.action, QStringLiteral("delete"));
    EXPECT_EQ(gone.setName, QByteArray("gone"));
    EXPECT_EQ(gone.setId, id);
    EXPECT_TRUE(gone.detail.contains(QStringLiteral("sha256=") + digest)) << gone.detail.toStdString();
    EXPECT_TRUE(gone.detail.contains(QStringLiteral("signature=") + signature));
    EXPECT_FALSE(gone.osUser.isEmpty());
    EXPECT_FALSE(gone.host.isEmpty());
    // The two sides are truth values: the role must be empty on SQLite and filled in on
    // PostgreSQL, so one line serves both engines.
    EXPECT_EQ(gone.dbRole.isEmpty(), !engine->pg()) << "on the server the database role too";
}

TEST_P(Proof, ARestoreKeepsTheTrailAndBringsTheSignaturesBack) {
    const int id = storeSet("kept");
    QTemporaryDir dir;
    const QString backup = dir.filePath(QStringLiteral("b.tamseldat"));
    // The backup is taken while the set exists and before its deletion. Reading "delete" in the
    // trail at the end therefore shows that restoring does not bring back the backup's older
    // trail, though it does bring back the set under its old id with its signature.
    ASSERT_TRUE(db().backup(backup));
    ASSERT_EQ(db().remove(id), DbResult::Ok);
    ASSERT_EQ(db().restore(backup), DbResult::Ok);
    EXPECT_EQ(proofOf(id).state, proof::SetProof::Signed);
    std::vector<proof::AuditEntry> entries;
    EXPECT_TRUE(trail(&entries).holds());
    QStringList actions;
    for (const proof::AuditEntry &e : entries)
        actions << e.action;
    EXPECT_EQ(actions.join(' '), QStringLiteral("store backup delete restore"));
}

TEST_P(Proof, AnApprovalNeedsTheSignersPasswordAndCoversTheDigest) {
    const int id = storeSet("reviewed");
    ASSERT_TRUE(
        db().withLink([](proof::SqlLink &link) { return proof::addAccount(link, "anna", "s3cret"); }));
    status_response rec;
    tamseldevice dev;
    bool ft, fh;
    ASSERT_EQ(db().load(id, rec, dev, ft, fh), DbResult::Ok);
    // A wrong password and an unknown user give the same answer, so a caller cannot tell from it
    // which accounts exist. Both attempts still leave a sign-in-failed entry, as the trail below
    // shows.
    EXPECT_EQ(approveSet(db(), id, rec, dev, 0, "anna", "wrong", proof::Meaning::Reviewed, "x"),
              proof::ApproveResult::WrongLogin);
    EXPECT_EQ(approveSet(db(), id, rec, dev, 0, "nobody", "s3cret", proof::Meaning::Reviewed, "x"),
              proof::ApproveResult::WrongLogin);
    EXPECT_EQ(approveSet(db(), id, rec, dev, 0, "anna", "s3cret", proof::Meaning::Reviewed, "checked"),
              proof::ApproveResult::Approved);
    // A second approval by the same person is added beside the first and does not replace it, and
    // an empty comment is accepted.
    EXPECT_EQ(approveSet(db(), id, rec, dev, 0, "anna", "s3cret", proof::Meaning::Approved, ""),
              proof::ApproveResult::Approved);
    proof::SetProof p = proofOf(id);
    ASSERT_EQ(p.approvals.size(), 2u);
    EXPECT_TRUE(p.approvals[0].holds);
    EXPECT_EQ(p.approvals[0].user, QStringLiteral("anna"));
    EXPECT_EQ(p.approvals[0].meaning, QStringLiteral("reviewed"));
    EXPECT_EQ(p.approvals[0].comment, QStringLiteral("checked"));
    EXPECT_EQ(p.approvals[1].meaning, QStringLiteral("approved"));

    std::vector<proof::AuditEntry> entries;
    EXPECT_TRUE(trail(&entries).holds());
    QStringList actions;
    for (const proof::AuditEntry &e : entries)
        actions << e.action;
    EXPECT_EQ(actions.join(' '), QStringLiteral("store sign-in-failed sign-in-failed approve approve"));

    // The update hits both rows, but the second already said approved and so keeps its value. That
    // one still holds while the first fails, which shows that approvals are judged one by one.
    ASSERT_TRUE(engine->raw(QStringLiteral("update proofapproval set meaning='approved'")));
    p = proofOf(id);
    ASSERT_EQ(p.approvals.size(), 2u);
    EXPECT_FALSE(p.approvals[0].holds) << "a meaning changed after signing";
    EXPECT_TRUE(p.approvals[1].holds);
}

// The lambda returns true whatever readPolicy found, so the result of withLink is not looked at;
// the outcome travels in the state of the PolicyRead.
proof::PolicyRead policyOf(DataStore &store) {
    proof::PolicyRead read;
    store.withLink([&](proof::SqlLink &link) {
        read = proof::readPolicy(link);
        return true;
    });
    return read;
}
// The identity is dereferenced, so the store must have one, as SetUp sees to. changed receives the
// number of values that differ from before and may be left out.
bool setPolicy(DataStore &store, const proof::Policy &p, int *changed = nullptr) {
    return store.withLink(
        [&](proof::SqlLink &link) { return proof::writePolicy(link, *store.identity(), p, changed); });
}
QStringList detailsOf(const std::vector<proof::AuditEntry> &entries, const QString &action) {
    QStringList found;
    for (const proof::AuditEntry &e : entries)
        if (e.action == action)
            found << e.detail;
    return found;
}

TEST_P(Proof, ThePolicyIsKeptAndEachChangeIsInTheTrail) {
    EXPECT_EQ(policyOf(db()).state, proof::PolicyRead::Read);
    EXPECT_EQ(policyOf(db()).policy, proof::Policy{}) << "nothing set: nothing asked";
    int changed = -1;
    // Against the default of off, 0 and off, two values differ here; the next write alters just
    // the reasons and counts 1. Values that stay the same get no trail entry, which is why three
    // entries are expected in the end and not six.
    ASSERT_TRUE(setPolicy(db(), {true, 15, false}, &changed));
    EXPECT_EQ(changed, 2);
    ASSERT_TRUE(setPolicy(db(), {true, 15, true}, &changed));
    EXPECT_EQ(changed, 1);
    // Reopening makes sure that the policy read next comes from the database and not from
    // something the store remembered.
    ASSERT_TRUE(engine->reopen());
    const proof::PolicyRead read = policyOf(db());
    ASSERT_EQ(read.state, proof::PolicyRead::Read);
    EXPECT_EQ(read.policy, (proof::Policy{true, 15, true}));
    std::vector<proof::AuditEntry> entries;
    EXPECT_TRUE(trail(&entries).holds());
    EXPECT_EQ(detailsOf(entries, "policy"),
              QStringList({"signin=on was=off", "idleminutes=15 was=0", "reasons=on was=off"}));
}

TEST_P(Proof, APolicyValueNoAdministratorCouldSetIsRefused) {
    ASSERT_TRUE(setPolicy(db(), {true, 10, true}));
    // A refusal quotes the offending row as name=value. A null reads like an empty text, and " 5"
    // is refused although many number parsers would skip the blank. An unknown name is refused as
    // well as a bad value, so a misspelt setting cannot pass unseen.
    const struct {
        const char *sql;
        const char *refusal;
    } cases[] = {
        {"update proofpolicy set value='yes' where name='signin'", "signin=yes"},
        {"update proofpolicy set value='' where name='reasons'", "reasons="},
        {"update proofpolicy set value='1441' where name='idleminutes'", "idleminutes=1441"},
        {"update proofpolicy set value='-5' where name='idleminutes'", "idleminutes=-5"},
        {"update proofpolicy set value=' 5' where name='idleminutes'", "idleminutes= 5"},
        {"update proofpolicy set value=null where name='signin'", "signin="},
        {"insert into proofpolicy(name,value) values('signinx','off')", "signinx=off"},
    };
    for (const auto &c : cases) {
        // Writing the whole policy also mends the row that the previous case spoilt, so each case
        // begins with the same three good values.
        ASSERT_TRUE(setPolicy(db(), {true, 10, true}));
        ASSERT_TRUE(engine->raw(QString::fromLatin1(c.sql))) << c.sql;
        const proof::PolicyRead read = policyOf(db());
        EXPECT_EQ(read.state, proof::PolicyRead::Refused) << c.sql;
        EXPECT_EQ(read.refusal, QString::fromLatin1(c.refusal)) << c.sql;
        EXPECT_FALSE(read.policy.signInRequired) << "a refused policy carries no values";
    }
    // A refused policy counts as asking for a reason; writing it whole again mends it.
    const int id = storeSet("kept");
    // The last case left its stray row behind, so the policy is still a refused one here and a
    // delete without a reason has to fail.
    EXPECT_EQ(db().remove(id), DbResult::Failed);
    int changed = 0;
    ASSERT_TRUE(setPolicy(db(), {false, 0, false}, &changed));
    EXPECT_EQ(changed, 3) << "each value is new after a refused one";
    EXPECT_EQ(policyOf(db()).state, proof::PolicyRead::Read);
    EXPECT_EQ(engine->count("select count(*) from proofpolicy"), 3) << "the stray row went";
}

TEST_P(Proof, WithReasonsRequiredDeleteAndRestoreTakeOnlyOneAndKeepIt) {
    const int id = storeSet("gone");
    QTemporaryDir dir;
    const QString backup = dir.filePath(QStringLiteral("b.tamseldat"));
    // The backup dates from before reasons were required. That they are still required after the
    // restore shows that the policy is not taken from the backup.
    ASSERT_TRUE(db().backup(backup));
    ASSERT_TRUE(setPolicy(db(), {false, 0, true}));
    EXPECT_EQ(db().remove(id), DbResult::Failed);
    EXPECT_EQ(db().remove(id, QStringLiteral("   ")), DbResult::Failed) << "blanks are no reason";
    // The row count is read after refused calls, here and after the restore below, to show that
    // they failed before changing anything.
    EXPECT_EQ(engine->rows("devicelist"), 1);
    ASSERT_EQ(db().remove(id, QStringLiteral("wrong fridge")), DbResult::Ok);
    EXPECT_EQ(db().restore(backup), DbResult::Failed);
    EXPECT_EQ(engine->rows("devicelist"), 0);
    ASSERT_EQ(db().restore(backup, QStringLiteral("deleted by mistake")), DbResult::Ok);
    EXPECT_EQ(engine->rows("devicelist"), 1);
    EXPECT_EQ(policyOf(db()).policy.reasonsRequired, true) << "the policy stays across a restore";
    std::vector<proof::AuditEntry> entries;
    EXPECT_TRUE(trail(&entries).holds());
    ASSERT_EQ(detailsOf(entries, "delete").size(), 1);
    // The reason stands last in the detail, behind the digest and signature, so free text with
    // blanks does not run into the other fields.
    EXPECT_TRUE(detailsOf(entries, "delete")[0].endsWith("reason=wrong fridge"));
    EXPECT_EQ(detailsOf(entries, "restore"), QStringList("from=b.tamseldat reason=deleted by mistake"));
}

TEST_P(Proof, ASignInIsCheckedAndNamedInTheTrailAndTheEntriesAfterIt) {
    ASSERT_TRUE(
        db().withLink([](proof::SqlLink &link) { return proof::addAccount(link, "anna", "s3cret"); }));
    const auto signIn = [&](const QString &user, const QByteArray &password) {
        // The result starts as Failed, so a link that never ran the lambda is not mistaken for an
        // answer. The lambda returns true even after a wrong login, as the outcome is in result.
        proof::SignInResult result = proof::SignInResult::Failed;
        db().withLink([&](proof::SqlLink &link) {
            result = proof::signIn(link, *db().identity(), user, password, proof::Action::SignIn);
            return true;
        });
        return result;
    };
    EXPECT_EQ(signIn("anna", "wrong"), proof::SignInResult::WrongLogin);
    EXPECT_EQ(signIn("bob", "s3cret"), proof::SignInResult::WrongLogin);
    EXPECT_EQ(signIn("anna", "s3cret"), proof::SignInResult::SignedIn);
    // The shared identity is const, so a copy is changed and set in its place. It keeps the
    // signing key, and the entries written afterwards stay verifiable.
    proof::Identity as = *db().identity();
    as.signedIn = QStringLiteral("anna maria");
    db().setIdentity(std::make_shared<const proof::Identity>(as));
    storeSet("after");
    std::vector<proof::AuditEntry> entries;
    EXPECT_TRUE(trail(&entries).holds());
    QStringList seen;
    // section(' ', -1) takes the text after the last blank. A name with a blank must therefore be
    // stored encoded: "anna maria" appears as anna%20maria, where the plain form would leave just
    // "maria".
    for (const proof::AuditEntry &e : entries)
        seen << e.action + ' ' + e.detail.section(' ', -1);
    EXPECT_EQ(seen, QStringList({"sign-in-failed user=anna", "sign-in-failed user=bob", "sign-in user=anna",
                                 "store signedin=anna%20maria"}));
    for (const proof::AuditEntry &e : entries)
        EXPECT_FALSE(e.detail.contains("s3cret")) << "never the password";
}

} // namespace
