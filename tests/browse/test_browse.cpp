// The stored-set browser's table: the order of each column, the filter, the texts of missing values,
// and a real database of many sets read through its listing.
#include "browse/StoredSetsModel.h"
#include "core/mytamsel.h"
#include "store/DataStore.h"
#include "tests/store/StoreFixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {
// The record count drives several columns at once: with 10 records and a high of -50, the id is
// 1010, the number "N10", the time beyond limits 600 s, and the stored time 1700000010. Changing a
// count therefore moves a set in more than one sort order.
ListedSet listed(const char *name, int records, std::optional<int> high, const char *first,
                 const char *user = "") {
    ListedSet r;
    r.id = records + 1000;
    r.name = name;
    r.listed = true;
    r.number = QStringLiteral("N%1").arg(records);
    r.user = QString::fromUtf8(user);
    r.records = records;
    r.first = r.last = QString::fromLatin1(first);
    r.tempHigh = high;
    if (high)
        r.tempLow = r.tempAverage = *high - 50;
    // The maximum is held in tenths of a degree but this figure in whole degrees, so -50 becomes
    // -5.0; without a maximum both stay unset.
    r.mkt = high ? std::optional<double>(*high / 10.0) : std::nullopt;
    r.activation = 10000;
    r.tempBeyondSeconds = records * 60;
    r.digest = RecordCheck::Verified;
    r.storedAt = 1700000000 + records;
    return r;
}

// The names in the order the filter shows them.
QStringList shown(const StoredSetsFilter &f) {
    QStringList names;
    // Rows are read through the filter's own index, so names come out in displayed order and
    // rejected rows are absent.
    for (int i = 0; i < f.rowCount(); ++i)
        names << f.index(i, StoredSetsModel::Name).data().toString();
    return names;
}
} // namespace

TEST(StoredSets, EachColumnSortsByItsValueWithMissingValuesFirst) {
    StoredSetsModel model;
    StoredSetsFilter filter;
    filter.setSourceModel(&model);
    ListedSet unlisted;
    unlisted.id = 1;
    unlisted.name = "pending";
    // Texts that sort otherwise than the values: 9 and 10 records, -5.0 and 3.0 °C, an offset that is
    // not the order of the clock.
    model.setRows({listed("b", 10, -50, "2024-03-01T10:00:00+01:00"),
                   listed("A", 9, 30, "2024-03-31T09:00:00+02:00"),
                   listed("c", 100, std::nullopt, "2024-03-31T08:00:00+02:00"), unlisted});
    // Beyond depends on more than its own figure: "c" carries 6000 s, the longest time, yet is
    // expected among the missing values because it has no maximum temperature. "A" (540 s) and "b"
    // (600 s) follow by value. "pending" comes last only under Name, the one column here for which
    // it has a value.
    const struct {
        StoredSetsModel::Column column;
        QStringList ascending;
    } cases[] = {
        {StoredSetsModel::Name, {"A", "b", "c", "pending"}},
        {StoredSetsModel::Records, {"pending", "A", "b", "c"}},
        {StoredSetsModel::Highest, {"pending", "c", "b", "A"}},
        {StoredSetsModel::Mkt, {"pending", "c", "b", "A"}},
        {StoredSetsModel::Beyond, {"pending", "c", "A", "b"}},
        {StoredSetsModel::Stored, {"pending", "A", "b", "c"}},
        {StoredSetsModel::First, {"pending", "b", "c", "A"}},
    };
    for (const auto &c : cases) {
        filter.sort(c.column, Qt::AscendingOrder);
        EXPECT_EQ(shown(filter), c.ascending) << c.column;
    }
}

TEST(StoredSets, TheFilterWantsEveryWordInTheNameNumberOrUserText) {
    StoredSetsModel model;
    StoredSetsFilter filter;
    filter.setSourceModel(&model);
    model.setRows({listed("freezer.1", 1, 10, "2024-01-01T00:00:00", "Room 3"),
                   listed("freezer.2", 2, 10, "2024-01-01T00:00:00", "Room 31"),
                   listed("cold.3", 3, 10, "2024-01-01T00:00:00", "Lab")});
    // Words match as parts of a field, ignoring case, and may be found in different fields. "room
    // 3" accepts "Room 31" because it contains both words, while "room31" fails on the space.
    // "freezer  lab" finds no set holding both, and blank input keeps every row in source order.
    const struct {
        const char *words;
        QStringList names;
    } cases[] = {
        {"", {"freezer.1", "freezer.2", "cold.3"}},
        {"FREEZER", {"freezer.1", "freezer.2"}},
        {"room 3", {"freezer.1", "freezer.2"}},
        {"room31", {}},
        {"n3", {"cold.3"}},
        {"freezer  lab", {}},
        {"  ", {"freezer.1", "freezer.2", "cold.3"}},
    };
    for (const auto &c : cases) {
        filter.setWords(QString::fromUtf8(c.words));
        EXPECT_EQ(shown(filter), c.names) << c.words;
    }
}

TEST(StoredSets, MissingValuesSayWhy) {
    mytamsel::setLanguage(QStringLiteral("en"));
    ListedSet r = listed("x", 0, std::nullopt, "");
    // The helper gives an empty text and a stored time even for an empty set, so these are cleared
    // by hand to count as missing.
    r.first = r.last = QString();
    r.mkt.reset();
    r.storedAt.reset();
    r.digest = RecordCheck::NoDigest;
    ListedSet f = listed("y", 5, -12, "2024-03-01T10:00:00+01:00");
    // The flag changes only the unit shown: -12 reads as -1.2 °F, with no conversion from Celsius.
    f.fahrenheit = true;
    f.humiHigh = 655;
    f.humiBeyondSeconds = 3725;
    // Hours run on past a day: 90061 s is 25 h, 1 min and 1 s, shown as 25:01:01.
    f.tempBeyondSeconds = 90061;
    using M = StoredSetsModel;
    EXPECT_EQ(M::text(r, M::First), msg("msg521"));
    EXPECT_EQ(M::text(r, M::Highest), msg("msg521"));
    EXPECT_EQ(M::text(r, M::Mkt), msg("msg521"));
    EXPECT_EQ(M::text(r, M::Stored), msg("msg522"));
    EXPECT_EQ(M::text(r, M::Digest), msg("msg517"));
    EXPECT_EQ(M::text(f, M::Highest), QStringLiteral("-1.2 °F / 65.5 %RH"));
    EXPECT_EQ(M::text(f, M::Beyond), QStringLiteral("25:01:01 / 01:02:05"));
    // The clock time is shown as recorded; the +01:00 offset is dropped, not applied.
    EXPECT_EQ(M::text(f, M::First), QStringLiteral("2024-03-01 10:00:00"));
    r.listed = false;
    EXPECT_EQ(M::text(r, M::Name), QStringLiteral("x"));
    EXPECT_EQ(M::text(r, M::Records), msg("msg520")) << "a set not listed yet shows no figure";
    EXPECT_EQ(M::text(r, M::Records, true), msg("msg519"));
}

// Many sets on a real file, some stored before the listing was kept: the table fills from the listing,
// and the older ones are listed from their rows.
TEST(StoredSets, ADatabaseOfManySetsFillsTheTable) {
    QTemporaryDir dir;
    sqlite3 *db = nullptr;
    const QString path = dir.filePath(QStringLiteral("tamsellog.db"));
    ASSERT_TRUE(createdatabase(path, &db));
    sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    SqliteStore store(&db, path);
    ASSERT_TRUE(store.open());
    tamseldevice dev;
    constexpr int kSets = 200;
    for (int k = 0; k < kSets; ++k) {
        // Sizes cycle from 5 to 11 records, so the count can be worked out again from the set's
        // name at the end.
        fillDevice(dev, 5 + k % 7);
        // The descending sort by highest value below relies on this sample rising with k.
        dev.temp[0] = static_cast<int16_t>(k);
        int id = -1;
        ASSERT_EQ(store.beginStore("room" + QByteArray::number(k), makeRecord(42), &id), StoreStart::Ok);
        ASSERT_EQ(store.finishStore(id, dev), DbResult::Ok);
    }
    // Any 200 consecutive ids hold exactly 20 multiples of ten, so the expected count does not
    // depend on the first id.
    ASSERT_EQ(
        sqlite3_exec(db, "delete from datasetlisting where deviceid % 10 = 0", nullptr, nullptr, nullptr),
        SQLITE_OK);

    std::vector<ListedSet> rows;
    ASSERT_TRUE(store.listing(&rows));
    StoredSetsModel model;
    StoredSetsFilter filter;
    filter.setSourceModel(&model);
    model.setRows(rows);
    EXPECT_EQ(model.rowCount(), kSets);
    int unlisted = 0;
    for (const ListedSet &r : model.rows())
        unlisted += r.listed ? 0 : 1;
    EXPECT_EQ(unlisted, kSets / 10);

    ASSERT_TRUE(fillListing(store, 10000.0, &rows));
    model.setRows(rows);
    // This matches "room19" and "room190" to "room199", eleven sets; "room119" lacks the unbroken
    // text.
    filter.setWords(QStringLiteral("room19"));
    filter.sort(StoredSetsModel::Highest, Qt::DescendingOrder);
    EXPECT_EQ(shown(filter), QStringList({"room199", "room198", "room197", "room196", "room195", "room194",
                                          "room193", "room192", "room191", "room190", "room19"}));
    for (int i = 0; i < filter.rowCount(); ++i) {
        // A filtered and sorted row number is not the model's, so it must be mapped back before
        // the set is looked up.
        const ListedSet &r = model.row(filter.mapToSource(filter.index(i, 0)).row());
        EXPECT_TRUE(r.listed) << r.name.constData();
        // Dropping "room" leaves k: "room190" gives 190 % 7 = 1, hence 6 records.
        EXPECT_EQ(r.records, 5 + r.name.mid(4).toInt() % 7) << r.name.constData();
    }
    // The connection is closed before the temporary directory goes out of scope and deletes the
    // file.
    sqlite3_close(db);
}
