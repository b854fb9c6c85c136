/*
 * Turns the listing rows of stored data sets into table cells, and decides their order and which
 * of them a filter lets through. The model owns the rows and a sorted list of ids whose sets could
 * not be read; text() words a cell from a row and that one flag, without going back to the store.
 * The filter proxy takes rows straight from the model and sorts through StoredSetsModel::before,
 * which compares the values behind the cells, not their wording. setRows() starts afresh, while
 * updateRow() and setUnreadable() change rows in place by id.
 */
#include "browse/StoredSetsModel.h"

#include "analysis/SetFigures.h"
#include "core/mytamsel.h"

#include <QDateTime>

namespace {
// In the order of the Column enum, since headerData() indexes this array by section: a new column
// needs its key at the same position.
const char *const kHeaders[StoredSetsModel::ColumnCount] = {
    "msg503", "msg504", "msg505", "msg506", "msg507", "msg508",
    "msg509", "msg510", "msg511", "msg512", "msg513", "msg514",
};

// Values are kept in tenths: 215 gives "21.5" and -5 gives "-0.5".
QString tenths(int v) {
    return QString::number(v / 10.0, 'f', 1);
}

QString temperature(int v, bool fahrenheit) {
    return tenths(v) + (fahrenheit ? QStringLiteral(" °F") : QStringLiteral(" °C"));
}

// Highest or lowest: the temperature, and the humidity where the set has it.
QString extreme(const ListedSet &r, const std::optional<int> &temp, const std::optional<int> &humi) {
    // Without a temperature msg521 takes its place, and a humidity still follows; 253 and 481 give
    // "25.3 °C / 48.1 %RH".
    QString t = temp ? temperature(*temp, r.fahrenheit) : msg("msg521");
    if (humi)
        t += QStringLiteral(" / ") + tenths(*humi) + QStringLiteral(" %RH");
    return t;
}

// The local time as the listing keeps it, shown without the offset.
QString shownTime(const QString &iso) {
    // The date, the T and the time down to the seconds take 19 characters, so the offset behind
    // them falls away.
    return iso.left(19).replace(QLatin1Char('T'), QLatin1Char(' '));
}

const char *digestKey(RecordCheck::Kind k) {
    switch (k) {
    case RecordCheck::Verified:
        return "msg515";
    case RecordCheck::Changed:
        return "msg516";
    case RecordCheck::NoDigest:
        return "msg517";
    default:
        return "msg518";
    }
}

} // namespace

void StoredSetsModel::setRows(std::vector<ListedSet> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    // The marks belong to the rows being replaced; kept, one could label a freshly loaded set as
    // unreadable.
    m_unreadable.clear();
    endResetModel();
}

bool StoredSetsModel::updateRow(const ListedSet &row) {
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].id != row.id)
            continue;
        m_rows[i] = row;
        const int r = static_cast<int>(i);
        emit dataChanged(index(r, 0), index(r, ColumnCount - 1));
        return true;
    }
    return false;
}

void StoredSetsModel::setUnreadable(int id) {
    const auto at = std::lower_bound(m_unreadable.begin(), m_unreadable.end(), id);
    // Keeps the ids sorted and single, which the binary search in data() relies on: with 3 and 7
    // held, 5 goes between them and a second 7 is ignored.
    if (at == m_unreadable.end() || *at != id)
        m_unreadable.insert(at, id);
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == id)
            emit dataChanged(index(static_cast<int>(i), 0), index(static_cast<int>(i), ColumnCount - 1));
}

int StoredSetsModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int StoredSetsModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString StoredSetsModel::text(const ListedSet &r, int column, bool unreadable) {
    // The name is shown even before the set is listed; the other cells then say whether they wait
    // or the set could not be read.
    if (column == Name)
        return QString::fromUtf8(r.name);
    if (!r.listed)
        return msg(unreadable ? "msg519" : "msg520");
    switch (column) {
    case Number:
        return r.number;
    case User:
        return r.user;
    case First:
        return r.records > 0 ? shownTime(r.first) : msg("msg521");
    case Last:
        return r.records > 0 ? shownTime(r.last) : msg("msg521");
    case Records:
        return QString::number(r.records);
    case Highest:
        return extreme(r, r.tempHigh, r.humiHigh);
    case Lowest:
        return extreme(r, r.tempLow, r.humiLow);
    case Mkt:
        return r.mkt ? QString::number(*r.mkt, 'f', 2) +
                           (r.fahrenheit ? QStringLiteral(" °F") : QStringLiteral(" °C"))
                     : msg("msg521");
    case Beyond: {
        // Zero seconds can mean "never beyond" or "no temperature at all"; tempHigh tells the two
        // apart.
        QString t = r.tempHigh ? beyondText(r.tempBeyondSeconds) : msg("msg521");
        if (r.humiBeyondSeconds)
            t += QStringLiteral(" / ") + beyondText(*r.humiBeyondSeconds);
        return t;
    }
    case Digest:
        return msg(digestKey(r.digest));
    case Stored:
        return r.storedAt ? QDateTime::fromSecsSinceEpoch(*r.storedAt)
                                .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                          : msg("msg522");
    default:
        return QString();
    }
}

QVariant StoredSetsModel::data(const QModelIndex &index, int role) const {
    // row() indexes the vector without a check, so a row beyond the end must be turned away here.
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const ListedSet &r = row(index.row());
    if (role == IdRole)
        return r.id;
    if (role == NameRole)
        return r.name;
    if (role == Qt::DisplayRole) {
        const bool unreadable = std::binary_search(m_unreadable.begin(), m_unreadable.end(), r.id);
        return text(r, index.column(), unreadable);
    }
    // Relies on the enum keeping the figures together, from Records to Beyond.
    if (role == Qt::TextAlignmentRole && index.column() >= Records && index.column() <= Beyond)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return QVariant();
}

namespace {
// A column's value for ordering: missing (none) before every value.
std::optional<double> numberOf(const ListedSet &r, int column) {
    if (!r.listed)
        return std::nullopt;
    auto opt = [](const std::optional<int> &v) { return v ? std::optional<double>(*v) : std::nullopt; };
    switch (column) {
    case StoredSetsModel::Records:
        return r.records;
    case StoredSetsModel::Highest:
        return opt(r.tempHigh);
    case StoredSetsModel::Lowest:
        return opt(r.tempLow);
    case StoredSetsModel::Mkt:
        return r.mkt;
    case StoredSetsModel::Beyond:
        return r.tempHigh ? std::optional<double>(r.tempBeyondSeconds) : std::nullopt;
    case StoredSetsModel::Digest:
        return int(r.digest);
    case StoredSetsModel::Stored:
        return r.storedAt ? std::optional<double>(*r.storedAt) : std::nullopt;
    default:
        return std::nullopt;
    }
}
} // namespace

bool StoredSetsModel::before(const ListedSet &a, const ListedSet &b, int column) {
    // Equal values keep the order the sets were stored in (ids), so that a sort is the same every time.
    if (valueBefore(a, b, column))
        return true;
    // Reached when a's value is not before b's. Only a tie in both directions goes to the ids, so
    // before(a, a) is false, as a sort requires.
    return !valueBefore(b, a, column) && a.id < b.id;
}

bool StoredSetsModel::valueBefore(const ListedSet &a, const ListedSet &b, int column) {
    switch (column) {
    case Name:
        return QString::compare(QString::fromUtf8(a.name), QString::fromUtf8(b.name), Qt::CaseInsensitive) <
               0;
    case Number:
        return QString::compare(a.number, b.number, Qt::CaseInsensitive) < 0;
    case User:
        return QString::compare(a.user, b.user, Qt::CaseInsensitive) < 0;
    case First: // local times: in the order of the clock, whatever the offset
        // Fixed-width fields, largest unit first, sort as text in time order; an empty time comes
        // first.
        return QStringView(a.first).left(19) < QStringView(b.first).left(19);
    case Last:
        return QStringView(a.last).left(19) < QStringView(b.last).left(19);
    default: {
        const std::optional<double> x = numberOf(a, column), y = numberOf(b, column);
        // A missing y has nothing before it, and a missing x comes before a present y; two missing
        // values tie.
        return y && (!x || *x < *y);
    }
    }
}

QVariant StoredSetsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return QVariant();
    return msg(kHeaders[section]);
}

StoredSetsFilter::StoredSetsFilter(QObject *parent) : QSortFilterProxyModel(parent) {}

void StoredSetsFilter::setWords(const QString &text) {
    m_words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    invalidateFilter();
}

bool StoredSetsFilter::filterAcceptsRow(int sourceRow, const QModelIndex &) const {
    if (m_words.isEmpty())
        return true;
    // The cast is unchecked: this proxy must have a StoredSetsModel as its source.
    const auto *model = static_cast<const StoredSetsModel *>(sourceModel());
    const ListedSet &r = model->row(sourceRow);
    const QString name = QString::fromUtf8(r.name);
    // The words may match in different fields: one in the name and another in the user text still
    // let the row through.
    for (const QString &w : m_words)
        if (!name.contains(w, Qt::CaseInsensitive) && !r.number.contains(w, Qt::CaseInsensitive) &&
            !r.user.contains(w, Qt::CaseInsensitive))
            return false;
    return true;
}

bool StoredSetsFilter::lessThan(const QModelIndex &left, const QModelIndex &right) const {
    // Straight from the rows: a sort of ten thousand makes no value objects.
    const auto *model = static_cast<const StoredSetsModel *>(sourceModel());
    return StoredSetsModel::before(model->row(left.row()), model->row(right.row()), left.column());
}
