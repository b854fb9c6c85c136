#pragma once
// The window's database commands with the store in use switched to a fresh database on the private
// server of the test program.
#include "StoreUiFixture.h"
#include "tests/store/PgServer.h"

namespace {
class StoreUiServer : public StoreUi {
protected:
    void SetUp() override {
        REQUIRE_POSTGRES();
        StoreUi::SetUp();
        PgServer &server = PgServer::shared();
        database = server.freshDatabase();
        ASSERT_FALSE(database.isEmpty()) << "the private database server did not start";
        config = server.config(database);
        ServerCheck check;
        ASSERT_TRUE(cmds.switchStore(config, &check));
        ASSERT_EQ(check.problem, ServerProblem::None) << check.detail.toStdString();
        settle(); // opened on the store's thread
        ASSERT_TRUE(app.sheets.empty()) << "the server could not be opened";
    }
    std::vector<DataSetEntry> onServer() {
        PgStore other(config);
        std::vector<DataSetEntry> entries;
        EXPECT_TRUE(other.open());
        EXPECT_TRUE(other.list(&entries));
        return entries;
    }
    QString database;
    ServerConfig config;
};
} // namespace
