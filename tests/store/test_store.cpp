/*
 * Exercises the SQLite store's free functions, from naming and saving a data set through finding,
 * loading and deleting it to backing up and restoring the whole file. Most tests share a fixture
 * that opens a new database in a temporary directory, stores sets through the same two steps in
 * the same order, and then checks the rows by plain SQL as well as through loaddataset. The rule
 * behind many of them is all or nothing: a set is stored or loaded whole, or what was there before
 * stays. Tests without the fixture cover names, search bounds, report texts, files that cannot be
 * opened, and a writer process that is killed while storing.
 */
#include <gtest/gtest.h>

#include "StoreFixture.h"
#include "core/DateFormatter.h"
#include "core/localtime.h"
#include "store/ReportSummary.h"
#include "store/SqliteDatabase.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <csignal>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
// The raw handle is open to the tests, and several close it, reopen it or let a restore replace
// it. Whatever they do, db must end up as an open handle or null, because TearDown closes it once
// more.
class Store : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("tamsellog.db"));
        ASSERT_TRUE(createdatabase(path, &db));
    }
    // sqlite3_close accepts null and does nothing. TearDown runs before the members are destroyed,
    // so the file is closed by the time QTemporaryDir removes the directory.
    void TearDown() override { sqlite3_close(db); }

    // Stores a data set the way the save command does; returns its id.
    int store(const QByteArray &name, const status_response &rec, const tamseldevice &dev) {
        int id = -1;
        EXPECT_EQ(startstore(db, name, rec, &id), StoreStart::Ok);
        EXPECT_EQ(savedatalog(db, id, dev), DbResult::Ok);
        return id;
    }

    QTemporaryDir dir;
    QString path;
    sqlite3 *db = nullptr;
};

// SQLite keeps the text of each CREATE statement in sqlite_master. A table that does not exist
// gives an empty string, which then fails the comparison.
QString schemaOf(sqlite3 *db, const char *table) {
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "select sql from sqlite_master where type='table' and name=?", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, table, -1, SQLITE_STATIC);
    QString sql;
    // The text belongs to the statement and is valid until it is stepped or finalized, so it is
    // copied into the QString before sqlite3_finalize.
    if (sqlite3_step(st) == SQLITE_ROW)
        sql = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return sql;
}
} // namespace

TEST_F(Store, CatalogueCarriesTheCreateStatementsByteForByte) {
    // The engine upper-cases the two leading keywords; everything after them is kept as executed.
    const QString attributeCols = QStringLiteral(
        "deviceid cmdtype iStation product_type iVersion iHour1 iMin1 iSecs1 iUptemp iDowntemp iYear2 iMon2 "
        "iDay2 iHour2 iMin2 iSecs2 iWorkstats iYear3 iMon3 iDay3 iHour3 iMin3 iSecs3 iStop iPPower "
        "iRecorditems "
        "iYear4 iMon4 iDay4 iHour4 iMin4 iSecs4");
    // The expected text is put together column by column, and its tabs and blanks count as much as
    // the names. Tidying the whitespace here or in the store's own statement makes the comparison
    // fail.
    QString attribute = QStringLiteral("CREATE TABLE deviceattribute(id integer primary key autoincrement,");
    for (const QString &c : attributeCols.split(' '))
        attribute += "\t\t" + c + " integer,";
    attribute += "\t\t\tuserinf varchar,\t\tproductinf varchar,";
    for (const char *c : {"iDelay", "iSound", "iVolume", "iTemp", "iTempfix", "iupshidu", "idownshidu"})
        attribute += QStringLiteral("\t\t%1 integer,").arg(QLatin1String(c));
    attribute += "\t\tishidufix integer)";

    // The same run of tabs and blanks stands before each column of both tables, and in
    // devicetotaldata also before the closing bracket.
    const QString gap = QStringLiteral("\t\t\t\t\t\t   ");
    QString total = "CREATE TABLE devicetotaldata(" + gap + "id integer primary key autoincrement,";
    for (const char *c : {"deviceid", "data_number", "year1", "mon1", "day1", "hour1", "min1", "sec1"})
        total += gap + QLatin1String(c) + " integer,";
    total += gap + "havehumi integer" + gap + ")";
    const QString data = "CREATE TABLE devicedata(" + gap + "id integer primary key autoincrement," + gap +
                         "deviceid integer," + gap + "humi integer," + gap + "temp integer)";

    EXPECT_EQ(
        schemaOf(db, "devicelist"),
        QStringLiteral("CREATE TABLE devicelist(id integer primary key autoincrement,name varchar(100) )"));
    EXPECT_EQ(schemaOf(db, "deviceattribute"), attribute);
    EXPECT_EQ(schemaOf(db, "devicetotaldata"), total);
    EXPECT_EQ(schemaOf(db, "devicedata"), data);
}

TEST_F(Store, ReopeningKeepsTablesAndRows) {
    tamseldevice dev;
    fillDevice(dev, 3);
    store("kept", makeRecord(), dev);
    sqlite3_close(db);
    // createdatabase serves for an existing file too: it must leave the tables and rows it finds
    // alone. The new handle replaces the closed one in db, so TearDown has a live one to close.
    ASSERT_TRUE(createdatabase(path, &db));
    EXPECT_EQ(queryInt(db, "select count(*) from devicedata"), 3);
}

// Forbidden characters are looked for first: 41 letters and a blank are also too long, yet give
// msg188. The empty name has no character to object to and so gets msg022, like a name that is
// just too long. Length counts characters, not bytes: 40 times U+6E29 takes 120 bytes in UTF-8 and
// passes.
TEST(StoreNames, ForbiddenCharactersComeBeforeTheOtherTests) {
    const struct {
        QString name;
        const char *key;
    } cases[] = {
        {QStringLiteral("run 1"), "msg188"},
        {QStringLiteral(" "), "msg188"},
        {QStringLiteral("a_b"), "msg188"},
        {QStringLiteral("it's"), "msg188"},
        {QStringLiteral("a\\b"), "msg188"},
        {QStringLiteral("x-y"), "msg188"},
        {QStringLiteral("a,b"), "msg188"},
        {QStringLiteral("\"q\""), "msg188"},
        {QString(41, QChar('x')) + " ", "msg188"},
        {QString(), "msg022"},
        {QString(41, QChar('x')), "msg022"},
        {QString(40, QChar('x')), nullptr},
        {QString(40, QChar(0x6E29)), nullptr},
        {QStringLiteral("a.b@c;d"), nullptr},
        {QStringLiteral("Lab2024"), nullptr},
        // no part of a shown name: a listing's row or column breaks, a turn of the writing direction
        {QStringLiteral("a\tb"), "msg188"},
        {QStringLiteral("a\nb"), "msg188"},
        {QStringLiteral("a\rb"), "msg188"},
        {QStringLiteral("a") + QChar(0x2028) + "b", "msg188"},
        {QStringLiteral("a") + QChar(0x202E) + "b", "msg188"},
    };
    for (const auto &c : cases) {
        const char *key = checkdatasetname(c.name);
        // A null key means the name is accepted. It is shown as "ok" on both sides so that a
        // failure prints a readable text.
        EXPECT_STREQ(key ? key : "ok", c.key ? c.key : "ok") << c.name.toStdString();
    }
}

// Case and trailing blanks count in both lookups. A name that is not there gives the id -1, which
// no stored set has, since the ids handed out start above 0.
TEST_F(Store, NameLookupIsExact) {
    ASSERT_TRUE(insertdatasetname(db, "Cold"));
    EXPECT_EQ(countdatasetname(db, "Cold"), 1);
    EXPECT_EQ(countdatasetname(db, "cold"), 0);
    EXPECT_EQ(countdatasetname(db, "Cold "), 0);
    EXPECT_EQ(datasetidforname(db, "cold"), -1);
    EXPECT_GT(datasetidforname(db, "Cold"), 0);
}

TEST_F(Store, StatusRecordRoundTripsItsStoredBytes) {
    // The fixed seed gives the same bytes on each run. % 255 + 1 keeps them within 1 to 255,
    // because a zero in the middle of a text field would cut it short and the comparison at the
    // end would fail.
    std::mt19937 rng(7);
    status_response rec;
    auto *bytes = reinterpret_cast<uint8_t *>(&rec);
    for (std::size_t i = 0; i < sizeof rec; ++i)
        bytes[i] = static_cast<uint8_t>(rng() % 255 + 1);
    // Texts end at their first zero byte; what follows is not stored.
    std::memset(rec.userinf + 60, 0, 40);
    std::memset(rec.productinf + 6, 0, 4);
    rec.iStation = 200;
    rec.cmdtype = 0xF0;
    setBe16(rec.iUptemp, -200);
    setBe16(rec.iDowntemp, -305);

    tamseldevice dev;
    fillDevice(dev, 2);
    const int id = store("rec", rec, dev);
    char sql[128];
    std::snprintf(sql, sizeof sql, "select iUptemp from deviceattribute where deviceid=%d", id);
    // Temperatures are stored as unsigned 16-bit numbers: -200 becomes 65536 - 200 = 65336. Single
    // bytes differ by field: iStation keeps 200, while cmdtype is stored signed, so 0xF0 = 240
    // becomes 240 - 256 = -16. The load must undo each of these in its own way.
    EXPECT_EQ(queryInt(db, sql), 65336);
    std::snprintf(sql, sizeof sql, "select iStation from deviceattribute where deviceid=%d", id);
    EXPECT_EQ(queryInt(db, sql), 200);
    std::snprintf(sql, sizeof sql, "select cmdtype from deviceattribute where deviceid=%d", id);
    EXPECT_EQ(queryInt(db, sql), -16);

    status_response back;
    // The target is filled with 0xAA beforehand, so that a field the load forgets to write shows
    // up as a difference instead of passing by chance.
    std::memset(&back, 0xAA, sizeof back);
    tamseldevice loaded;
    bool ft = false, fh = false;
    ASSERT_EQ(loaddataset(db, id, back, loaded, ft, fh), DbResult::Ok);
    EXPECT_EQ(std::memcmp(&rec, &back, 159), 0);
    EXPECT_EQ(status::upTemp(back), -200);
    EXPECT_EQ(status::downTemp(back), -305);
    // The logger's record count is unsigned: this one is above 32767.
    const int items = rec.iRecorditems[0] << 8 | rec.iRecorditems[1];
    ASSERT_GT(items, 32767);
    // data_number follows the record's own count, limited to the capacity, although just two
    // samples were stored. The number of samples really loaded is in the sample counters instead.
    EXPECT_EQ(loaded.data_number, std::min(items, tamseldevice::kCapacity));
    // The interval comes from three signed bytes, taken as hours, minutes and seconds: 0, 1 and 0
    // would give 60. The random bytes here can be above 127 and then count as negative.
    EXPECT_EQ(loaded.recordinterval, int8_t(rec.iHour1) * 3600 + int8_t(rec.iMin1) * 60 + int8_t(rec.iSecs1));
}

TEST_F(Store, SamplesHeaderAndFlagsRoundTrip) {
    tamseldevice dev;
    fillDevice(dev, 1500);
    // One failure mark among 1500 samples must not raise the flag for the whole set. The -1 in the
    // humidity is an ordinary value, which has to come back unchanged and not be taken for "none".
    dev.temp[7] = kSensorFailure;
    dev.humi[9] = -1;
    const int id = store("samples", makeRecord(), dev);

    char sql[160];
    std::snprintf(sql, sizeof sql,
                  "select humi from devicedata where deviceid=%d order by id limit 1 offset 9", id);
    EXPECT_EQ(queryInt(db, sql), -1); // the humi column really holds the humidity
    std::snprintf(sql, sizeof sql, "select data_number from devicetotaldata where deviceid=%d", id);
    EXPECT_EQ(queryInt(db, sql), 1500);

    status_response rec;
    tamseldevice back;
    // Both flags start as true, so the two checks after the load show that it clears them and does
    // not just leave them alone.
    bool ft = true, fh = true;
    ASSERT_EQ(loaddataset(db, id, rec, back, ft, fh), DbResult::Ok);
    EXPECT_FALSE(ft);
    EXPECT_FALSE(fh);
    EXPECT_EQ(back.iDowntempCount, 1500);
    EXPECT_EQ(back.iDownhumiCount, 1500);
    EXPECT_EQ(back.havehumi, 1);
    EXPECT_EQ(back.year, 2024);
    EXPECT_EQ(back.mon, 3);
    EXPECT_EQ(back.day, 1);
    EXPECT_EQ(back.hour, 10);
    // The arrays are as large as the capacity, so the comparison stops after the 1500 samples that
    // were stored.
    EXPECT_TRUE(std::equal(dev.temp.begin(), dev.temp.begin() + 1500, back.temp.begin()));
    EXPECT_TRUE(std::equal(dev.humi.begin(), dev.humi.begin() + 1500, back.humi.begin()));
}

TEST_F(Store, NoSamplesWritesTheHeaderWithZero) {
    tamseldevice dev;
    fillDevice(dev, 0);
    dev.data_number = 25; // the header reported records, none were downloaded
    const int id = store("empty", makeRecord(), dev);
    char sql[128];
    std::snprintf(sql, sizeof sql, "select data_number from devicetotaldata where deviceid=%d", id);
    // The stored header counts the samples that were written, not the 25 announced. A header of 25
    // over no rows would be refused by loaddataset as an incomplete set.
    EXPECT_EQ(queryInt(db, sql), 0);
    EXPECT_EQ(queryInt(db, "select count(*) from devicedata"), 0);
}

// A flag means that all samples of that quantity are failure marks, and that there is at least one
// sample. The cases fill a whole set with one value; the last has the marks in its table row but
// no samples, so neither flag goes up.
TEST_F(Store, SensorFailureFlagsFollowEverySample) {
    const struct {
        bool withHumi;
        int temp, humi, n;
        bool failTemp, failHumi;
    } cases[] = {
        {true, kSensorFailure, 500, 4, true, false},
        {true, 250, kSensorFailure, 4, false, true},
        {true, kSensorFailure, kSensorFailure, 4, true, true},
        {false, kSensorFailure, 0, 4, true, false},
        {true, kSensorFailure, kSensorFailure, 0, false, false}, // no sample: nothing failed
    };
    int k = 0;
    for (const auto &c : cases) {
        tamseldevice dev;
        fillDevice(dev, c.n, c.withHumi);
        for (int i = 0; i < c.n; ++i) {
            dev.temp[i] = static_cast<int16_t>(c.temp);
            dev.humi[i] = static_cast<int16_t>(c.humi);
        }
        // The counter gives each set its own name: f0, f1 and so on. It has moved on by the time
        // the checks print it, so a message ending in 1 belongs to f0.
        const int id = store(QByteArray("f") + QByteArray::number(k++), makeRecord(), dev);
        status_response rec;
        tamseldevice back;
        // The flags start as the opposite of what is expected, so the load has to write them.
        // Without humidity it does not touch the second flag, which therefore starts at its
        // expected value.
        bool ft = !c.failTemp, fh = !c.failHumi;
        if (!c.withHumi)
            fh = false; // left alone without humidity
        ASSERT_EQ(loaddataset(db, id, rec, back, ft, fh), DbResult::Ok);
        EXPECT_EQ(ft, c.failTemp) << k;
        EXPECT_EQ(fh, c.failHumi) << k;
        if (!c.withHumi) {
            EXPECT_EQ(back.iDownhumiCount, 0);
        }
    }
}

// The rows are written by plain SQL because a tamseldevice cannot hold more than its capacity to
// save from. Header and rows both say capacity + 5, so the set is consistent and merely too long.
TEST_F(Store, RowsBeyondTheCapacityAreDropped) {
    ASSERT_TRUE(insertdatasetname(db, "big"));
    const int id = datasetidforname(db, "big");
    ASSERT_TRUE(insertdeviceattribute(db, id, makeRecord()));
    const int n = tamseldevice::kCapacity + 5;
    // One transaction around all the inserts spares a commit, and its wait for the disk, per row.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    char sql[160];
    std::snprintf(
        sql, sizeof sql,
        "insert into devicetotaldata(deviceid,data_number,year1,mon1,day1,hour1,min1,sec1,havehumi) "
        "values(%d,%d,2024,1,1,0,0,0,0)",
        id, n);
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "insert into devicedata(deviceid,temp,humi) values(?,?,0)", -1, &st, nullptr);
    for (int i = 0; i < n; ++i) {
        sqlite3_bind_int(st, 1, id);
        sqlite3_bind_int(st, 2, i % 1000);
        sqlite3_step(st);
        // Reset makes the prepared statement ready to run again with new values, so it is parsed
        // once for all the rows.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

    status_response rec;
    tamseldevice back;
    bool ft, fh;
    ASSERT_EQ(loaddataset(db, id, rec, back, ft, fh), DbResult::Ok);
    EXPECT_EQ(back.iDowntempCount, tamseldevice::kCapacity);
    EXPECT_EQ(back.temp.size(), std::size_t(tamseldevice::kCapacity));
    // Sample i was given i % 1000, so the last place must hold (capacity - 1) % 1000. That shows
    // that the surplus was cut off at the end and the kept samples did not move.
    EXPECT_EQ(back.temp[tamseldevice::kCapacity - 1], (tamseldevice::kCapacity - 1) % 1000);
}

TEST_F(Store, FindListAndDelete) {
    tamseldevice dev;
    fillDevice(dev, 5);
    const int first = store("first", makeRecord(), dev);
    const int second = store("second", makeRecord(), dev);

    int id = 0;
    QByteArray name;
    // A null name asks for the set stored last. With a name the match is exact, so "First" is not
    // found although "first" exists.
    ASSERT_EQ(finddataset(db, nullptr, &id, &name), DbResult::Ok);
    EXPECT_EQ(id, second);
    EXPECT_EQ(name, "second");
    const QByteArray wanted("first");
    ASSERT_EQ(finddataset(db, &wanted, &id, &name), DbResult::Ok);
    EXPECT_EQ(id, first);
    const QByteArray missing("First");
    EXPECT_EQ(finddataset(db, &missing, &id, &name), DbResult::NotFound);

    std::vector<DataSetEntry> list;
    ASSERT_TRUE(listdatasets(db, &list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].name, "second");

    deletedataset(db, first);
    // Each table is checked twice: nothing may remain of the deleted set, and the other set must
    // keep its rows. A delete without its condition on deviceid would pass the first check alone.
    for (const char *table : {"deviceattribute", "devicetotaldata", "devicedata"}) {
        char sql[96];
        std::snprintf(sql, sizeof sql, "select count(*) from %s where deviceid=%d", table, first);
        EXPECT_EQ(queryInt(db, sql), 0) << table;
        std::snprintf(sql, sizeof sql, "select count(*) from %s where deviceid=%d", table, second);
        EXPECT_GT(queryInt(db, sql), 0) << table;
    }
    EXPECT_EQ(queryInt(db, "select count(*) from devicelist"), 1);
}

TEST_F(Store, EmptyTableAndBackupSources) {
    EXPECT_TRUE(emptytable("devicelist", db));
    const QString empty = dir.filePath(QStringLiteral("empty.tamseldat"));
    ASSERT_TRUE(backupdatabase(path, empty));
    // A backup of a database without data sets is a sound file, yet it is not accepted for a
    // restore: it would replace the user's sets with nothing.
    EXPECT_FALSE(isrestoresource(empty));

    tamseldevice dev;
    fillDevice(dev, 5);
    store("one", makeRecord(), dev);
    EXPECT_FALSE(emptytable("devicelist", db));

    // A backup over an existing file replaces it.
    const QString target = dir.filePath(QStringLiteral("copy.tamseldat"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old contents");
    }
    ASSERT_TRUE(backupdatabase(path, target));
    QFile a(path), b(target);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // The copy equals the database file to the last byte, so nothing of the old contents is left
    // in it.
    EXPECT_EQ(a.readAll(), b.readAll());
    EXPECT_TRUE(isrestoresource(target));

    const QString text = dir.filePath(QStringLiteral("notes.tamseldat"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The extension is right but the contents are no SQLite database, so the answer has to
        // come from reading the file.
        f.write(QByteArray(2048, 'x'));
    }
    EXPECT_FALSE(isrestoresource(text));
    const QString absent = dir.filePath(QStringLiteral("absent.tamseldat"));
    EXPECT_FALSE(isrestoresource(absent));
    // SQLite creates a missing file when it is opened the usual way. The question whether a file
    // can be restored must not leave an empty one behind.
    EXPECT_FALSE(QFile::exists(absent));
}

TEST_F(Store, RestoreReplacesTheFileAndReopens) {
    tamseldevice dev;
    fillDevice(dev, 5);
    store("mine", makeRecord(), dev);
    const QString other = dir.filePath(QStringLiteral("other.db"));
    sqlite3 *odb = nullptr;
    ASSERT_TRUE(createdatabase(other, &odb));
    // This set is a bare name without record or samples. That is enough to tell the two databases
    // apart after the restore.
    insertdatasetname(odb, "theirs");
    sqlite3_close(odb);

    ASSERT_EQ(restoredatabase(other, db), DbResult::Ok);
    int id;
    QByteArray name;
    // db is used without being opened again here: restoredatabase leaves it as a working handle on
    // the replaced file.
    ASSERT_EQ(finddataset(db, nullptr, &id, &name), DbResult::Ok);
    EXPECT_EQ(name, "theirs");
}

// Opening a database that cannot be used gives "not usable" and no crash.
TEST(StoreOpen, CorruptLockedAndReadOnlyAreNotUsable) {
    QTemporaryDir dir;
    const QString corrupt = dir.filePath(QStringLiteral("corrupt.db"));
    {
        QFile f(corrupt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, '\x5A'));
    }
    sqlite3 *db = nullptr;
    EXPECT_FALSE(createdatabase(corrupt, &db));
    // Closing is right after a failed open too: SQLite may hand back a handle that has to be
    // released, and null is ignored.
    sqlite3_close(db);

    const QString locked = dir.filePath(QStringLiteral("locked.db"));
    sqlite3 *holder = nullptr;
    ASSERT_TRUE(createdatabase(locked, &holder));
    // An exclusive transaction keeps other connections from reading as well as writing, so the
    // second open fails while it lasts. After the rollback the same call succeeds, which shows
    // that the lock and not the file was the reason.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE(createdatabase(locked, &db));
    sqlite3_close(db);
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    EXPECT_TRUE(createdatabase(locked, &db));
    sqlite3_close(db);
    sqlite3_close(holder);

    EXPECT_FALSE(createdatabase(dir.filePath(QStringLiteral("no/such/dir/x.db")), &db));
    // db still held the handle closed above, so null here shows that the failed call overwrote it
    // and did not leave a stale pointer to be closed again.
    EXPECT_EQ(db, nullptr);

    // Read-only: the superuser writes any file, so check as an ordinary user in a child.
    const QString readOnly = dir.filePath(QStringLiteral("readonly.db"));
    ASSERT_TRUE(createdatabase(readOnly, &db));
    sqlite3_close(db);
    // The directory is closed to writing by others as well, because SQLite puts its journal beside
    // the database. They keep the right to read and enter it, so the child can reach the file, and
    // the owner keeps all rights so that the directory can be removed later.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup |
                                          QFile::ExeGroup);
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    const QByteArray ro = readOnly.toUtf8();
    // A process that gives up root cannot take it back, so this happens in a child and the other
    // tests keep their rights. The child reports through its exit code alone.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Code 3 sets a failed change of user apart from the two real outcomes, 0 and 1. _exit
        // skips the destructors; with a normal exit from the test the child's copy of the
        // QTemporaryDir could delete the directory the parent still uses.
        if (geteuid() == 0 && setuid(65534) != 0)
            _exit(3);
        sqlite3 *h = nullptr;
        const bool usable = createdatabase(QString::fromUtf8(ro), &h);
        sqlite3_close(h);
        _exit(usable ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child that crashed has no exit code of its own, so a normal end is asserted before the
    // code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(StoreSearch, BoundsAreTruncatedTenths) {
    const struct {
        const char *text;
        bool upper;
        int bound;
    } cases[] = {
        {"25.55", true, 255}, {"25.5", true, 255}, {"-5.55", false, -55}, {"", true, 100001},
        {"", false, -100001}, {"abc", true, 0},    {"12abc", false, 120}, {" 3", true, 30},
        {".5", true, 5},      {"-0.04", false, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(searchbound(QString::fromUtf8(c.text), c.upper), c.bound) << c.text;
}

TEST(StoreSummary, LimitsUnitsAndTimes) {
    status_response rec = makeRecord(42);
    rec.iTemp = kFahrenheitUnit;
    // Limits are kept in tenths of a degree Celsius and converted for display: 250 is 25.0 °C, and
    // 25 * 1.8 + 32 = 77.0 °F; -100 gives 14.0.
    setBe16(rec.iUptemp, 250);
    setBe16(rec.iDowntemp, -100);
    // The two hexadecimal digits of the delay stand on either side of the point: 0x15 is shown as
    // 1.5 H.
    rec.iDelay = 0x15;
    tamseldevice dev;
    fillDevice(dev, 10, false);
    // The measured maximum is already in the unit shown, so 775 becomes 77.5 without conversion,
    // unlike the limits. Converting it too would be wrong by the whole difference between the
    // scales.
    dev.imaxtemp = 775;
    const DateFormatter fmt;
    const ReportSummary s(rec, dev, &fmt);
    EXPECT_EQ(s.tempUp, QStringLiteral("77.0"));
    EXPECT_EQ(s.tempDown, QStringLiteral("14.0"));
    EXPECT_EQ(s.tempMax, QStringLiteral("77.5"));
    EXPECT_EQ(s.unit, QStringLiteral("°F"));
    EXPECT_EQ(s.delay, QStringLiteral("1.5 H"));
    EXPECT_EQ(s.interval, QStringLiteral("00:01:00"));
    EXPECT_EQ(s.number, QStringLiteral("SN-0042"));
    EXPECT_EQ(s.count, QStringLiteral("10"));
    // Without humidity these texts are a single blank, not empty, and code that tests them for
    // emptiness would be misled.
    for (const QString &h : {s.humiMax, s.humiMin, s.humiUp, s.humiDown, s.humiAvg})
        EXPECT_EQ(h, QStringLiteral(" "));
    EXPECT_EQ(s.start, QStringLiteral("2024-03-01 10:00:00"));
    // 60 s × 10 samples − 60 s: the last sample at 10:09.
    EXPECT_EQ(s.end, QStringLiteral("2024-03-01 10:09:00"));
    EXPECT_EQ(s.endTime - s.startTime, 540);

    // The same record and device are changed in place and summed up anew. The limit of 250 now
    // appears as 25.0, unconverted, and the humidity limit is filled in.
    fillDevice(dev, 10, true);
    rec.iTemp = 0x31;
    const ReportSummary c(rec, dev, &fmt);
    EXPECT_EQ(c.tempUp, QStringLiteral("25.0"));
    EXPECT_EQ(c.humiUp, QStringLiteral("80.0"));
    EXPECT_EQ(c.unit, QStringLiteral("°C"));
}

namespace {
// Every data set in the database has one record row, one header row and all its own samples.
::testing::AssertionResult everySetWhole(sqlite3 *db, int *sets) {
    sqlite3_stmt *list = nullptr, *rows = nullptr;
    sqlite3_prepare_v2(db, "select id,name from devicelist", -1, &list, nullptr);
    sqlite3_prepare_v2(db, "select temp,humi from devicedata where deviceid=? order by id", -1, &rows,
                       nullptr);
    std::string fault;
    *sets = 0;
    while (fault.empty() && sqlite3_step(list) == SQLITE_ROW) {
        const int id = sqlite3_column_int(list, 0);
        const std::string name = reinterpret_cast<const char *>(sqlite3_column_text(list, 1));
        // The first three characters of the name are skipped and the rest is read as the number k,
        // which killTestTemp and killTestHumi take together with the sample's position.
        const int k = std::atoi(name.c_str() + 3);
        char sql[128];
        std::snprintf(sql, sizeof sql, "select count(*) from deviceattribute where deviceid=%d", id);
        const long long records = queryInt(db, sql);
        std::snprintf(sql, sizeof sql, "select data_number from devicetotaldata where deviceid=%d", id);
        const long long count = queryInt(db, sql);
        int i = 0;
        sqlite3_bind_int(rows, 1, id);
        // The loop leaves at the first wrong value, so i is the number of good samples from the
        // start. Comparing it with kKillTestSamples finds missing, altered and surplus rows alike.
        for (; sqlite3_step(rows) == SQLITE_ROW; ++i)
            if (sqlite3_column_int(rows, 0) != killTestTemp(k, i) ||
                sqlite3_column_int(rows, 1) != killTestHumi(k, i))
                break;
        sqlite3_reset(rows);
        if (records != 1 || count != kKillTestSamples || i != kKillTestSamples)
            fault = name + ": " + std::to_string(records) + " records, header count " +
                    std::to_string(count) + ", " + std::to_string(i) + " good samples";
        ++*sets;
    }
    sqlite3_finalize(list);
    sqlite3_finalize(rows);
    if (!fault.empty())
        return ::testing::AssertionFailure() << fault;
    return ::testing::AssertionSuccess();
}
} // namespace

// A store killed at any point leaves whole data sets or none: never a name without its samples.
TEST(StoreKilled, EverySetFoundAfterwardsIsWhole) {
    QTemporaryDir dir;
    int stored = 0;
    for (int run = 0; run < 16; ++run) {
        const QString path = dir.filePath(QStringLiteral("killed%1.db").arg(run));
        // The writer is a process of its own, because SIGKILL cannot be caught and would otherwise
        // end the test program.
        QProcess writer;
        writer.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer took;
        took.start();
        writer.start(QStringLiteral(STORE_UNTIL_KILLED), {path});
        ASSERT_TRUE(writer.waitForStarted());
        // Once the first set is stored, kill at points spread over the next store and a half,
        // measured in the time that first one took, whatever the speed of the machine.
        ASSERT_TRUE(writer.waitForReadyRead(120000));
        const qint64 first = took.elapsed();
        // Run 0 kills at once and run 15 waits 45/32 of the first store's time: with 320 ms that
        // is 450 ms. Multiplying before dividing keeps the steps apart even when the first store
        // took just a few milliseconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(first * 3 * run / 32));
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        ASSERT_TRUE(writer.waitForFinished());
        // A writer that ended by itself would leave a properly closed database, and the run would
        // prove nothing about being killed.
        ASSERT_EQ(writer.exitStatus(), QProcess::CrashExit) << "the writer stopped by itself";

        sqlite3 *db = nullptr;
        // Opening the file again is part of the test: SQLite finds the journal that the killed
        // writer left and rolls its unfinished transaction back.
        ASSERT_TRUE(createdatabase(path, &db));
        int sets = 0;
        EXPECT_TRUE(everySetWhole(db, &sets)) << "run " << run;
        stored += sets;
        sqlite3_close(db);
    }
    // everySetWhole succeeds on an empty database, so without this check sixteen runs that stored
    // nothing would pass.
    EXPECT_GT(stored, 0);
}

// A load either brings a whole data set or changes nothing on show.
TEST_F(Store, LoadReplacesTheDataSetOnlyWithAWholeOne) {
    tamseldevice dev;
    // So many samples fill most of the file, which matters for the damaged page at the end of the
    // test: it should be one the load has to read for them.
    fillDevice(dev, 20000);
    store("whole", makeRecord(), dev);
    const int id = datasetidforname(db, "whole");
    const struct {
        const char *what;
        const char *sql; // run inside a transaction that is rolled back after the load
    } cases[] = {
        {"a sample row missing", "delete from devicedata where id=(select max(id) from devicedata)"},
        {"a sample row too many", "insert into devicedata(deviceid,temp,humi) select id,1,1 from devicelist"},
        {"header counts one more", "update devicetotaldata set data_number=data_number+1"},
        {"header missing", "delete from devicetotaldata"},
        {"header twice", "insert into devicetotaldata select null,deviceid,data_number,year1,mon1,day1,hour1,"
                         "min1,sec1,havehumi from devicetotaldata"},
        {"record missing", "delete from deviceattribute"},
    };
    // This is the data set on show before each load. It differs from the stored one in its record,
    // its sample count and its lack of humidity, so even a partial overwrite can be seen.
    status_response shown = makeRecord(40);
    tamseldevice onShow;
    fillDevice(onShow, 7, false);
    for (const auto &c : cases) {
        // The load runs on the same connection and therefore sees the uncommitted change. The
        // rollback afterwards gives the next case the whole set back, without storing 20000
        // samples again.
        ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK) << c.what;
        status_response rec = shown;
        tamseldevice live = onShow;
        // The flags start with different values, so a failing load that sets both the same way is
        // noticed.
        bool ft = false, fh = true;
        EXPECT_EQ(loaddataset(db, id, rec, live, ft, fh), DbResult::Failed) << c.what;
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        EXPECT_EQ(std::memcmp(&rec, &shown, sizeof rec), 0) << c.what;
        EXPECT_EQ(live.iDowntempCount, 7) << c.what;
        EXPECT_TRUE(live.temp == onShow.temp && live.humi == onShow.humi) << c.what;
        EXPECT_TRUE(!ft && fh) << c.what;
    }

    // A page that cannot be read is an error, not the end of the samples.
    sqlite3_close(db);
    ASSERT_TRUE(damageMiddlePage(path));
    // The file is opened by SQLite directly and not by createdatabase, so that the first to meet
    // the damaged page is the load under test.
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    tamseldevice live = onShow;
    status_response rec = shown;
    bool ft = false, fh = false;
    EXPECT_EQ(loaddataset(db, id, rec, live, ft, fh), DbResult::Failed);
    EXPECT_EQ(live.iDowntempCount, 7);
}

// What the previous data set held beyond the loaded one's samples does not show through.
TEST_F(Store, LoadLeavesNothingOfThePreviousDataSet) {
    tamseldevice small;
    fillDevice(small, 5, false);
    const int id = store("small", makeRecord(40), small);
    tamseldevice live;
    // The earlier set is longer and has humidity, while the loaded one has five samples and none.
    // Places 5 to 99 and the whole humidity array would show its values if the load merely wrote
    // over the start.
    fillDevice(live, 100);
    // 777 cannot be confused with the zero that the unused places must hold after the load.
    std::fill(live.temp.begin(), live.temp.begin() + 100, int16_t(777));
    status_response rec;
    bool ft, fh;
    ASSERT_EQ(loaddataset(db, id, rec, live, ft, fh), DbResult::Ok);
    EXPECT_EQ(live.iDowntempCount, 5);
    EXPECT_TRUE(std::all_of(live.temp.begin() + 5, live.temp.end(), [](int16_t v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(live.humi.begin(), live.humi.end(), [](int16_t v) { return v == 0; }));
}

// Only a sound database of our four tables may replace the user's database.
TEST_F(Store, RestoreSourcesMustBeSoundAndOfTheStoredShape) {
    tamseldevice dev;
    fillDevice(dev, 20000);
    store("one", makeRecord(), dev);
    // The database is closed before its file is copied, so that the copies are complete. Setting
    // db to null keeps TearDown from closing the same handle twice.
    sqlite3_close(db);
    db = nullptr;
    // Refused are a wrong shape, such as swapped columns or a view in place of a table, and values
    // that do not fit the record: 70000 is above the 32767 of a 16-bit sample and 256 above the
    // 255 of a byte. Accepted are extra objects beside the expected tables, and a database that
    // has no digest table at all.
    const struct {
        const char *what;
        const char *sql;
        bool damage, accepted;
    } cases[] = {
        {"our database", nullptr, false, true},
        {"damaged pages", nullptr, true, false},
        {"samples table missing", "drop table devicedata", false, false},
        {"header table missing", "drop table devicetotaldata", false, false},
        {"samples with the columns swapped",
         "drop table devicedata; create table devicedata(id integer primary key autoincrement,deviceid "
         "integer,"
         "temp integer,humi integer)",
         false, false},
        {"record without its last column", "alter table deviceattribute drop column ishidufix", false, false},
        {"samples made up by a view",
         "alter table devicedata rename to samples; create view devicedata as select id,deviceid,humi,"
         "temp+100 as temp from samples",
         false, false},
        {"a sample beyond 16 bits", "update devicedata set temp=70000 where id=7", false, false},
        {"a sample that is no number", "update devicedata set humi='damp' where id=7", false, false},
        {"a record field beyond its byte", "update deviceattribute set iStation=256", false, false},
        {"a record text longer than its field", "update deviceattribute set productinf='SN-0042-LONG'", false,
         false},
        {"a digest that is no digest", "update devicedigest set sha256='not a digest'", false, false},
        {"a digest table that is a view",
         "drop table devicedigest; create view devicedigest as select id,deviceid,'' as sha256 from "
         "devicelist",
         false, false},
        {"a trigger, a view and a table of its own",
         "create trigger warmer after insert on devicedata begin update devicedata set temp=temp+1; end;"
         "create view recent as select * from devicelist; create table notes(text)",
         false, true},
        {"no digest table (stored before digests were kept)", "drop table devicedigest", false, true},
    };
    int k = 0;
    for (const auto &c : cases) {
        // Each case works on its own numbered copy, so the changes do not add up and the original
        // stays whole.
        const QString copy = dir.filePath(QStringLiteral("source%1.tamseldat").arg(k++));
        ASSERT_TRUE(QFile::copy(path, copy));
        if (c.sql) {
            sqlite3 *h = nullptr;
            sqlite3_open(copy.toUtf8().constData(), &h);
            // sqlite3_exec runs all statements of a text separated by semicolons, which lets one
            // case drop a table and create its replacement. It has to succeed, or an unchanged
            // copy would be judged.
            ASSERT_EQ(sqlite3_exec(h, c.sql, nullptr, nullptr, nullptr), SQLITE_OK) << c.what;
            sqlite3_close(h);
        }
        if (c.damage) {
            // The damage is done after the handle is closed, straight in the file, so that no open
            // connection can write over it.
            ASSERT_TRUE(damageMiddlePage(copy));
        }
        EXPECT_EQ(isrestoresource(copy), c.accepted) << c.what;
    }
}
