/*
 * Hands the proof code a reader and a writer for one credential store entry and wraps the identity
 * built from that key as shared and read-only.
 */
#include "settings/SigningKey.h"

#include "settings/CredentialStore.h"

std::shared_ptr<const proof::Identity> installationIdentity() {
    const proof::SecretAccess access{
        [](bool *available) { return readSecret(QLatin1String(proof::kSigningKeyEntry), available); },
        [](const QString &secret) { return storeSecret(QLatin1String(proof::kSigningKeyEntry), secret); }};
    return std::make_shared<const proof::Identity>(
        proof::Identity::ofThisComputer(proof::installationKey(access)));
}
