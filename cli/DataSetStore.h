#pragma once
// The database work of the command-line program, on the store's interface: storing a download under
// a name, and the listing of the stored data sets with their header figures.
#include <QByteArray>
#include <QString>
#include <vector>

#include "logger/status_response.h"
#include "logger/tamseldevice.h"
#include "store/DataStore.h"

namespace cli {

enum class StoreOutcome { Stored, NameRefused, NameTaken, Failed };

// The name rules of the window, checked before anything is downloaded. key: the refusal's message key.
StoreOutcome checkName(DataStore &db, const QString &name, const char **key);

// Stores the data set under the name: every row or none. id: the new data set's id.
StoreOutcome storeDataSet(DataStore &db, const QString &name, const status_response &st,
                          const tamseldevice &dev, int *id, const char **key);

// False when the database could not be read.
bool listDataSets(DataStore &db, std::vector<ListedDataSet> *out);

} // namespace cli
