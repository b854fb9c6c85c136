/*
 * Turns a loaded data set into its row of listing figures, and that row into column texts and
 * back. listedSet computes the row, listingValues writes it out, and listingFromValues reads it
 * through Reader, marking it listed only if it passes its checks. fillListing goes through the
 * stored rows and hands those that are not current, one by one, to listSets, which loads, checks,
 * computes and stores them. The order in listingColumns, the order in listingValues and the column
 * numbers in listingFromValues must change together.
 */
#include "store/StoredListing.h"

#include "analysis/CsvExport.h"
#include "analysis/SetFigures.h"
#include "core/textcodec.h"
#include "logger/tamseldevice.h"
#include "store/DataStore.h"

#include <QDateTime>

#include <cmath>
#include <memory>

ListedSet listedSet(int id, const QByteArray &name, const status_response &st, const tamseldevice &dev,
                    double activation, RecordCheck::Kind digest, std::optional<long long> storedAt) {
    const SetFigures f = setFigures(st, dev, activation);
    ListedSet r;
    r.id = id;
    r.name = name;
    r.listed = true;
    r.number = QString::fromLatin1(fieldBytes(st.productinf, 10));
    r.user = fromGB18030(fieldBytes(st.userinf, 100));
    r.model = status::modelCode(st);
    r.fahrenheit = f.fahrenheit;
    r.records = f.records;
    // Without records both times stay empty; listingFromValues refuses a row where the count and
    // the times disagree.
    if (f.records > 0) {
        r.first = QString::fromLatin1(isoLocalTime(f.first));
        r.last = QString::fromLatin1(isoLocalTime(f.last));
    }
    // High, low and average are set together or not at all, which the reading side insists on.
    // Without a reading the temperature seconds stay 0, while the humidity seconds stay none.
    if (f.temp) {
        r.tempHigh = f.temp->high;
        r.tempLow = f.temp->low;
        r.tempAverage = f.temp->average;
        r.tempBeyondSeconds = f.temp->beyondSeconds;
    }
    if (f.humi) {
        r.humiHigh = f.humi->high;
        r.humiLow = f.humi->low;
        r.humiAverage = f.humi->average;
        r.humiBeyondSeconds = f.humi->beyondSeconds;
    }
    r.mkt = f.mkt;
    r.activation = activation;
    r.digest = digest;
    r.storedAt = storedAt;
    return r;
}

// On a database that already has the table this does nothing, so a column added here does not
// reach existing tables.
const char *listingCreateStatement() {
    // Types both engines take; the name is kept so that a row never stands for another set that got
    // its id (a restored database).
    return "create table if not exists datasetlisting(deviceid integer primary key, name text, number text,"
           " usertext text, model integer, fahrenheit integer, records integer, firstsample text,"
           " lastsample text, temphigh integer, templow integer, tempaverage integer, humihigh integer,"
           " humilow integer, humiaverage integer, mkt double precision, activation double precision,"
           " tempbeyond bigint, humibeyond bigint, recordcheck integer, storedat bigint)";
}

const QByteArray &listingColumns() {
    static const QByteArray columns =
        "deviceid,name,number,usertext,model,fahrenheit,records,firstsample,lastsample,temphigh,templow,"
        "tempaverage,humihigh,humilow,humiaverage,mkt,activation,tempbeyond,humibeyond,recordcheck,storedat";
    return columns;
}

namespace {
using Value = std::optional<QByteArray>;

Value integer(std::optional<long long> v) {
    return v ? Value(QByteArray::number(*v)) : std::nullopt;
}
Value real(std::optional<double> v) {
    // 17 significant digits bring a double back exactly: 0.1 is written as 0.10000000000000001.
    return v ? Value(QByteArray::number(*v, 'g', 17)) : std::nullopt;
}

// Reads the texts back; every one must be what listingValues writes, or the row is not taken.
class Reader {
public:
    // Keeps a reference, so the values must outlive the reader.
    explicit Reader(const std::vector<Value> &v) : m_v(v) {}
    // Once false it stays false, so a caller can read all columns and ask a single time at the
    // end.
    bool ok() const { return m_ok; }
    // NULL is a valid answer here and gives none; a text that is no number or lies outside lo to
    // hi gives none and spoils the row.
    std::optional<long long> optInteger(int col, long long lo, long long hi) {
        const Value &v = at(col);
        if (!v)
            return std::nullopt;
        bool ok = false;
        const long long n = v->trimmed().toLongLong(&ok);
        if (!ok || n < lo || n > hi) {
            m_ok = false;
            return std::nullopt;
        }
        return n;
    }
    // For columns that must have a value: NULL spoils the row too. The 0 returned then is a filler
    // that means nothing unless ok() holds.
    long long integer(int col, long long lo, long long hi) {
        const auto n = optInteger(col, lo, hi);
        if (!n)
            m_ok = false;
        return n.value_or(0);
    }
    std::optional<double> optReal(int col) {
        const Value &v = at(col);
        if (!v)
            return std::nullopt;
        bool ok = false;
        const double d = v->trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(d)) {
            m_ok = false;
            return std::nullopt;
        }
        return d;
    }
    QString text(int col) {
        const Value &v = at(col);
        if (!v) {
            m_ok = false;
            return QString();
        }
        return QString::fromUtf8(*v);
    }
    // An ISO local time with its offset, as the listing writes it, or empty.
    QString time(int col) {
        const Value &v = at(col);
        if (!v) {
            m_ok = false;
            return QString();
        }
        // "2024-03-01T10:00:00" and its offset "+01:00": digits where the digits go, the marks between.
        static const char shape[] = "dddd-dd-ddTdd:dd:ddsdd:dd";
        const QByteArray &b = *v;
        // 19 characters is a time without offset, 25 one with it. Testing the length first keeps i
        // inside shape; "2024-03-01T10:00Z" has 17 and is refused.
        bool ok = b.isEmpty() || b.size() == 19 || b.size() == 25;
        for (int i = 0; ok && i < b.size(); ++i) {
            const char want = shape[i], c = b[i];
            ok = want == 'd' ? (c >= '0' && c <= '9') : want == 's' ? (c == '+' || c == '-') : c == want;
        }
        if (!ok)
            m_ok = false;
        return QString::fromLatin1(b);
    }

private:
    const Value &at(int col) {
        static const Value none;
        // A row with too few columns counts as spoiled; the static none gives the returned
        // reference something lasting to point to.
        if (col >= static_cast<int>(m_v.size())) {
            m_ok = false;
            return none;
        }
        return m_v[col];
    }
    const std::vector<Value> &m_v;
    bool m_ok = true;
};

constexpr long long kTenths = 100000; // far beyond any sample, within any integer column
} // namespace

// Missing figures become NULL, but an empty time is written as an empty text, which is why
// Reader::time accepts empty and refuses NULL. The listed flag is not written; it is worked out
// anew on reading.
std::vector<Value> listingValues(const ListedSet &r) {
    return {QByteArray::number(r.id),
            r.name,
            r.number.toUtf8(),
            r.user.toUtf8(),
            QByteArray::number(r.model),
            QByteArray::number(r.fahrenheit ? 1 : 0),
            QByteArray::number(r.records),
            r.first.toUtf8(),
            r.last.toUtf8(),
            integer(r.tempHigh),
            integer(r.tempLow),
            integer(r.tempAverage),
            integer(r.humiHigh),
            integer(r.humiLow),
            integer(r.humiAverage),
            real(r.mkt),
            real(r.activation),
            QByteArray::number(r.tempBeyondSeconds),
            integer(r.humiBeyondSeconds),
            QByteArray::number(static_cast<int>(r.digest)),
            integer(r.storedAt)};
}

ListedSet listingFromValues(int id, const QByteArray &name, const std::vector<Value> &values) {
    ListedSet r;
    r.id = id;
    r.name = name;
    Reader in(values);
    // The row must be this set's: its id and the name it was listed under.
    const bool mine = in.integer(0, id, id) == id && values.size() > 1 && values[1] && *values[1] == name;
    r.number = in.text(2);
    r.user = in.text(3);
    r.model = static_cast<int>(in.integer(4, -1, 255));
    r.fahrenheit = in.integer(5, 0, 1) == 1;
    r.records = static_cast<int>(in.integer(6, 0, tamseldevice::kCapacity));
    r.first = in.time(7);
    r.last = in.time(8);
    auto tenths = [&](int col) {
        // The limit of 100000 tenths, or 10000.0 units, also means the cast to int loses nothing.
        const auto v = in.optInteger(col, -kTenths, kTenths);
        return v ? std::optional<int>(static_cast<int>(*v)) : std::nullopt;
    };
    r.tempHigh = tenths(9);
    r.tempLow = tenths(10);
    r.tempAverage = tenths(11);
    r.humiHigh = tenths(12);
    r.humiLow = tenths(13);
    r.humiAverage = tenths(14);
    r.mkt = in.optReal(15);
    // A NULL activation becomes -1 and so fails the test for a positive one below.
    r.activation = in.optReal(16).value_or(-1);
    r.tempBeyondSeconds = in.integer(17, 0, 1LL << 40);
    r.humiBeyondSeconds = in.optInteger(18, 0, 1LL << 40);
    // The kind is stored as its number, so renumbering the enum would change the meaning of rows
    // already written; the range relies on NotStored being lowest and Unread highest.
    r.digest = static_cast<RecordCheck::Kind>(in.integer(19, RecordCheck::NotStored, RecordCheck::Unread));
    r.storedAt = in.optInteger(20, 0, 1LL << 40);
    // Figures that belong together come together: a set with records has its times, and a reading's
    // figures are all there or none.
    const bool whole = (r.records > 0) == !r.first.isEmpty() && (r.records > 0) == !r.last.isEmpty() &&
                       r.tempHigh.has_value() == r.tempLow.has_value() &&
                       r.tempHigh.has_value() == r.tempAverage.has_value() &&
                       r.humiHigh.has_value() == r.humiLow.has_value() &&
                       r.humiHigh.has_value() == r.humiAverage.has_value() && r.activation > 0;
    // When this comes out false, the other fields may still hold what was read, so callers must
    // look at listed before using them.
    r.listed = mine && in.ok() && whole;
    return r;
}

bool listingCurrent(const ListedSet &row, double activation) {
    // The tolerance is relative, so a difference in the last digits does not cause sets to be read
    // again: at 10000, up to 0.00001 counts as equal.
    return row.listed && std::fabs(row.activation - activation) <= 1e-9 * std::fabs(activation);
}

std::vector<ListedSet> listSets(DataStore &store, const std::vector<ListedSet> &sets, double activation,
                                bool keep) {
    std::vector<ListedSet> computed;
    std::unique_ptr<tamseldevice> dev;
    for (const ListedSet &r : sets) {
        // Made on first need and reused for the following sets, so an empty list allocates
        // nothing.
        if (!dev)
            dev = std::make_unique<tamseldevice>(tamseldevice::WorkingCopy{});
        status_response st{};
        bool failTemp = false, failHumi = false;
        // A set left out here makes the result shorter than sets, so rows must not be matched by
        // position.
        if (store.load(r.id, st, *dev, failTemp, failHumi) != DbResult::Ok)
            continue;
        // Needs the record and samples just loaded. A digest that does not match does not drop the
        // set; the kind found is recorded in its row.
        const RecordCheck check = store.check(r.id, st, *dev);
        computed.push_back(listedSet(r.id, r.name, st, *dev, activation, check.kind, r.storedAt));
        // The row is shown whether or not it could be kept; it is computed again next time.
        if (keep)
            store.putListing(computed.back());
    }
    return computed;
}

bool fillListing(DataStore &store, double activation, std::vector<ListedSet> *rows,
                 const std::function<bool(int, int)> &progress) {
    rows->clear();
    if (!store.listing(rows))
        return false;
    // Counted beforehand so that progress has a fixed total: five rows with three current give (1,
    // 2) and (2, 2).
    int total = 0;
    for (const ListedSet &r : *rows)
        total += listingCurrent(r, activation) ? 0 : 1;
    int done = 0;
    for (ListedSet &r : *rows) {
        if (listingCurrent(r, activation))
            continue;
        // One set per call, so each row is stored before progress is asked and a stop loses
        // nothing already computed.
        const std::vector<ListedSet> one = listSets(store, {r}, activation, true);
        // Empty means the set did not load; its row stays as it was, but it still counts as done
        // so that done can reach total.
        if (!one.empty())
            r = one.front();
        ++done;
        // Stopping still ends in true, so a true result does not promise that the rows are all
        // current.
        if (progress && !progress(done, total))
            break;
    }
    return true;
}
