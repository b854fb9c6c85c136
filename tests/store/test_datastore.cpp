// The store's rules at its interface, run against both engines: the embedded file and the server.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "PgServer.h"
#include "StoreFixture.h"
#include "analysis/RecordDigest.h"
#include "store/DataStore.h"
#include "store/PgStore.h"
#include "store/digeststore.h"

#include <QDateTime>
#include <QFile>
#include <cmath>
#include <random>

namespace {
// A status record with every byte set, texts in GB18030 (bytes that are no UTF-8).
status_response fullRecord(unsigned seed) {
    // A fixed seed gives the same bytes on every run, so a record built again with the same seed
    // can stand as the expected value after a load or a restore.
    std::mt19937 rng(seed);
    status_response rec;
    auto *bytes = reinterpret_cast<uint8_t *>(&rec);
    // The remainder plus one lies in 1..255, so no byte starts out as zero. A field that a store
    // or load leaves out then can't pass by chance as an untouched zero.
    for (std::size_t i = 0; i < sizeof rec; ++i)
        bytes[i] = static_cast<uint8_t>(rng() % 255 + 1);
    // Thirteen bytes: four two-byte GB18030 characters, a space and one four-byte character. The
    // random bytes after them up to offset 59 stay, so the text is 60 bytes long and is neither
    // valid UTF-8 nor neatly terminated after the readable part.
    std::memcpy(rec.userinf, "\xB2\xE2\xCA\xD4\xD3\xC3\xBB\xA7 \x81\x30\x81\x30", 13);
    std::memset(rec.userinf + 60, 0, 40); // texts end at their first zero byte
    // Six bytes of text, then four zeros to the end of the field. The zeros matter because the
    // record is compared byte by byte after loading, and what follows the end of a text is
    // expected back as zero.
    std::memcpy(rec.productinf, "\xC0\xE4\xB2\xD8-7", 6);
    std::memset(rec.productinf + 6, 0, 4);
    // The record's own item count, high byte first. It is deliberately unrelated to the number of
    // samples the tests store, which shows after a load where data_number was taken from.
    setBe16(rec.iRecorditems, 1500);
    return rec;
}

// A download cut short: 120 of the 300 records the logger announced arrived.
tamseldevice cutShort() {
    // fillDevice sets the counts for 120 samples; raising data_number afterwards is what makes the
    // set short. The order matters, since the announced 300 has to be the last value written.
    tamseldevice dev;
    fillDevice(dev, 120);
    dev.data_number = 300;
    return dev;
}

// Outcome of loading a set and then checking its digest. check means something only when loaded is
// Ok; after a refused load it keeps its default, so callers assert on loaded first.
struct Reopened {
    DbResult loaded = DbResult::Failed;
    RecordCheck check;
};
// Loads the set into fresh objects and, only if that worked, hands exactly what was loaded to
// check. The sensor flags are required by load but are of no interest here and are dropped.
Reopened reopen(DataStore &store, int id) {
    status_response rec;
    tamseldevice back;
    bool ft = false, fh = false;
    Reopened r;
    r.loaded = store.load(id, rec, back, ft, fh);
    if (r.loaded == DbResult::Ok)
        r.check = store.check(id, rec, back);
    return r;
}
} // namespace

// Runs each TEST_P of the suite once per engine name. The name arrives through GetParam(), and
// engine->pg() is what the tests use where the two engines need different SQL or different
// expectations.
INSTANTIATE_TEST_SUITE_P(Engines, BothEngines, ::testing::Values("sqlite", "postgresql"), engineName);

// Stores a set per case, loads it into objects filled with misleading values and compares record,
// counts, header, samples, sensor flags and digest. The cases cover the two ends of the sample
// count, 0 and kCapacity, as well as a missing humidity channel and failed sensors.
TEST_P(BothEngines, DataSetsComeBackAsStored) {
    const struct {
        const char *what;
        int n;
        bool withHumi;
        int failAt; // every sample from here on is a sensor failure (-1: none)
        bool failTemp, failHumi;
    } cases[] = {
        {"samples with humidity", 1500, true, -1, false, false},
        {"no samples", 0, true, -1, false, false},
        {"temperature only, sensor failed", 40, false, 0, true, false},
        {"both sensors failed", 40, true, 0, true, true},
        {"a full logger", tamseldevice::kCapacity, true, -1, false, false},
    };
    int k = 0;
    for (const auto &c : cases) {
        // The case number is the seed, so each set has a different record and a load that mixed up
        // two sets would show.
        const status_response rec = fullRecord(static_cast<unsigned>(k));
        tamseldevice dev;
        fillDevice(dev, c.n, c.withHumi);
        dev.year = static_cast<int16_t>(2020 + k);
        // Starting at max(failAt, 0) keeps the index valid when failAt is -1; the condition then
        // ends the loop before the first step. The humidity array is overwritten too, even in the
        // case stored without humidity.
        for (int i = std::max(c.failAt, 0); c.failAt >= 0 && i < c.n; ++i)
            dev.temp[i] = dev.humi[i] = kSensorFailure;
        const QByteArray name = "set" + QByteArray::number(k++);
        const int id = store(name, rec, dev);

        status_response back;
        // The pattern stands in for stale contents, so a field that load forgets to fill is most
        // likely to differ from the stored one.
        std::memset(&back, 0xAA, sizeof back);
        tamseldevice loaded;
        // Both flags start as the opposite of what is expected, so load has to write each of them.
        // In the temperature-only case fh must become false although dev.humi holds failures,
        // because no humidity sample belongs to the set.
        bool ft = !c.failTemp, fh = !c.failHumi;
        ASSERT_EQ(db().load(id, back, loaded, ft, fh), DbResult::Ok) << c.what;
        // Only the first 159 bytes are compared, not sizeof rec; the rest of the structure is not
        // expected to come back.
        EXPECT_EQ(std::memcmp(&rec, &back, 159), 0) << c.what;
        // 1500 in every case, whether 0, 40 or kCapacity samples were stored: after a load
        // data_number follows iRecorditems of the record, while iDowntempCount tells how many
        // samples there are.
        EXPECT_EQ(loaded.data_number, 1500) << c.what;
        EXPECT_EQ(loaded.iDowntempCount, c.n) << c.what;
        EXPECT_EQ(loaded.iDownhumiCount, c.withHumi ? c.n : 0) << c.what;
        EXPECT_EQ(loaded.year, dev.year) << c.what;
        EXPECT_EQ(loaded.havehumi, dev.havehumi) << c.what;
        EXPECT_TRUE(std::equal(dev.temp.begin(), dev.temp.begin() + c.n, loaded.temp.begin())) << c.what;
        if (c.withHumi) {
            EXPECT_TRUE(std::equal(dev.humi.begin(), dev.humi.begin() + c.n, loaded.humi.begin())) << c.what;
        }
        EXPECT_EQ(ft, c.failTemp) << c.what;
        EXPECT_EQ(fh, c.failHumi) << c.what;
        // The digest is checked against the loaded copy rather than dev, so it also proves that
        // what came back is enough to work out the same digest again.
        EXPECT_EQ(db().check(id, back, loaded).kind, RecordCheck::Verified) << c.what;
    }
}

// Fills a set to kCapacity, adds five rows behind its back and expects the load to succeed with
// the first kCapacity samples. The fixed arrays of tamseldevice make this bound one that load has
// to keep by itself.
TEST_P(BothEngines, RowsBeyondTheCapacityAreDropped) {
    tamseldevice dev;
    fillDevice(dev, tamseldevice::kCapacity);
    const int id = store("big", makeRecord(), dev);
    ASSERT_TRUE(
        engine->raw(QStringLiteral("insert into devicedata(deviceid,temp,humi) select deviceid,5,5 from "
                                   "devicedata where deviceid=%1 order by id limit 5")
                        .arg(id)));
    // The header has to agree with the rows, or the load would be refused for a wrong count and
    // the capacity limit would not be reached. No where clause is needed as the store holds a
    // single set.
    ASSERT_TRUE(engine->raw(QStringLiteral("update devicetotaldata set data_number=data_number+5")));
    status_response rec;
    tamseldevice back;
    bool ft, fh;
    ASSERT_EQ(db().load(id, rec, back, ft, fh), DbResult::Ok);
    EXPECT_EQ(back.iDowntempCount, tamseldevice::kCapacity);
    // The five added rows hold 5 and come after the real ones, so equal arrays show that the
    // surplus was cut at the end and did not displace a sample.
    EXPECT_TRUE(back.temp == dev.temp);
}

// Names are compared byte for byte: a difference in case or a trailing space makes another name,
// and a name outside ASCII is matched like the rest. A second begin under a taken name is refused
// before anything is written.
TEST_P(BothEngines, NamesAreExactAndTakenOnce) {
    tamseldevice dev;
    fillDevice(dev, 3);
    const QByteArray chinese = QStringLiteral("冷库%1").arg(QChar(0x6E29)).toUtf8();
    store("Cold", makeRecord(), dev);
    store(chinese, makeRecord(), dev);
    int id = -1;
    EXPECT_EQ(db().beginStore("Cold", makeRecord(), &id), StoreStart::NameTaken);
    EXPECT_EQ(db().beginStore(chinese, makeRecord(), &id), StoreStart::NameTaken);
    EXPECT_EQ(db().countName("Cold"), 1);
    EXPECT_EQ(db().countName("cold"), 0);
    EXPECT_EQ(db().countName("Cold "), 0);
    EXPECT_EQ(db().countName(chinese), 1);
    // Two rows after two stores and two refused begins: a refusal leaves neither a name nor a
    // record behind.
    EXPECT_EQ(engine->rows("devicelist"), 2);
    EXPECT_EQ(engine->rows("deviceattribute"), 2);
    store("cold", makeRecord(), dev); // another name
}

// Goes through the life of a small store from empty to empty: lookup with and without a name, both
// kinds of list, and removal of one set without touching the other.
TEST_P(BothEngines, FindListSummariesAndDelete) {
    EXPECT_TRUE(db().empty());
    tamseldevice dev;
    fillDevice(dev, 5);
    const int first = store("first", makeRecord(40), dev);
    // The same device is stored again under another year, so the summaries can be told apart by
    // header as well as by model.
    dev.year = 2025;
    const int second = store("second", makeRecord(42), dev);
    EXPECT_FALSE(db().empty());
    EXPECT_TRUE(db().exists());

    int id = 0;
    QByteArray name;
    // Without a name, find gives the set stored last, here "second".
    ASSERT_EQ(db().find(nullptr, &id, &name), DbResult::Ok);
    EXPECT_EQ(id, second);
    EXPECT_EQ(name, "second");
    // "First" differs from the stored name only in its capital letter and must not be found.
    const QByteArray wanted("first"), missing("First");
    ASSERT_EQ(db().find(&wanted, &id, &name), DbResult::Ok);
    EXPECT_EQ(id, first);
    EXPECT_EQ(db().find(&missing, &id, &name), DbResult::NotFound);

    std::vector<DataSetEntry> list;
    ASSERT_TRUE(db().list(&list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "first");
    EXPECT_EQ(list[1].id, second);
    std::vector<ListedDataSet> sums;
    ASSERT_TRUE(db().summaries(&sums));
    ASSERT_EQ(sums.size(), 2u);
    EXPECT_EQ(sums[0].model, 40);
    EXPECT_EQ(sums[1].model, 42);
    EXPECT_EQ(sums[1].number, "SN-0042");
    EXPECT_TRUE(sums[1].haveHeader);
    EXPECT_EQ(sums[1].year, 2025);
    EXPECT_EQ(sums[1].records, 5);
    EXPECT_EQ(sums[1].hour, 10);

    ASSERT_EQ(db().remove(first), DbResult::Ok);
    // The removed set must leave no row in these tables, while the other set must still have some
    // in each. The second half catches a delete that lacks its condition on deviceid.
    for (const char *table :
         {"deviceattribute", "devicetotaldata", "devicedata", "devicedigest", "datasetlisting"}) {
        EXPECT_EQ(
            engine->count(QStringLiteral("select count(*) from %1 where deviceid=%2").arg(table).arg(first)),
            0)
            << table;
        EXPECT_GT(
            engine->count(QStringLiteral("select count(*) from %1 where deviceid=%2").arg(table).arg(second)),
            0)
            << table;
    }
    ASSERT_EQ(db().remove(second), DbResult::Ok);
    EXPECT_TRUE(db().empty());
    EXPECT_EQ(db().find(nullptr, &id, &name), DbResult::NotFound);
}

// A load either brings a whole data set or changes nothing on show.
TEST_P(BothEngines, OnlyWholeDataSetsLoad) {
    // Each statement breaks the agreement between record, header and sample rows in one way. For
    // example, 20 samples are stored and the header is raised to 21, or one row is deleted so that
    // 19 remain for a header of 20.
    const struct {
        const char *what;
        const char *sql; // %1: the data set's id
    } cases[] = {
        {"a sample row missing",
         "delete from devicedata where id=(select max(id) from devicedata where deviceid=%1)"},
        {"a sample row too many", "insert into devicedata(deviceid,temp,humi) values(%1,1,1)"},
        {"header counts one more", "update devicetotaldata set data_number=data_number+1 where deviceid=%1"},
        {"header missing", "delete from devicetotaldata where deviceid=%1"},
        {"header twice",
         "insert into devicetotaldata(deviceid,data_number,year1,mon1,day1,hour1,min1,sec1,havehumi)"
         " select deviceid,data_number,year1,mon1,day1,hour1,min1,sec1,havehumi from "
         "devicetotaldata where deviceid=%1"},
        {"record missing", "delete from deviceattribute where deviceid=%1"},
    };
    // What a user would have on screen: another model, seven samples, no humidity. It differs from
    // the stored sets in each of these, so a partial overwrite by a refused load can be seen.
    const status_response shown = makeRecord(40);
    tamseldevice onShow;
    fillDevice(onShow, 7, false);
    int k = 0;
    for (const auto &c : cases) {
        tamseldevice dev;
        fillDevice(dev, 20);
        // Each case gets its own set under a new name, as the damaged ones stay in the store.
        const int id = store("w" + QByteArray::number(k++), makeRecord(), dev);
        ASSERT_TRUE(engine->raw(QString::fromLatin1(c.sql).arg(id))) << c.what;
        status_response rec = shown;
        tamseldevice live = onShow;
        // The flags start with different values, so a load that resets both to false or both to
        // true before it fails is noticed either way.
        bool ft = false, fh = true;
        EXPECT_EQ(db().load(id, rec, live, ft, fh), DbResult::Failed) << c.what;
        EXPECT_EQ(std::memcmp(&rec, &shown, sizeof rec), 0) << c.what;
        EXPECT_TRUE(live.iDowntempCount == 7 && live.temp == onShow.temp && live.humi == onShow.humi)
            << c.what;
        EXPECT_TRUE(!ft && fh) << c.what;
    }
}

// A row edited to hold what the store never writes is no data: the load is refused and the data on
// show stays. (A sample of 70000 would otherwise be cut to 16 bits and shown as 446.4 °C.)
TEST_P(BothEngines, ValuesTheStoreNeverWritesAreRefused) {
    // A marker recognised by its address, not its text: the choice of statement further down
    // compares pointers. A case must therefore name kSame itself and not repeat the literal.
    const char *const kSame = "";
    // Holds its own %1, so the statement it is appended to gets the set's id through the same arg
    // call that fills the rest.
    const char *firstSample = "(select min(id) from devicedata where deviceid=%1)";
    // Cut to the width of its field, an out-of-range number would turn into another that looks
    // ordinary: 300 in a byte becomes 44, -129 in a signed byte becomes 127, month 256 becomes 0
    // and humidity -40000 becomes 25536. The load must refuse the value instead of narrowing it.
    const struct {
        const char *what;
        QString sqlite;
        const char
            *pg; // %1: the data set's id; kSame: the same statement; nullptr: the column cannot hold it
    } cases[] = {
        {"a sample beyond 16 bits",
         QStringLiteral("update devicedata set temp=70000 where id=") + firstSample, kSame},
        {"humidity below 16 bits",
         QStringLiteral("update devicedata set humi=-40000 where id=") + firstSample, kSame},
        {"a sample that is no number",
         QStringLiteral("update devicedata set temp='warm' where id=") + firstSample, nullptr},
        {"a sample that is NULL", QStringLiteral("update devicedata set temp=NULL where id=") + firstSample,
         kSame},
        {"a sample with a fraction",
         QStringLiteral("update devicedata set temp=12.5 where id=") + firstSample, nullptr},
        {"a one-byte field beyond its byte", "update deviceattribute set iStation=300 where deviceid=%1",
         kSame},
        {"a signed byte below its range", "update deviceattribute set iTemp=-129 where deviceid=%1", kSame},
        {"a two-byte field beyond 16 bits", "update deviceattribute set product_type=70000 where deviceid=%1",
         kSame},
        {"a record text longer than its field",
         "update deviceattribute set productinf='SN-0042-LONG' where deviceid=%1",
         "update deviceattribute set productinf=convert_to('SN-0042-LONG','UTF8') where deviceid=%1"},
        {"a record field that is a text", "update deviceattribute set iHour1='one' where deviceid=%1",
         nullptr},
        {"a month beyond a byte", "update devicetotaldata set mon1=256 where deviceid=%1", kSame},
        {"a year beyond 16 bits", "update devicetotaldata set year1=40000 where deviceid=%1", kSame},
        {"a humidity flag neither 0 nor 1", "update devicetotaldata set havehumi=2 where deviceid=%1", kSame},
    };
    const status_response shown = makeRecord(40);
    tamseldevice onShow;
    fillDevice(onShow, 7, false);
    int k = 0;
    for (const auto &c : cases) {
        // The server's typed columns can't hold these values, so there is no such row to load and
        // the case applies to the file alone.
        if (engine->pg() && !c.pg)
            continue;
        // The file uses the first statement in each case. The server uses it too when marked
        // kSame, and its own otherwise, as for the text that has to be converted to bytes there.
        const QString sql = !engine->pg() || c.pg == kSame ? c.sqlite : QString::fromUtf8(c.pg);
        tamseldevice dev;
        fillDevice(dev, 20);
        const int id = store("v" + QByteArray::number(k++), makeRecord(), dev);
        ASSERT_TRUE(engine->raw(sql.arg(id))) << c.what;
        status_response rec = shown;
        tamseldevice live = onShow;
        bool ft = false, fh = true;
        EXPECT_EQ(db().load(id, rec, live, ft, fh), DbResult::Failed) << c.what;
        EXPECT_EQ(std::memcmp(&rec, &shown, sizeof rec), 0) << c.what;
        EXPECT_TRUE(live.iDowntempCount == 7 && live.temp == onShow.temp) << c.what;
        EXPECT_TRUE(!ft && fh) << c.what;
    }
}

// Rows handed out wrongly (a damaged index the start-up check does not see; a server whose table
// answers with a row twice) never show a sample in another's place: the file's rows are read from the
// table, each with its own id and data set, and the server's answer is refused.
TEST_P(BothEngines, AWrongIndexOrAnswerShowsNoSampleInAnothersPlace) {
    // The cases rely on fixed row numbers: "first" owns sample rows 1 to 20 and "second" rows 21
    // to 40. Entry 20 leading to row 25 thus reaches into the neighbour's samples, and giving
    // entry 1 to owner 2 leaves only 19 entries for the first set.
    const struct {
        const char *what;
        int entry, row,
            owner;     // the index entry of sample row `entry` leads to row `row`, under data set `owner`
        bool server;   // also on the server (a view that gives row `row` in place of `entry`)
        DbResult file; // what the file's load gives
    } cases[] = {
        {"a row handed out twice, in place of its predecessor", 11, 12, 1, true, DbResult::Ok},
        {"a row of the neighbouring data set", 20, 25, 1, false, DbResult::Ok},
        {"the first row left out", 1, 1, 2, false, DbResult::Failed},
    };
    for (const auto &c : cases) {
        if (engine->pg() && !c.server)
            continue;
        // A new engine for each case, both to drop the damage of the previous one and to make ids
        // start at 1 again, which the row numbers of the cases depend on.
        engine = std::make_unique<Engine>(GetParam());
        ASSERT_TRUE(db().open());
        tamseldevice dev;
        fillDevice(dev, 20);
        const int first = store("first", makeRecord(), dev), second = store("second", makeRecord(), dev);
        // These three assertions guard the assumption behind the cases. If ids were handed out
        // differently, the damage would hit other rows and the expectations would mean nothing.
        ASSERT_EQ(first, 1);
        ASSERT_EQ(second, 2);
        ASSERT_EQ(engine->count("select max(id) from devicedata"), 40) << c.what;
        if (engine->pg()) {
            // The table is renamed so that a view can take its name and answer the load's query.
            // For entry 11 and row 12 the join replaces id and values of row 11 by those of row
            // 12; other rows have no partner and pass unchanged. The answer still has 20 rows, so
            // counting alone would not reveal it.
            ASSERT_TRUE(engine->raw("alter table devicedata rename to devicedata_rows"));
            ASSERT_TRUE(engine->raw(
                QStringLiteral("create view devicedata as select coalesce(n.id,d.id) as id,d.deviceid,"
                               "coalesce(n.humi,d.humi) as humi,coalesce(n.temp,d.temp) as temp from "
                               "devicedata_rows d left join devicedata_rows n on d.id=%1 and n.id=%2")
                    .arg(c.entry)
                    .arg(c.row)));
        } else {
            // The file has no view in between: here the index itself is changed, and the table
            // keeps the right rows.
            ASSERT_TRUE(leadIndexEntryToRow(engine->handle(), c.entry, c.row, c.owner)) << c.what;
        }
        // Reopening runs the start-up check over the damage. It has to pass, or the load below
        // would not be the one to deal with it.
        ASSERT_TRUE(engine->reopen()) << c.what << ": the start-up check takes it";
        status_response rec = makeRecord(40);
        tamseldevice live;
        bool ft = false, fh = false;
        // The file can still deliver the right samples when it has 20 entries to start from, since
        // it reads the rows from the table. The server's answer is all there is to go by, so a
        // repeated row means refusal.
        const DbResult expected = engine->pg() ? DbResult::Failed : c.file;
        EXPECT_EQ(db().load(first, rec, live, ft, fh), expected) << c.what;
        if (expected == DbResult::Ok) {
            EXPECT_TRUE(live.iDowntempCount == 20 && live.temp == dev.temp && live.humi == dev.humi)
                << c.what;
        } else {
            // live was empty before the call, and a refused load must leave it so.
            EXPECT_EQ(live.iDowntempCount, 0) << c.what;
        }
    }
}

// A store that fails before its commit keeps nothing, and the store goes on working.
TEST_P(BothEngines, AStoreThatFailsMidwayKeepsNothing) {
    // Makes the insert of the digest fail, which comes after the name and record were written by
    // beginStore. The file may not have the digest table yet and a trigger needs its table, so it
    // is created first there.
    const bool made =
        engine->pg()
            ? engine->raw(QStringLiteral("create function refuse() returns trigger language plpgsql as "
                                         "$$begin raise exception 'refused'; end$$")) &&
                  engine->raw(QStringLiteral("create trigger refuse before insert on devicedigest for "
                                             "each row execute function refuse()"))
            : engine->raw(QString::fromLatin1(kCreateDigest)) &&
                  engine->raw(QStringLiteral("create trigger refuse before insert on devicedigest "
                                             "begin select raise(abort,'refused'); end"));
    ASSERT_TRUE(made);
    tamseldevice dev;
    fillDevice(dev, 3000);
    int id = -1;
    // The begin still succeeds because the trigger sits on a table that only finishStore writes
    // to.
    ASSERT_EQ(db().beginStore("lost", makeRecord(), &id), StoreStart::Ok);
    EXPECT_EQ(db().finishStore(id, dev), DbResult::Failed);
    // Both what beginStore wrote and what finishStore added must be gone, which holds only if the
    // two share one transaction.
    for (const char *table : {"devicelist", "deviceattribute", "devicetotaldata", "devicedata"})
        EXPECT_EQ(engine->rows(table), 0) << table;
    if (engine->pg()) { // the file makes the table with its first row
        EXPECT_EQ(engine->rows("datasetlisting"), 0);
    }
    std::vector<ListedSet> listed;
    ASSERT_TRUE(db().listing(&listed));
    EXPECT_TRUE(listed.empty());
    EXPECT_EQ(db().countName("lost"), 0);
    // The failed finish has ended the store begun, so the id no longer stands for anything that
    // can be finished.
    EXPECT_EQ(db().finishStore(id, dev), DbResult::Failed) << "a second finish without a begin";

    // The server names a trigger together with its table, the file by its name alone.
    ASSERT_TRUE(
        engine->raw(QStringLiteral("drop trigger refuse") + (engine->pg() ? " on devicedigest" : "")));
    // The same name is free again and the same device stores, so the failure left neither a
    // reserved name nor an open transaction.
    store("lost", makeRecord(), dev);
    EXPECT_EQ(engine->rows("devicedata"), 3000);
}

// A lock held by another program is waited for, then reported as busy, not as a failure.
TEST_P(BothEngines, ALockHeldElsewhereIsBusy) {
    // While the lock is held, both a begin and a removal have to report Busy, and lastFailure must
    // say the same. Callers can then offer another try instead of reporting a broken store.
    tamseldevice dev;
    fillDevice(dev, 10);
    const int kept = store("kept", makeRecord(), dev);
    ASSERT_TRUE(engine->lockElsewhere());
    int id = -1;
    EXPECT_EQ(db().beginStore("new", makeRecord(), &id), StoreStart::Busy);
    EXPECT_EQ(db().lastFailure(), DbResult::Busy);
    EXPECT_EQ(db().remove(kept), DbResult::Busy);
    engine->unlock();
    // Both refused calls are repeated once the lock is gone. The name "new" must still be free, so
    // the busy begin may not have kept any part of it.
    store("new", makeRecord(), dev);
    EXPECT_EQ(db().remove(kept), DbResult::Ok);
}

// Backs up a store with a gap in its ids, changes the store, restores, and expects the state at
// the time of the backup with the same ids, records, samples and digests.
TEST_P(BothEngines, BackupAndRestoreKeepIdsAndRows) {
    QTemporaryDir dir;
    tamseldevice dev;
    fillDevice(dev, 2000);
    const int first = store("first", fullRecord(1), dev);
    const int second = store("second", fullRecord(2), dev);
    // The removal leaves a gap before the remaining sets. A restore that numbered rows anew would
    // close it, and the ids compared below would no longer match.
    ASSERT_EQ(db().remove(first), DbResult::Ok);
    const int third = store("third", fullRecord(3), dev);

    const QString backup = dir.filePath(QStringLiteral("copy.tamseldat"));
    {
        QFile old(backup); // a backup replaces what was there
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old contents");
    }
    ASSERT_TRUE(db().backup(backup));
    EXPECT_TRUE(isrestoresource(backup));
    // The copy must be the only file left in the directory, so a helper file used while writing it
    // has to be gone or renamed by now.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("copy.tamseldat")});

    // One set is added and one removed after the backup. The restore has to undo both: it replaces
    // the contents of the store and does not merge into them.
    store("fourth", makeRecord(), dev);
    ASSERT_EQ(db().remove(second), DbResult::Ok);
    ASSERT_EQ(db().restore(backup), DbResult::Ok);
    std::vector<DataSetEntry> list;
    ASSERT_TRUE(db().list(&list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, second);
    EXPECT_EQ(list[1].id, third);
    EXPECT_EQ(list[1].name, "third");
    status_response rec;
    tamseldevice back;
    bool ft, fh;
    ASSERT_EQ(db().load(third, rec, back, ft, fh), DbResult::Ok);
    const status_response stored = fullRecord(3);
    EXPECT_EQ(std::memcmp(&rec, &stored, 159), 0);
    EXPECT_TRUE(back.temp == dev.temp);
    EXPECT_EQ(db().check(third, rec, back).kind, RecordCheck::Verified);
    // New data sets get ids after the restored ones.
    EXPECT_GT(store("fifth", makeRecord(), dev), third);
}

// Tries two sources that must be refused, one that is no database and one that is a database with
// an id out of range, and expects the single stored set to survive both.
TEST_P(BothEngines, AFailedRestoreLeavesTheStoreAsItWas) {
    QTemporaryDir dir;
    tamseldevice dev;
    fillDevice(dev, 100);
    store("kept", makeRecord(), dev);
    // A backup whose last rows hold an id no engine hands out (the server's integer columns are 32 bits).
    const QString source = dir.filePath(QStringLiteral("bad.tamseldat"));
    {
        Engine other("sqlite");
        ASSERT_TRUE(other.store().open());
        int id = -1;
        ASSERT_EQ(other.store().beginStore("other", makeRecord(), &id), StoreStart::Ok);
        ASSERT_EQ(other.store().finishStore(id, dev), DbResult::Ok);
        // 1LL << 40 is 1099511627776, far beyond a 32-bit integer. The source is made with the
        // file engine for both runs, as its columns accept such a number.
        ASSERT_TRUE(other.raw(QStringLiteral("update devicedigest set deviceid=%1").arg(1LL << 40)));
        ASSERT_TRUE(other.store().backup(source));
    }
    const QString garbage = dir.filePath(QStringLiteral("garbage.tamseldat"));
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'x'));
    }
    // restore is called even though isrestoresource would say no: it has to refuse a bad source
    // itself and not depend on the caller having asked first.
    EXPECT_EQ(db().restore(garbage), DbResult::Failed);
    EXPECT_FALSE(isrestoresource(source));
    EXPECT_EQ(db().restore(source), DbResult::Failed);
    std::vector<DataSetEntry> list;
    ASSERT_TRUE(db().list(&list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "kept");
    // The rows are counted as well as the names, since a restore that had already cleared or
    // partly filled the tables could leave the list looking right.
    EXPECT_EQ(engine->rows("devicedata"), 100);
}

// A backup may carry more than rows: a trigger that rewrites every sample stored after the restore,
// one that adds a name, a view and a table of its own. Only its rows of the store's tables arrive.
TEST_P(BothEngines, ARestoreTakesOnlyTheRowsOfABackup) {
    // Adds triggers, a view and a table to a store, backs it up and restores it. A set stored
    // afterwards shows whether a trigger came along, because it would change that set's samples or
    // add a name.
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("hostile.tamseldat"));
    tamseldevice dev;
    fillDevice(dev, 300);
    {
        Engine other("sqlite");
        ASSERT_TRUE(other.store().open());
        int id = -1;
        ASSERT_EQ(other.store().beginStore("theirs", makeRecord(), &id), StoreStart::Ok);
        ASSERT_EQ(other.store().finishStore(id, dev), DbResult::Ok);
        // The first trigger would raise each new sample by 100, that is 10.0 °C. The second
        // excludes its own name so that its insert does not set it off again. They are created
        // after "theirs" is stored and so leave that set as it was.
        for (const char *sql : {
                 "create trigger warmer after insert on devicedata begin "
                 "update devicedata set temp=temp+100 where id=new.id; end",
                 "create trigger ghost after insert on devicelist when new.name<>'ghost' begin "
                 "insert into devicelist(name) values('ghost'); end",
                 "create view recent as select * from devicelist",
                 "create table notes(text)",
             })
            ASSERT_TRUE(other.raw(QString::fromLatin1(sql))) << sql;
        ASSERT_TRUE(other.store().backup(source));
    }
    // Extra objects do not disqualify a backup: it is accepted, and only the rows are taken.
    ASSERT_TRUE(isrestoresource(source));
    ASSERT_EQ(db().restore(source), DbResult::Ok);

    const int mine = store("mine", makeRecord(), dev);
    status_response rec;
    tamseldevice back;
    bool ft, fh;
    ASSERT_EQ(db().load(mine, rec, back, ft, fh), DbResult::Ok);
    EXPECT_TRUE(std::equal(dev.temp.begin(), dev.temp.begin() + 300, back.temp.begin()));
    EXPECT_EQ(db().check(mine, rec, back).kind, RecordCheck::Verified);
    // "theirs" and "mine"; a third name would be the ghost.
    EXPECT_EQ(engine->rows("devicelist"), 2);
    // Only the file lists its objects in sqlite_master. The triggers and view must be missing
    // there, and so must the added table.
    if (!engine->pg()) {
        EXPECT_EQ(engine->count("select count(*) from sqlite_master where type in ('trigger','view') or "
                                "name='notes'"),
                  0);
    }
}

// A backup of either engine restores into the other, and back.
TEST(Engines, BackupsMoveBetweenEngines) {
    // This test needs both engines at once, so it is not parameterised and asks for the server
    // itself.
    REQUIRE_POSTGRES();
    QTemporaryDir dir;
    // The sets travel from pg to lite and from there to pg2. Comparing lite and pg2 with the
    // original data checks each direction, and the ids handed out by pg have to hold in both.
    Engine pg("postgresql"), lite("sqlite");
    ASSERT_TRUE(pg.store().open());
    ASSERT_TRUE(lite.store().open());
    tamseldevice dev;
    fillDevice(dev, 5000);
    int id = -1;
    ASSERT_EQ(pg.store().beginStore("moved", fullRecord(9), &id), StoreStart::Ok);
    ASSERT_EQ(pg.store().finishStore(id, dev), DbResult::Ok);
    // And one stored short, which keeps saying so.
    int cut = -1;
    ASSERT_EQ(pg.store().beginStore("cut", makeRecord(), &cut), StoreStart::Ok);
    ASSERT_EQ(pg.store().finishStore(cut, cutShort()), DbResult::Ok);

    const QString fromPg = dir.filePath(QStringLiteral("pg.tamseldat"));
    ASSERT_TRUE(pg.store().backup(fromPg));
    ASSERT_TRUE(isrestoresource(fromPg));
    ASSERT_EQ(lite.store().restore(fromPg), DbResult::Ok);

    Engine pg2("postgresql");
    ASSERT_TRUE(pg2.store().open());
    const QString fromLite = dir.filePath(QStringLiteral("lite.tamseldat"));
    ASSERT_TRUE(lite.store().backup(fromLite));
    ASSERT_EQ(pg2.store().restore(fromLite), DbResult::Ok);

    for (Engine *e : {&lite, &pg2}) {
        status_response rec;
        tamseldevice back;
        bool ft, fh;
        ASSERT_EQ(e->store().load(id, rec, back, ft, fh), DbResult::Ok) << e->pg();
        const status_response stored = fullRecord(9);
        EXPECT_EQ(std::memcmp(&rec, &stored, 159), 0) << e->pg();
        EXPECT_TRUE(back.temp == dev.temp && back.humi == dev.humi) << e->pg();
        EXPECT_EQ(e->store().check(id, rec, back).kind, RecordCheck::Verified) << e->pg();
        // A set stored whole reports 0 as its announced count, also after two moves; the cut one
        // below must still report 300.
        EXPECT_EQ(e->store().check(id, rec, back).announced, 0) << e->pg();
        const Reopened r = reopen(e->store(), cut);
        ASSERT_EQ(r.loaded, DbResult::Ok) << e->pg();
        EXPECT_EQ(r.check.kind, RecordCheck::Verified) << e->pg();
        EXPECT_EQ(r.check.announced, 300) << e->pg();
    }
}

namespace {
// A set whose figures the test knows: temperatures through both limits, one sensor failure, humidity.
void listingSamples(tamseldevice &dev, int n) {
    // Steps of 37 modulo 600 spread the samples over -250..349 and steps of 13 modulo 800 the
    // humidity over 100..899, so both cross their limits. Sample 1, for instance, is -213 and
    // below -20.0 °C; sample 15 is 305 and above 30.0 °C.
    fillDevice(dev, n);
    for (int i = 0; i < n; ++i) {
        dev.temp[i] = static_cast<int16_t>(-250 + (i * 37) % 600); // -25.0 .. 34.9 °C
        dev.humi[i] = static_cast<int16_t>(100 + (i * 13) % 800);
    }
    // Replaces -65, an ordinary value, by the failure mark. It must be left out of extremes, time
    // beyond limits and MKT. n has to be above 5 for the failure to lie within the set.
    dev.temp[5] = kSensorFailure;
}

// The figures worked out here, from the samples alone (limits 30.0 and -20.0 °C, 80 and 20 %RH, a
// sample a minute).
struct Expected {
    // The extremes start at the opposite ends of int so that the first valid sample replaces both.
    int high = INT_MIN, low = INT_MAX, humiHigh = INT_MIN, humiLow = INT_MAX;
    long long beyond = 0, humiBeyond = 0;
    double mkt = 0;
};
// Works the figures out a second time, independently of the store's own code. activation is
// divided by a temperature in kelvin and so is itself in kelvin. At least one valid temperature is
// needed, as the mean is taken over valid.
Expected expectedOf(const tamseldevice &dev, int n, double activation) {
    Expected e;
    double sum = 0;
    int valid = 0;
    for (int i = 0; i < n; ++i) {
        const int h = dev.humi[i];
        e.humiHigh = std::max(e.humiHigh, h);
        e.humiLow = std::min(e.humiLow, h);
        // Humidity is handled before the temperature is looked at, so a failed temperature sensor
        // does not cost the sample its humidity. A value exactly on a limit counts as beyond, with
        // 60 seconds for each sample.
        e.humiBeyond += (h >= 800 || h <= 200) ? 60 : 0;
        const int t = dev.temp[i];
        if (t == kSensorFailure)
            continue;
        e.high = std::max(e.high, t);
        e.low = std::min(e.low, t);
        e.beyond += (t >= 300 || t <= -200) ? 60 : 0;
        // Samples are tenths of a degree: -250 is -25.0 °C, or 248.15 K.
        sum += std::exp(-activation / (t / 10.0 + 273.15));
        ++valid;
    }
    // Mean kinetic temperature: the mean of the exponentials is turned back into a temperature and
    // then into °C. With equal samples it gives back that same temperature; otherwise the warmer
    // ones weigh more than in a plain mean.
    e.mkt = activation / -std::log(sum / valid) - 273.15;
    return e;
}
} // namespace

// The listing row is written with the set, holds its figures, and a set stored before the listing was
// kept (or whose row does not read back whole, or was listed at another activation) is computed from
// its rows once and listed from then on.
TEST_P(BothEngines, TheListingHoldsEachSetsFiguresAndListsOlderSetsOnce) {
    // Taken before and after the store, these two times enclose the moment the listing row must
    // carry.
    const long long before = QDateTime::currentSecsSinceEpoch();
    tamseldevice dev;
    listingSamples(dev, 300);
    const int a = store("a", makeRecord(42), dev);
    const long long after = QDateTime::currentSecsSinceEpoch();
    tamseldevice small;
    fillDevice(small, 4, false);
    const int b = store("b", makeRecord(40), small);
    const int c = store("c", makeRecord(42), dev);

    std::vector<ListedSet> rows;
    ASSERT_TRUE(db().listing(&rows));
    ASSERT_EQ(rows.size(), 3u);
    const ListedSet &r = rows[0];
    // 10000 is the activation at which the listing is expected to have been computed when the set
    // was stored.
    const Expected e = expectedOf(dev, 300, 10000.0);
    EXPECT_TRUE(r.listed);
    EXPECT_EQ(r.id, a);
    EXPECT_EQ(r.name, "a");
    EXPECT_EQ(r.number, "SN-0042");
    EXPECT_EQ(r.model, 42);
    EXPECT_EQ(r.records, 300);
    EXPECT_EQ(r.first, "2024-03-01T10:00:00+01:00");
    // 300 samples a minute apart span 299 minutes, or 4 hours 59, so the last is at 14:59 and not
    // at 15:00.
    EXPECT_EQ(r.last, "2024-03-01T14:59:00+01:00");
    EXPECT_EQ(r.tempHigh, e.high);
    EXPECT_EQ(r.tempLow, e.low);
    EXPECT_EQ(r.humiHigh, e.humiHigh);
    EXPECT_EQ(r.humiLow, e.humiLow);
    EXPECT_EQ(r.tempBeyondSeconds, e.beyond);
    EXPECT_EQ(r.humiBeyondSeconds, e.humiBeyond);
    ASSERT_TRUE(r.mkt.has_value());
    EXPECT_NEAR(*r.mkt, e.mkt, 1e-9);
    EXPECT_EQ(r.digest, RecordCheck::Verified);
    ASSERT_TRUE(r.storedAt.has_value());
    EXPECT_GE(*r.storedAt, before);
    EXPECT_LE(*r.storedAt, after);
    EXPECT_TRUE(rows[1].listed);
    EXPECT_FALSE(rows[1].humiHigh.has_value()) << "no humidity: no humidity figures";
    EXPECT_FALSE(rows[1].humiBeyondSeconds.has_value());

    // b as stored by an older version: no listing row, no digest. c's row damaged: another set's
    // name, then a figure without its partners.
    ASSERT_TRUE(engine->raw(QStringLiteral("delete from datasetlisting where deviceid=%1").arg(b)));
    ASSERT_TRUE(engine->raw(QStringLiteral("delete from devicedigest where deviceid=%1").arg(b)));
    // The row of c is complete in itself but carries the name of a, so it can't be trusted to
    // describe c.
    ASSERT_TRUE(engine->raw(QStringLiteral("update datasetlisting set name='a' where deviceid=%1").arg(c)));
    rows.clear();
    // listing only reads: it marks b and c as not listed and leaves computing them to fillListing.
    ASSERT_TRUE(db().listing(&rows));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[0].listed);
    EXPECT_FALSE(rows[1].listed);
    EXPECT_EQ(rows[1].name, "b") << "an unlisted set keeps its name";
    EXPECT_FALSE(rows[2].listed) << "a row under another name stands for no set";

    std::vector<std::pair<int, int>> progress;
    // fillListing works out the sets that have no usable row, stores their rows and calls back
    // after each with the number done and the total. Returning true lets it go on.
    ASSERT_TRUE(fillListing(db(), 10000.0, &rows, [&](int done, int total) {
        progress.emplace_back(done, total);
        return true;
    }));
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}})) << "only the two not listed";
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[1].listed);
    EXPECT_EQ(rows[1].records, 4);
    // The digest row of b was deleted above, so there is nothing to compare with; this is reported
    // as NoDigest and not as a change.
    EXPECT_EQ(rows[1].digest, RecordCheck::NoDigest);
    EXPECT_EQ(rows[1].storedAt, std::nullopt) << "when it was stored is not known";
    EXPECT_EQ(rows[2].tempHigh, e.high);
    EXPECT_EQ(rows[2].digest, RecordCheck::Verified);
    std::vector<ListedSet> again;
    ASSERT_TRUE(db().listing(&again));
    for (const ListedSet &x : again)
        EXPECT_TRUE(x.listed) << x.name.constData() << ": kept once computed";
    // Still one row for each set: the damaged row of c was replaced, not joined by a second one.
    EXPECT_EQ(engine->rows("datasetlisting"), 3);

    // A highest temperature without a lowest is a row that does not read back whole. rows still
    // holds the earlier good figures, so the single step reported below shows that fillListing
    // goes by what is stored and not by what it is passed.
    ASSERT_TRUE(
        engine->raw(QStringLiteral("update datasetlisting set templow=null where deviceid=%1").arg(a)));
    progress.clear();
    ASSERT_TRUE(fillListing(db(), 10000.0, &rows, [&](int done, int total) {
        progress.emplace_back(done, total);
        return true;
    }));
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 1}}));
    EXPECT_EQ(rows[0].tempLow, e.low);

    // Another activation energy: every MKT again; a stop keeps what was computed.
    progress.clear();
    // With another activation each of the three sets is out of date. The callback returns false at
    // the second, so a and b are kept at 12000 while c stays at 10000, which the listingCurrent
    // checks below confirm.
    ASSERT_TRUE(fillListing(db(), 12000.0, &rows, [&](int done, int total) {
        progress.emplace_back(done, total);
        return done < 2;
    }));
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}}));
    EXPECT_NEAR(*rows[0].mkt, expectedOf(dev, 300, 12000.0).mkt, 1e-9);
    EXPECT_TRUE(listingCurrent(rows[1], 12000.0));
    EXPECT_FALSE(listingCurrent(rows[2], 12000.0));

    ASSERT_EQ(db().remove(a), DbResult::Ok);
    EXPECT_EQ(engine->count(QStringLiteral("select count(*) from datasetlisting where deviceid=%1").arg(a)),
              0);
}

// The count the logger announced goes with a set stored short: read back with it, listed, removed with
// it and carried by a backup; a whole download keeps none.
TEST_P(BothEngines, ASetStoredShortKeepsTheCountTheLoggerAnnounced) {
    // 120 samples of an announced 300, next to a whole set of the same 120 samples, so that only
    // the announced count sets them apart.
    const int cut = store("cut", makeRecord(), cutShort());
    tamseldevice whole;
    fillDevice(whole, 120);
    const int full = store("whole", makeRecord(), whole);
    // Only the short set has a row here; for a whole one the missing row itself says that nothing
    // is lacking.
    EXPECT_EQ(engine->rows("deviceshortfall"), 1);

    for (const auto &[id, announced] : {std::pair{cut, 300}, std::pair{full, 0}}) {
        const Reopened r = reopen(db(), id);
        ASSERT_EQ(r.loaded, DbResult::Ok) << id;
        // Being short is no damage: the digest covers what arrived, so the check gives Verified
        // and the shortfall is told through announced alone.
        EXPECT_EQ(r.check.kind, RecordCheck::Verified) << "the rows are what was stored";
        EXPECT_EQ(r.check.announced, announced) << id;
    }
    std::vector<ListedDataSet> listed;
    ASSERT_TRUE(db().summaries(&listed));
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].records, 120);
    EXPECT_EQ(listed[0].announced, 300);
    EXPECT_EQ(listed[1].announced, 0);

    QTemporaryDir dir;
    const QString backup = dir.filePath(QStringLiteral("copy.tamseldat"));
    ASSERT_TRUE(db().backup(backup));
    // The set is removed along with its count before the restore, so the 300 read afterwards can
    // only come from the backup.
    ASSERT_EQ(db().remove(cut), DbResult::Ok);
    EXPECT_EQ(engine->rows("deviceshortfall"), 0);
    ASSERT_TRUE(isrestoresource(backup));
    ASSERT_EQ(db().restore(backup), DbResult::Ok);
    const Reopened r = reopen(db(), cut);
    ASSERT_EQ(r.loaded, DbResult::Ok);
    EXPECT_EQ(r.check.kind, RecordCheck::Verified);
    EXPECT_EQ(r.check.announced, 300);
}

// A count no store writes for the set (no more than arrived, none, beyond what its logger can
// announce, twice) was edited in: the set does not load, and a backup holding it does not restore.
TEST_P(BothEngines, AnAnnouncedCountNoStoreWritesIsRefused) {
    // The short sets hold 120 samples, so a believable count lies above 120 and within the
    // logger's capacity. The edits go to 100 and to exactly 120 below, to 16001 above, and to
    // values that are no count at all.
    const struct {
        const char *what;
        const char *sql; // %1: the set's id
        bool server;     // the server's integer column can hold it
        bool loads;      // the set itself still loads (the row is another's)
    } cases[] = {
        {"fewer than arrived", "update deviceshortfall set announced=100 where deviceid=%1", true, false},
        {"as many as arrived", "update deviceshortfall set announced=120 where deviceid=%1", true, false},
        {"negative", "update deviceshortfall set announced=-300 where deviceid=%1", true, false},
        {"beyond the logger's capacity", "update deviceshortfall set announced=16001 where deviceid=%1", true,
         false},
        {"beyond any logger", "update deviceshortfall set announced=2147483647 where deviceid=%1", true,
         false},
        {"no number", "update deviceshortfall set announced='many' where deviceid=%1", false, false},
        {"NULL", "update deviceshortfall set announced=NULL where deviceid=%1", true, false},
        {"a second count", "insert into deviceshortfall(deviceid,announced) values(%1,200)", true, false},
        {"a count of no stored set", "insert into deviceshortfall(deviceid,announced) values(%1+1000,300)",
         true, true},
    };
    QTemporaryDir dir;
    tamseldevice kept;
    fillDevice(kept, 50);
    // An undamaged set that has to outlast each refused restore.
    store("kept", makeRecord(), kept);
    int k = 0;
    for (const auto &c : cases) {
        if (engine->pg() && !c.server)
            continue;
        const int id = store("edited" + QByteArray::number(k++), makeRecord(), cutShort());
        ASSERT_TRUE(engine->raw(QString::fromLatin1(c.sql).arg(id))) << c.what;
        // A row under an id that belongs to no set does not concern this one, so the set still
        // loads, though the backup as a whole is refused further down.
        EXPECT_EQ(reopen(db(), id).loaded, c.loads ? DbResult::Ok : DbResult::Failed) << c.what;

        const QString backup = dir.filePath(QStringLiteral("edited%1.tamseldat").arg(k));
        // The backup itself succeeds and copies the edited row as it stands. Judging the contents
        // is left to isrestoresource and restore.
        ASSERT_TRUE(db().backup(backup)) << c.what;
        EXPECT_FALSE(isrestoresource(backup)) << c.what;
        ASSERT_EQ(db().remove(id), DbResult::Ok) << c.what;
        // Removing the set does not reach the row filed under its id plus 1000. Left there, it
        // would go into the backups of later cases and have them refused for the wrong reason.
        ASSERT_TRUE(engine->raw(QStringLiteral("delete from deviceshortfall where deviceid>%1").arg(id)));
        EXPECT_EQ(db().restore(backup), DbResult::Failed) << c.what;
        std::vector<DataSetEntry> list;
        ASSERT_TRUE(db().list(&list));
        ASSERT_EQ(list.size(), 1u) << c.what << ": the store is as it was";
        EXPECT_EQ(list[0].name, "kept");
    }
}

// The digest covers the count kept with a set stored short: a count changed to another the store
// could have written, or removed, no longer gives it (the digest of a whole set is what it always was).
TEST_P(BothEngines, TheDigestCoversTheAnnouncedCount) {
    // 250 lies between the 120 that arrived and the capacity, so the load has no ground to refuse
    // it; with the row removed the set looks whole. In both cases only the digest can tell that
    // something was changed.
    const struct {
        const char *what;
        const char *sql; // %1: the set's id
    } cases[] = {
        {"another count", "update deviceshortfall set announced=250 where deviceid=%1"},
        {"the count removed", "delete from deviceshortfall where deviceid=%1"},
    };
    int k = 0;
    for (const auto &c : cases) {
        const int id = store("cut" + QByteArray::number(k++), makeRecord(), cutShort());
        // Verified before the edit, so the Changed below is due to the edit alone.
        ASSERT_EQ(reopen(db(), id).check.kind, RecordCheck::Verified) << c.what;
        ASSERT_TRUE(engine->raw(QString::fromLatin1(c.sql).arg(id))) << c.what;
        const Reopened r = reopen(db(), id);
        ASSERT_EQ(r.loaded, DbResult::Ok) << c.what;
        EXPECT_EQ(r.check.kind, RecordCheck::Changed) << c.what;
    }
    tamseldevice whole;
    fillDevice(whole, 120);
    const int id = store("whole", makeRecord(), whole);
    status_response rec;
    tamseldevice back;
    bool ft, fh;
    ASSERT_EQ(db().load(id, rec, back, ft, fh), DbResult::Ok);
    // The stored digest of a whole set equals the one worked out from its record and samples, with
    // no announced count mixed in. Sets whose digests were made that way therefore keep passing
    // the check.
    EXPECT_EQ(db().check(id, rec, back).stored, recordDigest(makeRecord(), whole));
}
