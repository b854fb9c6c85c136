#pragma once
// The lines the reports, the window and the command line say of a stored data set's proof: its
// signature, then each approval (or that there is none).
#include <QStringList>

#include "proof/SetProof.h"

namespace proof {

QString signatureLine(const SetProof &proof);
QString approvalLine(const ApprovalState &approval);
// The signature line, then an approval line each, or "Approvals: none."; only the signature line
// when the tables could not be read.
QStringList proofLines(const SetProof &proof);

} // namespace proof
