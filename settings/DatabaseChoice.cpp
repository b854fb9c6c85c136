/*
 * Carries the database choice between the settings store and a DatabaseChoice, and judges server
 * entries as they are typed. Loading and saving use the same keys; the password alone takes
 * another way, through the credential store under one entry name that both share. The check of
 * typed entries works on its arguments and the named certificate file, and saving does not call
 * it, so a caller that wants checked values has to run it first.
 */
#include "settings/DatabaseChoice.h"

#include "settings/CredentialStore.h"
#include "settings/SettingsKeys.h"

#include <QFileInfo>

namespace {
const QString kServer = QStringLiteral("server");
QString passwordEntry() {
    return QString::fromLatin1(keys::tamseldbpass);
}
} // namespace

QStringList tlsModes() {
    return {QStringLiteral("disable"), QStringLiteral("prefer"), QStringLiteral("require"),
            QStringLiteral("verify-full")};
}

DatabaseChoice storedDatabaseChoice() {
    DatabaseChoice c;
    c.server = settingValue(keys::tamseldbengine) == kServer;
    c.config.host = settingValue(keys::tamseldbhost);
    bool ok = false;
    const int port = settingValue(keys::tamseldbport).toInt(&ok);
    // Text that is no number leaves ok false, and a number such as 70000 fails the range; either
    // way the port that ServerConfig starts with stays.
    if (ok && port >= 1 && port <= 65535)
        c.config.port = port;
    // Only an absent setting keeps the default name; one stored as empty replaces it.
    if (hasSetting(keys::tamseldbname))
        c.config.database = settingValue(keys::tamseldbname);
    c.config.user = settingValue(keys::tamseldbuser);
    // A setting saved before keeps its mode; a new one requires TLS (the configuration's default).
    if (tlsModes().contains(settingValue(keys::tamseldbtls)))
        c.config.sslmode = settingValue(keys::tamseldbtls);
    c.config.cafile = settingValue(keys::tamseldbcafile);
    // A locked keyring can hold the caller up, so the credential store is asked only when a server
    // is chosen.
    if (c.server)
        c.config.password = readSecret(passwordEntry());
    return c;
}

bool saveDatabaseChoice(const DatabaseChoice &choice) {
    setSetting(keys::tamseldbengine, choice.server ? kServer : QStringLiteral("local"));
    setSetting(keys::tamseldbhost, choice.config.host);
    setSetting(keys::tamseldbport, QString::number(choice.config.port));
    setSetting(keys::tamseldbname, choice.config.database);
    setSetting(keys::tamseldbuser, choice.config.user);
    setSetting(keys::tamseldbtls, choice.config.sslmode);
    setSetting(keys::tamseldbcafile, choice.config.cafile);
    // The other settings are already written here, so a false result concerns the password alone.
    if (choice.config.password.isEmpty()) {
        removeSecret(passwordEntry()); // nothing to keep, whether a store answered or not
        return true;
    }
    return storeSecret(passwordEntry(), choice.config.password);
}

bool sendsInPlainText(const QString &sslmode) {
    return sslmode == QLatin1String("disable") || sslmode == QLatin1String("prefer");
}

// The certificate file is checked first, so its message wins over a blank host. Blank fields and a
// bad port share one message. The port is trimmed before conversion: " 5432 " passes, "0" and
// "54x2" do not.
const char *checkServerEntry(const QString &host, const QString &port, const QString &database,
                             const QString &user, const QString &sslmode, const QString &cafile) {
    // verify-full without a file checks against the user's default (~/.postgresql/root.crt).
    if (sslmode == QLatin1String("verify-full") && !cafile.trimmed().isEmpty() &&
        !QFileInfo(cafile.trimmed()).isReadable())
        return "msg328";
    if (host.trimmed().isEmpty() || database.trimmed().isEmpty() || user.trimmed().isEmpty())
        return "msg293";
    bool ok = false;
    const int number = port.trimmed().toInt(&ok);
    if (!ok || number < 1 || number > 65535)
        return "msg293";
    return nullptr;
}
