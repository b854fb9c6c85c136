// The window's database commands with the store on a private database server: the switch from the
// file, a restore that keeps the replaced content beside the local file, and the start-up message.
#include "StoreUiServerFixture.h"

#include <QDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

TEST_F(StoreUiServer, StoresOnTheServerAndRestoreKeepsTheReplacedSetsBesideTheLocalFile) {
    // The news names the server, not the local database.
    cmds.chooseBackupFile = [] { return QString(); };
    cmds.myCopyDatabase();
    settle();
    EXPECT_EQ(app.sheets.back(), Sheet(QStringLiteral("备份本地数据"), msg("msg284")));
    download(30);
    storeAs(QStringLiteral("mine")); // which also checks that "stored" names the server
    ASSERT_EQ(onServer().size(), 1u);
    EXPECT_EQ(onServer()[0].name, QByteArray("mine"));
    EXPECT_EQ(count("select count(*) from devicelist"), 0); // nothing went into the file

    const QString theirs = dir.filePath(QStringLiteral("theirs.tamseldat"));
    {
        sqlite3 *o = nullptr;
        ASSERT_TRUE(createdatabase(theirs, &o));
        tamseldevice d;
        fillDevice(d, 4);
        int id = -1;
        ASSERT_EQ(startstore(o, "theirs", makeRecord(), &id), StoreStart::Ok);
        ASSERT_EQ(savedatalog(o, id, d), DbResult::Ok);
        sqlite3_close(o);
    }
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

namespace {
// A database server that takes the connection and never answers on it, until it goes away.
struct StalledServer {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    StalledServer() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(fd, 64) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
            port = ntohs(a.sin_port);
    }
    ~StalledServer() { goAway(); }
    void goAway() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    ServerConfig config() const {
        ServerConfig c;
        c.host = QStringLiteral("127.0.0.1");
        c.port = port;
        c.user = QStringLiteral("lab");
        c.sslmode = QStringLiteral("disable");
        return c;
    }
};
} // namespace

// Every operation on a server that does not answer is left to the store's thread: each call returns
// at once and nothing is said, the server's answer (here: its going away) is waited for there, and
// then each is told in the order asked.
TEST(StoreOnAStalledServer, EveryOperationReturnsAtOnceAndIsToldWhenTheServerAnswers) {
    qapp();
    QTemporaryDir dir;
    StalledServer stalled;
    ASSERT_NE(stalled.port, 0);
    const QString source = dir.filePath(QStringLiteral("source.tamseldat"));
    {
        sqlite3 *o = nullptr;
        ASSERT_TRUE(createdatabase(source, &o));
        tamseldevice d;
        fillDevice(d, 4);
        int id = -1;
        ASSERT_EQ(startstore(o, "theirs", makeRecord(), &id), StoreStart::Ok);
        ASSERT_EQ(savedatalog(o, id, d), DbResult::Ok);
        sqlite3_close(o);
    }
    FakeApp app;
    app.ctx.mydbFile = dir.filePath(QStringLiteral("tamsellog.db"));
    DatabaseCommands cmds{app.ctx};
    tamselstatus tab;
    cmds.setReportControl(&tab);
    ServerCheck check;
    // Its connection check passed a moment ago: the store is opened on its thread.
    const ServerCheck found{ServerProblem::None, QString()};
    ASSERT_TRUE(cmds.switchStore(stalled.config(), &check, &found));
    EXPECT_EQ(check.problem, ServerProblem::None);
    app.rec = makeRecord();
    fillDevice(app.dev, 5);
    app.ctx.bFoundDevice = app.ctx.bHaveData = true;
    cmds.askName = [](QString *n) { return *n = QStringLiteral("mine"), true; };
    cmds.chooseRestoreFile = [source] { return source; };

    cmds.showdatabase(nullptr);
    cmds.myCopyDatabase();
    cmds.myRestoreDatabase();
    cmds.save2database();
    EXPECT_TRUE(app.sheets.empty()) << app.sheets.front().second.toStdString();
    EXPECT_TRUE(cmds.waitingForServer());
    EXPECT_TRUE(app.ctx.work.storing()); // a second store, a load, a delete are refused meanwhile
    EXPECT_EQ(app.posted.size(), 0u);

    stalled.goAway();
    ASSERT_TRUE(waitFor([&] { return !cmds.waitingForServer(); }));
    const QString server = stalled.config().describe();
    QStringList titles;
    for (const Sheet &s : app.sheets)
        titles << s.first;
    EXPECT_EQ(titles, QStringList({msgf("msg297", {server}), msg("Toolbar5"), QStringLiteral("备份本地数据"),
                                   msg("msg012"), msg("Toolbar6")}));
    ASSERT_EQ(app.sheets.size(), 5u);
    EXPECT_EQ(app.sheets[1].second, msg("msg282")); // not loaded, on the server
    EXPECT_EQ(app.sheets[4].second, msg("msg280")); // not stored, on the server
    EXPECT_FALSE(app.ctx.work.storing());
    EXPECT_FALSE(app.ctx.mBviewDatabase);
}
