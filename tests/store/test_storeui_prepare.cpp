// The one-time index build of an older database behind its progress dialog. Shows the dialog, whose
// toolkit threads ThreadSanitizer cannot follow: kept out of that run (label "database").
#include "StoreUiFixture.h"

#include <QApplication>
#include <QPointer>
#include <QProgressDialog>

// A file from before the indexes: they are built once, behind a progress dialog, and the file is not
// used until they are there.
TEST(StoreStartUp, AnOlderFileGetsItsIndexesBehindADialogAndIsUsedOnlyThen) {
    qapp();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tamsellog.db"));
    makeFile(path, 8, 20000);
    {
        sqlite3 *d = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &d), SQLITE_OK);
        for (const char *sql : {"drop index deviceattribute_deviceid", "drop index devicetotaldata_deviceid",
                                "drop index devicedata_deviceid"})
            ASSERT_EQ(sqlite3_exec(d, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(d);
    }
    StartUp s(path);
    ASSERT_TRUE(s.cmds.createdatabase());
    EXPECT_EQ(s.cmds.fileState(), DatabaseCommands::FileState::Preparing);
    EXPECT_FALSE(hasindexes(s.app.db));
    s.cmds.showdatabase(nullptr);
    EXPECT_EQ(s.app.sheets.back(), sheet("Toolbar5", "msg387"));
    EXPECT_FALSE(s.save());
    EXPECT_EQ(s.app.sheets.back(), sheet("Toolbar6", "msg387"));

    QProgressDialog *shown = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QProgressDialog *>(w);
                d && d->isVisible() && d->objectName() == QLatin1String("prepareDatabase"))
                shown = d;
        return shown != nullptr || s.cmds.fileState() == DatabaseCommands::FileState::Passed;
    }));
    ASSERT_NE(shown, nullptr) << "no dialog while the indexes were built";
    EXPECT_TRUE(shown->labelText().startsWith(msg("msg385")));
    QPointer<QProgressDialog> dialog(shown);
    ASSERT_TRUE(s.finished());
    EXPECT_EQ(s.cmds.fileState(), DatabaseCommands::FileState::Passed);
    EXPECT_TRUE(waitFor([&] { return !dialog || !dialog->isVisible(); }));
    EXPECT_TRUE(hasindexes(s.app.db));
    EXPECT_TRUE(s.save());
}
