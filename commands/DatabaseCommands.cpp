#include "commands/DatabaseCommands.h"

#include "analysis/AnalysisText.h"
#include "analysis/MeanKinetic.h"
#include "core/OutputFiles.h"
#include "core/mytamsel.h"
#include "core/tlog.h"
#include "settings/ServerMessages.h"
#include "settings/SigningKey.h"
#include "store/StoreProof.h"
#include "store/StoreThread.h"
#include "views/StoredSetsBrowser.h"
#include "views/tamselstatus.h"
#include "widgets/ReasonPrompt.h"
#include "widgets/SavePanel.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <sqlite3.h>

namespace {
const QString kBackupFilter = QStringLiteral("*.tamseldat");

// The application-modal name question with a 200 × 24 text field under its texts.
bool promptForName(QString *name) {
    QMessageBox box;
    box.setWindowModality(Qt::ApplicationModal);
    box.setText(msg("msg167"));
    box.setInformativeText(msg("msg021"));
    QPushButton *ok = box.addButton(msg("msg002"), QMessageBox::AcceptRole);
    box.addButton(msg("msg003"), QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    auto *edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("datasetName"));
    edit->setFixedSize(200, 24);
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout())) {
        // Put the field between the texts and the buttons.
        if (auto *buttons = box.findChild<QDialogButtonBox *>()) {
            int row, col, rows, cols;
            grid->getItemPosition(grid->indexOf(buttons), &row, &col, &rows, &cols);
            grid->removeWidget(buttons);
            grid->addWidget(edit, row, 1, 1, grid->columnCount() - 1, Qt::AlignLeft);
            grid->addWidget(buttons, row + 1, col, rows, cols);
        } else {
            grid->addWidget(edit, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    edit->setFocus();
    box.exec();
    if (box.clickedButton() != ok)
        return false;
    *name = edit->text();
    return true;
}

// The open panel of a restore: only backup files, from the folder the last file was saved in; a
// typed name with another ending is not taken (the panel stays for another choice).
QString runRestorePanel(QWidget *parent, const QString &title) {
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(kBackupFilter);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setDirectory(lastSaveFolder());
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        const QString path = dialog.selectedFiles().constFirst();
        if (QFileInfo(path).suffix() == QLatin1String("tamseldat"))
            return path;
    }
}
} // namespace

DatabaseCommands::DatabaseCommands(AppContext &context, QObject *parent)
    : QObject(parent), ctx(context), m_store(std::make_shared<SqliteStore>(nullptr, QString())) {
    m_sqlite = static_cast<SqliteStore *>(m_store.get());
    askName = promptForName;
    chooseBackupFile = [this] {
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
        return runSavePanel(ctx.mainWindow, {msg("msg354"), kBackupFilter, QStringLiteral("tamseldat"),
                                             QStringLiteral("tamsellog-%1.tamseldat").arg(today)});
    };
    chooseRestoreFile = [this] { return runRestorePanel(ctx.mainWindow, msg("msg014")); };
    askReason = [this](const QString &title, const QString &label, QString *reason) {
        return ::askReason(ctx.mainWindow, title, label, reason);
    };
    ctx.audit = [this](const proof::AuditEvent &e) { recordEvent(e); };
}

void DatabaseCommands::recordEvent(const proof::AuditEvent &event) {
    if (!m_server && !(ctx.tamseldb && *ctx.tamseldb))
        return; // no file open: there is no trail to write into
    onStore(
        [event](DataStore &s) {
            if (!recordAudit(s, event))
                tlog(QStringLiteral("audit trail: %1 not recorded")
                         .arg(QLatin1String(proof::actionName(event.action))));
        },
        [] {});
}

DatabaseCommands::~DatabaseCommands() {
    ctx.audit = nullptr;
    stopFileWork();
    m_serverThread.reset();
    m_retired.clear();
    waitForStore();
}

void DatabaseCommands::setReportControl(tamselstatus *status) {
    m_status = status;
    if (!status)
        return;
    status->onChooseDataSet = [this](const QByteArray &name) { showdatabase(&name); };
    status->onBackup = [this] { myCopyDatabase(); };
    status->onRestore = [this] { myRestoreDatabase(); };
}

const char *DatabaseCommands::said(const char *key) const {
    return m_server ? serverWording(key) : key;
}

void DatabaseCommands::refuse(const QString &title, const char *key) {
    refuseText(title, msg(said(key)));
}

void DatabaseCommands::refuseText(const QString &title, const QString &text) {
    if (ctx.shell)
        ctx.shell->sheet(title, text);
}

void DatabaseCommands::onStore(std::function<void(DataStore &)> work, std::function<void()> answer) {
    if (!m_server) {
        work(store());
        answer();
        return;
    }
    if (!m_serverThread)
        m_serverThread = std::make_unique<StoreThread>(
            [this](std::function<void()> then) { m_inbox.post(std::move(then)); });
    // The work holds the store it began on, even when the user switches to another meanwhile.
    std::shared_ptr<DataStore> target = m_store;
    const unsigned generation = m_generation;
    ++m_serverWaiting;
    // A server that takes its time is said to be waited for; the window stays usable meanwhile.
    QTimer::singleShot(500, this, [this, generation] {
        if (generation == m_generation && m_serverWaiting > 0 && m_server && ctx.shell) {
            m_waitShown = true;
            ctx.shell->status(msgf("msg390", {m_server->describe()}));
        }
    });
    m_serverThread->run([target, work = std::move(work)] { work(*target); },
                        [this, generation, answer = std::move(answer)] {
                            if (generation != m_generation) {
                                tlog(QStringLiteral("answer of a database no longer in use: dropped"));
                                return;
                            }
                            if (--m_serverWaiting == 0 && m_waitShown) {
                                m_waitShown = false;
                                if (ctx.shell)
                                    ctx.shell->status(QString());
                            }
                            answer();
                        });
}

std::shared_ptr<const proof::Identity> DatabaseCommands::identity() {
    // Asked of the credential store once: every store the window opens signs with the same key.
    if (!m_identity)
        m_identity = installationIdentity();
    return m_identity;
}

void DatabaseCommands::readPolicy() {
    auto read = std::make_shared<proof::PolicyRead>();
    onStore([read](DataStore &s) { *read = storePolicy(s); }, [this, read] { policyKnown(*read); });
}

void DatabaseCommands::policyKnown(const proof::PolicyRead &read) {
    m_policy = read;
    if (read.state != proof::PolicyRead::Read)
        tlog(QStringLiteral("sign-in policy not usable: %1").arg(read.refusal));
    if (onPolicy)
        onPolicy(read);
}

bool DatabaseCommands::reasonsAsked() const {
    return m_policy && (m_policy->state != proof::PolicyRead::Read || m_policy->policy.reasonsRequired);
}

void DatabaseCommands::signIn(const QString &user, QByteArray password, proof::Action done,
                              std::function<void(proof::SignInResult)> answer) {
    if (!m_server && !(ctx.tamseldb && *ctx.tamseldb)) {
        password.fill('\0');
        return answer(proof::SignInResult::Failed);
    }
    auto result = std::make_shared<proof::SignInResult>(proof::SignInResult::Failed);
    auto secret = std::make_shared<QByteArray>(std::move(password));
    onStore(
        [user, secret, done, result](DataStore &s) {
            *result = signInAt(s, user, *secret, done);
            secret->fill('\0');
        },
        [this, user, result, answer = std::move(answer)] {
            if (*result == proof::SignInResult::SignedIn) {
                auto as = std::make_shared<proof::Identity>(*identity());
                as->signedIn = user;
                m_identity = std::move(as);
                m_store->setIdentity(m_identity);
            }
            answer(*result);
        });
}

bool DatabaseCommands::openStore(std::optional<ServerConfig> server, const ServerCheck *found) {
    ++m_generation; // an answer still on its way from an earlier store is not about this one
    m_policy.reset();
    // An account is one of the store it was checked against: another store asks again.
    if (m_identity && !m_identity->signedIn.isEmpty()) {
        auto nobody = std::make_shared<proof::Identity>(*m_identity);
        nobody->signedIn.clear();
        m_identity = std::move(nobody);
    }
    m_serverWaiting = 0;
    if (m_serverThread)
        m_retired.push_back(std::move(m_serverThread));
    // Threads of earlier servers go once their work is done (a server that does not answer keeps one
    // until its connect gives up); the window never waits for them here.
    std::erase_if(m_retired, [](const std::unique_ptr<StoreThread> &t) { return !t->busy(); });
    m_serverCheck = ServerCheck{ServerProblem::None, QString()};
    m_fileState = FileState::None;
    if (!server) {
        auto sqlite = std::make_shared<SqliteStore>(ctx.tamseldb, ctx.mydbFile);
        m_sqlite = sqlite.get();
        m_store = std::move(sqlite);
        m_store->setIdentity(identity());
        m_server.reset();
        bool indexesMissing = false;
        if (!ctx.tamseldb || !::createdatabase(ctx.mydbFile, ctx.tamseldb, &indexesMissing))
            return false;
        // The file trusts its own installation's key.
        trustOwnKey(store());
        readPolicy();
        m_fileState = indexesMissing ? FileState::Preparing : FileState::Checking;
        m_fileIndexesMissing = indexesMissing;
        m_filePercent = 0;
        // Once the window is up: its pages are read, and an older file's indexes built, meanwhile.
        QTimer::singleShot(0, this, [this, run = m_fileRun, indexesMissing] {
            if (run == m_fileRun &&
                (m_fileState == FileState::Checking || m_fileState == FileState::Preparing))
                startFileWork(indexesMissing);
        });
        return true;
    }
    m_sqlite = nullptr;
    m_server = std::move(server);
    // A server that has just failed would only keep the user waiting for the same answer again.
    if (found && found->problem != ServerProblem::None) {
        m_store = std::make_shared<PgStore>(*m_server);
        m_store->setIdentity(identity());
        m_serverCheck = *found;
        return false;
    }
    openServerInBackground(*m_server);
    return true;
}

void DatabaseCommands::openServerInBackground(const ServerConfig &server) {
    auto pg = std::make_shared<PgStore>(server);
    pg->setIdentity(identity());
    m_store = pg;
    auto usable = std::make_shared<bool>(false);
    auto why = std::make_shared<ServerCheck>();
    auto policy = std::make_shared<proof::PolicyRead>();
    onStore(
        [pg, usable, why, policy](DataStore &) {
            *usable = pg->open();
            if (!*usable) {
                *why = pg->lastCheck();
                return;
            }
            trustOwnKey(*pg); // only a role that may change the trusted keys adds its own
            *policy = storePolicy(*pg);
        },
        [this, usable, why, policy] {
            serverOpened(*usable, *why);
            if (*usable)
                policyKnown(*policy);
        });
}

bool DatabaseCommands::createdatabase(std::optional<ServerConfig> server) {
    if (!server && !ctx.tamseldb)
        return false;
    bool usable;
    if (server) {
        // Opened here, on this thread, as a caller without an event loop (a test) wants it.
        ++m_generation;
        m_sqlite = nullptr;
        auto pg = std::make_shared<PgStore>(*server);
        pg->setIdentity(identity());
        usable = pg->open();
        if (!usable)
            m_serverCheck = pg->lastCheck();
        else
            trustOwnKey(*pg);
        m_store = std::move(pg);
        m_server = std::move(server);
        if (usable)
            readPolicy(); // on the store's thread, as every later operation
    } else {
        usable = openStore(std::nullopt);
    }
    if (!usable) {
        m_openProblem = true;
        QTimer::singleShot(0, this, &DatabaseCommands::reportOpenProblem);
    }
    return usable;
}

void DatabaseCommands::createdatabaseInBackground(ServerConfig server) {
    openStore(std::move(server));
}

void DatabaseCommands::serverOpened(bool usable, const ServerCheck &why) {
    if (usable || !m_server)
        return;
    m_serverCheck = why;
    m_openProblem = true;
    reportOpenProblem();
}

bool DatabaseCommands::switchStore(std::optional<ServerConfig> server, ServerCheck *check,
                                   const ServerCheck *found) {
    // The background write holds the store in use until it has committed or given up.
    if (ctx.work.storing())
        return false;
    waitForStore();
    stopFileWork();
    if (!server && ctx.tamseldb && *ctx.tamseldb) {
        // Opened afresh, as at start-up, so that its tables are checked again.
        sqlite3_close_v2(*ctx.tamseldb);
        *ctx.tamseldb = nullptr;
    }
    const bool usable = openStore(std::move(server), found);
    if (check)
        *check = m_server ? m_serverCheck
                          : ServerCheck{usable ? ServerProblem::None : ServerProblem::Failed, QString()};
    // A reopened data set on show, and the list's ids, belong to the store that was in use: nothing of
    // it may be deleted from this one.
    ctx.storeReplaced();
    if (m_status) {
        m_status->cleartablestatus();
        m_status->EnableDatasource(false);
    }
    return true;
}

void DatabaseCommands::reportOpenProblem() {
    if (!m_openProblem)
        return;
    m_openProblem = false;
    if (!ctx.shell)
        return;
    if (m_server)
        ctx.shell->sheet(msgf("msg297", {m_server->describe()}), serverProblemText(m_serverCheck));
    else
        ctx.shell->sheet(msgf("msg191", {ctx.mydbFile}), QString());
}

// ---------------------------------------------------------------------------------------------
// The file's checks

bool DatabaseCommands::refuseUse(const QString &title) {
    if (m_server || m_fileState != FileState::Preparing)
        return false;
    refuse(title, "msg387");
    return true;
}

bool DatabaseCommands::refuseWrite(const QString &title, bool restoring) {
    if (m_server)
        return false;
    switch (m_fileState) {
    case FileState::Preparing:
        refuse(title, "msg387");
        return true;
    case FileState::Checking:
        refuseText(title, msgf("msg384", {m_filePercent}));
        return true;
    case FileState::Damaged:
        if (restoring)
            return false;
        refuseText(title, msgf("msg382", {ctx.mydbFile}) + QLatin1Char('\n') + msg("msg383"));
        return true;
    default:
        return false;
    }
}

void DatabaseCommands::startFileWork(bool buildIndexes) {
    stopFileWork();
    m_stopFileWork = false;
    const unsigned run = m_fileRun;
    if (buildIndexes && !m_prepareDialog) {
        // The one-time build of an older file's indexes: shown, and the file unused, until it is done.
        auto *dialog = new QProgressDialog(ctx.mainWindow);
        dialog->setObjectName(QStringLiteral("prepareDatabase"));
        dialog->setWindowTitle(msg("Toolbar5"));
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setCancelButton(nullptr);
        dialog->setAutoClose(false);
        dialog->setAutoReset(false);
        dialog->setMinimumDuration(0);
        dialog->setRange(0, 100);
        auto *text = new QLabel(dialog);
        text->setWordWrap(true);
        text->setMinimumWidth(460);
        dialog->setLabel(text);
        dialog->setLabelText(msg("msg385") + QStringLiteral("\n\n") + msgf("msg380", {0}));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        m_prepareDialog = dialog;
    }
    const QString path = ctx.mydbFile;
    const auto progress = [this, run](FilePhase phase) {
        return [this, run, phase](int percent) {
            m_inbox.post([this, run, phase, percent] { fileProgress(run, phase, percent); });
            return !m_stopFileWork.load();
        };
    };
    m_fileThread = std::thread([this, run, path, buildIndexes, progress] {
        FileCheck outcome = checkdatabasefile(path, progress(FilePhase::Check));
        const bool indexing = outcome == FileCheck::Passed && buildIndexes;
        if (indexing)
            outcome = buildindexes(path, progress(FilePhase::Index));
        m_inbox.post([this, run, outcome, indexing] { fileWorkEnded(run, outcome, indexing); });
    });
}

void DatabaseCommands::stopFileWork() {
    m_stopFileWork = true;
    if (m_fileThread.joinable())
        m_fileThread.join();
    ++m_fileRun; // what the stopped run still has on its way is not news
    if (m_prepareDialog)
        m_prepareDialog->close();
}

void DatabaseCommands::fileProgress(unsigned run, FilePhase phase, int percent) {
    if (run != m_fileRun)
        return;
    m_filePercent = percent;
    const QString step = phase == FilePhase::Check ? msgf("msg380", {percent}) : msgf("msg386", {percent});
    if (m_prepareDialog) {
        m_prepareDialog->setLabelText(msg("msg385") + QStringLiteral("\n\n") + step);
        m_prepareDialog->setValue(percent);
    } else if (ctx.shell) {
        ctx.shell->status(step);
    }
}

void DatabaseCommands::fileWorkEnded(unsigned run, FileCheck outcome, bool indexing) {
    if (run != m_fileRun)
        return;
    if (m_fileThread.joinable())
        m_fileThread.join();
    if (m_prepareDialog)
        m_prepareDialog->close();
    switch (outcome) {
    case FileCheck::Passed:
        m_fileState = FileState::Passed;
        if (ctx.shell)
            ctx.shell->status(msg("msg381"), 10000);
        return;
    case FileCheck::Stopped:
        return;
    case FileCheck::Busy: {
        // Another program held the file all along: tried again a little later, the file kept as it is.
        tlog(QStringLiteral("%1: held by another program, checked again in 5 s").arg(ctx.mydbFile));
        const bool buildIndexes = m_fileIndexesMissing;
        QTimer::singleShot(5000, this, [this, run, buildIndexes] {
            if (run == m_fileRun)
                startFileWork(buildIndexes);
        });
        return;
    }
    case FileCheck::Damaged:
    case FileCheck::Failed:
        break;
    }
    // Nothing more is stored into it or read from it; a restore replaces it.
    m_fileState = FileState::Damaged;
    if (ctx.tamseldb && *ctx.tamseldb) {
        sqlite3_close_v2(*ctx.tamseldb);
        *ctx.tamseldb = nullptr;
    }
    if (!ctx.shell)
        return;
    ctx.shell->status(QString());
    if (outcome == FileCheck::Damaged)
        ctx.shell->sheet(msgf("msg382", {ctx.mydbFile}), msg("msg383"));
    else
        ctx.shell->sheet(msgf("msg191", {ctx.mydbFile}), indexing ? msg("msg385") : QString());
}

// ---------------------------------------------------------------------------------------------
// Store, reopen, delete, back up, restore

void DatabaseCommands::save2database() {
    const QString title = msg("Toolbar6");
    if (!ctx.bFoundDevice)
        return refuse(title, "msg005");
    if (ctx.mBviewDatabase)
        return refuse(title, "msg006");
    if (ctx.work.storing())
        return refuse(title, "msg007");
    const std::shared_ptr<const DataSet> shown = ctx.shownSet();
    if (!shown || shown->samples.data_number <= 0 || !ctx.bHaveData)
        return refuse(title, "msg006");

    QString name;
    if (!askName || !askName(&name))
        return;
    if (const char *key = checkdatasetname(name))
        return refuse(title, key);
    if (refuseWrite(title))
        return;

    // What is stored is what was on show when the user asked, whatever comes meanwhile: the data set
    // does not change, and the job keeps it.
    struct Begin {
        QByteArray name;
        std::shared_ptr<const DataSet> set;
        StoreStart started = StoreStart::Failed;
        int id = -1;
    };
    auto job = std::make_shared<Begin>();
    job->name = name.toUtf8();
    job->set = shown;
    // Busy from here: a second store, a load or a delete is refused until this one has ended.
    ctx.work.beginStore();
    onStore([job](DataStore &s) { job->started = s.beginStore(job->name, job->set->status, &job->id); },
            [this, job, title] {
                if (job->started != StoreStart::Ok)
                    ctx.work.endStore();
                switch (job->started) {
                case StoreStart::NameTaken:
                    return refuse(msg("msg167"), "msg023");
                case StoreStart::NameFailed:
                    return refuse(msg("msg167"), "msg020");
                case StoreStart::Busy:
                    return refuse(title, "msg196");
                case StoreStart::Failed:
                    return refuse(title, "msg195");
                case StoreStart::Ok:
                    break;
                }
                m_storing = Storing{job->name, job->set};
                startSaveThread(job->id);
            });
}

void DatabaseCommands::startSaveThread(int id) {
    ctx.databasedeviceid = id;
    waitForStore();
    std::shared_ptr<DataStore> target = m_store;
    AppShell *const post = ctx.shell;
    m_storeResult = DbResult::Failed;
    m_saveThread = std::thread([this, target, id, set = m_storing.set, post] {
        m_storeResult = target->finishStore(id, set->samples);
        if (post)
            post->post(UiEvent::StoreEnded);
    });
}

void DatabaseCommands::storeFinished() {
    // The thread has posted "16" as its last step; joining it also makes its result ours to read.
    waitForStore();
    const char *key = m_storeResult == DbResult::Ok     ? "msg042"
                      : m_storeResult == DbResult::Busy ? "msg196"
                                                        : "msg195";
    refuse(msg("msg167"), key);
    if (m_storeResult == DbResult::Ok)
        storedSetOnShow(ctx.databasedeviceid, std::move(m_storing));
    m_storing = Storing{};
}

bool DatabaseCommands::stillOnShow(const Storing &done) const {
    // The data set on show is the one stored, unless the window has moved on meanwhile (the data
    // views gave way, another data set was loaded or downloaded). What the database says of it may
    // have changed since (an earlier store's answer came after this store began): the data have not.
    const std::shared_ptr<const DataSet> shown = ctx.shownSet();
    return done.set && ctx.bHaveData && !ctx.mBviewDatabase && shown && shown->sameData(*done.set);
}

void DatabaseCommands::storedSetOnShow(int id, Storing done) {
    if (!stillOnShow(done))
        return;
    // What the database holds now, as a reopening would say it.
    struct Shown {
        RecordCheck check;
        proof::SetProof proof;
        bool listed = false;
        std::vector<DataSetEntry> entries;
    };
    auto job = std::make_shared<Shown>();
    auto stored = std::make_shared<Storing>(std::move(done));
    onStore(
        [job, stored, id](DataStore &s) {
            job->check = s.check(id, stored->set->status, stored->set->samples);
            job->proof = setProof(s, id, stored->set->status, stored->set->samples, job->check.announced);
            job->listed = s.list(&job->entries);
        },
        [this, job, stored, id] {
            if (!stillOnShow(*stored))
                return;
            ctx.downloadStored(id, job->check, std::move(job->proof));
            m_shownId = id;
            if (m_status)
                m_status->showDataSetsChoosing(job->listed ? &job->entries : nullptr, id);
            if (ctx.shell) {
                ctx.shell->title(storedTitle(stored->name));
                ctx.shell->recordCheckChanged();
                // The automatic report says so too.
                ctx.shell->post(UiEvent::ReportReady);
            }
        });
}

QString DatabaseCommands::storedTitle(const QByteArray &name) const {
    const std::shared_ptr<const DataSet> set = ctx.shownSet();
    QString shown = QString::fromUtf8(name);
    if (set->failureTemp)
        shown = msg("msg181");
    else if (set->failureHumi)
        shown = msg("msg182");
    if (set->check.kind == RecordCheck::Changed)
        shown += QLatin1Char(' ') + msg("msg260");
    // A set stored short says so as its download did.
    if (const auto s = downloadShortfall(set->samples, set->check))
        shown += QLatin1Char(' ') + msgf("msg302", {s->received, s->announced});
    return tsformat(QStringLiteral("%@-%@"), {msg("Toolbar5"), shown});
}

void DatabaseCommands::waitForStore() {
    if (m_saveThread.joinable())
        m_saveThread.join();
}

void DatabaseCommands::showdatabase(const QByteArray *name) {
    const QString title = msg("Toolbar5");
    if (ctx.work.storing())
        return refuse(title, "msg007");
    if (refuseUse(title))
        return;
    // Read whole into copies of the store's thread; the data set on show is replaced only by them.
    struct Reopen {
        std::optional<QByteArray> name;
        DbResult found = DbResult::Failed, loaded = DbResult::Failed;
        int id = -1;
        QByteArray foundName;
        status_response rec{};
        tamseldevice dev{tamseldevice::WorkingCopy{}};
        bool failTemp = false, failHumi = false;
        RecordCheck check;
        proof::SetProof proof;
        bool listed = false;
        std::vector<DataSetEntry> entries;
    };
    auto job = std::make_shared<Reopen>();
    if (name)
        job->name = *name;
    // The load fills copies of the data set on show: what a stored data set does not have stays.
    job->rec = ctx.shownSet()->status;
    job->dev = ctx.shownSet()->samples;
    onStore(
        [job](DataStore &s) {
            job->found = s.find(job->name ? &*job->name : nullptr, &job->id, &job->foundName);
            if (job->found != DbResult::Ok)
                return;
            job->loaded = s.load(job->id, job->rec, job->dev, job->failTemp, job->failHumi);
            if (job->loaded != DbResult::Ok)
                return;
            job->check = s.check(job->id, job->rec, job->dev);
            job->proof = setProof(s, job->id, job->rec, job->dev, job->check.announced);
            if (job->dev.data_number >= 1)
                job->listed = s.list(&job->entries);
        },
        [this, job, title] {
            switch (job->found) {
            case DbResult::Failed:
                return refuse(title, "msg197");
            case DbResult::Busy:
                return refuse(title, "msg196");
            case DbResult::NotFound:
                return refuse(title, "msg008");
            case DbResult::Ok:
                break;
            }
            if (!job->name && m_status)
                m_status->cleartablestatus();
            switch (job->loaded) {
            case DbResult::Ok:
                break;
            case DbResult::Busy:
                return refuse(title, "msg196");
            default:
                return refuse(title, "msg197");
            }
            // The status panel shows the stored record too.
            *ctx.status100 = job->rec;
            auto set = DataSet::reopenedFrom(job->id, job->rec, std::move(job->dev), job->failTemp,
                                             job->failHumi, job->check, std::move(job->proof));
            if (ctx.shell)
                ctx.shell->showStatusView(false);
            if (set->samples.data_number < 1) { // nothing recorded: no data views for it
                ctx.dataSets->show(std::move(set));
                return;
            }
            ctx.storedSetOpening(std::move(set));
            if (ctx.shell)
                ctx.shell->handCurveOver();
            if (m_status)
                m_status->showDataSets(job->listed ? &job->entries : nullptr);
            if (ctx.shell) {
                ctx.shell->run(UiEvent::ShowDataViews);
                ctx.shell->run(UiEvent::CurvePicture);
            }
            m_shownId = job->id;
            const bool changed = ctx.shownSet()->check.kind == RecordCheck::Changed;
            if (ctx.shell)
                ctx.shell->title(storedTitle(job->foundName));
            ctx.storedSetShown();
            start_database_pdf_thread();
            if (changed && ctx.shell)
                ctx.shell->sheet(msg("msg258"), msg("msg259"));
        });
}

void DatabaseCommands::browseStoredSets() {
    const QString title = msg("Toolbar5");
    if (ctx.work.storing())
        return refuse(title, "msg007");
    if (refuseUse(title) || !ctx.dataSets)
        return;
    const double energy = activation ? activation() : kDefaultActivation;
    store().setListingActivation(energy);
    struct Listing {
        bool ok = false;
        DbResult failure = DbResult::Failed;
        std::vector<ListedSet> rows;
    };
    auto job = std::make_shared<Listing>();
    onStore(
        [job](DataStore &s) {
            job->ok = s.listing(&job->rows);
            if (!job->ok)
                job->failure = s.lastFailure();
        },
        [this, job, title, energy] {
            if (ctx.locked)
                return; // locked meanwhile (a server's policy came in): nothing of the record is shown
            if (!job->ok)
                return refuse(title, job->failure == DbResult::Busy ? "msg196" : "msg197");
            if (job->rows.empty())
                return refuse(title, "msg008");
            if (!m_browser) {
                m_browser = new StoredSetsBrowser(ctx.mainWindow);
                m_browser->onOpen = [this](const QByteArray &name) { showdatabase(&name); };
                m_browser->onCompare = [this](const std::vector<QByteArray> &names, bool withShown) {
                    compareStoredSets(names, withShown);
                };
            }
            const auto shown = ctx.shownSet();
            m_browser->setShownAvailable(ctx.bHaveData && shown && shown->samples.iDowntempCount > 0);
            auto pending = std::make_shared<std::vector<ListedSet>>();
            for (const ListedSet &r : job->rows)
                if (!listingCurrent(r, energy))
                    pending->push_back(r);
            m_browser->model().setRows(std::move(job->rows));
            m_browser->show();
            m_browser->raise();
            m_browser->activateWindow();
            listPending(pending, energy, 0, static_cast<int>(pending->size()));
        });
}

void DatabaseCommands::compareStoredSets(const std::vector<QByteArray> &names, bool withShown) {
    const QString title = msg("msg526");
    if (refuseUse(title))
        return;
    struct Comparing {
        std::vector<QByteArray> names;
        std::vector<ComparedSet> sets;
        DbResult failure = DbResult::Ok;
    };
    auto job = std::make_shared<Comparing>();
    job->names = names;
    // The set on show as the holder has it: its samples are shared, never copied.
    if (const auto shown = ctx.shownSet();
        withShown && ctx.bHaveData && shown && shown->samples.iDowntempCount > 0)
        job->sets.push_back(
            {msg("msg538"), shown->status, std::shared_ptr<const tamseldevice>(shown, &shown->samples)});
    onStore(
        [job](DataStore &s) {
            for (const QByteArray &name : job->names) {
                int id = -1;
                QByteArray found;
                ComparedSet set{QString::fromUtf8(name), {}, nullptr};
                auto dev = std::make_shared<tamseldevice>(tamseldevice::WorkingCopy{});
                bool ft = false, fh = false;
                job->failure = s.find(&name, &id, &found);
                if (job->failure == DbResult::Ok)
                    job->failure = s.load(id, set.status, *dev, ft, fh);
                if (job->failure != DbResult::Ok)
                    return;
                set.data = std::move(dev);
                job->sets.push_back(std::move(set));
            }
        },
        [this, job, title] {
            if (ctx.locked)
                return; // as the browser's
            if (job->failure != DbResult::Ok)
                return refuse(title, job->failure == DbResult::Busy ? "msg196" : "msg197");
            const CompareProblem problem = comparable(job->sets);
            if (problem != CompareProblem::None)
                return refuseText(title, msg(problem == CompareProblem::MixedUnits ? "msg537" : "msg536"));
            if (m_comparison)
                m_comparison->deleteLater();
            m_comparison = new ComparisonWindow(
                std::move(job->sets), activation ? activation() : kDefaultActivation, ctx.mainWindow);
            m_comparison->setAttribute(Qt::WA_DeleteOnClose);
            m_comparison->show();
        });
}

void DatabaseCommands::listPending(std::shared_ptr<std::vector<ListedSet>> pending, double energy, int done,
                                   int total) {
    if (!m_browser || !m_browser->isVisible())
        return;
    m_browser->setListingProgress(done, total);
    if (pending->empty())
        return;
    // A few at a time, each read whole: the window stays usable while older sets are listed.
    const std::size_t n = std::min<std::size_t>(pending->size(), 8);
    auto batch = std::make_shared<std::vector<ListedSet>>(pending->begin(), pending->begin() + n);
    pending->erase(pending->begin(), pending->begin() + n);
    // A file whose pages are still being checked takes no writes: its rows are shown, not kept.
    const bool keep = m_server || m_fileState == FileState::Passed;
    auto computed = std::make_shared<std::vector<ListedSet>>();
    onStore([batch, computed, energy, keep](DataStore &s) { *computed = listSets(s, *batch, energy, keep); },
            [this, batch, computed, pending, energy, done, total] {
                if (!m_browser)
                    return;
                for (const ListedSet &r : *batch) {
                    const auto found = std::find_if(computed->begin(), computed->end(),
                                                    [&](const ListedSet &c) { return c.id == r.id; });
                    if (found != computed->end())
                        m_browser->model().updateRow(*found);
                    else
                        m_browser->model().setUnreadable(r.id);
                }
                const int now = done + static_cast<int>(batch->size());
                QTimer::singleShot(0, this, [this, pending, energy, now, total] {
                    listPending(pending, energy, now, total);
                });
            });
}

void DatabaseCommands::start_database_pdf_thread() {
    // Each load has its own: two loads in quick succession post twice. The timer goes with this
    // object, so nothing is posted once we are going away.
    AppShell *const post = ctx.shell;
    QTimer::singleShot(std::chrono::seconds(3), this, [post] {
        if (post)
            post->post(UiEvent::ReportReady);
    });
}

void DatabaseCommands::cleardatabase() {
    if (!m_status)
        return;
    const int id = m_status->curtabledataid();
    const QString title = msg("Toolbar11");
    if (id < 0 || refuseWrite(title))
        return;
    const QString name = QString::fromUtf8(m_status->curtabledataname());
    QString reason;
    if (reasonsAsked() && !(askReason && askReason(title, msgf("msg634", {name}), &reason)))
        return; // cancelled: nothing is deleted
    struct Removal {
        DbResult removed = DbResult::Failed;
        bool left = false; // a data set is left to show
    };
    auto job = std::make_shared<Removal>();
    onStore(
        [id, job, reason](DataStore &s) {
            job->removed = s.remove(id, reason);
            if (job->removed == DbResult::Ok)
                job->left = !s.empty();
        },
        [this, job, id, name, title] {
            switch (job->removed) {
            case DbResult::Ok:
                break;
            case DbResult::Busy:
                return refuse(title, "msg196");
            default:
                return refuse(title, "msg200");
            }
            if (ctx.shell)
                ctx.shell->sheet(title, msgf("msg351", {name}));
            // The most recent data set left takes its place; with none left, nothing is on show, so
            // that nothing passes for a stored record that is gone.
            if (job->left)
                return showdatabase(nullptr);
            if (ctx.storedOnShow() && m_shownId == id) {
                ctx.storedSetDeleted();
                if (m_status)
                    m_status->EnableDatasource(false);
                if (ctx.shell) {
                    ctx.shell->showNoData();
                    ctx.shell->title(tsformat(QStringLiteral("%@-%@"), {title, name}));
                }
            }
        });
}

void DatabaseCommands::mydeletedatabase() {
    const QString title = msg("Toolbar11");
    if (!ctx.storedOnShow() || !ctx.bHaveData)
        return refuse(title, "msg048");
    if (ctx.work.storing())
        return refuse(title, "msg047");
    if (refuseWrite(title))
        return;
    struct Listing {
        bool listed = false;
        DbResult why = DbResult::Failed;
        std::vector<DataSetEntry> entries;
    };
    auto job = std::make_shared<Listing>();
    onStore(
        [job](DataStore &s) {
            job->listed = s.list(&job->entries);
            if (!job->listed)
                job->why = s.lastFailure();
        },
        [this, job, title] {
            if (!job->listed) {
                if (job->why == DbResult::Busy)
                    refuse(title, "msg196");
                return;
            }
            if (job->entries.empty())
                return refuse(title, "msg008");
            ctx.alertconxt = Confirmation::ClearDatabase;
            const QString name = m_status ? QString::fromUtf8(m_status->curtabledataname()) : QString();
            if (ctx.shell)
                ctx.shell->confirm(Confirmation::ClearDatabase, title, msgf("msg018", {name}),
                                   [this] { cleardatabase(); });
        });
}

void DatabaseCommands::myCopyDatabase() {
    const QString title = msg("msg352");
    // A copy taken while the samples are being written would hold a half-stored data set.
    if (ctx.work.storing())
        return refuse(title, "msg189");
    if (refuseUse(title))
        return;
    auto empty = std::make_shared<bool>(true);
    onStore([empty](DataStore &s) { *empty = s.empty(); },
            [this, empty, title] {
                if (*empty) {
                    if (ctx.shell)
                        ctx.shell->sheet(title, msg(m_server ? "msg284" : "msg353"));
                    return;
                }
                const QString target = chooseBackupFile ? chooseBackupFile() : QString();
                if (target.isEmpty())
                    return;
                // Through a link the panel may name the database itself, which the copy would replace.
                if (!clashingOutput({target}, ctx.mydbFile).isEmpty()) {
                    if (ctx.shell)
                        ctx.shell->sheet(title, msgf("msg320", {target}));
                    return;
                }
                auto made = std::make_shared<bool>(false);
                onStore([made, target](DataStore &s) { *made = s.backup(target); },
                        [this, made, target, title] {
                            // A backup that was not made must not pass for one; one that was is
                            // said to be.
                            if (ctx.shell)
                                ctx.shell->sheet(title, msgf(*made ? "msg331" : "msg215", {target}));
                        });
            });
}

void DatabaseCommands::myRestoreDatabase() {
    // A restore would replace the database under the running write.
    if (ctx.work.storing())
        return refuse(msg("msg012"), "msg189");
    if (refuseWrite(msg("msg012"), true))
        return;
    const QString source = chooseRestoreFile ? chooseRestoreFile() : QString();
    if (source.isEmpty())
        return;
    QString reason;
    if (reasonsAsked() &&
        !(askReason && askReason(msg("msg012"), msgf("msg635", {QFileInfo(source).fileName()}), &reason)))
        return; // cancelled: nothing is restored
    tlog(source);
    if (!m_server && !ctx.tamseldb)
        return;
    struct Restore {
        bool acceptable = false;
        RestoreOutcome restored = RestoreOutcome::Failed;
        QString kept;
        bool listed = false;
        std::vector<DataSetEntry> entries;
    };
    auto job = std::make_shared<Restore>();
    const QString dbFile = ctx.mydbFile;
    onStore(
        [job, source, dbFile, reason](DataStore &s) {
            job->acceptable = isrestoresource(source);
            if (!job->acceptable)
                return;
            job->restored = restoreKeepingCopy(s, source, dbFile, &job->kept, reason);
            if (job->restored == RestoreOutcome::Restored)
                job->listed = s.list(&job->entries);
        },
        [this, job, source] {
            const QString title = msg("msg012");
            if (!job->acceptable) {
                if (ctx.shell)
                    ctx.shell->sheet(title, msgf("msg355", {source}));
                return;
            }
            if (job->restored != RestoreOutcome::Restored) {
                if (ctx.shell)
                    ctx.shell->sheet(title, job->restored == RestoreOutcome::NotKept
                                                ? msgf("msg198", {job->kept})
                                            : job->restored == RestoreOutcome::Busy ? msg(said("msg196"))
                                            : m_server ? msgf("msg298", {m_server->describe()})
                                                       : msgf("msg198", {ctx.mydbFile}));
                return;
            }
            // The file now holds what the backup held, and the backup passed the engine's whole check.
            if (!m_server)
                m_fileState = FileState::Passed;
            QString done = m_server ? msgf("msg299", {m_server->describe()}) : msgf("msg011", {});
            if (!job->kept.isEmpty())
                done += QLatin1Char('\n') + msgf("msg199", {job->kept});
            if (ctx.shell)
                ctx.shell->sheet(title, done);
            // A stored data set on show belonged to the database that was replaced: the restored
            // database's most recent one takes its place, so that the list, the title and a delete
            // name what is shown.
            if (ctx.storedOnShow())
                showdatabase(nullptr);
        });
}
