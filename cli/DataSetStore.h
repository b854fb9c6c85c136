#pragma once
// The database work of the command-line program, on the store's own functions: storing a download
// under a name, and the listing of the stored data sets with their header figures.
#include <QByteArray>
#include <QString>
#include <vector>

#include "logger/status_response.h"
#include "logger/tamseldevice.h"

struct sqlite3;

namespace cli {

enum class StoreOutcome { Stored, NameRefused, NameTaken, Failed };

// The name rules of the window, checked before anything is downloaded. key: the refusal's message key.
StoreOutcome checkName(sqlite3 *db, const QString &name, const char **key);

// Stores the data set under the name: every row or none. id: the new data set's id.
StoreOutcome storeDataSet(sqlite3 *db, const QString &name, const status_response &st,
                          const tamseldevice &dev, int *id, const char **key);

struct ListedDataSet {
    int id = -1;
    QByteArray name;
    int model = -1; // -1 when the data set has no status record
    QByteArray number;
    bool haveHeader = false;
    int year = 0, mon = 0, day = 0, hour = 0, min = 0, sec = 0;
    int records = 0;
};
// False when the database could not be read.
bool listDataSets(sqlite3 *db, std::vector<ListedDataSet> *out);

} // namespace cli
