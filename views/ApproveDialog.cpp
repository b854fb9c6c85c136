/*
 * Collects a signer's name, password, meaning and comment and leaves the signing to the onSign
 * callback. OK stays disabled until name and password both have text; pressing it calls onSign,
 * which can read the fields and take the password. setChecking locks the form while the answer is
 * awaited, and setProblem shows the outcome. Nothing here accepts the dialog, so it stays open
 * after OK until it is closed from outside or cancelled.
 */
#include "views/ApproveDialog.h"

#include "core/mytamsel.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ApproveDialog::ApproveDialog(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ApproveDialog"));
    setWindowTitle(msg("msg618"));
    m_user = new QLineEdit(this);
    m_user->setObjectName(QStringLiteral("ApproveUser"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("ApprovePassword"));
    m_password->setEchoMode(QLineEdit::Password);
    // Kept out of the input method and the clipboard.
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    m_meaning = new QComboBox(this);
    m_meaning->setObjectName(QStringLiteral("ApproveMeaning"));
    // The enum value travels as item data, and meaning() reads it back, so the items can be
    // reordered without changing what is returned.
    m_meaning->addItem(msg("msg621"), static_cast<int>(proof::Meaning::Reviewed));
    m_meaning->addItem(msg("msg622"), static_cast<int>(proof::Meaning::Approved));
    m_comment = new QLineEdit(this);
    m_comment->setObjectName(QStringLiteral("ApproveComment"));
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("ApproveProblem"));
    m_problem->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_sign = buttons->button(QDialogButtonBox::Ok);
    m_sign->setText(msg("msg002"));
    m_sign->setObjectName(QStringLiteral("ApproveSign"));
    buttons->button(QDialogButtonBox::Cancel)->setText(msg("msg003"));

    auto *form = new QFormLayout;
    form->addRow(msg("msg482").trimmed(), m_user);
    form->addRow(msg("msg483").trimmed(), m_password);
    form->addRow(msg("msg619"), m_meaning);
    form->addRow(msg("msg620"), m_comment);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);
    setMinimumWidth(420);

    const auto ready = [this] {
        m_sign->setEnabled(!m_user->text().isEmpty() && !m_password->text().isEmpty());
    };
    connect(m_user, &QLineEdit::textChanged, this, ready);
    connect(m_password, &QLineEdit::textChanged, this, ready);
    // Called once by hand, because textChanged has not fired yet and OK would start enabled.
    ready();
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (m_sign->isEnabled() && onSign)
            onSign();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString ApproveDialog::user() const {
    return m_user->text();
}

// Clearing the field fires textChanged, which disables OK, so a second attempt needs the password
// typed again.
QByteArray ApproveDialog::takePassword() {
    QByteArray typed = m_password->text().toUtf8();
    m_password->clear();
    return typed;
}

proof::Meaning ApproveDialog::meaning() const {
    return static_cast<proof::Meaning>(m_meaning->currentData().toInt());
}

QString ApproveDialog::comment() const {
    return m_comment->text();
}

void ApproveDialog::setChecking(bool checking) {
    for (QWidget *w : {static_cast<QWidget *>(m_user), static_cast<QWidget *>(m_password),
                       static_cast<QWidget *>(m_meaning), static_cast<QWidget *>(m_comment)})
        w->setEnabled(!checking);
    if (checking) {
        m_sign->setEnabled(false);
        m_problem->setText(msg("msg624"));
    } else {
        // Not simply enabled again: if the password was taken meanwhile, its field is empty and OK
        // stays off. The message is left alone here, so setProblem may be called before or after.
        m_sign->setEnabled(!m_user->text().isEmpty() && !m_password->text().isEmpty());
    }
}

void ApproveDialog::setProblem(const QString &text) {
    m_problem->setText(text);
}
