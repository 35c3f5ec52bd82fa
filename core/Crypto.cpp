#include "core/Crypto.h"

#include "core/MachineIdentity.h"
#include "core/SecretStore.h"

#include <QLoggingCategory>
#include <QMutex>
#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace dj::common {
namespace {

Q_LOGGING_CATEGORY(lcCrypto, "quvara.core.crypto")

constexpr char kVersion = 1;
constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
const QString kKeyName = QStringLiteral("offline-cache-key");

QMutex g_keyLock;
QByteArray g_key;

QByteArray cacheKey()
{
    QMutexLocker lock(&g_keyLock);
    if (g_key.size() == kKeySize)
        return g_key;
    QByteArray key = SecretStore::read(kKeyName);
    if (key.size() != kKeySize) {
        key.resize(kKeySize);
        if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeySize) != 1
            || !SecretStore::write(kKeyName, key)) {
            qCWarning(lcCrypto) << "no key for the offline cache";
            return {};
        }
    }
    g_key = key;
    return g_key;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* bytes(const QByteArray& a)
{
    return reinterpret_cast<const unsigned char*>(a.constData());
}

unsigned char* bytes(QByteArray& a)
{
    return reinterpret_cast<unsigned char*>(a.data());
}

} // namespace

bool Crypto::prepareKey()
{
    return !cacheKey().isEmpty();
}

void Crypto::forgetKey()
{
    QMutexLocker lock(&g_keyLock);
    g_key.clear();
}

QByteArray Crypto::encrypt(const QByteArray& plain)
{
    if (plain.isEmpty() || plain.size() > INT32_MAX - 64)
        return {};
    const QByteArray key = cacheKey();
    if (key.isEmpty())
        return {};
    const QByteArray aad = machineIdentity();

    QByteArray out(1 + kNonceSize + plain.size() + kTagSize, Qt::Uninitialized);
    out[0] = kVersion;
    unsigned char* nonce = bytes(out) + 1;
    unsigned char* cipher = nonce + kNonceSize;
    if (RAND_bytes(nonce, kNonceSize) != 1)
        return {};

    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int length = 0;
    int finalLength = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1
        || EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), nonce) != 1
        || (!aad.isEmpty() && EVP_EncryptUpdate(ctx.get(), nullptr, &length, bytes(aad), int(aad.size())) != 1)
        || EVP_EncryptUpdate(ctx.get(), cipher, &length, bytes(plain), int(plain.size())) != 1
        || EVP_EncryptFinal_ex(ctx.get(), cipher + length, &finalLength) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, cipher + plain.size()) != 1) {
        return {};
    }
    return out;
}

QByteArray Crypto::decrypt(const QByteArray& data)
{
    if (data.size() < 1 + kNonceSize + kTagSize + 1 || data[0] != kVersion)
        return {};
    const QByteArray key = cacheKey();
    if (key.isEmpty())
        return {};
    const QByteArray aad = machineIdentity();

    const int cipherSize = int(data.size()) - 1 - kNonceSize - kTagSize;
    const unsigned char* nonce = bytes(data) + 1;
    const unsigned char* cipher = nonce + kNonceSize;
    QByteArray tag = data.right(kTagSize);
    QByteArray plain(cipherSize, Qt::Uninitialized);

    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int length = 0;
    int finalLength = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1
        || EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), nonce) != 1
        || (!aad.isEmpty() && EVP_DecryptUpdate(ctx.get(), nullptr, &length, bytes(aad), int(aad.size())) != 1)
        || EVP_DecryptUpdate(ctx.get(), bytes(plain), &length, cipher, cipherSize) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, bytes(tag)) != 1
        || EVP_DecryptFinal_ex(ctx.get(), bytes(plain) + length, &finalLength) != 1) {
        return {}; // wrong key, other machine, or damaged data: the tag does not match
    }
    return plain;
}

} // namespace dj::common
