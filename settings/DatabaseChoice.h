#pragma once
// Where the data sets are kept: the file on this computer (the default) or a database server, as the
// system settings store it. The server's password is kept in the credential store only.
#include <QString>
#include <QStringList>

#include "store/PgStore.h"

struct DatabaseChoice {
    bool server = false;
    ServerConfig config; // kept also while the file is chosen, so that going back needs no retyping
};

// The TLS modes offered, in the order of the settings window's list.
QStringList tlsModes();

// The stored choice; the password is read from the credential store when a server is chosen.
DatabaseChoice storedDatabaseChoice();
// Stores the choice and the password (removed when empty). False when no credential store answered
// for a password that was typed: it is then kept nowhere.
bool saveDatabaseChoice(const DatabaseChoice &choice);

// Whether a TLS mode lets the password and the data travel unencrypted (prefer falls back to plain
// text, without a word, when the server offers no TLS).
bool sendsInPlainText(const QString &sslmode);

// The message key for typed server settings that cannot be right (no host, a port outside 1 to 65535,
// no database or user, a CA certificate file for verify-full that cannot be read), or nullptr. port is
// the text as typed.
const char *checkServerEntry(const QString &host, const QString &port, const QString &database,
                             const QString &user, const QString &sslmode = QString(),
                             const QString &cafile = QString());
