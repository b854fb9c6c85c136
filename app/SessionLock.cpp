/*
 * Locks the main window for a sign-in, after idle time or when the policy cannot be used, and
 * opens it again. lock() records the reason and state, while cover() changes the window, which has
 * to wait until windowUp() has run. A successful attempt() or a newly read usable policy leads to
 * uncover(), which puts back what cover() saved. The event filter serves two ends: input restarts
 * the idle timer while unlocked, and title changes are held back while covered. m_locked is the
 * logical state and m_covered says whether the window has really been altered.
 */
#include "app/SessionLock.h"

#include "app/myToolbarController.h"
#include "commands/DatabaseCommands.h"
#include "commands/ProofCommands.h"
#include "core/mytamsel.h"
#include "core/tlog.h"
#include "views/LockPanel.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QStatusBar>

SessionLock::SessionLock(myToolbarController &controller) : c(controller) {
    m_idle.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, this, &SessionLock::idleEnded);
}

// qApp is null once the application object is gone, so the filter is removed only while it exists.
SessionLock::~SessionLock() {
    if (qApp)
        qApp->removeEventFilter(this);
    if (!m_covered)
        return;
    // The views go with the window, as they would unlocked (or now, when the window went first).
    if (m_window && m_views) {
        // takeCentralWidget hands the lock panel to the caller, who must delete it;
        // setCentralWidget then gives the views back to the window, which frees them.
        delete m_window->takeCentralWidget();
        m_window->setCentralWidget(m_views);
    } else {
        delete m_views;
    }
}

// The order of the checks matters: an unusable policy locks at once with idling off, then the idle
// time is set, and only then is a sign-in asked for. The idle limit is thus already known when
// that sign-in succeeds and starts the timer.
void SessionLock::policyRead(const proof::PolicyRead &read) {
    m_user.clear(); // an account is one of the store it was checked against
    if (m_userLabel)
        m_userLabel->clear();
    if (!read.usable()) {
        m_idleSeconds = 0;
        m_idle.stop();
        return lock(Why::Refused, read.state == proof::PolicyRead::Refused ? msgf("msg642", {read.refusal})
                                                                           : msg("msg631"));
    }
    m_idleMinutes = read.policy.idleMinutes;
    m_idleSeconds = proof::idleLimitSeconds(read.policy, qgetenv("TAMSEL_IDLE_SECONDS"));
    if (m_idleSeconds > 0) {
        qApp->installEventFilter(this); // once: installing again moves it to the front
        m_idle.setInterval(m_idleSeconds * 1000);
    } else {
        qApp->removeEventFilter(this);
        m_idle.stop();
    }
    if (read.policy.signInRequired)
        return lock(Why::SignIn, msg("msg639"));
    // Only a lock for an unusable policy is lifted by reading a usable one; a sign-in or idle lock
    // still needs an account.
    if (m_locked && m_why == Why::Refused) {
        m_locked = false;
        c.context().locked = false;
        uncover();
    }
    if (!m_locked && m_idleSeconds > 0)
        m_idle.start();
}

void SessionLock::windowUp() {
    m_up = true;
    auto *label = new QLabel;
    label->setObjectName(QStringLiteral("signedInUser"));
    c.mainWindow()->statusBar()->addPermanentWidget(label);
    m_userLabel = label;
    if (m_locked)
        cover();
}

// Calling this while already locked replaces the reason and text, and cover() then only refreshes
// the panel. An idle lock is recorded just on the change from unlocked to locked. Before the
// window is up only the state is kept, and windowUp() does the covering.
void SessionLock::lock(Why why, const QString &text) {
    m_why = why;
    m_text = text;
    m_idle.stop();
    c.context().locked = true; // the automatic paths start nothing meanwhile
    if (!m_locked && why == Why::Idle)
        c.context().recordAction(proof::Action::Lock, QStringLiteral("idleseconds=%1").arg(m_idleSeconds));
    m_locked = true;
    if (m_up)
        cover();
}

void SessionLock::cover() {
    QMainWindow *w = c.mainWindow();
    // Runs once per lock. A second pass would take the lock panel for the views and lose the saved
    // title.
    if (!m_covered) {
        m_covered = true;
        m_window = w;
        // The views must be taken out before the panel goes in, because setCentralWidget deletes
        // the widget it replaces.
        m_views = w->takeCentralWidget();
        m_panel = new LockPanel;
        w->setCentralWidget(m_panel);
        m_panel->show();
        connect(m_panel, &LockPanel::signInAsked, this, &SessionLock::attempt);
        connect(m_panel, &LockPanel::quitAsked, &c, &myToolbarController::exitAppbt);
        // Only actions enabled now are remembered, so those already off stay off after unlocking.
        // Actions that open a menu are left alone, which keeps Quit reachable.
        for (QAction *a : w->findChildren<QAction *>())
            if (a->isEnabled() && !a->menu() && a->objectName() != QLatin1String("actionQuit")) {
                a->setEnabled(false);
                m_disabled << a;
            }
        DatabaseCommands *db = c.databaseCommands();
        ProofCommands *proof = c.proofCommands();
        // A signing begun before the lock is not left open behind it with what was typed.
        if (ApproveDialog *signing = proof ? proof->approveDialog() : nullptr)
            signing->reject();
        for (QWidget *shown :
             {static_cast<QWidget *>(db->storedSetsBrowser()), static_cast<QWidget *>(db->comparisonWindow()),
              static_cast<QWidget *>(proof ? proof->auditTrailWindow() : nullptr)})
            if (shown && shown->isVisible()) {
                shown->hide();
                m_hidden << shown;
            }
        m_title = w->windowTitle();
        // setWindowTitle sends its change event at once, and the application-wide filter may
        // already be installed; the flag keeps eventFilter from treating this change as a new
        // title.
        m_settingTitle = true;
        w->setWindowTitle(QCoreApplication::applicationName());
        m_settingTitle = false;
        w->installEventFilter(this);
    }
    m_panel->setMessage(m_text);
    m_panel->setSignInPossible(m_why != Why::Refused);
    m_panel->clearFields();
}

void SessionLock::uncover() {
    if (!m_covered)
        return;
    // Cleared first so that restoring the title below is not caught by eventFilter and turned back
    // into the application name.
    m_covered = false;
    QMainWindow *w = c.mainWindow();
    w->removeEventFilter(this);
    // Deleted later rather than now, since unlocking may be running inside a signal of this very
    // panel.
    if (QWidget *panel = w->takeCentralWidget())
        panel->deleteLater();
    if (m_views) {
        w->setCentralWidget(m_views);
        m_views->show();
    }
    // The lists hold QPointers, so actions and windows destroyed during the lock are skipped.
    for (const QPointer<QAction> &a : std::as_const(m_disabled))
        if (a)
            a->setEnabled(true);
    m_disabled.clear();
    for (const QPointer<QWidget> &shown : std::as_const(m_hidden))
        if (shown)
            shown->show();
    m_hidden.clear();
    w->setWindowTitle(m_title);
}

void SessionLock::attempt(const QString &user, const QString &password) {
    if (!m_panel)
        return;
    m_panel->setChecking(true);
    m_panel->setProblem(msg("msg645"));
    const proof::Action done = m_why == Why::Idle ? proof::Action::Unlock : proof::Action::SignIn;
    // The result may come after this object is gone or the lock has ended; the guarded pointer and
    // the m_locked check drop it then.
    QPointer<SessionLock> self(this);
    c.databaseCommands()->signIn(user, password.toUtf8(), done, [self, user](proof::SignInResult result) {
        if (!self || !self->m_locked)
            return;
        if (result != proof::SignInResult::SignedIn) {
            if (self->m_panel) {
                self->m_panel->setChecking(false);
                self->m_panel->setProblem(
                    msg(result == proof::SignInResult::WrongLogin ? "msg484" : "msg644"));
                // The user name stays in place for another try.
                self->m_panel->clearPassword();
            }
            return;
        }
        tlog(QStringLiteral("signed in: %1").arg(user));
        self->m_user = user;
        if (self->m_userLabel)
            self->m_userLabel->setText(msgf("msg641", {user}));
        self->m_locked = false;
        self->c.context().locked = false;
        self->uncover();
        if (self->m_idleSeconds > 0)
            self->m_idle.start();
    });
}

void SessionLock::idleEnded() {
    if (!m_locked)
        lock(Why::Idle, msgf("msg640", {m_idleMinutes}));
}

bool SessionLock::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
        // start() on a running timer begins the full interval anew.
        if (!m_locked && m_idleSeconds > 0)
            m_idle.start(); // input: the idle time starts again
        break;
    case QEvent::WindowTitleChange:
        // While locked the title names nothing of the record; what it would say is kept for later.
        if (m_covered && watched == c.mainWindow() && !m_settingTitle) {
            const QString now = c.mainWindow()->windowTitle();
            // A title equal to the application name is the one set by the lock, so it does not
            // overwrite the title kept for unlocking.
            if (now != QCoreApplication::applicationName()) {
                m_title = now;
                m_settingTitle = true;
                c.mainWindow()->setWindowTitle(QCoreApplication::applicationName());
                m_settingTitle = false;
            }
        }
        break;
    default:
        break;
    }
    // No event is swallowed here; input goes on to its target.
    return QObject::eventFilter(watched, event);
}
