#include "store/DatabaseCommands.h"

#include "app/ui/SavePanel.h"
#include "core/OutputFiles.h"
#include "core/mytamsel.h"
#include "core/tlog.h"
#include "settings/ServerMessages.h"
#include "store/tamselstatus.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>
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
    : QObject(parent), ctx(context), m_store(std::make_unique<SqliteStore>(nullptr, QString())) {
    m_sqlite = static_cast<SqliteStore *>(m_store.get());
    askName = promptForName;
    chooseBackupFile = [this] {
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
        return runSavePanel(ctx.mainWindow, {msg("msg354"), kBackupFilter, QStringLiteral("tamseldat"),
                                             QStringLiteral("tamsellog-%1.tamseldat").arg(today)});
    };
    chooseRestoreFile = [this] { return runRestorePanel(ctx.mainWindow, msg("msg014")); };
}

DatabaseCommands::~DatabaseCommands() {
    waitForOpen();
    waitForStore();
    m_stopping = true;
    for (auto &d : m_pdfThreads)
        d->thread.join();
}

void DatabaseCommands::setReportControl(tamselstatus *status) {
    m_status = status;
    if (!status)
        return;
    status->onChooseDataSet = [this](const QByteArray &name) { showdatabase(&name); };
    status->onBackup = [this] { myCopyDatabase(); };
    status->onRestore = [this] { myRestoreDatabase(); };
    status->listDataSets = [this](std::vector<DataSetEntry> *out) { return store().list(out); };
}

const char *DatabaseCommands::said(const char *key) const {
    return m_server ? serverWording(key) : key;
}

void DatabaseCommands::refuse(const QString &title, const char *key) {
    if (ctx.shell)
        ctx.shell->sheet(title, msg(said(key)));
}

bool DatabaseCommands::openStore(std::optional<ServerConfig> server, const ServerCheck *found) {
    waitForOpen();
    ++m_opening; // an answer still queued from an earlier opening is not about this store
    m_serverCheck = ServerCheck{ServerProblem::None, QString()};
    if (!server) {
        auto sqlite = std::make_unique<SqliteStore>(ctx.tamseldb, ctx.mydbFile);
        m_sqlite = sqlite.get();
        m_store = std::move(sqlite);
        m_server.reset();
        return ctx.tamseldb && m_store->open();
    }
    auto pg = std::make_unique<PgStore>(*server);
    // A server that has just failed would only keep the window waiting for the same answer again.
    const bool usable = found && found->problem != ServerProblem::None ? false : pg->open();
    if (!usable)
        m_serverCheck = found && found->problem != ServerProblem::None ? *found : pg->lastCheck();
    m_sqlite = nullptr;
    m_store = std::move(pg);
    m_server = std::move(server);
    return usable;
}

bool DatabaseCommands::createdatabase(std::optional<ServerConfig> server) {
    if (!server && !ctx.tamseldb)
        return false;
    const bool usable = openStore(std::move(server));
    if (!usable) {
        m_openProblem = true;
        QTimer::singleShot(0, this, &DatabaseCommands::reportOpenProblem);
    }
    return usable;
}

void DatabaseCommands::createdatabaseInBackground(ServerConfig server) {
    waitForOpen();
    auto pg = std::make_unique<PgStore>(server);
    PgStore *const opening = pg.get();
    m_sqlite = nullptr;
    m_store = std::move(pg);
    m_server = std::move(server);
    m_serverCheck = ServerCheck{ServerProblem::None, QString()};
    const unsigned which = ++m_opening;
    m_openThread = std::thread([this, opening, which] {
        const bool usable = opening->open();
        QMetaObject::invokeMethod(
            this, [this, which, usable] { serverOpened(which, usable); }, Qt::QueuedConnection);
    });
}

void DatabaseCommands::serverOpened(unsigned opening, bool usable) {
    if (opening != m_opening)
        return;
    waitForOpen();
    if (usable || !m_server)
        return;
    m_serverCheck = static_cast<PgStore &>(*m_store).lastCheck();
    m_openProblem = true;
    reportOpenProblem();
}

void DatabaseCommands::waitForOpen() {
    if (m_openThread.joinable())
        m_openThread.join();
}

bool DatabaseCommands::switchStore(std::optional<ServerConfig> server, ServerCheck *check,
                                   const ServerCheck *found) {
    // The background write holds the store in use until it has committed or given up.
    if (ctx.work.storing())
        return false;
    waitForStore();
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

void DatabaseCommands::save2database() {
    const QString title = msg("Toolbar6");
    if (!ctx.bFoundDevice)
        return refuse(title, "msg005");
    if (ctx.mBviewDatabase)
        return refuse(title, "msg006");
    if (ctx.work.storing())
        return refuse(title, "msg007");
    if (!ctx.rdev || ctx.rdev->data_number <= 0 || !ctx.bHaveData)
        return refuse(title, "msg006");

    QString name;
    if (!askName || !askName(&name))
        return;
    if (const char *key = checkdatasetname(name))
        return refuse(title, key);

    int id = -1;
    switch (store().beginStore(name.toUtf8(), ctx.status100 ? *ctx.status100 : status_response{}, &id)) {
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
    ctx.work.beginStore();
    m_storing = Storing{name.toUtf8(), ctx.status100 ? *ctx.status100 : status_response{}, nullptr};
    start_save_database_thread(id);
}

void DatabaseCommands::start_save_database_thread(int id) {
    ctx.databasedeviceid = id;
    waitForStore();
    // The thread writes from its own copy, so the data set on show stays the main thread's alone.
    auto snapshot = std::make_shared<const tamseldevice>(*ctx.rdev);
    m_storing.dev = snapshot;
    DataStore *const target = &store();
    AppShell *const post = ctx.shell;
    m_storeResult = DbResult::Failed;
    m_saveThread = std::thread([this, target, id, snapshot, post] {
        m_storeResult = target->finishStore(id, *snapshot);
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
        storedSetOnShow();
    m_storing = Storing{};
}

void DatabaseCommands::storedSetOnShow() {
    // The data set on show is the one just stored, unless the window has moved on meanwhile (the
    // logger settings read another record, another data set was loaded).
    const Storing &done = m_storing;
    if (!done.dev || !ctx.status100 || !ctx.rdev || !ctx.bHaveData || ctx.mBviewDatabase)
        return;
    if (std::memcmp(ctx.status100, &done.status, sizeof done.status) != 0 ||
        !sameSamples(*ctx.rdev, *done.dev))
        return;
    const int id = ctx.databasedeviceid;
    // What the database holds now, as a reopening would say it.
    ctx.downloadStored(id, store().check(id, *ctx.status100, *ctx.rdev));
    m_shownId = id;
    if (m_status)
        m_status->EnableDatasourceShowing(id);
    if (ctx.shell) {
        ctx.shell->title(storedTitle(done.name));
        ctx.shell->recordCheckChanged();
        // The automatic report says so too.
        ctx.shell->post(UiEvent::ReportReady);
    }
}

bool DatabaseCommands::sameSamples(const tamseldevice &a, const tamseldevice &b) {
    const auto count = [](const tamseldevice &d) {
        return std::clamp(d.iDowntempCount, 0, tamseldevice::kCapacity);
    };
    const int n = count(a);
    return n == count(b) && a.iDownhumiCount == b.iDownhumiCount && a.havehumi == b.havehumi &&
           a.recordinterval == b.recordinterval && a.year == b.year && a.mon == b.mon && a.day == b.day &&
           a.hour == b.hour && a.min == b.min && a.sec == b.sec &&
           std::equal(a.temp.begin(), a.temp.begin() + n, b.temp.begin()) &&
           std::equal(a.humi.begin(), a.humi.begin() + n, b.humi.begin());
}

QString DatabaseCommands::storedTitle(const QByteArray &name) const {
    QString shown = QString::fromUtf8(name);
    if (ctx.bFailureTempSensor)
        shown = msg("msg181");
    else if (ctx.bFailureHumiSensor)
        shown = msg("msg182");
    if (ctx.recordCheck.kind == RecordCheck::Changed)
        shown += QLatin1Char(' ') + msg("msg260");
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
    int id = -1;
    QByteArray found;
    switch (store().find(name, &id, &found)) {
    case DbResult::Failed:
        return refuse(title, "msg197");
    case DbResult::Busy:
        return refuse(title, "msg196");
    case DbResult::NotFound:
        return refuse(title, "msg008");
    case DbResult::Ok:
        break;
    }
    if (!name && m_status)
        m_status->cleartablestatus();
    if (!ctx.status100 || !ctx.rdev)
        return;
    switch (store().load(id, *ctx.status100, *ctx.rdev, ctx.bFailureTempSensor, ctx.bFailureHumiSensor)) {
    case DbResult::Ok:
        break;
    case DbResult::Busy:
        return refuse(title, "msg196");
    default:
        return refuse(title, "msg197");
    }
    ctx.recordCheck = store().check(id, *ctx.status100, *ctx.rdev);
    if (ctx.shell)
        ctx.shell->showStatusView(false);
    if (ctx.rdev->data_number < 1)
        return;
    if (ctx.shell)
        ctx.shell->handCurveOver();
    ctx.storedSetOpening();
    if (m_status)
        m_status->EnableDatasource(true);
    if (ctx.shell) {
        ctx.shell->run(UiEvent::ShowDataViews);
        ctx.shell->run(UiEvent::CurvePicture);
    }
    m_shownId = id;
    const bool changed = ctx.recordCheck.kind == RecordCheck::Changed;
    if (ctx.shell)
        ctx.shell->title(storedTitle(found));
    ctx.storedSetShown();
    start_database_pdf_thread();
    if (changed && ctx.shell)
        ctx.shell->sheet(msg("msg258"), msg("msg259"));
}

void DatabaseCommands::start_database_pdf_thread() {
    // Forget the delayed posts that are done; the rest wake early only when we are going away.
    std::erase_if(m_pdfThreads, [](const std::unique_ptr<Delayed> &d) {
        if (!d->done)
            return false;
        d->thread.join();
        return true;
    });
    auto delayed = std::make_unique<Delayed>();
    Delayed *d = delayed.get();
    AppShell *const post = ctx.shell;
    d->thread = std::thread([this, d, post] {
        // Short naps rather than a timed wait on a condition variable, which ThreadSanitizer cannot
        // follow (it loses the lock the wait takes back and reports a race that is none).
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!m_stopping && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const bool stopped = m_stopping;
        if (!stopped && post)
            post->post(UiEvent::ReportReady);
        d->done = true;
    });
    m_pdfThreads.push_back(std::move(delayed));
}

void DatabaseCommands::cleardatabase() {
    if (!m_status)
        return;
    const int id = m_status->curtabledataid();
    if (id < 0)
        return;
    const QString title = msg("Toolbar11");
    const QString name = QString::fromUtf8(m_status->curtabledataname());
    switch (store().remove(id)) {
    case DbResult::Ok:
        break;
    case DbResult::Busy:
        return refuse(title, "msg196");
    default:
        return refuse(title, "msg200");
    }
    if (ctx.shell)
        ctx.shell->sheet(title, msgf("msg351", {name}));
    // The most recent data set left takes its place; with none left, nothing is on show, so that
    // nothing passes for a stored record that is gone.
    if (!store().empty())
        return showdatabase(nullptr);
    if (ctx.storedOnShow() && m_shownId == id) {
        ctx.storedSetDeleted();
        m_status->EnableDatasource(false);
        if (ctx.shell) {
            ctx.shell->showNoData();
            ctx.shell->title(tsformat(QStringLiteral("%@-%@"), {title, name}));
        }
    }
}

void DatabaseCommands::mydeletedatabase() {
    const QString title = msg("Toolbar11");
    if (!ctx.storedOnShow() || !ctx.bHaveData)
        return refuse(title, "msg048");
    if (ctx.work.storing())
        return refuse(title, "msg047");
    std::vector<DataSetEntry> entries;
    if (!store().list(&entries)) {
        if (store().lastFailure() == DbResult::Busy)
            refuse(title, "msg196");
        return;
    }
    if (entries.empty())
        return refuse(title, "msg008");
    ctx.alertconxt = Confirmation::ClearDatabase;
    const QString name = m_status ? QString::fromUtf8(m_status->curtabledataname()) : QString();
    if (ctx.shell)
        ctx.shell->confirm(Confirmation::ClearDatabase, title, msgf("msg018", {name}),
                           [this] { cleardatabase(); });
}

void DatabaseCommands::myCopyDatabase() {
    const QString title = msg("msg352");
    // A copy taken while the samples are being written would hold a half-stored data set.
    if (ctx.work.storing())
        return refuse(title, "msg189");
    if (store().empty()) {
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
    // A backup that was not made must not pass for one; one that was is said to be.
    const bool written = store().backup(target);
    if (ctx.shell)
        ctx.shell->sheet(title, msgf(written ? "msg331" : "msg215", {target}));
}

void DatabaseCommands::myRestoreDatabase() {
    // A restore would replace the database under the running write.
    if (ctx.work.storing())
        return refuse(msg("msg012"), "msg189");
    const QString source = chooseRestoreFile ? chooseRestoreFile() : QString();
    if (source.isEmpty())
        return;
    tlog(source);
    if (!isrestoresource(source)) {
        if (ctx.shell)
            ctx.shell->sheet(msg("msg012"), msgf("msg355", {source}));
        return;
    }
    if (!m_server && !ctx.tamseldb)
        return;
    const QString title = msg("msg012");
    QString kept;
    const RestoreOutcome restored = restoreKeepingCopy(store(), source, ctx.mydbFile, &kept);
    if (restored != RestoreOutcome::Restored) {
        if (ctx.shell)
            ctx.shell->sheet(title, restored == RestoreOutcome::NotKept ? msgf("msg198", {kept})
                                    : restored == RestoreOutcome::Busy  ? msg(said("msg196"))
                                    : m_server ? msgf("msg298", {m_server->describe()})
                                               : msgf("msg198", {ctx.mydbFile}));
        return;
    }
    QString done = m_server ? msgf("msg299", {m_server->describe()}) : msgf("msg011", {});
    if (!kept.isEmpty())
        done += QLatin1Char('\n') + msgf("msg199", {kept});
    if (ctx.shell)
        ctx.shell->sheet(title, done);
    // A stored data set on show belonged to the database that was replaced: the restored database's
    // most recent one takes its place, so that the list, the title and a delete name what is shown.
    if (ctx.storedOnShow())
        showdatabase(nullptr);
}
