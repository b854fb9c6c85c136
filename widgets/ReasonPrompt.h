#pragma once
// The question for the reason of a delete or a restore, which goes into the audit trail.
#include <QString>

class QWidget;

// Asks for a reason in a window-modal text prompt; false when it was cancelled or left empty (then
// nothing is to be done).
bool askReason(QWidget *parent, const QString &title, const QString &label, QString *reason);
