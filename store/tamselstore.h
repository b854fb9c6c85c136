#pragma once
// The local database of stored data sets: schema, store, load, list, delete, backup and restore, as
// plain functions over an SQLite handle. No widgets here; the commands in DatabaseCommands use these.
#include <QByteArray>
#include <QString>
#include <vector>

#include "logger/status_response.h"
#include "logger/tamseldevice.h"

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

// Opens the database at path into *db (serialized threading mode) and creates the missing tables.
// True when the database is usable: it opened, all four tables exist and it takes a write lock. On a
// failed open *db is null; otherwise it stays open even when unusable, so later statements fail and log.
bool createdatabase(const QString &path, sqlite3 **db);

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

// Writes the header row and one sample row per temperature sample of dev, in sample order, in one
// transaction (committed up to the failing row when a row fails).
struct SaveResult {
    bool headerOk = false;
    int rowsWritten = 0;
    bool samplesOk = false;
};
SaveResult savedatalog(sqlite3 *db, int id, const tamseldevice &dev);

// Loading a stored data set.
enum class DbResult { Ok, Failed, NotFound };
// Finds a data set by exact name (the last matching row), or the most recent one when name is null.
DbResult finddataset(sqlite3 *db, const QByteArray *name, int *id, QByteArray *foundName);
// Reads the status record, the header and the samples of data set id into st and dev and sets the
// two sensor-failure flags. Failed when a statement could not be prepared; what was read before
// stays. Samples beyond the data set's capacity are dropped.
DbResult loaddataset(sqlite3 *db, int id, status_response &st, tamseldevice &dev, bool &failureTemp,
                     bool &failureHumi);

// The stored data sets in table order.
struct DataSetEntry {
    int id = -1;
    QByteArray name;
};
// False when the statement could not be prepared.
bool listdatasets(sqlite3 *db, std::vector<DataSetEntry> *out);

// Deletes the rows of data set id from the four tables; failures leave the other tables' rows.
void deletedataset(sqlite3 *db, int id);

// Replaces target by a byte copy of the database file.
bool backupdatabase(const QString &dbFile, const QString &target);
// True when path opens as a database whose devicelist holds at least one data set.
bool isrestoresource(const QString &path);
// Puts a copy of source in place of dbFile and reopens *db on it. False when the copy failed (the
// current database stays) or the reopen failed (*db is null then).
bool restoredatabase(const QString &source, const QString &dbFile, sqlite3 **db);
