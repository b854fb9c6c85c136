#pragma once
// The main controller's shared state, as handed to the command classes of the subsystems (database,
// reports, mail), with the window behind a narrow interface (AppShell). The main controller owns
// everything here; the command classes keep a reference and run on the main thread unless a member
// says otherwise.
#include <QString>
#include <atomic>
#include <functional>

#include "analysis/RecordCheck.h"
#include "commands/AppShell.h"
#include "core/Events.h"
#include "core/WriteFence.h"
#include "dataset/DataSetHolder.h"
#include "logger/status_response.h"
#include "proof/AuditEvent.h"

class QWidget;
class DateFormatter;
struct sqlite3;

// The work under way that refuses other work meanwhile: a background store, a mail run. Each change is
// a named operation, so a reader finds every place that starts or ends one.
class WorkState {
public:
    bool storing() const { return m_storing; }
    void beginStore() { m_storing = true; }
    void endStore() { m_storing = false; }

    // Read and written from the mail run's thread too.
    bool mailing() const { return m_mailing; }
    void beginMailRun() { m_mailing = true; }
    void endMailRun() { m_mailing = false; }
    std::atomic<bool> *mailRunFlag() { return &m_mailing; } // for the run's own begin and end

private:
    bool m_storing = false;
    std::atomic<bool> m_mailing{false};
};

struct AppContext {
    QWidget *mainWindow = nullptr;              // parent of every sheet
    status_response *status100 = nullptr;       // the logger's status record, as the status panel shows it
    DataSetHolder *dataSets = nullptr;          // the data set on show
    sqlite3 **tamseldb = nullptr;               // address of the database handle (restore reopens it)
    const DateFormatter *dateformter = nullptr; // the status panel's formatter (main thread only)

    // Work files.
    QString strWorkDir, pdfFile, txtFile, xlsFile, mydbFile, tmpplotFile;
    // The curve picture is written on a thread of its own: a report that takes it waits for that.
    WriteFence curvePicture;

    WorkState work; // a store or a mail run under way
    // The window is locked for a sign-in (app/SessionLock.h): nothing that reads or writes records or
    // loggers starts on its own meanwhile; work under way goes on.
    bool locked = false;

    // Flags (main thread).
    bool bFoundDevice = false;
    bool bHaveData = false;
    bool mBviewDatabase = false;
    int iLoggerWorkStates = 1;
    int iLoggerStationid = 0;
    int databasedeviceid = 0;
    Confirmation alertconxt = Confirmation::None; // what the last sheet of a subsystem was about
    QString strMailMsg;                           // written by the mail run before it posts MailRunEnded
    // Puts an entry into the audit trail of the store in use (set by the database commands).
    std::function<void(const proof::AuditEvent &)> audit;

    // The data set on show (never null once the window is up).
    std::shared_ptr<const DataSet> shownSet() const { return dataSets ? dataSets->current() : nullptr; }
    // A data set the database holds is on show: reopened, or the download just stored.
    bool storedOnShow() const {
        const auto set = shownSet();
        return mBviewDatabase || (set && !set->reopened() && set->stored());
    }
    // Records what was done with a data set (its stored id, when the database holds it).
    void recordDone(proof::Action action, const DataSet *set, const QString &detail) const {
        if (audit)
            audit({action, set && set->stored() ? set->storedId : -1, QByteArray(), detail});
    }
    // Records something done beside any data set: a write to a logger, a change of the settings.
    void recordAction(proof::Action action, const QString &detail) const {
        if (audit)
            audit({action, -1, QByteArray(), detail});
    }
    // What the database said of the digest of the data set on show, reopened or just stored; a
    // download not stored has none.
    RecordCheck currentRecordCheck() const {
        const auto set = shownSet();
        return set && storedOnShow() ? set->check : RecordCheck{};
    }

    // What is on show changes only through these, so a reader finds every place that changes it.
    // A download has been applied and its views are up: data, not from the database.
    void downloadShown() {
        mBviewDatabase = false;
        bHaveData = true;
    }
    // A stored data set was read whole and is being put on show (before its views are refreshed);
    // storedSetShown() once its title is up.
    void storedSetOpening(std::shared_ptr<const DataSet> set) {
        mBviewDatabase = true;
        dataSets->show(std::move(set));
    }
    // The download on show was stored as data set id, and the database says check of it.
    void downloadStored(int id, const RecordCheck &check, std::optional<proof::SetProof> proof = {}) {
        dataSets->show(shownSet()->storedAs(id, check, std::move(proof)));
    }
    void storedSetShown() { bHaveData = true; }
    // The status panel or the settings replace the data views: no data set is on show.
    void dataLeftView() { bHaveData = false; }
    // Another store is in use: nothing on show is a data set of it (a download on show stays on show).
    void storeReplaced() {
        if (mBviewDatabase)
            bHaveData = false;
        const auto set = shownSet();
        if (set && !set->reopened() && set->stored())
            dataSets->show(set->notStored());
    }
    // The stored data set on show was deleted and nothing replaces it: nothing is on show, and nothing
    // of the database is said of it any more.
    void storedSetDeleted() {
        mBviewDatabase = false;
        bHaveData = false;
        if (const auto set = shownSet(); set && set->stored())
            dataSets->show(set->notStored());
    }

    // The window, as the commands see it.
    AppShell *shell = nullptr;
};
