#pragma once
// The window's commands of the proof: the audit trail window (read on the store's thread, filtered,
// exported as CSV) and signing the stored data set on show with a meaning, after the signer's user
// name and password are checked against the database's accounts. Runs on the main thread.
#include <QObject>
#include <QPointer>
#include <memory>

#include "views/ApproveDialog.h"
#include "views/AuditTrailWindow.h"

struct AppContext;
struct DataSet;
class DatabaseCommands;

class ProofCommands : public QObject {
    Q_OBJECT
public:
    ProofCommands(AppContext &ctx, DatabaseCommands &db, QObject *parent = nullptr);

    // Opens the audit trail window (or brings it up), with the trail read afresh.
    void showAuditTrail();
    // Opens the signing dialog for the data set on show; refused, with the reason, when it is not a
    // stored one or its rows no longer give its stored digest.
    void approveShown();

    AuditTrailWindow *auditTrailWindow() const { return m_trail; }
    ApproveDialog *approveDialog() const { return m_approve; }

signals:
    // The trail window shows the trail as read just now (tests).
    void trailShown();
    // A signing attempt has been answered (tests).
    void signingAnswered();

private:
    void refreshTrail();
    void exportTrail();
    void sign();

    AppContext &ctx;
    DatabaseCommands &m_db;
    QPointer<AuditTrailWindow> m_trail;
    QPointer<ApproveDialog> m_approve;
    // The data set the open dialog signs: the one on show when it was opened.
    std::shared_ptr<const DataSet> m_signing;
};
