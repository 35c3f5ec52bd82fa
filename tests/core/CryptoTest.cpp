#include "core/Crypto.h"

#include "core/MachineIdentity.h"
#include "core/SecretStore.h"
#include "core/SimpleCrypt.h"
#include "support/TestHome.h"

#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using dj::common::Crypto;

namespace {

QByteArray randomBytes(int n)
{
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator gen(7);
    for (char& c : b)
        c = char(gen.bounded(256));
    return b;
}

} // namespace

TEST(Crypto, RoundTripsAndEveryCallDiffers)
{
    Crypto::forgetKey();
    for (int size : {1, 16, 1024 * 1024}) {
        SCOPED_TRACE(size);
        const QByteArray plain = randomBytes(size);
        const QByteArray a = Crypto::encrypt(plain);
        const QByteArray b = Crypto::encrypt(plain);
        ASSERT_FALSE(a.isEmpty());
        EXPECT_NE(a, b);
        EXPECT_EQ(a.size(), size + 29);
        EXPECT_EQ(Crypto::decrypt(a), plain);
        EXPECT_EQ(Crypto::decrypt(b), plain);
    }
    EXPECT_TRUE(Crypto::encrypt({}).isEmpty());
    EXPECT_TRUE(Crypto::decrypt({}).isEmpty());
}

TEST(Crypto, DamagedOrForeignDataDecryptsToEmpty)
{
    Crypto::forgetKey();
    const QByteArray plain = randomBytes(100);
    const QByteArray sealed = Crypto::encrypt(plain);
    for (qsizetype at : {qsizetype(0), qsizetype(5), qsizetype(40), sealed.size() - 1}) {
        SCOPED_TRACE(at);
        QByteArray flipped = sealed;
        flipped[at] = char(flipped[at] ^ 0x01);
        EXPECT_TRUE(Crypto::decrypt(flipped).isEmpty());
    }
    EXPECT_TRUE(Crypto::decrypt(sealed.left(sealed.size() - 1)).isEmpty());
    EXPECT_TRUE(Crypto::decrypt(sealed.left(13)).isEmpty());

    // Another profile has another key.
    ASSERT_TRUE(dj::SecretStore::remove("offline-cache-key"));
    Crypto::forgetKey();
    EXPECT_TRUE(Crypto::decrypt(sealed).isEmpty());
}

TEST(SecretStore, HeadlessFallbackIsOwnerOnly)
{
    ASSERT_FALSE(dj::SecretStore::usesDesktopStore());
    EXPECT_TRUE(dj::SecretStore::read("token").isNull());
    ASSERT_TRUE(dj::SecretStore::write("token", QByteArray("s3cr\0t", 6)));
    EXPECT_EQ(dj::SecretStore::read("token"), QByteArray("s3cr\0t", 6));
    const QString path = dj::SecretStore::fallbackFolder() + "/token";
    EXPECT_EQ(QFile::permissions(path).toInt() & 0x77, 0);
    EXPECT_EQ(QFile::permissions(dj::SecretStore::fallbackFolder()).toInt() & 0x77, 0);
    EXPECT_FALSE(dj::SecretStore::write("../escape", "x"));
    EXPECT_TRUE(dj::SecretStore::remove("token"));
    EXPECT_TRUE(dj::SecretStore::read("token").isNull());
}

TEST(MachineIdentity, IsAStableDigestNotTheRawId)
{
    const QByteArray id = dj::common::machineIdentity();
    QFile raw("/etc/machine-id");
    if (!raw.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no machine id on this system";
    EXPECT_EQ(id.size(), 32);
    EXPECT_EQ(id, dj::common::machineIdentity());
    EXPECT_FALSE(id.toHex().contains(raw.readAll().trimmed()));
}

TEST(SimpleCrypt, RoundTripRandomFirstByteAndKeyCheck)
{
    const SimpleCrypt crypt(0x5e71b29f04d8c6b3ULL);
    const QString long_text = QString("token ").repeated(50);
    for (const QString& text : {QString("tok"), QString(), QString("\u00fcml\u00e4ut \u4e2d"), long_text}) {
        SCOPED_TRACE(text.toStdString());
        const QString a = crypt.encryptToString(text);
        EXPECT_FALSE(a.isEmpty());
        EXPECT_EQ(crypt.decryptToString(a), text);
    }
    // Two encryptions differ almost always (one in 256 shares the random byte).
    QSet<QString> seen;
    for (int i = 0; i < 8; ++i)
        seen.insert(crypt.encryptToString("tok"));
    EXPECT_GT(seen.size(), 1);

    const QString sealed = crypt.encryptToString("tok");
    EXPECT_TRUE(SimpleCrypt(0x1234).decryptToString(sealed).isEmpty());
    EXPECT_TRUE(crypt.decryptToString("").isEmpty());
    EXPECT_TRUE(crypt.decryptToString("%%%not base64").isEmpty());
    QByteArray damaged = QByteArray::fromBase64(sealed.toLatin1());
    damaged[damaged.size() - 1] = char(damaged[damaged.size() - 1] ^ 0x10);
    EXPECT_TRUE(crypt.decryptToString(QString::fromLatin1(damaged.toBase64())).isEmpty());
}
