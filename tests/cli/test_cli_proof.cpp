// The proof commands of tamsel-cli as a script runs them: a download stored and signed with the key
// the credential store keeps (a private Secret Service; see keyring_session.sh), then verify, audit,
// delete and approve against what a deliberate editor of the database file would do.
#include "CliRunner.h"

#include "analysis/RecordDigest.h"
#include "store/DataStore.h"
#include "tools/LoggerSimulator.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>

namespace {
// Each test starts from a home of its own with one stored and signed set, "fridge", made by the
// real commands. The trail therefore begins with a "store" entry that the tests must count in.
class CliProof : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        // The key is asked for before anything is stored, because the download has to be signed
        // with it. Status 8 skips the test, any other non-zero status fails it, and in both cases
        // the rest of SetUp is left out.
        const CliRun key = cli({"key"});
        if (key.exitCode == 8)
            GTEST_SKIP() << "no credential store answered: run under keyring_session.sh";
        ASSERT_EQ(key.exitCode, 0) << key.err.toStdString();
        ASSERT_TRUE(key.out.contains(QStringLiteral("Fingerprint: "))) << key.out.toStdString();
        link = home.filePath(QStringLiteral("logger"));
        sim.setModel(42);
        sim.setLimits(300, -100, 800, 200);
        sim.generateHistory(60, 1718000000);
        ASSERT_TRUE(sim.start(link));
        ASSERT_EQ(cli({"--port", link, "download", "--store", "fridge"}).exitCode, 0);
    }
    // The input is what the command reads from its standard input; the tests pass passwords this
    // way, each ended by a newline.
    CliRun cli(const QStringList &args, const QByteArray &input = {}) {
        return runCli(home.path(), args, {}, input);
    }
    QString dbFile() const { return home.filePath(QStringLiteral("Tamsel/tamsellog.db")); }
    // Changes a sample and stores the digest the rows then give, as one UPDATE each.
    void editSampleAndDigest() {
        // A fatal assertion leaves only this helper, not the test that called it, so the caller
        // goes on with whatever state was reached. The sample must be changed before the load
        // below, or the digest would be that of the old rows.
        ASSERT_TRUE(edit(dbFile(), QStringLiteral("update devicedata set temp=temp+1 where id=3")));
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(dbFile()).constData(), &db), SQLITE_OK);
        SqliteStore store(&db, dbFile());
        status_response rec;
        auto dev = std::make_unique<tamseldevice>(tamseldevice::WorkingCopy{});
        bool ft, fh;
        // The id 1 is that of "fridge", the first set stored in the new database.
        ASSERT_EQ(store.load(1, rec, *dev, ft, fh), DbResult::Ok);
        const QString digest = digestHex(recordDigest(rec, *dev));
        sqlite3_close(db);
        // There is no where clause, so every row of devicedigest gets this digest. A test that has
        // stored a second set gives that one the digest of "fridge" too.
        ASSERT_TRUE(edit(dbFile(), QStringLiteral("update devicedigest set sha256='%1'").arg(digest)));
    }

    // Declared before the simulator so that it is removed after it: the simulator's link lies in
    // this directory.
    QTemporaryDir home;
    LoggerSimulator sim;
    QString link;
};

TEST_F(CliProof, VerifyHoldsOnlyForTheSignedRowsUnderATrustedKey) {
    // The untouched set must pass first; otherwise the failures below would prove nothing about
    // the edits.
    const CliRun good = cli({"verify", "fridge"});
    EXPECT_EQ(good.exitCode, 0) << good.err.toStdString();
    EXPECT_TRUE(good.out.contains(QStringLiteral("Signature: signed when stored"))) << good.out.toStdString();

    // The first two cases differ in what catches the edit. With the old digest left, the rows no
    // longer match it and the status is 7. With the digest recomputed they match again, and only
    // the signature gives the edit away, with status 8.
    const struct {
        const char *what;
        std::function<void()> tamper;
        int exit;
        const char *says;
    } cases[] = {
        {"a sample changed, the digest left",
         [this] { edit(dbFile(), "update devicedata set temp=temp+1 where id=3"); }, 7,
         "changed after it was stored"},
        {"a sample changed and the digest recomputed", [this] { editSampleAndDigest(); }, 8,
         "Signature: does not hold"},
        {"the key no longer trusted", [this] { edit(dbFile(), "delete from prooftrust"); }, 8,
         "not among the database's trusted keys"},
        {"the signature removed", [this] { edit(dbFile(), "delete from proofsignature"); }, 8,
         "Signature: not signed"},
    };
    // The whole file is kept before any edit and written back for each case, so the edits do not
    // add up. Without this the case of the removed trust would still carry the changed sample of
    // the case before.
    const QByteArray stored = readAll(dbFile());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(dbFile());
        QFile f(dbFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(stored) == stored.size());
        // Closing flushes what QFile still buffers, so SQLite opens a complete file in the edit
        // that follows.
        f.close();
        c.tamper();
        const CliRun r = cli({"verify", "fridge"});
        EXPECT_EQ(r.exitCode, c.exit);
        // The phrase may be on either stream, so both are searched together.
        EXPECT_TRUE((r.out + r.err).contains(QLatin1String(c.says))) << (r.out + r.err).toStdString();
    }
}

TEST_F(CliProof, AuditListsWhatWasDoneAndVerifyFindsARemovedEntry) {
    // The order of these commands is the order of the actions expected in the trail below, after
    // the "store" of SetUp.
    ASSERT_EQ(cli({"--port", link, "set-clock"}).exitCode, 0);
    ASSERT_EQ(cli({"export", "fridge", "--csv", home.filePath("f.csv")}).exitCode, 0);
    ASSERT_EQ(cli({"delete", "fridge"}).exitCode, 0);
    EXPECT_EQ(cli({"verify", "fridge"}).exitCode, 2) << "gone";
    const CliRun listed = cli({"audit", "--json", "--verify"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    const QJsonArray entries = json(listed).value("entries").toArray();
    QStringList actions;
    for (const QJsonValue &e : entries)
        actions << e.toObject().value("action").toString();
    // The failed verify before the listing has left no entry.
    EXPECT_EQ(actions.join(' '), QStringLiteral("store logger-clock export delete"));
    EXPECT_TRUE(entries.last().toObject().value("detail").toString().contains("signature="))
        << "kept on delete";
    EXPECT_EQ(entries.last().toObject().value("dataset").toString(), QStringLiteral("fridge"));

    // The removed entry is the third of four, so the break shows at "delete", which now comes
    // right after "store". The listing alone does not check this and still returns 0.
    ASSERT_TRUE(edit(dbFile(), "delete from proofaudit where action='export'"));
    const CliRun broken = cli({"audit", "--verify"});
    EXPECT_EQ(broken.exitCode, 8);
    EXPECT_TRUE(broken.err.contains("does not follow the entry before it")) << broken.err.toStdString();
    EXPECT_EQ(cli({"audit"}).exitCode, 0) << "a listing without --verify lists";
}

TEST_F(CliProof, ApprovalNeedsTheAccountsPasswordAndIsShown) {
    ASSERT_EQ(cli({"add-account", "anna"}, "s3cret\n").exitCode, 0);
    // A wrong password gives 8 and is recorded as sign-in-failed, while the unknown meaning tried
    // next gives 2 and leaves no entry. The list of actions at the end relies on both.
    const CliRun wrong = cli({"approve", "fridge", "--meaning", "reviewed", "--user", "anna"}, "guess\n");
    EXPECT_EQ(wrong.exitCode, 8);
    const CliRun bad = cli({"approve", "fridge", "--meaning", "liked", "--user", "anna"}, "s3cret\n");
    EXPECT_EQ(bad.exitCode, 2);
    // Without --user the account name is read from the input as well, so its first line is the
    // name and its second the password.
    const CliRun right =
        cli({"approve", "fridge", "--meaning", "approved", "--comment", "limits checked"}, "anna\ns3cret\n");
    EXPECT_EQ(right.exitCode, 0) << right.err.toStdString();
    EXPECT_FALSE((right.out + right.err).contains("s3cret"));
    const CliRun shown = cli({"verify", "fridge"});
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_TRUE(shown.out.contains(QStringLiteral("Approval: approved by anna"))) << shown.out.toStdString();
    EXPECT_TRUE(shown.out.contains(QStringLiteral("\"limits checked\"")));
    const CliRun trail = cli({"audit", "--json"});
    QStringList actions;
    for (const QJsonValue &e : json(trail).value("entries").toArray())
        actions << e.toObject().value("action").toString();
    EXPECT_EQ(actions.join(' '), QStringLiteral("store sign-in-failed approve"));
    // The raw bytes of the file are searched, so the password would be found in any table.
    EXPECT_FALSE(readAll(dbFile()).contains("s3cret")) << "only the hash is kept";
}

// The entries of the trail with this action: their details.
QStringList detailsOf(const CliRun &listed, const QString &action) {
    // The listing must come from "audit --json". The details keep the order of the trail, and an
    // action that does not occur gives an empty list.
    QStringList found;
    for (const QJsonValue &e : json(listed).value("entries").toArray())
        if (e.toObject().value("action").toString() == action)
            found << e.toObject().value("detail").toString();
    return found;
}

TEST_F(CliProof, ThePolicyIsShownSetAndEachChangeIsInTheTrail) {
    const CliRun shown = cli({"policy"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err.toStdString();
    EXPECT_EQ(shown.out, QStringLiteral("Sign-in required: off\nIdle minutes before the lock: 0\n"
                                        "Reason for each delete and restore: off\n"));
    // Each value is refused for its form or its range: switches take only "on" or "off" in lower
    // case, and minutes take a plain whole number within limits. The trail checked below also
    // shows that none of these attempts was recorded.
    for (const QStringList &bad : {QStringList{"--sign-in", "yes"}, QStringList{"--idle-minutes", "1441"},
                                   QStringList{"--idle-minutes", "-1"}, QStringList{"--idle-minutes", "15m"},
                                   QStringList{"--reasons", "ON"}})
        EXPECT_EQ(cli(QStringList{"policy"} + bad).exitCode, 2) << bad.join(' ').toStdString();
    const CliRun set = cli({"policy", "--sign-in", "on", "--idle-minutes", "15"});
    ASSERT_EQ(set.exitCode, 0) << set.err.toStdString();
    // The idle minutes are given again with the value they already have, which adds no entry: two
    // changes from the first command and one from this make the three details expected. Sign-in is
    // left out here and stays on.
    const CliRun again = cli({"policy", "--idle-minutes", "15", "--reasons", "on", "--json"});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(json(again), (QJsonObject{{"sign_in", true}, {"idle_minutes", 15}, {"reasons", true}}));
    const CliRun trail = cli({"audit", "--json", "--verify"});
    EXPECT_EQ(trail.exitCode, 0) << trail.err.toStdString();
    EXPECT_EQ(detailsOf(trail, "policy"),
              QStringList({"signin=on was=off", "idleminutes=15 was=0", "reasons=on was=off"}));

    // A value written beside the program is refused, not taken as off.
    ASSERT_TRUE(edit(dbFile(), "update proofpolicy set value='maybe' where name='reasons'"));
    // The message names the setting with the value found, and the status differs from the 2 of a
    // bad argument.
    const CliRun refused = cli({"policy"});
    EXPECT_EQ(refused.exitCode, 5);
    EXPECT_TRUE(refused.err.contains("(reasons=maybe)")) << refused.err.toStdString();
    EXPECT_EQ(cli({"policy", "--reasons", "off"}).exitCode, 2) << "only set anew whole";
    EXPECT_EQ(cli({"delete", "fridge"}).exitCode, 2) << "a refused policy asks for a reason";
    // Giving all three settings in one command replaces the unreadable policy, where giving only
    // one was refused.
    EXPECT_EQ(cli({"policy", "--sign-in", "off", "--idle-minutes", "0", "--reasons", "off"}).exitCode, 0);
    EXPECT_EQ(json(cli({"policy", "--json"})),
              (QJsonObject{{"sign_in", false}, {"idle_minutes", 0}, {"reasons", false}}));
}

TEST_F(CliProof, UnderThePolicyDeleteAndRestoreNeedAReasonThatTheTrailKeeps) {
    const QString backup = home.filePath(QStringLiteral("week.tamseldat"));
    // The backup is taken before the reasons are switched on. That makes the last check of this
    // test meaningful: a restore that brought back the policy of the backup would show "off".
    ASSERT_EQ(cli({"backup", backup}).exitCode, 0);
    ASSERT_EQ(cli({"policy", "--reasons", "on"}).exitCode, 0);
    // The third case gives a reason of a single space, which counts as none.
    for (const QStringList &args : {QStringList{"delete", "fridge"}, QStringList{"restore", backup},
                                    QStringList{"delete", "fridge", "--reason", " "}}) {
        const CliRun refused = cli(args);
        EXPECT_EQ(refused.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(refused.err.contains("--reason")) << refused.err.toStdString();
    }
    EXPECT_EQ(cli({"verify", "fridge"}).exitCode, 0) << "nothing was deleted";
    const CliRun deleted = cli({"delete", "fridge", "--reason", "wrong logger"});
    ASSERT_EQ(deleted.exitCode, 0) << deleted.err.toStdString();
    const CliRun restored = cli({"restore", backup, "--reason", "deleted by mistake"});
    ASSERT_EQ(restored.exitCode, 0) << restored.err.toStdString();
    EXPECT_EQ(cli({"verify", "fridge"}).exitCode, 0);
    // The trail still verifies after the restore and still holds the deletion, which is later than
    // the backup, so restoring does not put the old trail in place of the current one.
    const CliRun trail = cli({"audit", "--json", "--verify"});
    EXPECT_EQ(trail.exitCode, 0) << trail.err.toStdString();
    // The size is asserted before the first element is read below. The reason stands last in the
    // detail, after what else is kept on a delete.
    ASSERT_EQ(detailsOf(trail, "delete").size(), 1);
    EXPECT_TRUE(detailsOf(trail, "delete")[0].endsWith(" reason=wrong logger"));
    // Only the file name of the backup is recorded, not its path.
    EXPECT_EQ(detailsOf(trail, "restore"), QStringList("from=week.tamseldat reason=deleted by mistake"));
    EXPECT_TRUE(cli({"policy"}).out.contains("Reason for each delete and restore: on")) << "kept across it";
}

// The reports of a stored set say its signature and approvals as verify finds them; a download not
// stored says nothing of a signature.
TEST_F(CliProof, ReportsSayTheSignatureAndApprovals) {
    const QString txt = home.filePath(QStringLiteral("r.txt"));
    ASSERT_EQ(cli({"--port", link, "download", "--store", "again", "--txt", txt}).exitCode, 0);
    EXPECT_TRUE(readAll(txt).contains("Signature: signed when stored")) << readAll(txt).toStdString();
    EXPECT_TRUE(readAll(txt).contains("Approvals: none."));
    // The same path is used for each report. The check for a missing signature therefore also
    // needs this download to replace the text of the one before, which did mention it.
    ASSERT_EQ(cli({"--port", link, "download", "--txt", txt}).exitCode, 0);
    EXPECT_FALSE(readAll(txt).contains("Signature")) << "a download not stored";

    ASSERT_EQ(cli({"add-account", "anna"}, "s3cret\n").exitCode, 0);
    ASSERT_EQ(cli({"approve", "fridge", "--meaning", "reviewed", "--user", "anna"}, "s3cret\n").exitCode, 0);
    // This takes everything after the marker up to the end of the output, so it relies on the
    // fingerprint being the last thing printed. A missing marker gives an empty string, which the
    // next line catches.
    const QString fingerprint = cli({"key"}).out.section(QStringLiteral("Fingerprint: "), 1).trimmed();
    ASSERT_FALSE(fingerprint.isEmpty());
    ASSERT_EQ(cli({"export", "fridge", "--txt", txt}).exitCode, 0);
    const QString report = QString::fromUtf8(readAll(txt));
    EXPECT_TRUE(report.contains(QStringLiteral("by key %1; it holds.").arg(fingerprint)))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Approval: reviewed by anna"))) << report.toStdString();

    // The edit comes after the signing and the approval. The export still succeeds, because rows
    // and digest agree, and the report is where the broken signature becomes visible.
    editSampleAndDigest();
    ASSERT_EQ(cli({"export", "fridge", "--txt", txt}).exitCode, 0) << "the digest was recomputed: it matches";
    EXPECT_TRUE(readAll(txt).contains("Signature: does not hold")) << readAll(txt).toStdString();
}

} // namespace
