// The database commands of the proof: reading the audit trail and signing a stored data set, each on
// the store's thread.
#include "commands/DatabaseCommands.h"

#include "core/mytamsel.h"
#include "store/StoreProof.h"

// Each command checks for refusal first, then gives onStore two functions: one works on the store
// and fills a shared job, the other passes that job to the caller's answer. The job is what links
// the two, so a new result must travel through it. A refused read returns without calling answer,
// while a refused signing still answers, with Refused.
void DatabaseCommands::readAuditTrail(TrailAnswer answer) {
    if (refuseUse(msg("msg600")))
        return;
    struct Reading {
        std::vector<TrailRow> rows;
        proof::ChainCheck check;
    };
    auto job = std::make_shared<Reading>();
    onStore(
        [job](DataStore &s) {
            std::vector<proof::AuditEntry> entries;
            job->check = readTrail(s, &entries);
            // readTrail has to come first: it fills both the check and the entries that become
            // rows here. The entries are moved from and must not be used afterwards.
            job->rows = trailRows(std::move(entries), job->check);
        },
        [job, answer = std::move(answer)] { answer(job->check.read, std::move(job->rows), job->check); });
}

void DatabaseCommands::signSet(std::shared_ptr<const DataSet> set, const QString &user, QByteArray password,
                               proof::Meaning meaning, const QString &comment,
                               std::function<void(const Signing &)> answer) {
    if (refuseWrite(msg("msg618"))) {
        // The work that wipes the password is not queued on this path, so it is overwritten here;
        // the answer then comes before signSet returns.
        password.fill('\0');
        Signing refused;
        refused.outcome = Signing::Refused;
        return answer(refused);
    }
    auto job = std::make_shared<Signing>();
    // Held by the work alone, and wiped there once checked.
    auto secret = std::make_shared<QByteArray>(std::move(password));
    onStore(
        [job, set, user, secret, meaning, comment](DataStore &s) {
            const int id = set->storedId;
            // The returns before approveSet call this themselves; after approveSet a single call
            // covers every result. A new early return needs its own call.
            const auto wipe = [&] { secret->fill('\0'); };
            if (!s.identity() || !s.identity()->key.valid()) {
                wipe();
                job->outcome = Signing::NoKey;
                return;
            }
            // Only a record that still gives its digest is signed: a signature would vouch for a changed one.
            const RecordCheck before = s.check(id, set->status, set->samples);
            if (before.kind != RecordCheck::Verified) {
                wipe();
                job->outcome = Signing::Changed;
                return;
            }
            const proof::ApproveResult result = approveSet(s, id, set->status, set->samples, before.announced,
                                                           user, *secret, meaning, comment);
            wipe();
            switch (result) {
            case proof::ApproveResult::WrongLogin:
                job->outcome = Signing::WrongLogin;
                return;
            case proof::ApproveResult::Failed:
                job->outcome = Signing::Failed;
                return;
            case proof::ApproveResult::Approved:
                break;
            }
            job->outcome = Signing::Signed;
            // The record is checked again after the approval, and the proof is built from what
            // this second check announces, not from the value approveSet was given.
            job->check = s.check(id, set->status, set->samples);
            job->proof = setProof(s, id, set->status, set->samples, job->check.announced);
            s.withLink([&](proof::SqlLink &link) { return proof::storedSetName(link, id, &job->name); });
        },
        [job, answer = std::move(answer)] { answer(*job); });
}
