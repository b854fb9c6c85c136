#pragma once
// The cryptography of the proof of a record, over libsodium: Ed25519 key pairs and signatures, the
// fingerprint a report prints for a key, and Argon2id password hashes for the signing accounts.
#include <QByteArray>
#include <QString>

namespace proof {

// Initialises libsodium once; false when it cannot be used (then nothing is signed or checked).
bool cryptoReady();

// A key pair: the 32-byte public key and the 32-byte seed that makes the secret key. The seed is
// wiped when the pair goes.
class KeyPair {
public:
    KeyPair() = default;
    ~KeyPair();
    KeyPair(const KeyPair &o);
    KeyPair &operator=(const KeyPair &o);

    // A new random pair.
    static KeyPair generate();
    // The pair of a seed kept earlier; empty when the seed is not one.
    static KeyPair fromSeed(const QByteArray &seed);

    bool valid() const { return m_public.size() == 32; }
    const QByteArray &publicKey() const { return m_public; }
    const QByteArray &seed() const { return m_seed; }
    // The 64-byte Ed25519 signature of message; empty without a key.
    QByteArray sign(const QByteArray &message) const;

private:
    QByteArray m_public, m_seed;
};

// Whether signature is the signature of message by the holder of publicKey.
bool verifySignature(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature);

// The fingerprint of a public key as the reports print it: the first 16 bytes of its SHA-256 in
// groups of four hex digits ("1a2b 3c4d ...").
QString fingerprint(const QByteArray &publicKey);

// SHA-256, lower-case hex.
QByteArray sha256Hex(const QByteArray &data);

// An Argon2id hash of password in libsodium's string form (salt and cost inside); empty on failure.
QByteArray hashPassword(const QByteArray &password);
// Whether password gives the stored hash.
bool passwordMatches(const QByteArray &hash, const QByteArray &password);

} // namespace proof
