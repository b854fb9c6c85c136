#pragma once
// The main controller's database commands: open at start-up, store the data set in memory under a
// name, load a stored one, delete, back up and restore. Runs on the main thread; the sample rows are
// written on a background thread that posts "16" when done. Owns nothing of the main window.
//
// What costs time in proportion to the database runs off the main thread: the check of every page of
// the file (after the window is up; the file takes no writes until it has passed), the one-time index
// build of an older file (with a progress dialog; the file is not used until it is done), and every
// operation on a database server (which may not answer for seconds). The file's own operations answer
// at once and run where they are asked.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "commands/AppContext.h"
#include "core/MainThreadInbox.h"
#include "proof/Policy.h"
#include "proof/Proof.h"
#include "store/DataStore.h"
#include "store/FileCheck.h"
#include "store/PgStore.h"
#include "trail/AuditTrailModel.h"
#include "views/ComparisonWindow.h"
#include "views/StoredSetsBrowser.h"

class QProgressDialog;
class StoreThread;
class tamselstatus;

class DatabaseCommands : public QObject {
    Q_OBJECT
public:
    explicit DatabaseCommands(AppContext &ctx, QObject *parent = nullptr);
    ~DatabaseCommands() override;

    // The report tab; its list picks, backup and restore buttons are wired to these commands.
    void setReportControl(tamselstatus *status);

    // Opens or creates the database file, or with a server given opens the store on that server. When
    // it is not usable (not a database, read-only, locked; or the server cannot be used) the reason is
    // shown as soon as the event loop runs, i.e. once the main window is up; downloads still work. The
    // file's pages are checked once the event loop runs (see FileState).
    bool createdatabase(std::optional<ServerConfig> server = std::nullopt);
    // The same for a server, opened on the store's thread so that the window comes up at once even
    // when the server takes its time to answer; a problem is shown once the answer is in. Operations
    // on the store meanwhile wait behind the opening on that thread.
    void createdatabaseInBackground(ServerConfig server);
    // Opens the store on the chosen engine in place of the one in use. Refused (false) while a store
    // is under way; otherwise true, with *check telling whether the server can be used. A server that
    // failed the check given in *found is not tried again now (it is tried when next used); one that
    // passed it is opened on the store's thread, and a failure then is shown when it comes.
    bool switchStore(std::optional<ServerConfig> server, ServerCheck *check,
                     const ServerCheck *found = nullptr);
    // The server in use, or null for the file.
    const ServerConfig *server() const { return m_server ? &*m_server : nullptr; }
    // Shows the pending start-up problem, if any (also called by the queued call above).
    void reportOpenProblem();

    // Where the file is with its checks. A server's store has none of these (None).
    enum class FileState {
        None,      // no file in use, or it could not be opened
        Checking,  // its pages are being read: it is read from, nothing is written into it
        Preparing, // an older file's indexes are being built: it is not used
        Passed,    // sound: used for everything
        Damaged,   // damaged pages (or the check could not read it): not used, a restore replaces it
    };
    FileState fileState() const { return m_fileState; }
    // An operation on the server has not been answered yet.
    bool waitingForServer() const { return m_serverWaiting > 0; }

    // Stores the data set in memory under a name the user gives.
    void save2database();
    void mysavedatabse() { save2database(); }
    // The dispatcher's part of "16": says whether the data set was stored (committed) or not.
    void storeFinished();

    // Loads the stored data set of that name (UTF-8), or the most recent one with nullptr.
    void showdatabase(const QByteArray *name);
    void mysearchdatabase() { showdatabase(nullptr); }
    // Stored Data: the window of every stored set (views/StoredSetsBrowser.h), from which one is
    // opened as showdatabase opens it. Sets stored before the listing was kept are listed meanwhile.
    void browseStoredSets();
    StoredSetsBrowser *storedSetsBrowser() const { return m_browser; }
    // Reads the named sets whole and shows them compared (views/ComparisonWindow.h), with the data on
    // show first when withShown.
    void compareStoredSets(const std::vector<QByteArray> &names, bool withShown);
    ComparisonWindow *comparisonWindow() const { return m_comparison; }
    // The audit trail with each entry's check, read on the store's thread; the answer comes on the
    // main thread, read false when the trail could not be read.
    using TrailAnswer = std::function<void(bool read, std::vector<TrailRow> rows, proof::ChainCheck check)>;
    void readAuditTrail(TrailAnswer answer);
    // What signing a stored data set came to.
    struct Signing {
        enum Outcome {
            Signed,
            WrongLogin, // the user name or the password is wrong (the attempt is in the trail)
            NoKey,      // this installation has no signing key
            Changed,    // its rows no longer give its stored digest
            Refused,    // the database may not be written now (said on a sheet)
            Failed,     // the database did not take it
        } outcome = Failed;
        QByteArray name;       // the data set's name (Signed)
        RecordCheck check;     // what the database says of its digest now (Signed)
        proof::SetProof proof; // its signature and approvals now (Signed)
    };
    // Signs the stored data set set as user with the meaning and comment, on the store's thread, once its
    // rows are found to give its digest and the password holds; the answer comes on the main thread.
    // The password is wiped once checked.
    void signSet(std::shared_ptr<const DataSet> set, const QString &user, QByteArray password,
                 proof::Meaning meaning, const QString &comment, std::function<void(const Signing &)> answer);
    // ΔH/R of the listing's MKT (the settings' value); kDefaultActivation when unset.
    std::function<double()> activation;
    // Posts "14" three seconds later (a timer of the main thread), so the PDF report is written for
    // the loaded data set.
    void start_database_pdf_thread();

    // Deletes the data set chosen in the report tab's list (the confirmed delete question).
    void cleardatabase();
    // Asks whether to delete the chosen data set (context 6).
    void mydeletedatabase();
    void myCopyDatabase();
    void myRestoreDatabase();

    // Waits until the background write has finished (shutdown and tests).
    void waitForStore();

    // The sign-in policy of the store in use, read each time one is opened (none while no store
    // could be opened); onPolicy hears of each reading.
    const std::optional<proof::PolicyRead> &policy() const { return m_policy; }
    std::function<void(const proof::PolicyRead &)> onPolicy;
    // Checks user and password against the accounts of the store in use (on its thread for a server)
    // and records the outcome (done: a sign-in or an unlock); once signed in, the user is named in
    // every trail entry the window writes. Failed when no store is in use.
    void signIn(const QString &user, QByteArray password, proof::Action done,
                std::function<void(proof::SignInResult)> answer);

    // The name prompt and the file panels; tests replace them.
    std::function<bool(QString *name)> askName;
    // The reason of a delete or a restore, asked for when the policy wants one (widgets/ReasonPrompt.h).
    std::function<bool(const QString &title, const QString &label, QString *reason)> askReason;
    std::function<QString()> chooseBackupFile;
    std::function<QString()> chooseRestoreFile;

private:
    // The store in use; the file's is bound afresh to its handle and file on each use.
    DataStore &store() {
        if (m_sqlite)
            m_sqlite->rebind(ctx.tamseldb, ctx.mydbFile);
        return *m_store;
    }
    // Runs work on the store in use, then answer on the main thread: at once for the file, on the
    // store's thread for a server. An answer that comes after the store was switched is dropped.
    void onStore(std::function<void(DataStore &)> work, std::function<void()> answer);
    // Lists the next few of the pending sets into the browser, then the rest.
    void listPending(std::shared_ptr<std::vector<ListedSet>> pending, double energy, int done, int total);
    bool openStore(std::optional<ServerConfig> server, const ServerCheck *found = nullptr);
    // Appends an entry to the trail of the store in use (on its thread for a server).
    void recordEvent(const proof::AuditEvent &event);
    // This installation's signing identity, for every store the window opens.
    std::shared_ptr<const proof::Identity> identity();
    void startSaveThread(int id);
    void openServerInBackground(const ServerConfig &server);
    void readPolicy();
    void policyKnown(const proof::PolicyRead &read);
    // A delete or a restore is to ask for a reason: the policy wants one, or it was refused.
    bool reasonsAsked() const;
    void serverOpened(bool usable, const ServerCheck &why);
    // The key of the same news for the store in use.
    const char *said(const char *key) const;
    // The store under way: the name, and the data set it writes (the one on show when it was asked).
    struct Storing {
        QByteArray name;
        std::shared_ptr<const DataSet> set;
    };
    // After a commit: the data set on show, when it is still the one stored, is the stored one now.
    void storedSetOnShow(int id, Storing done);
    bool stillOnShow(const Storing &done) const;
    // The window title of a stored data set on show (its sensor failures and digest check in it).
    QString storedTitle(const QByteArray &name) const;
    void refuse(const QString &title, const char *key);
    void refuseText(const QString &title, const QString &text);
    // The file's checks: true (with the refusal shown) when the file may not be used now, or not be
    // written into (restoring: a restore, which replaces a damaged file).
    bool refuseUse(const QString &title);
    bool refuseWrite(const QString &title, bool restoring = false);

    // The whole-file check, and the index build of an older file, on a thread of their own.
    enum class FilePhase { Check, Index };
    void startFileWork(bool buildIndexes);
    void stopFileWork();
    void fileProgress(unsigned run, FilePhase phase, int percent);
    void fileWorkEnded(unsigned run, FileCheck outcome, bool indexing);

    AppContext &ctx;
    MainThreadInbox m_inbox; // the answers of the threads below
    tamselstatus *m_status = nullptr;
    bool m_openProblem = false;
    // Shared with the work on the store's thread, which may outlive the switch to another store.
    std::shared_ptr<DataStore> m_store;
    QPointer<StoredSetsBrowser> m_browser;
    QPointer<ComparisonWindow> m_comparison;
    std::shared_ptr<const proof::Identity> m_identity;
    std::optional<proof::PolicyRead> m_policy;
    SqliteStore *m_sqlite = nullptr;      // m_store when it is the file
    std::optional<ServerConfig> m_server; // where m_store is when it is a server
    ServerCheck m_serverCheck;            // why the server could not be opened
    unsigned m_generation = 0;            // which store the answers on their way belong to
    std::unique_ptr<StoreThread> m_serverThread;
    std::vector<std::unique_ptr<StoreThread>> m_retired; // threads of servers no longer in use
    int m_serverWaiting = 0;                             // operations on the server not answered yet
    bool m_waitShown = false;
    std::thread m_saveThread;
    DbResult m_storeResult = DbResult::Failed; // written by the store thread, read after joining it
    Storing m_storing;
    int m_shownId = -1; // the stored data set on show, while ctx.storedOnShow()

    FileState m_fileState = FileState::None;
    int m_filePercent = 0;
    bool m_fileIndexesMissing = false;
    std::thread m_fileThread;
    std::atomic<bool> m_stopFileWork{false};
    unsigned m_fileRun = 0; // which run of the file's checks the progress on its way belongs to
    QPointer<QProgressDialog> m_prepareDialog;
};
