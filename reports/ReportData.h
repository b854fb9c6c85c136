#pragma once
// What every report writer reads: the status record, the data set, the date pattern and the curve
// picture. Made by reportInput (reports/ReportInput.h) from the data set on show, which `set` keeps
// alive, so the input may go to another thread as it is; a test or a benchmark may point status and dev
// at records of its own instead, and keeps them alive while a writer runs.
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "analysis/MeanKinetic.h"
#include "analysis/RecordCheck.h"
#include "logger/status_response.h"
#include "logger/tamseldevice.h"
#include "proof/ProofText.h"
#include "reports/ReportOptions.h"

struct DataSet;

struct ReportData {
    const status_response *status = nullptr;
    const tamseldevice *dev = nullptr;
    QString datePattern;                    // the status panel's current pattern
    QString tmpplotFile;                    // the curve picture
    double activation = kDefaultActivation; // ΔH/R of the mean kinetic temperature
    RecordCheck check{};                    // what the database said of the record's digest
    ReportOptions options{};                // paper, header, document information
    std::optional<proof::SetProof> proof{}; // its signature and approvals; none while not stored
    std::shared_ptr<const DataSet> set{};   // what status and dev point into, when made by reportInput
};

// What the reports say of the stored set's signature and approvals, after what they say of its
// digest: nothing for a set not stored.
inline QStringList reportProofLines(const ReportData &data) {
    return data.proof ? proof::proofLines(*data.proof) : QStringList();
}
