#pragma once
// Passwords in the platform's secure credential store (Keychain on macOS, Secret Service on Linux),
// each under its own name: the mail password under "tamselmailpass", the database server's under
// "tamseldbpass". They are never written to the settings file or the log.
// Each call waits for the store's answer. The work is done on the application's main thread: a call
// from another thread blocks until the main thread's event loop has run it, so the main thread must
// not wait for such a caller without handling events. Without a QCoreApplication no store answers.
#include <QString>

// Stores the password and removes any plain-text password from the settings store. False when no
// credential store answered; no password is kept anywhere then.
bool storeMailPassword(const QString &password);

// The stored password, "" when none. *available (if given) tells whether a credential store answered.
// A password left in the settings store by an earlier installation is moved into the credential store
// on the way (and removed from the settings store once the credential store holds it); without a
// credential store it is not used.
QString readMailPassword(bool *available = nullptr);

// Deletes the stored password. True when the store answered (also when it held none).
bool removeMailPassword();

// The one-time move on its own: when the credential store holds no password and the settings store
// still holds one, move it. True when a value was moved.
bool moveOldMailPassword();

// Any password by its entry name, without the mail password's move from the settings store. False, or
// *available false, when no credential store answered.
bool storeSecret(const QString &entry, const QString &secret);
QString readSecret(const QString &entry, bool *available = nullptr);
bool removeSecret(const QString &entry);
