// The window's database commands with the store on a private database server: the switch from the
// file, a restore that keeps the replaced content beside the local file, and the start-up message.
#include "StoreUiServerFixture.h"

#include <QDir>

TEST_F(StoreUiServer, StoresOnTheServerAndRestoreKeepsTheReplacedSetsBesideTheLocalFile) {
    // The news names the server, not the local database.
    cmds.chooseBackupFile = [] { return QString(); };
    cmds.myCopyDatabase();
    settle();
    EXPECT_EQ(app.sheets.back(), Sheet(msg("msg352"), msg("msg284")));
    download(30);
    storeAs(QStringLiteral("mine")); // which also checks that "stored" names the server
    ASSERT_EQ(onServer().size(), 1u);
    EXPECT_EQ(onServer()[0].name, QByteArray("mine"));
    EXPECT_EQ(count("select count(*) from devicelist"), 0); // nothing went into the file

    const QString theirs = dir.filePath(QStringLiteral("theirs.tamseldat"));
    makeDatabaseFile(theirs, {"theirs"}, 4);
    cmds.chooseRestoreFile = [theirs] { return theirs; };
    cmds.myRestoreDatabase();
    settle();
    const QStringList kept = QDir(dir.path()).entryList({QStringLiteral("tamsellog-*.tamseldat")});
    ASSERT_EQ(kept.size(), 1);
    const QString keptPath = dir.filePath(kept[0]);
    EXPECT_EQ(app.sheets.back(), Sheet(msg("msg012"), msgf("msg299", {config.describe()}) +
                                                          QLatin1Char('\n') + msgf("msg199", {keptPath})));
    ASSERT_EQ(onServer().size(), 1u);
    EXPECT_EQ(onServer()[0].name, QByteArray("theirs"));
    // The stored data set on show gave way to the restored database's one, whose report follows.
    EXPECT_EQ(app.titles.back(),
              tsformat(QStringLiteral("%@-%@"), {msg("Toolbar5"), QStringLiteral("theirs")}));
    EXPECT_TRUE(app.waitPosted(QStringLiteral("14"), 6000));
    {
        // The kept copy is a backup file the embedded store opens, with the replaced set whole.
        sqlite3 *k = nullptr;
        SqliteStore copy(&k, keptPath);
        ASSERT_TRUE(copy.open());
        const QByteArray mine("mine");
        int id = -1;
        QByteArray found;
        ASSERT_EQ(copy.find(&mine, &id, &found), DbResult::Ok);
        status_response st{};
        tamseldevice d;
        bool ft = false, fh = false;
        ASSERT_EQ(copy.load(id, st, d, ft, fh), DbResult::Ok);
        EXPECT_EQ(d.iDowntempCount, 30);
        EXPECT_EQ(copy.check(id, st, d).kind, RecordCheck::Verified);
        sqlite3_close(k);
    }
}

TEST_F(StoreUiServer, TheStoreInUseStaysWhileAStoreIsUnderWay) {
    app.ctx.work.beginStore();
    ServerCheck check;
    EXPECT_FALSE(cmds.switchStore(std::nullopt, &check));
    ASSERT_NE(cmds.server(), nullptr);
    app.ctx.work.endStore();
    // Back to the file once nothing is being stored: what is saved now goes there.
    ASSERT_TRUE(cmds.switchStore(std::nullopt, &check));
    EXPECT_EQ(check.problem, ServerProblem::None);
    EXPECT_EQ(cmds.server(), nullptr);
    checked();
    download(5);
    storeAs(QStringLiteral("local"));
    EXPECT_EQ(count("select count(*) from devicelist where name='local'"), 1);
    EXPECT_TRUE(onServer().empty());
}

TEST(StoreStartUpServer, AServerThatCannotBeUsedIsNamedWithTheReasonOnceTheLoopRuns) {
    REQUIRE_POSTGRES();
    qapp();
    ServerConfig wrong = PgServer::shared().config();
    wrong.password = QStringLiteral("pw-Wrong-9");
    FakeApp app;
    DatabaseCommands cmds{app.ctx};
    EXPECT_FALSE(cmds.createdatabase(wrong));
    EXPECT_TRUE(app.sheets.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(app.sheets.size(), 1u);
    EXPECT_EQ(app.sheets[0], Sheet(msgf("msg297", {wrong.describe()}), msg("msg288")));
}
