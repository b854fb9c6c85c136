#pragma once
// The local database of stored data sets: schema, store, load, list, delete, backup and restore, as
// plain functions over an SQLite handle. No widgets here; the commands in DatabaseCommands use these.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <vector>

#include "logger/status_response.h"
#include "logger/tamseldevice.h"
#include "proof/Identity.h"

struct sqlite3;

// The create statements, executed exactly as written so that the catalogue carries them.
inline constexpr const char *kCreateDevicelist =
    "create table devicelist(id integer primary key autoincrement,name varchar(100) )";
inline constexpr const char *kCreateDeviceattribute =
    "create table deviceattribute(id integer primary key autoincrement,\t\tdeviceid integer,"
    "\t\tcmdtype integer,\t\tiStation integer,\t\tproduct_type integer,\t\tiVersion integer,"
    "\t\tiHour1 integer,\t\tiMin1 integer,\t\tiSecs1 integer,\t\tiUptemp integer,"
    "\t\tiDowntemp integer,\t\tiYear2 integer,\t\tiMon2 integer,\t\tiDay2 integer,"
    "\t\tiHour2 integer,\t\tiMin2 integer,\t\tiSecs2 integer,\t\tiWorkstats integer,"
    "\t\tiYear3 integer,\t\tiMon3 integer,\t\tiDay3 integer,\t\tiHour3 integer,"
    "\t\tiMin3 integer,\t\tiSecs3 integer,\t\tiStop integer,\t\tiPPower integer,"
    "\t\tiRecorditems integer,\t\tiYear4 integer,\t\tiMon4 integer,\t\tiDay4 integer,"
    "\t\tiHour4 integer,\t\tiMin4 integer,\t\tiSecs4 integer,\t\t\tuserinf varchar,"
    "\t\tproductinf varchar,\t\tiDelay integer,\t\tiSound integer,\t\tiVolume integer,"
    "\t\tiTemp integer,\t\tiTempfix integer,\t\tiupshidu integer,\t\tidownshidu integer,"
    "\t\tishidufix integer)";
inline constexpr const char *kCreateDevicetotaldata =
    "create table devicetotaldata(\t\t\t\t\t\t   id integer primary key autoincrement,"
    "\t\t\t\t\t\t   deviceid integer,\t\t\t\t\t\t   data_number integer,"
    "\t\t\t\t\t\t   year1 integer,\t\t\t\t\t\t   mon1 integer,\t\t\t\t\t\t   day1 integer,"
    "\t\t\t\t\t\t   hour1 integer,\t\t\t\t\t\t   min1 integer,\t\t\t\t\t\t   sec1 integer,"
    "\t\t\t\t\t\t   havehumi integer\t\t\t\t\t\t   )";
inline constexpr const char *kCreateDevicedata =
    "create table devicedata(\t\t\t\t\t\t   id integer primary key autoincrement,"
    "\t\t\t\t\t\t   deviceid integer,\t\t\t\t\t\t   humi integer,\t\t\t\t\t\t   temp integer)";

// The outcome of a database operation. Busy: another program holds the database (after the busy
// timeout); Failed: any other engine error, or stored rows that do not make a whole data set.
enum class DbResult { Ok, Failed, NotFound, Busy };

// How long a statement waits for a lock that another program holds.
constexpr int kBusyTimeoutMs = 3000;

// Opens the database at path into *db (serialized threading mode) and creates the missing tables. True
// when the database is usable: it opened, all four tables exist and it takes a write lock. Only the
// catalogue is read, so this costs the same for an empty and a full file: the whole-file check of its
// pages is checkdatabasefile (store/FileCheck.h). The missing deviceid indexes are created here, unless
// indexesMissing is given: then an existing file's are only looked for (*indexesMissing, for
// buildindexes) and a new file's created. When it did not open, or is no database at all, *db is null;
// otherwise it stays open even when unusable, so later statements fail and log.
bool createdatabase(const QString &path, sqlite3 **db, bool *indexesMissing = nullptr);
// Opens (or creates) the file into *db with the busy timeout, without looking at its content.
bool opendatabasefile(const QString &path, sqlite3 **db);
// Creates the deviceid indexes of the three keyed tables where they are missing.
bool createindexes(sqlite3 *db);
// True when all three deviceid indexes are there.
bool hasindexes(sqlite3 *db);
// Busy when the last failure on the handle was a lock held elsewhere, else Failed.
DbResult failureof(sqlite3 *db);

// True when the catalogue lists a table of that name.
bool checktable(const char *name, sqlite3 *db);
// True when the table holds no row whose first column (id) is 1 or more; false also when the
// statement cannot be prepared.
bool emptytable(const char *name, sqlite3 *db);

// Checks a data-set name before it is looked up: nullptr when acceptable, else the message key of the
// refusal ("msg188" for a forbidden character, "msg022" for an empty, spaced or too long name).
const char *checkdatasetname(const QString &name);
constexpr int kMaxDataSetName = 40;

// Number of devicelist rows with exactly this name (byte for byte); -1 when the statement failed or
// gave no row.
int countdatasetname(sqlite3 *db, const QByteArray &name);
// Inserts the devicelist row.
bool insertdatasetname(sqlite3 *db, const QByteArray &name);
// The id of the devicelist row with this name (the last one when there are several); -1 when none
// or when the statement failed.
int datasetidforname(sqlite3 *db, const QByteArray &name);
// Inserts the deviceattribute row of a data set: the status record without its checksum byte.
bool insertdeviceattribute(sqlite3 *db, int id, const status_response &st);

// A data set is stored in one transaction, so that it is kept whole or not at all. startstore is the
// main thread's part: it takes the write lock, checks that the name is free and writes the name and
// record rows. On Ok the transaction stays open and *id is the new data set's id; savedatalog then
// writes the rest and commits. On any other outcome nothing was kept.
enum class StoreStart { Ok, NameTaken, NameFailed, Busy, Failed };
StoreStart startstore(sqlite3 *db, const QByteArray &name, const status_response &rec, int *id);
// Writes the header row and one sample row per temperature sample of dev, in sample order, into the
// transaction that startstore opened, and commits it. Ok only after the COMMIT; on any failure the
// whole data set is rolled back.
// activation: ΔH/R of the MKT in the set's listing row (store/StoredListing.h), written with the rows;
// who signs the data set and its entry in the audit trail, in the same transaction.
DbResult savedatalog(sqlite3 *db, int id, const tamseldevice &dev, double activation = 10000.0,
                     const proof::Identity &who = proof::Identity::ofThisComputer());
// The statement that writes the header row of data set id (numbers only, so it runs as it is logged).
QByteArray headerinsert(int id, const tamseldevice &dev);

// Loading a stored data set.
// Finds a data set by exact name (the last matching row), or the most recent one when name is null.
DbResult finddataset(sqlite3 *db, const QByteArray *name, int *id, QByteArray *foundName);
// Reads the status record, the header and the samples of data set id and, only when the data set is
// whole, puts them into st and dev and sets the two sensor-failure flags. Failed (nothing changed)
// when the engine reports an error or the rows are not one record, one header and as many samples as
// the header counts. Samples beyond the data set's capacity are dropped.
DbResult loaddataset(sqlite3 *db, int id, status_response &st, tamseldevice &dev, bool &failureTemp,
                     bool &failureHumi);

// The stored data sets in table order.
struct DataSetEntry {
    int id = -1;
    QByteArray name;
};
// False when the statement could not be prepared or the read failed.
bool listdatasets(sqlite3 *db, std::vector<DataSetEntry> *out);

// Deletes the rows of data set id from the four tables in one transaction: all of them or none; the
// audit trail's entry (the set's name, digest and signature) goes into that transaction.
// Refused when the policy asks for a reason and none is given.
DbResult deletedataset(sqlite3 *db, int id, const proof::Identity &who = proof::Identity::ofThisComputer(),
                       const QString &reason = QString());

// Replaces target by a byte copy of the database file.
bool backupdatabase(const QString &dbFile, const QString &target);
// True when path opens as a sound database of data sets: it passes the engine's integrity check, the
// four tables have the columns the store writes, and devicelist holds at least one data set.
bool isrestoresource(const QString &path);
// Replaces the content of the open database db by that of source with the engine's backup interface,
// in one transaction: on any failure the database stays as it was. Then adds the missing indexes.
// The audit trail, the trusted keys and the accounts of db stay; the signatures and approvals come
// from the backup, and the restore's entry in the trail (with the reason given) goes in with them. The
// policy of db stays too; refused without a reason when it asks for one.
DbResult restoredatabase(const QString &source, sqlite3 *db,
                         const proof::Identity &who = proof::Identity::ofThisComputer(),
                         const QString &reason = QString());
// A free name beside dbFile for the copy of the database that a restore replaces:
// "<base>-<yyyyMMdd-HHmmss>.tamseldat", with "-2", "-3", ... added when taken.
QString replacedcopyname(const QString &dbFile, const QDateTime &when);
