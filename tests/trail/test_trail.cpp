// The audit trail as the window lists, filters and exports it, without a window.
#include <gtest/gtest.h>

#include "core/mytamsel.h"
#include "tests/PythonCsv.h"
#include "trail/AuditTrailModel.h"
#include "trail/TrailCsv.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Fixes the user, role and computer so that a test spells out only what it varies. The time and
// the action go through fromLatin1 and must stay plain ASCII here, while setName holds raw UTF-8
// bytes. A setId of -1 stands for an entry about no data set, which the model shows as empty text
// and the CSV as an empty cell.
proof::AuditEntry entry(long long id, const char *at, const char *action, const QString &detail = QString(),
                        long long setId = -1, const QByteArray &setName = QByteArray()) {
    proof::AuditEntry e;
    e.id = id;
    e.at = QString::fromLatin1(at);
    e.osUser = QStringLiteral("anna");
    e.dbRole = QStringLiteral("file");
    e.host = QStringLiteral("lab-pc");
    e.action = QString::fromLatin1(action);
    e.setId = setId;
    e.setName = setName;
    e.detail = detail;
    return e;
}

// Five entries over three days; the check found entry 13 altered and 14 unlinked after it (ids are
// not positions: the trail's first entries were in another database once).
std::vector<TrailRow> sample() {
    // Without read set to true trailRows() returns no rows at all, as the first test shows with a
    // default check. Entry 14 is named twice in the findings, so its one row has to gather both.
    proof::ChainCheck check;
    check.read = true;
    check.entries = 5;
    check.findings = {{13, proof::ChainFinding::Altered},
                      {14, proof::ChainFinding::Unlinked},
                      {14, proof::ChainFinding::Unsigned}};
    return trailRows(
        {entry(11, "2024-06-01T08:00:00.000Z", "store", {}, 4, "fridge-3"),
         entry(12, "2024-06-01T23:59:59.999Z", "export", "pdf=/tmp/fridge 3.pdf", 4, "fridge-3"),
         entry(13, "2024-06-02T10:00:00.000Z", "approve", "user=bo meaning=approved", 4, "fridge-3"),
         entry(14, "2024-06-03T00:00:00.000Z", "mail", "to=qa@example.com", 5, "cold room"),
         entry(15, "2024-06-03T12:00:00.000Z", "settings", "mail server")},
        check);
}

// Reads through the filter's own indexes, so the result follows the rows shown and their present
// sort order, not the model's order.
QStringList column(const AuditTrailFilter &f, int c) {
    QStringList out;
    for (int r = 0; r < f.rowCount(); ++r)
        out << f.data(f.index(r, c)).toString();
    return out;
}

TEST(AuditTrail, EachFindingStaysWithItsEntryAndNoUncheckedEntryIsListed) {
    const std::vector<TrailRow> rows = sample();
    ASSERT_EQ(rows.size(), 5u);
    AuditTrailModel model;
    model.setRows(rows);
    const QString holds = msg("msg609");
    // The two findings of entry 14 are joined with "; " in the order the check gave them: unlinked
    // (msg610), then unsigned (msg612).
    const QStringList expected{holds, holds, msg("msg611"), msg("msg610") + "; " + msg("msg612"), holds};
    for (int r = 0; r < 5; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(model.data(model.index(r, AuditTrailModel::Check)).toString(), expected[r]);
        EXPECT_EQ(model.data(model.index(r, AuditTrailModel::Entry), AuditTrailModel::HoldsRole).toBool(),
                  expected[r] == holds);
    }
    EXPECT_EQ(model.data(model.index(1, AuditTrailModel::Set)).toString(), "fridge-3 (4)");
    EXPECT_EQ(model.data(model.index(4, AuditTrailModel::Set)).toString(), "");
    // The actions come back sorted by name, although the entries bring them as store, export,
    // approve, mail, settings.
    EXPECT_EQ(model.actions(), (QStringList{"approve", "export", "mail", "settings", "store"}));

    // Entries whose check could not be made are not shown as checked ones.
    proof::ChainCheck unread;
    EXPECT_TRUE(trailRows({entry(1, "2024-06-01T08:00:00.000Z", "store")}, unread).empty());
}

TEST(AuditTrail, TheFilterNarrowsByWordsActionAndInclusiveUtcDates) {
    AuditTrailModel model;
    model.setRows(sample());
    AuditTrailFilter f;
    f.setSourceModel(&model);
    // Neither entry 13 nor 14 has "signed" in its own fields, so that case matches only through
    // the text of the check. In "anna cold" the first word is the user of all five entries and the
    // second stands only in the set name of 14, so the words need not share a column.
    const struct {
        const char *what;
        QString words, action;
        std::optional<QDate> from, to;
        QStringList ids;
    } cases[] = {
        {"nothing set", "", "", {}, {}, {"11", "12", "13", "14", "15"}},
        {"a word of the details, case aside", "FRIDGE 3.pdf", "", {}, {}, {"12"}},
        {"every word, each in some column", "anna cold", "", {}, {}, {"14"}},
        {"a word of the check", "signed", "", {}, {}, {"13", "14"}},
        {"a word found nowhere", "zebra", "", {}, {}, {}},
        {"the action", "", "approve", {}, {}, {"13"}},
        {"a day: its first and last millisecond in UTC",
         "",
         "",
         QDate(2024, 6, 1),
         QDate(2024, 6, 1),
         {"11", "12"}},
        {"from a day on", "", "", QDate(2024, 6, 3), {}, {"14", "15"}},
        {"up to a day", "", "", {}, QDate(2024, 6, 2), {"11", "12", "13"}},
        {"all together", "fridge", "export", QDate(2024, 6, 1), QDate(2024, 6, 3), {"12"}},
    };
    // One filter serves all the cases, so each sets the words, the action and both dates again; an
    // empty value has to lift the condition left by the case before.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        f.setWords(c.words);
        f.setAction(c.action);
        f.setDates(c.from, c.to);
        EXPECT_EQ(column(f, AuditTrailModel::Entry).join(' ').toStdString(), c.ids.join(' ').toStdString());
        QStringList shown;
        for (const TrailRow &r : f.shownRows())
            shown << QString::number(r.entry.id);
        EXPECT_EQ(shown, c.ids) << "the rows exported are the rows shown";
    }
}

TEST(AuditTrail, ColumnsSortInTheirOwnOrder) {
    AuditTrailModel model;
    std::vector<TrailRow> rows = sample();
    // Chosen to tell numbers from text: as text "100" would sort before "11" and set "10" before
    // "4". It is also the earliest entry, though appended last, and its set name "a" would come
    // first if sets were sorted by name.
    rows.push_back({entry(100, "2024-05-30T00:00:00.000Z", "backup", {}, 10, "a"), {}});
    model.setRows(rows);
    AuditTrailFilter f;
    f.setSourceModel(&model);
    f.sort(AuditTrailModel::Entry, Qt::AscendingOrder);
    EXPECT_EQ(column(f, AuditTrailModel::Entry), (QStringList{"11", "12", "13", "14", "15", "100"}))
        << "numbers as numbers";
    f.sort(AuditTrailModel::Time, Qt::AscendingOrder);
    EXPECT_EQ(column(f, AuditTrailModel::Entry).first(), "100");
    f.sort(AuditTrailModel::Set, Qt::AscendingOrder);
    EXPECT_EQ(column(f, AuditTrailModel::Entry), (QStringList{"15", "11", "12", "13", "14", "100"}))
        << "by the set's number, none first, then in the trail's order";
}

TEST(AuditTrail, TheCsvFileQuotesWhatNeedsItAndReadsBackAsTheRows) {
    std::vector<TrailRow> rows = sample();
    // Each row gets another hazard: a comma, quotes, both kinds of line break, then mixes of these
    // with non-ASCII text in the set name and in the user.
    rows[0].entry.detail = QStringLiteral("a, b");
    rows[1].entry.detail = QStringLiteral("said \"ok\"");
    rows[2].entry.detail = QStringLiteral("line one\nline two\r\nthree");
    rows[3].entry.setName = QByteArray("kühl,raum \"2\"");
    rows[4].entry.osUser = QStringLiteral("王 \"x\",\n");
    const QByteArray text = trailCsv(rows);
    EXPECT_TRUE(text.contains("\"a, b\"")) << text.constData();
    // A quote inside a field is doubled and the whole field is quoted, so said "ok" is written as
    // "said ""ok""".
    EXPECT_TRUE(text.contains("\"said \"\"ok\"\"\"")) << text.constData();

    QTemporaryDir dir;
    const QString path = dir.filePath("trail.csv");
    QString error;
    ASSERT_TRUE(writeTrailCsv(path, rows, &error)) << error.toStdString();
    const QJsonArray read = csvRowsByPython(path);
    // The header and five rows. A line break left unquoted would split a record and raise this
    // count, and the cell checks below rely on it.
    ASSERT_EQ(read.size(), 6);
    EXPECT_EQ(read[0].toVariant().toStringList(),
              (QStringList{"id", "time_utc", "os_user", "db_role", "computer", "action", "dataset_id",
                           "dataset", "detail", "holds", "findings"}));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const proof::AuditEntry &e = rows[i].entry;
        const QStringList cells = read[static_cast<int>(i) + 1].toVariant().toStringList();
        // Index 2 is entry 13 and index 3 is entry 14. The findings column holds fixed English
        // words separated by a space, not the translated messages the window shows.
        EXPECT_EQ(cells, (QStringList{QString::number(e.id), e.at, e.osUser, e.dbRole, e.host, e.action,
                                      e.setId >= 0 ? QString::number(e.setId) : QString(),
                                      QString::fromUtf8(e.setName), e.detail, rows[i].holds() ? "yes" : "no",
                                      i == 2   ? "altered"
                                      : i == 3 ? "unlinked unsigned"
                                               : ""}));
    }

    // A file that cannot be put in place is not said to be written.
    EXPECT_FALSE(writeTrailCsv(path + "/inside", rows, &error));
    // The path leads through trail.csv, which is a regular file, so nothing can be created below
    // it. The caller gets false together with a text to show.
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
