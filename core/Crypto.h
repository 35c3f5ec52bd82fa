#pragma once

#include <QByteArray>

namespace dj::common {

// Encryption of cached media (the offline folder). AES-256-GCM with a fresh random nonce
// per call and the tag checked on decryption; the key is 32 random bytes made once and
// kept in the secret store, and the machine identity is bound in as associated data, so
// a file copied to another machine or profile does not decrypt.
// Layout: version byte 1, 12-byte nonce, cipher text, 16-byte tag.
class Crypto
{
public:
    // Empty for empty input or when encryption fails.
    static QByteArray encrypt(const QByteArray& plain);
    // Empty for empty, damaged, foreign or truncated input.
    static QByteArray decrypt(const QByteArray& data);

    // Fetches the key from the secret store (or makes it) now, so that work handed to other
    // threads later finds it in memory: the desktop store is asked on the calling thread.
    // False when there is no key to be had.
    static bool prepareKey();

    // Forgets the key held in memory (tests; a reset of the secret store).
    static void forgetKey();
};

} // namespace dj::common
