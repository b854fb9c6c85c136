// A fuzz target over whole database files: each input is a file the program may be given as its
// database or as a backup. It is opened, listed, every data set loaded and its digest checked, and the
// file checked as a restore source and restored. Whatever the file holds, nothing may crash, and a
// load that succeeds may show only values the file holds: every figure of the loaded data set is
// compared with the rows read again from the tables themselves (never through an index).
//
// Built with libFuzzer (TAMSEL_LIBFUZZER, clang) it is an ordinary fuzz target. Otherwise it is its own
// driver: it makes seed files with the store (data sets with and without humidity, a damaged index,
// a backup carrying a trigger), mutates them byte by byte and row by row for a time budget, and writes
// an input that breaks the rule to a file and fails. See --help.
#include "core/OutputFiles.h"
#include "logger/status_response.h"
#include "logger/tamseldevice.h"
#include "store/AttributeColumns.h"
#include "store/DataStore.h"
#include "store/FileCheck.h"
#include "store/SqliteDatabase.h"
#include "tests/store/StoreFixture.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
QTemporaryDir &workDir() {
    static QTemporaryDir dir;
    return dir;
}

// What broke the rule, for the driver's report.
QByteArray &broken() {
    static QByteArray what;
    return what;
}
[[noreturn]] void fail(const QByteArray &what) {
    broken() = what;
#ifdef TAMSEL_LIBFUZZER
    std::fprintf(stderr, "fuzz_database: %s\n", what.constData());
    std::abort();
#else
    throw std::runtime_error(what.toStdString());
#endif
}

bool writeFile(const QString &path, const uint8_t *data, size_t size) {
    for (const QString &f : databaseFiles(path))
        QFile::remove(f);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) &&
           f.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size);
}

// The file's own rows of one data set, read from the tables in row order.
struct Rows {
    sqlite3 *db = nullptr;
    explicit Rows(const QString &path) {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
            SQLITE_OK) {
            sqlite3_close(db);
            db = nullptr;
        }
    }
    ~Rows() { sqlite3_close(db); }
    // Each row as its integer values (nullopt where a value is no integer) and its texts.
    struct Row {
        std::vector<std::optional<long long>> ints;
        std::vector<QByteArray> bytes;
    };
    std::vector<Row> of(const QByteArray &sql, int id) const {
        std::vector<Row> rows;
        sqlite3_stmt *st = nullptr;
        if (!db || sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
            fail("the file's rows cannot be read again: " + sql);
        sqlite3_bind_int(st, 1, id);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            Row r;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                r.ints.push_back(sqlite3_column_type(st, c) == SQLITE_INTEGER
                                     ? std::optional<long long>(sqlite3_column_int64(st, c))
                                     : std::nullopt);
                const auto *p = static_cast<const char *>(sqlite3_column_blob(st, c));
                r.bytes.emplace_back(p, sqlite3_column_bytes(st, c));
            }
            rows.push_back(std::move(r));
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            fail("the file's rows cannot be read again: " + sql);
        return rows;
    }
};

bool is(const std::optional<long long> &v, long long want) {
    return v && *v == want;
}

// The rule: every figure of the loaded data set id is the one its rows in the file hold.
void holdsOnlyWhatTheFileHolds(const QString &path, int id, const status_response &rec,
                               const tamseldevice &dev) {
    const Rows file(path);
    const auto record =
        file.of("select " + attributeColumnList() + " from deviceattribute not indexed where deviceid=?", id);
    if (record.size() != 1)
        fail("a data set loaded without exactly one record row");
    const auto *bytes = reinterpret_cast<const uint8_t *>(&rec);
    int col = 2;
    for (const AttributeColumn &c : kAttributeColumns) {
        const uint8_t *p = bytes + c.offset;
        const auto &v = record[0].ints[col];
        const bool same = c.kind == AttributeColumn::Text
                              ? QByteArray(reinterpret_cast<const char *>(p), c.size) ==
                                        record[0].bytes[col].leftJustified(c.size, '\0', true) &&
                                    record[0].bytes[col].size() <= c.size
                          : c.kind == AttributeColumn::Signed8   ? is(v, static_cast<int8_t>(*p))
                          : c.kind == AttributeColumn::Unsigned8 ? is(v, *p)
                                                                 : is(v, be16u(p));
        if (!same)
            fail(QByteArray("record field ") + c.name + " is not the file's");
        ++col;
    }
    const auto header =
        file.of("select data_number,year1,mon1,day1,hour1,min1,sec1,havehumi from devicetotaldata "
                "not indexed where deviceid=?",
                id);
    if (header.size() != 1)
        fail("a data set loaded without exactly one header row");
    const auto &h = header[0].ints;
    if (!is(h[1], dev.year) || !is(h[2], dev.mon) || !is(h[3], dev.day) || !is(h[4], dev.hour) ||
        !is(h[5], dev.min) || !is(h[6], dev.sec) || !is(h[7], dev.havehumi))
        fail("the header is not the file's");
    // The samples are the file's rows of the data set, one after the other as the file keeps them. (A
    // row the table holds beyond the header's count, which the index does not lead to, may stay out
    // before the first or after the last one shown.)
    const auto samples =
        file.of("select humi,temp from devicedata not indexed where deviceid=? order by id", id);
    if (!h[0] || dev.iDowntempCount != std::min<long long>(*h[0], tamseldevice::kCapacity))
        fail("a data set loaded with another number of samples than its header counts");
    if (dev.iDownhumiCount != (dev.havehumi ? dev.iDowntempCount : 0))
        fail("the humidity count is not the file's");
    const auto sameFrom = [&](size_t from) {
        for (int i = 0; i < dev.iDowntempCount; ++i)
            if (!is(samples[from + i].ints[1], dev.temp[i]) ||
                (dev.havehumi && !is(samples[from + i].ints[0], dev.humi[i])))
                return false;
        return true;
    };
    bool found = dev.iDowntempCount == 0;
    for (size_t from = 0; !found && from + size_t(dev.iDowntempCount) <= samples.size(); ++from)
        found = sameFrom(from);
    if (!found)
        fail("the samples are not the file's rows of the data set, in its order");
}

// The digest check vouches only with the digest the file holds.
void checksOnlyWithTheFilesDigest(const QString &path, int id, const RecordCheck &check) {
    if (check.kind != RecordCheck::Verified && check.kind != RecordCheck::Changed)
        return;
    const auto digests =
        Rows(path).of("select sha256 from devicedigest not indexed where deviceid=? order by rowid", id);
    if (digests.empty() || QByteArray::fromHex(digests.back().bytes[0]) != check.stored)
        fail("the digest checked against is not the file's");
}

// Opens the file as the program's database; lists it and loads every data set (at most a few dozen).
// Opening reads only the catalogue, and the program reads a file while the check of every page runs:
// loads from a file that check finds damaged must not crash, and are no longer compared with the rows
// (which may not read back), since the program stops using that file once its check has told.
void useAsDatabase(const QString &path) {
    const bool sound = checkdatabasefile(path, {}) == FileCheck::Passed;
    sqlite3 *db = nullptr;
    {
        SqliteStore store(&db, path);
        store.open();
        std::vector<DataSetEntry> entries;
        std::vector<ListedDataSet> summaries;
        if (db && store.list(&entries) && store.summaries(&summaries)) {
            if (entries.size() > 40)
                entries.resize(40);
            for (const DataSetEntry &e : entries) {
                int id = -1;
                QByteArray found;
                if (store.find(&e.name, &id, &found) != DbResult::Ok)
                    continue;
                status_response rec{};
                auto dev = std::make_unique<tamseldevice>(tamseldevice::WorkingCopy{});
                bool failTemp = false, failHumi = false;
                if (store.load(id, rec, *dev, failTemp, failHumi) != DbResult::Ok)
                    continue;
                const RecordCheck check = store.check(id, rec, *dev);
                if (!sound)
                    continue;
                holdsOnlyWhatTheFileHolds(path, id, rec, *dev);
                checksOnlyWithTheFilesDigest(path, id, check);
            }
        }
    }
    sqlite3_close(db);
}

// Checks the file as a restore source; one that is taken is restored into a database of the program's
// and must arrive with the rows of its tables as they are, and load as the file's.
void useAsBackup(const QString &path) {
    if (!isrestoresource(path))
        return;
    const QString target = workDir().filePath(QStringLiteral("restored.db"));
    for (const QString &f : databaseFiles(target))
        QFile::remove(f);
    sqlite3 *db = nullptr;
    if (!createdatabase(target, &db)) {
        sqlite3_close(db);
        fail("a fresh database did not open");
    }
    if (restoredatabase(path, db) != DbResult::Ok) {
        sqlite3_close(db);
        fail("a file taken as a restore source could not be restored");
    }
    sqlite3_close(db);
    const Rows from(path), to(target);
    for (const char *table : {"devicelist", "deviceattribute", "devicetotaldata", "devicedata"}) {
        const QByteArray sql =
            QByteArray("select * from ") + table + " not indexed where ?1 = ?1 order by id";
        const auto a = from.of(sql, 0), b = to.of(sql, 0);
        bool same = a.size() == b.size();
        for (size_t i = 0; same && i < a.size(); ++i)
            same = a[i].ints == b[i].ints && a[i].bytes == b[i].bytes;
        if (!same)
            fail(QByteArray("the restored ") + table + " is not the backup's");
    }
    useAsDatabase(target);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString path = workDir().filePath(QStringLiteral("input.db"));
    if (!writeFile(path, data, size))
        return 0;
    useAsBackup(path); // looks at the file read-only first, as the window does
    useAsDatabase(path);
    return 0;
}

#ifndef TAMSEL_LIBFUZZER
namespace {
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool exec(sqlite3 *db, const QByteArray &sql) {
    return sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The seed files: databases as the store writes them, and the damaged and hostile kinds the tests know.
std::vector<QByteArray> seeds() {
    std::vector<QByteArray> out;
    const QString path = workDir().filePath(QStringLiteral("seed.db"));
    auto make = [&](const std::function<void(sqlite3 *)> &edit) {
        for (const QString &f : databaseFiles(path))
            QFile::remove(f);
        sqlite3 *db = nullptr;
        if (!createdatabase(path, &db))
            return;
        const struct {
            const char *name;
            int n, model;
            bool humi;
        } sets[] = {{"cold.1", 24, 42, true}, {"dry", 12, 40, false}, {"empty", 0, 41, true}};
        for (const auto &s : sets) {
            tamseldevice dev;
            fillDevice(dev, s.n, s.humi);
            if (s.n > 2)
                dev.temp[2] = kSensorFailure;
            int id = -1;
            if (startstore(db, s.name, makeRecord(s.model), &id) == StoreStart::Ok)
                savedatalog(db, id, dev);
        }
        edit(db);
        sqlite3_close(db);
        out.push_back(readFile(path));
    };
    make([](sqlite3 *) {});
    make([](sqlite3 *db) { leadIndexEntryToRow(db, 11, 12); });
    make([](sqlite3 *db) { leadIndexEntryToRow(db, 24, 26); });
    make([](sqlite3 *db) {
        exec(db,
             "create trigger warmer after insert on devicedata begin update devicedata set temp=temp+1; end;"
             "create view recent as select * from devicelist; create table notes(text)");
    });
    make([](sqlite3 *db) { exec(db, "drop table devicedigest"); });
    out.emplace_back();
    out.push_back(QByteArray(4096, 'x'));
    return out;
}

// A statement that changes a seed's rows as a hand edit or a hostile backup might.
QByteArray rowEdit(std::mt19937_64 &rng) {
    static const char *const targets[][2] = {
        {"devicedata", "temp"},
        {"devicedata", "humi"},
        {"devicedata", "deviceid"},
        {"devicedata", "id"},
        {"devicetotaldata", "data_number"},
        {"devicetotaldata", "year1"},
        {"devicetotaldata", "mon1"},
        {"devicetotaldata", "havehumi"},
        {"devicetotaldata", "deviceid"},
        {"deviceattribute", "iStation"},
        {"deviceattribute", "iTemp"},
        {"deviceattribute", "product_type"},
        {"deviceattribute", "userinf"},
        {"deviceattribute", "productinf"},
        {"deviceattribute", "deviceid"},
        {"devicelist", "id"},
        {"devicelist", "name"},
        {"devicedigest", "sha256"},
        {"devicedigest", "deviceid"},
    };
    static const std::string values[] = {
        "0",
        "1",
        "-1",
        "2",
        "255",
        "256",
        "-128",
        "-129",
        "8888",
        "32767",
        "32768",
        "-32768",
        "-32769",
        "65535",
        "65536",
        "70000",
        "2147483647",
        "2147483648",
        "-2147483649",
        "4294967298",
        "NULL",
        "'warm'",
        "'12'",
        "12.5",
        "x'00ff'",
        "'" + std::string(11, 'n') + "'",
        "'" + std::string(120, 'u') + "'",
        "'0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef'",
        "temp",
        "id+1",
        "id-1",
    };
    const auto &t = targets[rng() % (sizeof targets / sizeof targets[0])];
    const std::string &v = values[rng() % (sizeof values / sizeof values[0])];
    switch (rng() % 8) {
    case 0:
        return QByteArray("delete from ") + t[0] + " where id=" + QByteArray::number(int(rng() % 40));
    case 1:
        return "insert into devicedata(deviceid,humi,temp) values(" + QByteArray::number(int(rng() % 4)) +
               "," + QByteArray(v.c_str()) + "," + QByteArray(v.c_str()) + ")";
    default:
        return QByteArray("update ") + t[0] + " set " + t[1] + "=" + v.c_str() +
               (rng() % 3 ? " where id=" + QByteArray::number(int(rng() % 40)) : QByteArray());
    }
}

QByteArray mutate(QByteArray input, std::mt19937_64 &rng) {
    if (rng() % 2 == 0 && !input.isEmpty()) {
        // Rows edited: the file stays a sound database, so the load's own checks are what is tried.
        const QString path = workDir().filePath(QStringLiteral("mutating.db"));
        if (!writeFile(path, reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size())))
            return input;
        sqlite3 *db = nullptr;
        if (sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK) {
            for (int n = 1 + int(rng() % 3); n > 0; --n) {
                if (rng() % 12 == 0)
                    leadIndexEntryToRow(db, 1 + int(rng() % 40), 1 + int(rng() % 40));
                else
                    exec(db, rowEdit(rng));
            }
        }
        sqlite3_close(db);
        return readFile(path);
    }
    // Bytes changed: pages damaged, cut short, copied over one another.
    const int kind = int(rng() % 4);
    if (kind == 0 && input.size() > 1) {
        input.truncate(int(rng() % input.size()));
    } else if (kind == 1 && input.size() >= 8192) {
        const int pages = int(input.size() / 4096);
        const int from = int(rng() % pages), to = int(rng() % pages);
        input.replace(to * 4096, 4096, input.mid(from * 4096, 4096));
    } else {
        static const uint8_t interesting[] = {0, 1, 0x7F, 0x80, 0xFF, 0x0D};
        for (int n = 1 + int(rng() % 8); n > 0 && !input.isEmpty(); --n) {
            const int at = int(rng() % input.size());
            input[at] = char(rng() % 2 ? interesting[rng() % sizeof interesting] : rng() % 256);
        }
    }
    return input;
}

int usage() {
    std::printf(
        "fuzz_database [--seconds N] [--seed S] [--save FILE] [--write-seeds DIR] [--verbose] [FILE...]\n"
        "  Replays each FILE when given; else mutates its own seeds for N seconds (default 10).\n"
        "  An input that breaks the rule is written to FILE (default fuzz_database-failure.db).\n"
        "  --verbose keeps the developer log on standard error.\n");
    return 2;
}
} // namespace

int main(int argc, char **argv) {
    double seconds = 10;
    unsigned long long seed = std::chrono::steady_clock::now().time_since_epoch().count();
    QString save = QStringLiteral("fuzz_database-failure.db"), seedDir;
    bool verbose = false;
    std::vector<QString> replay;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (a == "--seed" && i + 1 < argc)
            seed = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--save" && i + 1 < argc)
            save = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--verbose")
            verbose = true;
        else if (a == "--write-seeds" && i + 1 < argc)
            seedDir = QString::fromLocal8Bit(argv[++i]);
        else if (a.startsWith("--"))
            return usage();
        else
            replay.push_back(QString::fromLocal8Bit(a));
    }
    // The store's developer log would be most of the run's time: it goes nowhere meanwhile.
    const int out = ::dup(STDOUT_FILENO);
    if (!verbose) {
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDERR_FILENO);
        ::close(quiet);
    }
    auto say = [out](const QByteArray &line) {
        const QByteArray l = line + '\n';
        if (::write(out, l.constData(), size_t(l.size())) < 0)
            std::abort();
    };

    const std::vector<QByteArray> base = seeds();
    if (!seedDir.isEmpty()) {
        QDir().mkpath(seedDir);
        for (size_t i = 0; i < base.size(); ++i) {
            QFile f(QDir(seedDir).filePath(QStringLiteral("seed%1.db").arg(i)));
            if (f.open(QIODevice::WriteOnly))
                f.write(base[i]);
        }
        return 0;
    }
    auto run = [&](const QByteArray &input) {
        try {
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.constData()),
                                   size_t(input.size()));
            return true;
        } catch (const std::exception &) {
            QFile f(save);
            if (f.open(QIODevice::WriteOnly))
                f.write(input);
            say("fuzz_database: " + broken() + "; the input is in " + save.toLocal8Bit());
            return false;
        }
    };
    if (!replay.empty()) {
        for (const QString &file : replay)
            if (!run(readFile(file)))
                return 1;
        say("fuzz_database: " + QByteArray::number(qulonglong(replay.size())) + " files replayed");
        return 0;
    }
    std::mt19937_64 rng(seed);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long runs = 0;
    for (const QByteArray &s : base)
        if (!run(s))
            return 1;
    while (std::chrono::steady_clock::now() < end) {
        QByteArray input = base[rng() % base.size()];
        for (int depth = 1 + int(rng() % 3); depth > 0; --depth)
            input = mutate(input, rng);
        ++runs;
        if (!run(input)) {
            say("fuzz_database: seed " + QByteArray::number(seed) + ", run " +
                QByteArray::number(qlonglong(runs)));
            return 1;
        }
    }
    say("fuzz_database: seed " + QByteArray::number(seed) + ", " + QByteArray::number(qlonglong(runs)) +
        " inputs, the rule held");
    return 0;
}
#endif
