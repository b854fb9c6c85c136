#pragma once
// One report mail through the mailer script, run as a child process.
#include <QString>
#include <QStringList>

#include "settings/MailServer.h"

// What became of one mail.
struct MailOutcome {
    bool sent = false;
    MailFailure failure = MailFailure::Failed; // None when sent
};

// Runs the mailer for one mail and waits for it; sent when it exited with status 0, else the reason its
// exit status gives. The child gets the arguments script, username, hostname, port, from, recipient,
// subject, body and the attachment paths (as a list, never through a shell), an environment of only
// PATH and an empty PYTHONPATH, and on its standard input the password, "\n" and "Description". Beside
// them, for a security other than WhenOffered (for which the mailer's own default is that of old), the
// environment holds TAMSEL_SMTP_SECURITY ("starttls", "tls", "none"), and TAMSEL_SMTP_CAFILE when this
// process has it (tests only: the one authority the mailer then trusts). The password never goes into
// the arguments, the environment or the log.
MailOutcome sendEmail(const QString &recipient, const QString &subject, const QStringList &attachments,
                      const QString &password, const QString &username, const QString &hostname,
                      const QString &port, const QString &from, const QString &body, MailSecurity security);

// The interpreter: "/usr/bin/python" when it exists, else "/usr/bin/python3".
QString mailerInterpreter();

// Full path of simple-mailer.py: $TAMSEL_MAILER when set, else the first share/simple-mailer.py (or
// share/tamsel/simple-mailer.py) found next to the executable's directory or up to three levels above
// it. "" when there is none.
QString mailerScriptPath();

// The port a mail goes to: the chosen one. Tests point every mail at their own server with
// $TAMSEL_SMTP_PORT.
QString mailPort(const QString &chosen);

// Notes the outcome of one mail of a mail loop: its result line for the user (msg135 sent, msg134 not,
// then the reason on a line of its own where the mailer gave one) appended to result, and its developer
// log line ("Successfully sent message ..." or "WARNING: Could not send email message ...") to logLines,
// which the loop logs once every mail has gone.
void noteMailOutcome(const MailOutcome &outcome, const QString &subject, const QString &recipient,
                     QString &result, QStringList &logLines);
