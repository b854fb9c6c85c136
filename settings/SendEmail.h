#pragma once
// One report mail through the mailer script, run as a child process.
#include <QString>
#include <QStringList>

// Runs the mailer for one mail and waits for it; true when it exited with status 0.
// The child gets the arguments script, username, hostname, port, from, recipient, subject, body and
// the attachment paths (as a list, never through a shell), an environment of only PATH and an empty
// PYTHONPATH, and on its standard input the password, "\n" and "Description". The password never goes
// into the arguments, the environment or the log.
bool sendEmail(const QString &recipient, const QString &subject, const QStringList &attachments,
               const QString &password, const QString &username, const QString &hostname, const QString &port,
               const QString &from, const QString &body);

// The interpreter: "/usr/bin/python" when it exists, else "/usr/bin/python3".
QString mailerInterpreter();

// Full path of simple-mailer.py: $TAMSEL_MAILER when set, else the first share/simple-mailer.py (or
// share/tamsel/simple-mailer.py) found next to the executable's directory or up to three levels above
// it. "" when there is none.
QString mailerScriptPath();

// The SMTP port every mail uses: "25". Tests point it at their own server with $TAMSEL_SMTP_PORT.
QString mailPort();

// Notes the outcome of one mail of a mail loop: its result line for the user (msg135 sent, msg134 not)
// appended to result, and its developer log line ("Successfully sent message ..." or "WARNING: Could
// not send email message ...") to logLines, which the loop logs once every mail has gone.
void noteMailOutcome(bool sent, const QString &subject, const QString &recipient, QString &result,
                     QStringList &logLines);
