/*
 * Connects the trail window and the signing dialog with the database commands, which answer later
 * through callbacks. Both windows delete themselves when closed and are held by QPointer, so each
 * callback has to test them again before use. Signing goes from approveShown, which fixes the data
 * set, through sign to signSet, whose answer updates the dialog, the set on show and the trail
 * window. Exports and signing attempts leave entries in the trail, which is why they end in
 * refreshTrail.
 */
#include "commands/ProofCommands.h"

#include <QDate>

#include "commands/AppContext.h"
#include "commands/DatabaseCommands.h"
#include "core/OutputFiles.h"
#include "core/mytamsel.h"
#include "core/tlog.h"
#include "trail/TrailCsv.h"
#include "widgets/SavePanel.h"

ProofCommands::ProofCommands(AppContext &context, DatabaseCommands &db, QObject *parent)
    : QObject(parent), ctx(context), m_db(db) {}

void ProofCommands::showAuditTrail() {
    // Null the first time and again after the window was closed, since WA_DeleteOnClose destroys
    // it; a window still open is reused with its export hook in place.
    if (!m_trail) {
        m_trail = new AuditTrailWindow(ctx.mainWindow);
        m_trail->setAttribute(Qt::WA_DeleteOnClose);
        m_trail->onExport = [this] { exportTrail(); };
    }
    m_trail->show();
    m_trail->raise();
    m_trail->activateWindow();
    refreshTrail();
}

void ProofCommands::refreshTrail() {
    // Other commands call this whether or not the trail window is open; without one nothing is
    // read from the store.
    if (!m_trail)
        return;
    // An answer may come after the window's commands are gone (a server's, at shutdown).
    const QPointer<ProofCommands> self(this);
    m_db.readAuditTrail([this, self](bool read, std::vector<TrailRow> rows, proof::ChainCheck check) {
        // self is tested first because m_trail and ctx are members, which may not be touched once
        // this object is gone. The window may also have been closed while the store was reading.
        if (!self || !m_trail || ctx.locked)
            return; // locked meanwhile: nothing of the records is shown
        m_trail->setTrail(read, std::move(rows), check);
        emit trailShown();
    });
}

void ProofCommands::exportTrail() {
    if (!m_trail)
        return;
    const QString title = msg("msg600");
    const QString proposed =
        QStringLiteral("audit-trail-%1.csv").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    openSavePanel(m_trail, {title, msg("msg262"), QStringLiteral("csv"), proposed},
                  [this, title](const QString &path) {
                      // The trail window can be closed while the save panel is open, so it is
                      // tested again before its rows are read.
                      if (!m_trail)
                          return;
                      // A name may lead to the database (a link to it), which the file would be written
                      // through.
                      if (!clashingOutput({path}, ctx.mydbFile).isEmpty())
                          return m_trail->say(title, msgf("msg320", {path}));
                      QString error;
                      // The rows come from the window's filter, so the file holds what the user
                      // has narrowed the trail to, not the whole trail.
                      if (!writeTrailCsv(path, m_trail->filter().shownRows(), &error)) {
                          tlog(QStringLiteral("cannot write %1: %2").arg(path, error));
                          // Clears the note of an earlier export, which would otherwise stand
                          // beside the message that this one failed.
                          m_trail->setExportNote(QString());
                          return m_trail->say(title, msgf("msg534", {path}));
                      }
                      tlog(path);
                      m_trail->setExportNote(msgf("msg533", {path}));
                      // Recorded only after the file has been written, so a failed export leaves
                      // no such entry, and before the refresh, which is meant to show it.
                      ctx.recordAction(proof::Action::Export, QStringLiteral("trail-csv=") + path);
                      refreshTrail(); // the export is an entry of the trail too
                  });
}

void ProofCommands::approveShown() {
    const QString title = msg("msg618");
    const auto set = ctx.shownSet();
    if (!set || !ctx.bHaveData || !ctx.storedOnShow() || !set->stored()) {
        if (ctx.shell)
            ctx.shell->sheet(title, msg("msg623"));
        return;
    }
    // This uses the check kept with the set, to refuse early without asking the store; signSet
    // checks the stored record afresh before it signs.
    if (set->check.kind != RecordCheck::Verified) {
        if (ctx.shell)
            ctx.shell->sheet(title, msg("msg489"));
        return;
    }
    // Set even when the dialog is already open, so asking again makes that dialog sign the set on
    // show now.
    m_signing = set;
    if (!m_approve) {
        m_approve = new ApproveDialog(ctx.mainWindow);
        m_approve->setAttribute(Qt::WA_DeleteOnClose);
        m_approve->onSign = [this] { sign(); };
    }
    m_approve->open();
    m_approve->raise();
}

void ProofCommands::sign() {
    // What the user saw when asking is what is signed, even when a download has replaced it since.
    const std::shared_ptr<const DataSet> set = m_signing;
    // The local copy keeps the set alive until the answer, even if approveShown replaces m_signing
    // in the meantime.
    if (!m_approve || !set || !set->stored())
        return;
    const QString user = m_approve->user();
    const proof::Meaning meaning = m_approve->meaning();
    // Must come before signSet: a refused write is answered inside that call, and the answer's
    // setChecking(false) would otherwise be undone.
    m_approve->setChecking(true);
    const QPointer<ProofCommands> self(this);
    m_db.signSet(
        set, user, m_approve->takePassword(), meaning, m_approve->comment(),
        [this, self, set, user, meaning](const DatabaseCommands::Signing &done) {
            using S = DatabaseCommands::Signing;
            // Comes before any use of a member. The dialog is tested apart from this, since the
            // user may have closed it while the signing went on.
            if (!self)
                return;
            if (m_approve)
                m_approve->setChecking(false);
            const auto problem = [this](const QString &text) {
                if (m_approve)
                    m_approve->setProblem(text);
            };
            // WrongLogin, NoKey, Changed and Failed show their reason and leave the dialog open;
            // Refused and Signed close it. Each path emits signingAnswered once, so a new outcome
            // must do so too.
            switch (done.outcome) {
            case S::Signed:
                break;
            case S::WrongLogin:
                problem(msg("msg484"));
                refreshTrail(); // the failed attempt is an entry
                emit signingAnswered();
                return;
            case S::NoKey:
                problem(msg("msg486"));
                emit signingAnswered();
                return;
            case S::Changed:
                problem(msg("msg489"));
                emit signingAnswered();
                return;
            case S::Refused:
                if (m_approve)
                    m_approve->reject();
                emit signingAnswered();
                return;
            case S::Failed:
                // The message names the place that failed: the server when one is in use, else the
                // database file.
                problem(m_db.server() ? msgf("msg275", {m_db.server()->describe()})
                                      : msgf("msg269", {ctx.mydbFile}));
                emit signingAnswered();
                return;
            }
            if (m_approve)
                m_approve->accept();
            // The report tab, and every report made from now on, show the new approval, as
            // long as the set signed is still the one on show.
            const auto shown = ctx.shownSet();
            // Both tests are needed: the same data could be stored under another id, and the new
            // check and proof belong to the record with this id.
            if (shown && shown->sameData(*set) && shown->storedId == set->storedId) {
                ctx.dataSets->show(shown->storedAs(set->storedId, done.check, done.proof));
                if (ctx.shell) {
                    ctx.shell->recordCheckChanged();
                    ctx.shell->post(UiEvent::ReportReady);
                }
            }
            if (ctx.shell)
                ctx.shell->status(
                    msgf("msg485", {QString::fromUtf8(done.name),
                                    msg(meaning == proof::Meaning::Approved ? "msg622" : "msg621"), user}),
                    15000);
            refreshTrail();
            emit signingAnswered();
        });
}
