#pragma once
// Who does what: the installation's signing key and the names an audit entry records. The key is
// kept in the system's credential store only (never in a file or the log); this library reaches that
// store through the two calls the application hands it.
#include <QString>
#include <functional>

#include "proof/Crypto.h"

namespace proof {

struct Identity {
    KeyPair key; // empty: nothing this identity writes is signed
    QString osUser, host;
    // The account signed in at the window, named in every entry written for it; empty elsewhere.
    QString signedIn;
    // The user and computer this program runs as, with the key given.
    static Identity ofThisComputer(KeyPair key = {});
};

// The credential store entry of the installation's key (its 32-byte seed, base64).
inline constexpr const char *kSigningKeyEntry = "tamselsigningkey";

struct SecretAccess {
    std::function<QString(bool *available)> read;
    std::function<bool(const QString &secret)> write;
};

// The installation's key from the credential store, made and kept there on first use (*made true
// then). Empty when no credential store answered or it would not keep the new key: nothing is
// signed then, and what is stored says "not signed".
KeyPair installationKey(const SecretAccess &store, bool *made = nullptr);

} // namespace proof
