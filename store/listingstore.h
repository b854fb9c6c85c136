#pragma once
// The listing table on the embedded file (store/StoredListing.h).
#include <vector>

#include "store/StoredListing.h"

struct sqlite3;
class tamseldevice;

// Writes the listing row of data set id from its record and name as their rows give them back and
// the samples of dev, in the store's open transaction; the digest was just written, so it is Verified.
bool listnewset(sqlite3 *db, int id, const tamseldevice &dev, double activation);
// Writes (or replaces) one listing row, creating the table the first time.
bool storelisting(sqlite3 *db, const ListedSet &row);
// Every stored set in table order, with its listing row where it has one.
bool readlisting(sqlite3 *db, std::vector<ListedSet> *out);
