#pragma once
// The main controller's database commands: open at start-up, store the data set in memory under a
// name, load a stored one, delete, back up and restore. Runs on the main thread; the sample rows are
// written on a background thread that posts "16" when done. Owns nothing of the main window.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "core/AppContext.h"
#include "store/DataStore.h"
#include "store/PgStore.h"

class tamselstatus;

class DatabaseCommands : public QObject {
    Q_OBJECT
public:
    explicit DatabaseCommands(AppContext &ctx, QObject *parent = nullptr);
    ~DatabaseCommands() override;

    // The report tab; its list picks, backup and restore buttons are wired to these commands.
    void setReportControl(tamselstatus *status);

    // Opens or creates the database file, or with a server given opens the store on that server. When
    // it is not usable (corrupt, read-only, locked; or the server cannot be used) the reason is shown
    // as soon as the event loop runs, i.e. once the main window is up; downloads still work.
    bool createdatabase(std::optional<ServerConfig> server = std::nullopt);
    // The same for a server, opened on a background thread so that the window comes up at once even
    // when the server takes its time to answer; a problem is shown once the answer is in. Calls on the
    // store meanwhile wait for the opening to end.
    void createdatabaseInBackground(ServerConfig server);
    // Opens the store on the chosen engine in place of the one in use. Refused (false) while a store
    // is under way; otherwise true, with *check telling whether the server can be used. A server that
    // failed the check given in *found is not tried again now (it is tried when next used).
    bool switchStore(std::optional<ServerConfig> server, ServerCheck *check,
                     const ServerCheck *found = nullptr);
    // The server in use, or null for the file.
    const ServerConfig *server() const { return m_server ? &*m_server : nullptr; }
    // Shows the pending start-up problem, if any (also called by the queued call above).
    void reportOpenProblem();

    // Stores the data set in memory under a name the user gives.
    void save2database();
    void mysavedatabse() { save2database(); }
    void start_save_database_thread(int id);
    // The dispatcher's part of "16": says whether the data set was stored (committed) or not.
    void storeFinished();

    // Loads the stored data set of that name (UTF-8), or the most recent one with nullptr.
    void showdatabase(const QByteArray *name);
    void mysearchdatabase() { showdatabase(nullptr); }
    // Posts "14" three seconds later, so the PDF report is written for the loaded data set.
    void start_database_pdf_thread();

    // Deletes the data set chosen in the report tab's list (the confirmed delete question).
    void cleardatabase();
    // Asks whether to delete the chosen data set (context 6).
    void mydeletedatabase();
    void myCopyDatabase();
    void myRestoreDatabase();

    // Waits until the background write has finished (shutdown and tests).
    void waitForStore();

    // The name prompt and the file panels; tests replace them.
    std::function<bool(QString *name)> askName;
    std::function<QString()> chooseBackupFile;
    std::function<QString()> chooseRestoreFile;

private:
    // The store in use; the file's is bound afresh to its handle and file on each use.
    DataStore &store() {
        if (m_sqlite)
            m_sqlite->rebind(ctx.tamseldb, ctx.mydbFile);
        return *m_store;
    }
    bool openStore(std::optional<ServerConfig> server, const ServerCheck *found = nullptr);
    void serverOpened(unsigned opening, bool usable);
    void waitForOpen();
    // The key of the same news for the store in use.
    const char *said(const char *key) const;
    // After a commit: the data set on show, when it is still the one stored, is the stored one now.
    void storedSetOnShow();
    static bool sameSamples(const tamseldevice &a, const tamseldevice &b);
    // The window title of a stored data set on show (its sensor failures and digest check in it).
    QString storedTitle(const QByteArray &name) const;
    void refuse(const QString &title, const char *key);

    AppContext &ctx;
    tamselstatus *m_status = nullptr;
    bool m_openProblem = false;
    std::unique_ptr<DataStore> m_store;
    SqliteStore *m_sqlite = nullptr;      // m_store when it is the file
    std::optional<ServerConfig> m_server; // where m_store is when it is a server
    ServerCheck m_serverCheck;            // why the server could not be opened
    std::thread m_saveThread;
    std::thread m_openThread;
    unsigned m_opening = 0;                    // which background opening the store in use comes from
    DbResult m_storeResult = DbResult::Failed; // written by the store thread, read after joining it
    // The store under way: the name, the record and the samples it writes.
    struct Storing {
        QByteArray name;
        status_response status{};
        std::shared_ptr<const tamseldevice> dev;
    } m_storing;
    int m_shownId = -1; // the stored data set on show, while ctx.storedOnShow()

    struct Delayed {
        std::thread thread;
        std::atomic<bool> done{false};
    };
    std::atomic<bool> m_stopping{false}; // the delayed posts end early: we are going away
    std::vector<std::unique_ptr<Delayed>> m_pdfThreads;
};
