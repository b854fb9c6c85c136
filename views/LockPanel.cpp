/*
 * Builds the sign-in form and hands each attempt on as a signal; the check itself is done by
 * whoever receives signInAsked. That receiver steers the panel through the setters: checking on
 * while it works, then off, then a problem text or cleared fields. The sign-in button's enabled
 * state doubles as the flag for a running check, and send reads it.
 */
#include "views/LockPanel.h"

#include "core/mytamsel.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

LockPanel::LockPanel(QWidget *parent)
    : QWidget(parent), m_fields(new QWidget), m_message(new QLabel), m_problem(new QLabel),
      m_user(new QLineEdit), m_password(new QLineEdit), m_signIn(new QPushButton(msg("msg636"))),
      m_quit(new QPushButton(msg("msg643"))) {
    setObjectName(QStringLiteral("lockPanel"));
    m_message->setObjectName(QStringLiteral("lockMessage"));
    m_message->setWordWrap(true);
    m_problem->setObjectName(QStringLiteral("lockProblem"));
    m_problem->setWordWrap(true);
    m_user->setObjectName(QStringLiteral("lockUser"));
    m_password->setObjectName(QStringLiteral("lockPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_signIn->setObjectName(QStringLiteral("lockSignIn"));
    m_signIn->setDefault(true);
    m_quit->setObjectName(QStringLiteral("lockQuit"));

    auto *form = new QFormLayout(m_fields);
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(msg("msg637"), m_user);
    form->addRow(msg("msg638"), m_password);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_quit);
    buttons->addWidget(m_signIn);
    auto *box = new QWidget;
    box->setMaximumWidth(420);
    auto *inner = new QVBoxLayout(box);
    inner->addWidget(m_message);
    inner->addWidget(m_fields);
    inner->addWidget(m_problem);
    inner->addLayout(buttons);
    auto *outer = new QVBoxLayout(this);
    outer->addStretch();
    outer->addWidget(box, 0, Qt::AlignHCenter);
    outer->addStretch();

    connect(m_signIn, &QPushButton::clicked, this, &LockPanel::send);
    connect(m_password, &QLineEdit::returnPressed, this, &LockPanel::send);
    // Return in the user name only moves on to the password; Return there sends.
    connect(m_user, &QLineEdit::returnPressed, m_password, qOverload<>(&QWidget::setFocus));
    connect(m_quit, &QPushButton::clicked, this, &LockPanel::quitAsked);
}

void LockPanel::setMessage(const QString &text) {
    m_message->setText(text);
}

void LockPanel::setProblem(const QString &text) {
    m_problem->setText(text);
}

// Quit stays enabled during a check.
void LockPanel::setChecking(bool checking) {
    m_signIn->setEnabled(!checking);
    m_user->setEnabled(!checking);
    m_password->setEnabled(!checking);
}

// Call this after setChecking(false): Qt gives no focus to a disabled field. The same holds for
// clearFields.
void LockPanel::clearPassword() {
    m_password->clear();
    m_password->setFocus();
}

void LockPanel::clearFields() {
    m_user->clear();
    m_password->clear();
    m_problem->clear();
    m_user->setFocus();
}

void LockPanel::setSignInPossible(bool possible) {
    // Hiding the container takes the form's labels along with its fields.
    m_fields->setVisible(possible);
    m_signIn->setVisible(possible);
}

void LockPanel::send() {
    // An attempt needs a user name, but an empty password is passed on.
    if (m_user->text().isEmpty() || !m_signIn->isEnabled())
        return;
    // The copy has to be taken before the field is cleared, or the signal would carry an empty
    // password.
    const QString password = m_password->text();
    m_password->clear(); // not kept in the field while it is checked
    emit signInAsked(m_user->text(), password);
}
