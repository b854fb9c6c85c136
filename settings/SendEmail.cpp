/*
 * Sends one report mail by running a Python script as a child process and turns its exit status
 * into an outcome. The script and interpreter are located first, then the mail's data goes over as
 * arguments, the connection's security as environment variables and the password through standard
 * input. The call blocks until the child has ended. A separate step turns the outcome into text
 * for the user and a log line.
 */
#include "settings/SendEmail.h"

#include "core/MessageFormat.h"
#include "core/mytamsel.h"
#include "core/tlog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

// The fallback is returned without a test; if it cannot be started either, sendEmail reports
// NoMailer.
QString mailerInterpreter() {
    static const QString python = QStringLiteral("/usr/bin/python");
    return QFileInfo(python).isExecutable() ? python : QStringLiteral("/usr/bin/python3");
}

// A path from the environment wins and is not tested for existence, so it is never reported as a
// script not found.
QString mailerScriptPath() {
    const QString override = qEnvironmentVariable("TAMSEL_MAILER");
    if (!override.isEmpty())
        return QFileInfo(override).absoluteFilePath();
    // The search covers this folder and three levels above it. From /opt/t/bin it tries
    // /opt/t/bin/share/simple-mailer.py first and reaches /opt/t/share/tamsel/simple-mailer.py on
    // the second round; the canonical path then drops the "..".
    QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    // The build tree keeps it in <build>/share, an installation in <prefix>/share/tamsel.
    for (int up = 0; up <= 3; ++up) {
        for (const char *rel : {"share/simple-mailer.py", "share/tamsel/simple-mailer.py"}) {
            const QFileInfo f(QDir(dir).filePath(QLatin1String(rel)));
            if (f.isFile())
                return f.canonicalFilePath();
        }
        dir = QDir(dir).filePath(QStringLiteral(".."));
    }
    return QString();
}

// The environment variable overrides the chosen port. sendEmail uses its port as given, so the
// override takes effect only if the caller passes it through here.
QString mailPort(const QString &chosen) {
    const QString port = qEnvironmentVariable("TAMSEL_SMTP_PORT");
    return port.isEmpty() ? chosen.trimmed() : port;
}

MailOutcome sendEmail(const QString &recipient, const QString &subject, const QStringList &attachments,
                      const QString &password, const QString &username, const QString &hostname,
                      const QString &port, const QString &from, const QString &body, MailSecurity security) {
    tlog(QStringLiteral("Trying to send email message"));
    const QString script = mailerScriptPath();
    if (script.isEmpty()) {
        tlog(QStringLiteral("mailer script simple-mailer.py not found"));
        tlog(QStringLiteral("Message not sent"));
        return {false, MailFailure::NoMailer};
    }

    // The script reads these by position, so the order is fixed, and the attachments come last
    // because their number varies. The password is left out because a process's arguments can show
    // up in process listings.
    QStringList args{script, username, hostname, port, from, recipient, subject, body};
    args += attachments;

    // Starts empty rather than as a copy of ours, so the child sees only what is inserted here;
    // that is why the CA file variable has to be handed on explicitly.
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/bin:/usr/bin:/usr/local/bin"));
    env.insert(QStringLiteral("PYTHONPATH"), QString());
    // For WhenOffered the variable stays absent instead of holding "offered".
    if (security != MailSecurity::WhenOffered)
        env.insert(QStringLiteral("TAMSEL_SMTP_SECURITY"), securityToken(security));
    const QString cafile = qEnvironmentVariable("TAMSEL_SMTP_CAFILE");
    if (!cafile.isEmpty())
        env.insert(QStringLiteral("TAMSEL_SMTP_CAFILE"), cafile);

    QProcess child;
    child.setProgram(mailerInterpreter());
    child.setArguments(args);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels); // the child writes where we write
    child.start();

    // Stays NoMailer unless the child starts.
    MailOutcome outcome{false, MailFailure::NoMailer};
    if (child.waitForStarted(-1)) {
        // The newline ends the password and the description follows it. Closing the channel marks
        // the end of input; without it a child reading to the end would wait on, and so would the
        // unlimited wait below.
        child.write(password.toUtf8());
        child.write("\n");
        child.write(QStringLiteral("Description").toUtf8());
        child.closeWriteChannel();
        child.waitForFinished(-1);
        // An exit code means something only after a normal exit, so a crash counts as Failed.
        // Status 15, for example, becomes Login and leaves sent false.
        outcome.failure = child.exitStatus() == QProcess::NormalExit ? mailFailureFromExit(child.exitCode())
                                                                     : MailFailure::Failed;
        outcome.sent = outcome.failure == MailFailure::None;
    } else {
        tlog(QStringLiteral("mailer interpreter %1 could not be started").arg(mailerInterpreter()));
    }
    tlog(outcome.sent ? QStringLiteral("Message successfully sent") : QStringLiteral("Message not sent"));
    return outcome;
}

// Appends to both result and logLines, so one pair can collect the outcomes of several recipients.
// The reason is added only for a failure that has a message key.
void noteMailOutcome(const MailOutcome &outcome, const QString &subject, const QString &recipient,
                     QString &result, QStringList &logLines) {
    const bool sent = outcome.sent;
    result += msgf(sent ? "msg135" : "msg134", {recipient});
    if (const char *reason = sent ? nullptr : mailFailureKey(outcome.failure))
        result += msg(reason) + QLatin1Char('\n');
    logLines << tsformat(sent ? QStringLiteral("Successfully sent message \"%@\" to address %@")
                              : QStringLiteral("WARNING: Could not send email message \"%@\" to address %@"),
                         {subject, recipient});
}
