/*
 * Translates the mail connection between its forms: the enum in code, the token and port text in
 * the settings, the message keys for the window, and the mailer's exit status. Loading settles the
 * security first and the port after it, because the fallback port depends on the security. The
 * stored tokens are matched through the same function that writes them, so the two directions
 * cannot drift apart.
 */
#include "settings/MailServer.h"

#include "settings/SettingsKeys.h"

// The switch has no default, so a compiler can warn when a new enumerator is not handled.
// WhenOffered leaves it by break and shares the final return, which also gives a value outside the
// enum a result.
QString securityToken(MailSecurity security) {
    switch (security) {
    case MailSecurity::StartTls:
        return QStringLiteral("starttls");
    case MailSecurity::Tls:
        return QStringLiteral("tls");
    case MailSecurity::Plain:
        return QStringLiteral("none");
    case MailSecurity::WhenOffered:
        break;
    }
    return QStringLiteral("offered");
}

QString standardMailPort(MailSecurity security) {
    switch (security) {
    case MailSecurity::StartTls:
        return QStringLiteral("587");
    case MailSecurity::Tls:
        return QStringLiteral("465");
    case MailSecurity::Plain:
    case MailSecurity::WhenOffered:
        break;
    }
    return QStringLiteral("25");
}

bool mailMayGoInPlainText(MailSecurity security) {
    return security == MailSecurity::Plain || security == MailSecurity::WhenOffered;
}

const char *securityNameKey(MailSecurity security) {
    switch (security) {
    case MailSecurity::StartTls:
        return "msg440";
    case MailSecurity::Tls:
        return "msg441";
    case MailSecurity::Plain:
        return "msg442";
    case MailSecurity::WhenOffered:
        break;
    }
    return "msg443";
}

// WhenOffered goes last, so the other three keep their positions whether it is present or not.
QList<MailSecurity> offeredSecurities(MailSecurity current) {
    QList<MailSecurity> list{MailSecurity::StartTls, MailSecurity::Tls, MailSecurity::Plain};
    if (current == MailSecurity::WhenOffered)
        list << MailSecurity::WhenOffered;
    return list;
}

bool isMailPort(const QString &text) {
    const QString t = text.trimmed();
    // At most five characters keep the number at 99999 or below, so the conversion further down
    // cannot overflow.
    if (t.isEmpty() || t.size() > 5)
        return false;
    // toInt alone would also take a sign, as in "+25"; the loop lets digits only through.
    for (const QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    const int number = t.toInt();
    return number >= 1 && number <= 65535;
}

MailConnection storedMailConnection() {
    MailConnection c;
    if (hasSetting(keys::tamselsmtpsecurity)) {
        const QString token = settingValue(keys::tamselsmtpsecurity);
        // Set before the search, so that a token matching none of the four leaves STARTTLS in
        // place.
        c.security = MailSecurity::StartTls;
        for (MailSecurity s :
             {MailSecurity::StartTls, MailSecurity::Tls, MailSecurity::Plain, MailSecurity::WhenOffered})
            if (token == securityToken(s))
                c.security = s;
    } else {
        c.security =
            settingValue(keys::tamselsmtpsvr).isEmpty() ? MailSecurity::StartTls : MailSecurity::WhenOffered;
    }
    const QString port = settingValue(keys::tamselsmtpport);
    // Needs c.security settled: with "tls" stored and a port of "abc" the result is 465.
    c.port = isMailPort(port) ? port.trimmed() : standardMailPort(c.security);
    return c;
}

void storeMailConnection(const MailConnection &connection) {
    // The port is trimmed but not checked here; storedMailConnection checks it when it is read
    // back.
    setSetting(keys::tamselsmtpport, connection.port.trimmed());
    setSetting(keys::tamselsmtpsecurity, securityToken(connection.security));
}

MailFailure mailFailureFromExit(int exitCode) {
    if (exitCode == 0)
        return MailFailure::None;
    // The position in this table is the exit status minus 10, so the order must follow the
    // script's numbers and a new reason belongs at the end. Status 13 gives index 3, Certificate;
    // status 20 gives index 10, LoginNeeded. Status 1 gives -9 and status 21 gives 11, both
    // outside the table, hence Failed.
    static const MailFailure byCode[] = {
        MailFailure::Unreachable, MailFailure::Refused,  MailFailure::TlsHandshake, MailFailure::Certificate,
        MailFailure::NoStartTls,  MailFailure::Login,    MailFailure::Recipient,    MailFailure::Sender,
        MailFailure::Timeout,     MailFailure::Rejected, MailFailure::LoginNeeded,
    };
    const int index = exitCode - 10;
    return index >= 0 && index < int(std::size(byCode)) ? byCode[index] : MailFailure::Failed;
}

// Callers must test for nullptr before looking the key up, since Failed is a real failure without
// a text.
const char *mailFailureKey(MailFailure failure) {
    switch (failure) {
    case MailFailure::None:
    case MailFailure::Failed:
        return nullptr;
    case MailFailure::NoMailer:
        return "msg458";
    case MailFailure::Unreachable:
        return "msg448";
    case MailFailure::Refused:
        return "msg449";
    case MailFailure::TlsHandshake:
        return "msg450";
    case MailFailure::Certificate:
        return "msg451";
    case MailFailure::NoStartTls:
        return "msg452";
    case MailFailure::Login:
        return "msg453";
    case MailFailure::Recipient:
        return "msg454";
    case MailFailure::Sender:
        return "msg455";
    case MailFailure::Timeout:
        return "msg456";
    case MailFailure::Rejected:
        return "msg457";
    case MailFailure::LoginNeeded:
        return "msg459";
    }
    return nullptr;
}
