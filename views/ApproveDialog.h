#pragma once
// The dialog that signs the data set on show: the signer's user name and password (not shown as
// typed), the meaning (reviewed or approved) and a comment. OK hands them on and the dialog waits for
// the answer: a wrong login is said in it and only the password is cleared; it is closed by whoever
// signed.
#include <QDialog>

#include <functional>

#include "proof/Proof.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class ApproveDialog : public QDialog {
public:
    explicit ApproveDialog(QWidget *parent = nullptr);

    QString user() const;
    // The password as typed, taken out of its field (the field is cleared).
    QByteArray takePassword();
    proof::Meaning meaning() const;
    QString comment() const;

    // While the password is being checked: nothing can be changed or asked again.
    void setChecking(bool checking);
    // What went wrong, said in the dialog.
    void setProblem(const QString &text);

    QLineEdit *userEdit() const { return m_user; }
    QLineEdit *passwordEdit() const { return m_password; }
    QComboBox *meaningBox() const { return m_meaning; }
    QLineEdit *commentEdit() const { return m_comment; }
    QPushButton *signButton() const { return m_sign; }
    QLabel *problem() const { return m_problem; }

    // OK with a user name and a password.
    std::function<void()> onSign;

private:
    QLineEdit *m_user = nullptr, *m_password = nullptr, *m_comment = nullptr;
    QComboBox *m_meaning = nullptr;
    QLabel *m_problem = nullptr;
    QPushButton *m_sign = nullptr;
};
