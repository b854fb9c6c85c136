// Reopening a stored data set checks its digest: the fixture is the report tab's and the commands'.
#include "StoreUiFixture.h"
#include "analysis/RecordCheck.h"
#include "core/MessageFormat.h"
#include "store/digeststore.h"

#include <QComboBox>
#include <QProcess>

namespace {
// Runs one statement on the database file with the sqlite3 program, as someone editing it would.
void editWithSqlite3(const QString &dbFile, const QString &sql) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {dbFile, sql});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}
} // namespace

TEST_F(StoreUi, ReopenChecksTheStoredDigest) {
    download(50);
    storeAs(QStringLiteral("kept"));
    download(50);
    storeAs(QStringLiteral("edited"));
    download(50);
    storeAs(QStringLiteral("shortened"));
    download(50);
    storeAs(QStringLiteral("old"));
    EXPECT_EQ(count("select count(*) from devicedigest"), 4);
    const QString file = app.ctx.mydbFile;
    const int edited = datasetidforname(app.db, "edited"), shortened = datasetidforname(app.db, "shortened");
    editWithSqlite3(file, QStringLiteral("update devicedata set temp=temp+1 where id=(select min(id)+17 from "
                                         "devicedata where deviceid=%1)")
                              .arg(edited));
    editWithSqlite3(file, QStringLiteral("delete from devicedata where id=(select max(id) from devicedata "
                                         "where deviceid=%1)")
                              .arg(shortened));
    editWithSqlite3(
        file,
        QStringLiteral("delete from devicedigest where deviceid=%1").arg(datasetidforname(app.db, "old")));

    const QString mark = QLatin1Char(' ') + msg("msg260");
    struct Case {
        const char *name;
        RecordCheck::Kind kind;
    } cases[] = {
        {"kept", RecordCheck::Verified}, {"edited", RecordCheck::Changed}, {"old", RecordCheck::NoDigest}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app.sheets.clear();
        const QByteArray name(c.name);
        cmds.showdatabase(&name);
        EXPECT_EQ(app.sets.current()->check.kind, c.kind);
        EXPECT_EQ(app.ctx.currentRecordCheck().kind, c.kind);
        const bool changed = c.kind == RecordCheck::Changed;
        EXPECT_EQ(app.titles.back(),
                  tsformat(QStringLiteral("%@-%@"),
                           {msg("Toolbar5"), QString::fromLatin1(c.name) + (changed ? mark : QString())}));
        if (changed) {
            ASSERT_EQ(app.sheets.size(), 1u);
            EXPECT_EQ(app.sheets.back(), sheet("msg258", "msg259"));
        } else {
            EXPECT_TRUE(app.sheets.empty());
        }
    }
    // A data set that lost a sample row is refused whole before its digest is looked at.
    app.sheets.clear();
    const QByteArray shortenedName("shortened");
    cmds.showdatabase(&shortenedName);
    ASSERT_EQ(app.sheets.size(), 1u);
    EXPECT_EQ(app.sheets.back(), (Sheet{msg("Toolbar5"), msg("msg197")}));
    // A download on show has no stored digest to compare with.
    download(5);
    EXPECT_EQ(app.ctx.currentRecordCheck().kind, RecordCheck::NotStored);

    // Deleting a data set takes its digest along; the four tables keep their layout.
    cmds.showdatabase(nullptr);
    tab.myDataNameComboxBox()->setCurrentIndex(0);
    cmds.cleardatabase();
    EXPECT_EQ(count("select count(*) from devicedigest"), 2);
    EXPECT_EQ(
        count("select count(*) from sqlite_master where sql like '%digest%' and name <> 'devicedigest'"), 0);
}
