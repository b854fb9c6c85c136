#pragma once
// The listing of the stored data sets: one row of figures per data set, kept in a table of its own
// (datasetlisting) beside the four data-set tables, written in the transaction that stores the set, so
// that a browser of thousands of sets reads one row each and never their samples. Sets stored before
// the listing was kept, or listed at another activation energy, are computed once from their rows and
// their listing row written then (fillListing).
#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "analysis/RecordCheck.h"
#include "logger/status_response.h"

class DataStore;
class tamseldevice;

struct ListedSet {
    int id = -1;
    QByteArray name;
    // The listing row was there and read back whole; false: only id and name are known.
    bool listed = false;
    QString number, user; // the logger's number and user text
    int model = -1;
    bool fahrenheit = false;
    int records = 0;
    QString first,
        last; // local times of the first and last sample, ISO 8601 with the offset; empty without records
    std::optional<int> tempHigh, tempLow, tempAverage; // tenths in the set's unit; none without a reading
    std::optional<int> humiHigh, humiLow, humiAverage; // tenths of %RH; none without humidity readings
    std::optional<double> mkt;                         // in the set's unit
    double activation = 0;                             // ΔH/R the MKT was computed at
    long long tempBeyondSeconds = 0;
    std::optional<long long> humiBeyondSeconds;
    // The digest as it was found when the row was written: Verified at the store, or the check of a
    // set listed later. Opening the set checks it again.
    RecordCheck::Kind digest = RecordCheck::Unread;
    std::optional<long long> storedAt; // seconds since the epoch (UTC); none for sets stored earlier
};

// The listing row of a set from its record and samples.
ListedSet listedSet(int id, const QByteArray &name, const status_response &st, const tamseldevice &dev,
                    double activation, RecordCheck::Kind digest, std::optional<long long> storedAt);

// The table, its columns in the order of listingValues, and each engine's statements over them.
inline constexpr const char *kListingTable = "datasetlisting";
const char *listingCreateStatement();
const QByteArray &listingColumns(); // "deviceid,name,...", as written and read
// Every column's value as text (none: NULL), in listingColumns' order.
std::vector<std::optional<QByteArray>> listingValues(const ListedSet &row);
// The row back from the texts an engine hands over; listed stays false unless every value is one the
// listing writes. id and name come from the data set's own row.
ListedSet listingFromValues(int id, const QByteArray &name,
                            const std::vector<std::optional<QByteArray>> &values);

// Whether a listing row stands for the set now: there, and computed at this activation.
bool listingCurrent(const ListedSet &row, double activation);

// Computes the listing rows of these sets, reading each whole (load and digest check), and writes
// them when keep (not into a file that takes no writes yet). A set that cannot be read whole is left out.
std::vector<ListedSet> listSets(DataStore &store, const std::vector<ListedSet> &sets, double activation,
                                bool keep);

// Lists every stored set and computes the rows that are missing or not current, reading those sets
// whole (load and digest check) and writing their rows. progress(done, total) is called after each
// set computed; false from it stops (the rows computed so far are kept). False when the listing
// could not be read; a set that cannot be read whole stays unlisted.
bool fillListing(DataStore &store, double activation, std::vector<ListedSet> *rows,
                 const std::function<bool(int done, int total)> &progress = {});
