#include "proof/ProofText.h"

#include "core/mytamsel.h"
#include "core/printable.h"

namespace proof {

QString signatureLine(const SetProof &p) {
    switch (p.state) {
    case SetProof::Signed:
        return msgf("msg467", {p.storedAt, p.fingerprint});
    case SetProof::NotSigned:
        return msg("msg468");
    case SetProof::Untrusted:
        return msgf("msg469", {p.fingerprint});
    case SetProof::Broken:
        return msg("msg470");
    case SetProof::Unread:
        break;
    }
    return msg("msg471");
}

QString approvalLine(const ApprovalState &a) {
    // What the database hands back: a line break in a name or a comment must not make lines of its own.
    const QString comment =
        a.comment.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(printable(a.comment));
    return msgf(a.holds ? "msg472" : "msg473",
                {printable(a.meaning), printable(a.user), printable(a.signedAt), a.fingerprint, comment});
}

QStringList proofLines(const SetProof &p) {
    QStringList lines{signatureLine(p)};
    if (p.state == SetProof::Unread)
        return lines;
    for (const ApprovalState &a : p.approvals)
        lines << approvalLine(a);
    if (p.approvals.empty())
        lines << msg("msg491");
    return lines;
}

} // namespace proof
