// A switch of the store in use while a reopened data set is on show.
#include "StoreUiServerFixture.h"

// A data set reopened from one store is not a data set of the other: after a switch, Delete must not
// offer to delete whatever the other store's list holds.
TEST_F(StoreUiServer, ASetOnShowFromTheFileIsNotDeletedOnTheServer) {
    download(8);
    storeAs(QStringLiteral("srv.one"));
    ServerCheck check;
    ASSERT_TRUE(cmds.switchStore(std::nullopt, &check));
    checked();
    download(6);
    storeAs(QStringLiteral("file.one"));
    cmds.showdatabase(nullptr);
    ASSERT_TRUE(app.ctx.mBviewDatabase);
    ASSERT_TRUE(cmds.switchStore(config, &check));
    settle();
    app.sheets.clear();
    cmds.mydeletedatabase();
    settle();
    EXPECT_TRUE(app.confirms.empty());
    ASSERT_EQ(app.sheets.size(), 1u);
    EXPECT_EQ(app.sheets[0], sheet("Toolbar11", "msg048"));
    ASSERT_EQ(onServer().size(), 1u);
}
