/*
 * Builds the identity that audit entries carry and fetches or creates the key they are signed
 * with. The credential store is touched only through the caller's two functions, and a key is
 * handed out only once the store holds it.
 */
#include "proof/Identity.h"

#include <QSysInfo>
#include <pwd.h>
#include <unistd.h>

namespace proof {

Identity Identity::ofThisComputer(KeyPair key) {
    Identity id;
    // KeyPair has no move operations, so this copies; the parameter wipes its own seed when it
    // goes.
    id.key = std::move(key);
    if (const passwd *pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
        id.osUser = QString::fromLocal8Bit(pw->pw_name);
    else
        id.osUser = QString::fromLocal8Bit(qgetenv("USER"));
    id.host = QSysInfo::machineHostName();
    return id;
}

KeyPair installationKey(const SecretAccess &store, bool *made) {
    if (made)
        *made = false;
    if (!store.read || !store.write)
        return {};
    // An empty value alone cannot tell a first use from a store that did not answer; available
    // does, so no new key is made in the second case.
    bool available = false;
    const QString kept = store.read(&available);
    if (!available)
        return {};
    if (!kept.isEmpty()) {
        QByteArray seed = QByteArray::fromBase64(kept.toLatin1());
        KeyPair pair = KeyPair::fromSeed(seed);
        seed.fill('\0');
        return pair; // a value that is no seed gives no key, rather than a new one over it
    }
    KeyPair pair = KeyPair::generate();
    if (!pair.valid())
        return {};
    QByteArray encoded = pair.seed().toBase64();
    const bool stored = store.write(QString::fromLatin1(encoded));
    encoded.fill('\0');
    if (!stored)
        return {};
    if (made)
        *made = true;
    return pair;
}

} // namespace proof
