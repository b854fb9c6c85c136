#pragma once
// One thing done that the audit trail records: what, to which stored set (if any), and the details.
#include <QByteArray>
#include <QString>

namespace proof {

// What the trail records.
enum class Action {
    Store,
    Delete,
    Restore,
    Backup,
    Export,
    Print,
    Mail,
    LoggerSettings,
    LoggerClock,
    LoggerNumber,
    LoggerUserText,
    LoggerStop,
    SystemSettings,
    Approve,
    SignInFailed,
    SignIn,
    Lock,
    Unlock,
    Policy,
};
struct AuditEvent {
    Action action = Action::Store;
    int setId = -1;
    QByteArray setName;
    QString detail;
};

} // namespace proof
