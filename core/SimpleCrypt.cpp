#include "core/SimpleCrypt.h"

#include <QRandomGenerator>
#include <QtEndian>

namespace {

constexpr char kVersion = 3;
enum Flags : char { kCompressed = 0x01, kChecksum = 0x02 };

// Chains every byte with the previous output byte and one byte of the key.
void chain(QByteArray& data, quint64 key, bool decrypt)
{
    char previous = 0;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char keyByte = char(key >> (8 * (i % 8)));
        const char in = data[i];
        data[i] = char(in ^ keyByte ^ previous);
        previous = decrypt ? in : data[i];
    }
}

} // namespace

SimpleCrypt::SimpleCrypt(quint64 key)
    : m_key(key)
{ }

QByteArray SimpleCrypt::encryptToByteArray(const QByteArray& plain) const
{
    char flags = kChecksum;
    QByteArray body = plain;
    const QByteArray compressed = qCompress(plain, 9);
    if (compressed.size() < plain.size()) {
        body = compressed;
        flags |= kCompressed;
    }
    const quint16 check = qChecksum(QByteArrayView(plain));
    QByteArray payload;
    payload.reserve(body.size() + 3);
    payload.append(char(QRandomGenerator::system()->bounded(256)));
    payload.append(char(check >> 8));
    payload.append(char(check & 0xff));
    payload.append(body);
    chain(payload, m_key, false);

    QByteArray out;
    out.reserve(payload.size() + 2);
    out.append(kVersion);
    out.append(flags);
    out.append(payload);
    return out;
}

QByteArray SimpleCrypt::decryptToByteArray(const QByteArray& cipher, bool* ok) const
{
    if (ok)
        *ok = false;
    if (cipher.size() < 5 || cipher[0] != kVersion)
        return {};
    const char flags = cipher[1];
    QByteArray payload = cipher.mid(2);
    chain(payload, m_key, true);
    const quint16 check = quint16((quint8(payload[1]) << 8) | quint8(payload[2]));
    QByteArray plain = payload.mid(3);
    if (flags & kCompressed) {
        plain = qUncompress(plain);
        if (plain.isEmpty())
            return {};
    }
    if ((flags & kChecksum) && qChecksum(QByteArrayView(plain)) != check)
        return {};
    if (ok)
        *ok = true;
    return plain;
}

QString SimpleCrypt::encryptToString(const QString& plain) const
{
    return QString::fromLatin1(encryptToByteArray(plain.toUtf8()).toBase64());
}

QString SimpleCrypt::decryptToString(const QString& cipher) const
{
    if (cipher.isEmpty())
        return {};
    return QString::fromUtf8(decryptToByteArray(QByteArray::fromBase64(cipher.toLatin1())));
}
