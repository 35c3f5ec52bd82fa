#pragma once

#include <QByteArray>
#include <QString>

// A light obfuscation with a 64-bit key: the bytes are chained with XOR under the key,
// behind a random first byte and a CRC-16 check, compressed when that makes them shorter.
// It protects nothing against someone who has the key; account tokens live in the secret
// store, and this class remains to read values that older files hold.
class SimpleCrypt
{
public:
    explicit SimpleCrypt(quint64 key);

    // Base64 text; never empty (also for empty input), different on every call.
    QString encryptToString(const QString& plain) const;
    // The text, or empty for empty, damaged or other-key input.
    QString decryptToString(const QString& cipher) const;

    QByteArray encryptToByteArray(const QByteArray& plain) const;
    QByteArray decryptToByteArray(const QByteArray& cipher, bool* ok = nullptr) const;

private:
    quint64 m_key;
};
