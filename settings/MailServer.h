#pragma once
// How the report mail reaches its server: the port and the security of the connection as the system
// settings keep them, and the reason in plain words when a mail did not go.
#include <QList>
#include <QString>

enum class MailSecurity {
    StartTls,    // a plain connection made private with STARTTLS; refused when the server does not offer it
    Tls,         // TLS from the first byte (implicit TLS)
    Plain,       // no encryption at all: only when chosen
    WhenOffered, // STARTTLS when the server offers it, else plain text without the password: how an
                 // installation from before mailed, kept until its user chooses otherwise
};

struct MailConnection {
    QString port; // as stored or typed
    MailSecurity security = MailSecurity::StartTls;
};

// What tamselsmtpsecurity holds for each choice: "starttls", "tls", "none", "offered".
QString securityToken(MailSecurity security);
// The standard port of each choice: 587, 465, 25 (25 also for WhenOffered, the port of old).
QString standardMailPort(MailSecurity security);
// Whether the reports may cross the network unencrypted (Plain, WhenOffered).
bool mailMayGoInPlainText(MailSecurity security);
// The message key of the choice's name in the settings window.
const char *securityNameKey(MailSecurity security);
// The choices the settings window offers: STARTTLS, TLS, none; and WhenOffered only while it is the
// current one, so that a new setting never picks it.
QList<MailSecurity> offeredSecurities(MailSecurity current);

// The stored port and security. A stored security that cannot be read is STARTTLS, never plain text.
// Without a stored security the choice is decided by whether mail was set up before: a stored SMTP
// server without it comes from an installation that mailed on port 25 with STARTTLS when offered, and
// goes on doing so; with no server stored yet, the setting is new and takes STARTTLS on 587. A port
// absent or unreadable is the choice's standard port.
MailConnection storedMailConnection();
void storeMailConnection(const MailConnection &connection);

// A port as typed: digits only, 1 to 65535.
bool isMailPort(const QString &text);

// Why a mail did not go. The mailer script tells it by its exit status (the numbers in the script);
// any other non-zero status is Failed, which has no words of its own.
enum class MailFailure {
    None,
    Failed,
    NoMailer,     // the mailer script or its interpreter is missing
    Unreachable,  // exit 10: the server's name not found, or no way to it
    Refused,      // exit 11: nothing accepts connections on that port
    TlsHandshake, // exit 12
    Certificate,  // exit 13: the server's certificate was not verified
    NoStartTls,   // exit 14: STARTTLS chosen, the server does not offer it
    Login,        // exit 15
    Recipient,    // exit 16
    Sender,       // exit 17
    Timeout,      // exit 18
    Rejected,     // exit 19: the server refused the mail or closed the connection
    LoginNeeded,  // exit 20: the server wants a login, and none could be made where the password may go
};
MailFailure mailFailureFromExit(int exitCode);
// The message key of the reason, or nullptr for None and Failed.
const char *mailFailureKey(MailFailure failure);
