#pragma once
// One data set as the views, the reports, the mail and the database take it: its status record, its
// header and samples with their counts and summary, what failed, where it came from and what the
// database said of its digest. Made once, where a download or a load finishes, and never changed
// after: it is handed round as std::shared_ptr<const DataSet>, so a reader on any thread keeps what it
// was given for as long as it needs it, and nothing needs a copy of its own.
#include <memory>
#include <optional>

#include "analysis/RecordCheck.h"
#include "logger/status_response.h"
#include "logger/tamseldevice.h"
#include "proof/SetProof.h"

struct DownloadResult;

struct DataSet {
    enum class Origin {
        Downloaded, // from the logger (and perhaps stored since: storedId)
        Reopened,   // read back from the database
    };

    status_response status{};
    tamseldevice samples{tamseldevice::WorkingCopy{}}; // header, samples, counts and summary
    bool failureTemp = false, failureHumi = false;     // every sample of the sensor is a failed reading
    Origin origin = Origin::Downloaded;
    int storedId = -1;   // the database's data set: reopened, or the download once stored; -1 when none
    RecordCheck check{}; // what the database said of the digest; NotStored while storedId is -1
    // What the database's signature and approvals said when the set was stored or read back; none
    // while it is not stored (or where nothing asked).
    std::optional<proof::SetProof> proof;
    // Which download or reading-back this is: storedAs and notStored keep it, so work that began on a
    // data set knows it is still on show when only what the database says of it has changed since.
    unsigned long long lineage = 0;
    bool sameData(const DataSet &other) const { return lineage == other.lineage; }

    bool stored() const { return storedId >= 0; }
    bool reopened() const { return origin == Origin::Reopened; }

    // The application's data set before anything was downloaded or reopened: no samples.
    static std::shared_ptr<const DataSet> none();
    // A finished download over the data set shown before: positions the download did not decode keep
    // the samples of `before` (see DownloadResult::appliedOver); the station and the interval are those
    // of `status`, the last status record the logger sent.
    static std::shared_ptr<const DataSet> downloaded(const DataSet &before, const status_response &status,
                                                     const DownloadResult &result);
    // A stored data set read whole.
    static std::shared_ptr<const DataSet> reopenedFrom(int id, const status_response &status,
                                                       tamseldevice samples, bool failureTemp,
                                                       bool failureHumi, const RecordCheck &check,
                                                       std::optional<proof::SetProof> proof = {});

    // This data set once the database holds it as data set id (a download just stored).
    std::shared_ptr<const DataSet> storedAs(int id, const RecordCheck &check,
                                            std::optional<proof::SetProof> proof = {}) const;
    // This data set once nothing the database holds is said of it (another store, or its data set deleted).
    std::shared_ptr<const DataSet> notStored() const;
};
