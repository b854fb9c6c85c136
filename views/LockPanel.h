#pragma once
// What the window shows in place of its data views while it is locked: why, the user name and
// password fields, and the buttons to sign in and to quit. Nothing of the record is on it.
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

class LockPanel : public QWidget {
    Q_OBJECT
public:
    explicit LockPanel(QWidget *parent = nullptr);

    void setMessage(const QString &text);
    // A line under the fields: why the last attempt did not sign in (empty: none).
    void setProblem(const QString &text);
    // While an attempt is being checked nothing more can be sent.
    void setChecking(bool checking);
    // Ready for the next attempt: the password gone, the focus where it is typed.
    void clearPassword();
    // Ready for a new sign-in: both fields empty.
    void clearFields();
    // The buttons that can close the window; the refused policy leaves only Quit.
    void setSignInPossible(bool possible);

signals:
    void signInAsked(const QString &user, const QString &password);
    void quitAsked();

private:
    void send();

    QWidget *m_fields;
    QLabel *m_message, *m_problem;
    QLineEdit *m_user, *m_password;
    QPushButton *m_signIn, *m_quit;
};
