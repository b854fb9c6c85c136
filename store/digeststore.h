#pragma once
// The digest kept beside each stored data set, in a table of its own (the four data-set tables keep
// their layout, so older databases and older versions of the program read them unchanged).
#include "analysis/RecordCheck.h"
#include "logger/status_response.h"
#include "logger/tamseldevice.h"

struct sqlite3;

// The digest table, created with the first digest stored (and in a backup of the server engine).
inline constexpr const char *kCreateDigest =
    "create table if not exists devicedigest(id integer primary key autoincrement,deviceid integer,"
    "sha256 varchar(64))";

// Stores the digest of data set id: its stored status record (read back from its row) and the
// header and samples of dev. Run inside the store's transaction. False when nothing was stored.
// *hex: the digest stored, lower-case hex.
bool storedigest(sqlite3 *db, int id, const tamseldevice &dev, QByteArray *hex = nullptr);

// Whether data set id, as loaded whole into rec and dev, still gives its stored digest (rows added or
// removed are refused by the loader already).
RecordCheck checkdigest(sqlite3 *db, int id, const status_response &rec, const tamseldevice &dev);

// The status record of data set id as its row gives it back (the last row, as the loader takes it).
bool storedrecord(sqlite3 *db, int id, status_response &rec);

// Removes the digest of data set id.
void deletedigest(sqlite3 *db, int id);
