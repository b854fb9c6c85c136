/*
 * Wraps libsodium's signing, hashing and password functions so that callers handle only QByteArray
 * and QString. A KeyPair keeps the seed, not the expanded secret key, which sign() derives again
 * for each call and wipes. Failures come back as empty or false values. The key and password
 * functions go through cryptoReady() first, so callers need no set-up call of their own.
 */
#include "proof/Crypto.h"

#include <sodium.h>

namespace proof {

// sodium_init() gives 0 the first time, 1 when it was already done and -1 on failure, hence the
// test for >= 0. The static keeps the first answer for the life of the process.
bool cryptoReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

KeyPair::~KeyPair() {
    if (!m_seed.isEmpty())
        sodium_memzero(m_seed.data(), static_cast<size_t>(m_seed.size()));
}

// QByteArray shares its buffer between copies. Detaching gives each pair a seed buffer of its own,
// so the destructor's wipe hits the real bytes and no other pair's.
KeyPair::KeyPair(const KeyPair &o) : m_public(o.m_public), m_seed(o.m_seed) {
    m_seed.detach();
}

KeyPair &KeyPair::operator=(const KeyPair &o) {
    // Without this test, assigning a pair to itself would wipe the seed before copying it.
    if (this != &o) {
        if (!m_seed.isEmpty())
            sodium_memzero(m_seed.data(), static_cast<size_t>(m_seed.size()));
        m_public = o.m_public;
        m_seed = o.m_seed;
        m_seed.detach();
    }
    return *this;
}

KeyPair KeyPair::generate() {
    if (!cryptoReady())
        return {};
    QByteArray seed(crypto_sign_SEEDBYTES, '\0');
    randombytes_buf(seed.data(), static_cast<size_t>(seed.size()));
    KeyPair pair = fromSeed(seed);
    // fromSeed() detached its copy, so this clears the local buffer in place and leaves the pair's
    // seed whole.
    sodium_memzero(seed.data(), static_cast<size_t>(seed.size()));
    return pair;
}

KeyPair KeyPair::fromSeed(const QByteArray &seed) {
    KeyPair pair;
    // A seed of the wrong length gives a pair whose valid() is false.
    if (!cryptoReady() || seed.size() != crypto_sign_SEEDBYTES)
        return pair;
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    if (crypto_sign_seed_keypair(pk, sk, reinterpret_cast<const unsigned char *>(seed.constData())) != 0)
        return pair;
    sodium_memzero(sk, sizeof sk);
    pair.m_public = QByteArray(reinterpret_cast<const char *>(pk), sizeof pk);
    pair.m_seed = seed;
    pair.m_seed.detach();
    return pair;
}

QByteArray KeyPair::sign(const QByteArray &message) const {
    if (!valid() || !cryptoReady())
        return {};
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(pk, sk, reinterpret_cast<const unsigned char *>(m_seed.constData()));
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(message.constData()),
                         static_cast<unsigned long long>(message.size()), sk);
    sodium_memzero(sk, sizeof sk);
    return signature;
}

bool verifySignature(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature) {
    // libsodium takes bare pointers and reads fixed lengths, 32 bytes of key and 64 of signature,
    // so shorter input must be stopped here.
    if (!cryptoReady() || publicKey.size() != crypto_sign_PUBLICKEYBYTES ||
        signature.size() != crypto_sign_BYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                       reinterpret_cast<const unsigned char *>(message.constData()),
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char *>(publicKey.constData())) == 0;
}

QByteArray sha256Hex(const QByteArray &data) {
    unsigned char out[crypto_hash_sha256_BYTES];
    cryptoReady();
    crypto_hash_sha256(out, reinterpret_cast<const unsigned char *>(data.constData()),
                       static_cast<unsigned long long>(data.size()));
    return QByteArray(reinterpret_cast<const char *>(out), sizeof out).toHex();
}

QString fingerprint(const QByteArray &publicKey) {
    if (publicKey.isEmpty())
        return {};
    // 32 hex digits make eight groups and seven spaces, 39 characters in all.
    const QByteArray hex = sha256Hex(publicKey).left(32);
    QString out;
    for (int i = 0; i < hex.size(); i += 4) {
        if (i)
            out += QLatin1Char(' ');
        out += QString::fromLatin1(hex.mid(i, 4));
    }
    return out;
}

QByteArray hashPassword(const QByteArray &password) {
    if (!cryptoReady())
        return {};
    char out[crypto_pwhash_STRBYTES];
    // The interactive limits: a signature waits a fraction of a second for them, a guesser as long per guess.
    if (crypto_pwhash_str(out, password.constData(), static_cast<unsigned long long>(password.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return QByteArray(out);
}

bool passwordMatches(const QByteArray &hash, const QByteArray &password) {
    if (!cryptoReady() || hash.isEmpty() || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    // The stored hash was cut at its terminator by hashPassword(), and libsodium wants it back.
    // The size test above leaves room for that byte.
    const QByteArray terminated = hash + '\0';
    return crypto_pwhash_str_verify(terminated.constData(), password.constData(),
                                    static_cast<unsigned long long>(password.size())) == 0;
}

} // namespace proof
