/*
 * Joins audit entries with the findings of a chain check and serves them as table rows, together
 * with the proxy that sorts and narrows them. trailRows builds the rows, setRows swaps them into
 * the model as a whole, and the filter reads them back through row() instead of data().
 * AuditTrailModel::text makes the cell text for display, word search and sorting by text, so a
 * change there alters all three. The filter casts its source model without checking, so that
 * source must be an AuditTrailModel.
 */
#include "trail/AuditTrailModel.h"

#include "core/mytamsel.h"

#include <QDateTime>
#include <algorithm>
#include <map>

namespace {
// Message keys in the order of the Column enum; headerData indexes this by section, so a column
// moved or added there has to be moved or added here.
const char *const kHeaders[AuditTrailModel::ColumnCount] = {
    "msg601", "msg158", "msg602", "msg603", "msg604", "msg605", "msg606", "msg607", "msg608",
};

// What the window says of each finding, and the word the CSV file has for it.
struct FindingWords {
    proof::ChainFinding::Kind kind;
    const char *key, *name;
};
constexpr FindingWords kFindings[] = {
    {proof::ChainFinding::Unlinked, "msg610", "unlinked"},
    {proof::ChainFinding::Altered, "msg611", "altered"},
    {proof::ChainFinding::Unsigned, "msg612", "unsigned"},
    {proof::ChainFinding::Untrusted, "msg613", "untrusted"},
};

const FindingWords &wordsOf(proof::ChainFinding::Kind k) {
    for (const FindingWords &w : kFindings)
        if (w.kind == k)
            return w;
    return kFindings[0];
}

// A negative set id means there is no number to show, so only the name is left. Set 12 named Lab
// reads "Lab (12)", and without a name just "12".
QString setText(const proof::AuditEntry &e) {
    const QString name = QString::fromUtf8(e.setName);
    if (e.setId < 0)
        return name;
    return name.isEmpty() ? QString::number(e.setId) : QStringLiteral("%1 (%2)").arg(name).arg(e.setId);
}
} // namespace

const char *findingName(proof::ChainFinding::Kind kind) {
    return wordsOf(kind).name;
}

std::vector<TrailRow> trailRows(std::vector<proof::AuditEntry> entries, const proof::ChainCheck &check) {
    // Grouped by entry id because one entry can have several findings: altered and unsigned for id
    // 7 become one row with both kinds, in the check's order.
    std::map<long long, std::vector<proof::ChainFinding::Kind>> found;
    for (const proof::ChainFinding &f : check.findings)
        found[f.id].push_back(f.kind);
    std::vector<TrailRow> rows;
    if (!check.read)
        return rows; // entries that were not checked are not shown as if they had been
    rows.reserve(entries.size());
    for (proof::AuditEntry &e : entries) {
        // The entry is moved here, so the lookup below reads the id from r.entry; e is left in a
        // moved-from state.
        TrailRow r{std::move(e), {}};
        if (const auto it = found.find(r.entry.id); it != found.end())
            r.findings = it->second;
        rows.push_back(std::move(r));
    }
    return rows;
}

void AuditTrailModel::setRows(std::vector<TrailRow> rows) {
    // The reset pair makes views and the proxy drop their old indexes; the rows must change
    // between the two calls.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

QStringList AuditTrailModel::actions() const {
    QStringList names;
    for (const TrailRow &r : m_rows)
        if (!names.contains(r.entry.action))
            names << r.entry.action;
    names.sort();
    return names;
}

int AuditTrailModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int AuditTrailModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QDateTime AuditTrailModel::entryTime(const proof::AuditEntry &e) {
    // Text with an offset is converted: 01:30 at +02:00 becomes 23:30 of the day before, and the
    // date filter goes by that day.
    return QDateTime::fromString(e.at, Qt::ISODateWithMs).toUTC();
}

QString AuditTrailModel::text(const TrailRow &r, int column) {
    const proof::AuditEntry &e = r.entry;
    switch (column) {
    case Entry:
        return QString::number(e.id);
    case Time:
        return e.at;
    case OsUser:
        return e.osUser;
    case Role:
        return e.dbRole;
    case Computer:
        return e.host;
    case Action:
        return e.action;
    case Set:
        return setText(e);
    case Detail:
        return e.detail;
    case Check: {
        if (r.holds())
            return msg("msg609");
        QStringList said;
        for (proof::ChainFinding::Kind k : r.findings)
            said << msg(wordsOf(k).key);
        return said.join(QStringLiteral("; "));
    }
    default:
        return QString();
    }
}

QVariant AuditTrailModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TrailRow &r = row(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return text(r, index.column());
    case Qt::ToolTipRole:
        return index.column() == Detail || index.column() == Check ? text(r, index.column()) : QVariant();
    case HoldsRole:
        return r.holds();
    default:
        return {};
    }
}

QVariant AuditTrailModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    return msg(kHeaders[section]);
}

AuditTrailFilter::AuditTrailFilter(QObject *parent) : QSortFilterProxyModel(parent) {}

void AuditTrailFilter::setWords(const QString &text) {
    // Blank input leaves no words, so the word test lets every row past; "alt 12" gives two words
    // that may match in different cells.
    m_words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    invalidateFilter();
}

void AuditTrailFilter::setAction(const QString &action) {
    m_action = action;
    invalidateFilter();
}

void AuditTrailFilter::setDates(std::optional<QDate> from, std::optional<QDate> to) {
    m_from = from;
    m_to = to;
    invalidateFilter();
}

std::vector<TrailRow> AuditTrailFilter::shownRows() const {
    const auto *model = static_cast<const AuditTrailModel *>(sourceModel());
    std::vector<TrailRow> rows;
    rows.reserve(static_cast<std::size_t>(rowCount()));
    // Proxy rows are walked in order and mapped back to source rows, so the copies come out
    // filtered and sorted as on screen.
    for (int i = 0; i < rowCount(); ++i)
        rows.push_back(model->row(mapToSource(index(i, 0)).row()));
    return rows;
}

bool AuditTrailFilter::filterAcceptsRow(int sourceRow, const QModelIndex &) const {
    const auto *model = static_cast<const AuditTrailModel *>(sourceModel());
    const TrailRow &r = model->row(sourceRow);
    if (!m_action.isEmpty() && r.entry.action != m_action)
        return false;
    if (m_from || m_to) {
        // A time that does not read is in no range.
        const QDateTime at = AuditTrailModel::entryTime(r.entry);
        if (!at.isValid() || (m_from && at.date() < *m_from) || (m_to && at.date() > *m_to))
            return false;
    }
    for (const QString &w : m_words) {
        bool found = false;
        for (int c = 0; c < AuditTrailModel::ColumnCount && !found; ++c)
            found = AuditTrailModel::text(r, c).contains(w, Qt::CaseInsensitive);
        if (!found)
            return false;
    }
    return true;
}

bool AuditTrailFilter::lessThan(const QModelIndex &left, const QModelIndex &right) const {
    const auto *model = static_cast<const AuditTrailModel *>(sourceModel());
    const TrailRow &a = model->row(left.row()), &b = model->row(right.row());
    const int column = left.column();
    // Set ids compare as numbers, so 9 comes before 10 although the text "10" sorts before "9";
    // entries with a negative id lead in ascending order.
    if (column == AuditTrailModel::Set && a.entry.setId != b.entry.setId)
        return a.entry.setId < b.entry.setId;
    // Entry is left to the id comparison below, and Set gets here only when both ids are equal.
    if (column != AuditTrailModel::Entry && column != AuditTrailModel::Set) {
        const int order = QString::compare(AuditTrailModel::text(a, column), AuditTrailModel::text(b, column),
                                           Qt::CaseInsensitive);
        if (order != 0)
            return order < 0;
    }
    return a.entry.id < b.entry.id; // equal values: in the trail's order
}
