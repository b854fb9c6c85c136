/*
 * Each function fills a new DataSet completely and returns it as a pointer to const, so a change
 * of state makes another object and leaves the one in use alone. Downloads and reopenings draw a
 * fresh lineage. storedAs and notStored copy the whole set and replace only its database fields,
 * which is why sameData still matches afterwards.
 */
#include "dataset/DataSet.h"

#include "logger/DownloadResult.h"

#include <atomic>
#include <utility>

namespace {
// Counts from 1, so lineage 0 is left to the sets none() makes. The atomic increment gives two
// threads finishing together different numbers.
unsigned long long nextLineage() {
    static std::atomic<unsigned long long> last{0};
    return ++last;
}
} // namespace

std::shared_ptr<const DataSet> DataSet::none() {
    auto set = std::make_shared<DataSet>();
    set->samples = tamseldevice(); // the application's one data set begins here ("tamseldevice init")
    return set;
}

std::shared_ptr<const DataSet> DataSet::downloaded(const DataSet &before, const status_response &status,
                                                   const DownloadResult &result) {
    auto set = std::make_shared<DataSet>();
    set->lineage = nextLineage();
    set->status = status;
    // Positions missing from the result are filled from before, which stays unchanged for its
    // readers.
    set->samples =
        result.appliedOver(before.samples, status::station(status), status::intervalSeconds(status));
    set->failureTemp = result.bFailureTempSensor;
    set->failureHumi = result.bFailureHumiSensor;
    return set;
}

std::shared_ptr<const DataSet> DataSet::reopenedFrom(int id, const status_response &status,
                                                     tamseldevice samples, bool failureTemp, bool failureHumi,
                                                     const RecordCheck &check,
                                                     std::optional<proof::SetProof> proof) {
    auto set = std::make_shared<DataSet>();
    set->lineage = nextLineage();
    set->status = status;
    set->samples = std::move(samples);
    set->failureTemp = failureTemp;
    set->failureHumi = failureHumi;
    set->origin = Origin::Reopened;
    set->storedId = id;
    set->check = check;
    set->proof = std::move(proof);
    return set;
}

std::shared_ptr<const DataSet> DataSet::storedAs(int id, const RecordCheck &c,
                                                 std::optional<proof::SetProof> proof) const {
    // The copy keeps its origin too: a stored download still answers false to reopened().
    auto set = std::make_shared<DataSet>(*this);
    set->storedId = id;
    set->check = c;
    set->proof = std::move(proof);
    return set;
}

std::shared_ptr<const DataSet> DataSet::notStored() const {
    auto set = std::make_shared<DataSet>(*this);
    // Id, check and proof are reset together, since stale findings must not outlive the id.
    set->storedId = -1;
    set->check = RecordCheck{};
    set->proof.reset();
    return set;
}
