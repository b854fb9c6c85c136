/*
 * Asks in a blocking dialog and writes *reason only when it returns true.
 */
#include "widgets/ReasonPrompt.h"

#include <QInputDialog>
#include <QLineEdit>

bool askReason(QWidget *parent, const QString &title, const QString &label, QString *reason) {
    QInputDialog prompt(parent);
    prompt.setObjectName(QStringLiteral("reasonPrompt"));
    prompt.setWindowModality(Qt::WindowModal);
    prompt.setInputMode(QInputDialog::TextInput);
    prompt.setWindowTitle(title);
    prompt.setLabelText(label);
    prompt.setTextEchoMode(QLineEdit::Normal);
    if (prompt.exec() != QDialog::Accepted)
        return false;
    // Trims the ends and collapses inner white space, so "  wrong   file " becomes "wrong file"
    // and blanks alone count as empty.
    const QString given = prompt.textValue().simplified();
    if (given.isEmpty())
        return false;
    *reason = given;
    return true;
}
