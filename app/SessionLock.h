#pragma once
// The window's sign-in and idle lock, as the database's policy asks (proof/Policy.h). While locked,
// the data views are taken out of the window and a lock panel stands in their place, every command of
// the menus and the toolbar but Quit is off, and the windows of stored sets are hidden: nothing of the
// record can be read or changed. Work under way (a download, a store) goes on. Signing in (the same
// or another account) unlocks; each sign-in, failed attempt, lock and unlock is in the audit trail.
#include <QList>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "proof/Policy.h"
#include "views/LockPanel.h"

class QAction;
class QLabel;
class QWidget;
class myToolbarController;

class SessionLock : public QObject {
    Q_OBJECT
public:
    explicit SessionLock(myToolbarController &controller);
    ~SessionLock() override;

    // The policy of the store just opened: locks for a sign-in when it asks for one or cannot be used,
    // and sets the idle time.
    void policyRead(const proof::PolicyRead &read);
    // The window is up (end of launch): a lock asked for before is put in place now.
    void windowUp();

    bool locked() const { return m_locked; }
    LockPanel *panel() const { return m_panel; }
    // The account signed in, empty when none.
    const QString &user() const { return m_user; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Why { SignIn, Idle, Refused };
    void lock(Why why, const QString &text);
    void cover();
    void uncover();
    void attempt(const QString &user, const QString &password);
    void idleEnded();

    myToolbarController &c;
    QPointer<LockPanel> m_panel;
    QPointer<QMainWindow> m_window;
    QPointer<QWidget> m_views; // the window's central view, out of the window while locked
    QList<QPointer<QAction>> m_disabled;
    QList<QPointer<QWidget>> m_hidden;
    QPointer<QLabel> m_userLabel;
    QString m_title, m_text;
    QTimer m_idle;
    int m_idleSeconds = 0, m_idleMinutes = 0;
    Why m_why = Why::SignIn;
    bool m_locked = false, m_up = false, m_covered = false, m_settingTitle = false;
    QString m_user;
};
