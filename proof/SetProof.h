#pragma once
// What a stored data set's signature and approvals were found to say, as the reports and the window
// show it: a plain value, read by whoever holds the data set.
#include <QString>
#include <vector>

namespace proof {

// What a data set's signature and approvals say now.
struct ApprovalState {
    QString user, meaning, comment, signedAt, fingerprint;
    bool holds = false; // signed by a trusted key over the digest the set's rows give now
};
struct SetProof {
    enum State {
        NotSigned, // stored before signatures were kept, or where no key could be had
        Signed,    // the signature holds, the key is trusted, the rows give the digest signed
        Untrusted, // the signature holds, but its key is not in the trusted list
        Broken,    // the signature does not hold, or the rows no longer give the digest signed
        Unread,    // the tables could not be read
    } state = Unread;
    QString fingerprint; // the signer's key
    QString storedAt;    // as signed, UTC
    std::vector<ApprovalState> approvals;
};

} // namespace proof
