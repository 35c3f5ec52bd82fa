/*
 * Turns numbers and bytes into the forms that tags hold and back again, and filters what comes out
 * of a file before other code uses it. The binary functions at the end all go through bytesOf and
 * valueOf, so writing and reading share one byte layout. No function keeps state between calls.
 */
#include "analysis/TagPayloadText.h"

#include "core/global_settings.h"

#include <QBuffer>
#include <QImageReader>
#include <QLocale>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace dj::audio::tagtext {

namespace {

constexpr int kMaxCoverSide = 10000;

// Bits must be an unsigned integer as wide as T, since memcpy takes sizeof(Bits) bytes from the
// value. Going through an integer lets the byte order be fixed for floats too: 1.0f has the bits
// 0x3F800000 and is stored as 00 00 80 3F on any machine.
template<typename T, typename Bits>
QByteArray bytesOf(T value)
{
    Bits bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits = qToLittleEndian(bits);
    return QByteArray(reinterpret_cast<const char*>(&bits), sizeof bits);
}

template<typename T, typename Bits>
std::optional<T> valueOf(const QByteArray& bytes)
{
    // Only the exact length counts: 3 or 5 bytes read as a qint32 give an empty result, never a
    // partial value.
    if (bytes.size() != qsizetype(sizeof(Bits)))
        return std::nullopt;
    Bits bits;
    std::memcpy(&bits, bytes.constData(), sizeof bits);
    bits = qFromLittleEndian(bits);
    T value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

QString numberText(double value)
{
    return QString::number(value, 'g', 6);
}

QString base64Text(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

QByteArray fromBase64(const QString& text)
{
    return QByteArray::fromBase64(text.toLatin1());
}

QString textUpToNul(const QByteArray& bytes)
{
    // Padding after the text is dropped, so "12" followed by two NULs gives "12"; without a NUL
    // the whole array is used.
    const qsizetype nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}

std::optional<double> parseNumber(const QString& text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok)
        return 0.0;
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

int parseInt(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

unsigned parseUnsigned(const QString& text)
{
    bool ok = false;
    const unsigned value = text.toUInt(&ok, 10);
    return ok ? value : 0;
}

int sanitisedKey(int key)
{
    return key >= 0 && key <= 23 ? key : -1;
}

bool isValidRating(int rating)
{
    return rating >= 0 && rating <= 5;
}

QString ratingEmail()
{
    const QString email = dj::global_settings.general.get().ratingEmail;
    return email.isEmpty() ? QString::fromLatin1(dj::cfg_gen::kDefaultRatingEmail) : email;
}

QImage decodeCover(const QByteArray& data)
{
    if (data.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    // The declared size is tested before read, so an oversized picture is refused before its
    // pixels are decoded.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kMaxCoverSide || size.height() > kMaxCoverSide))
        return {};
    QImage image;
    if (!reader.read(&image))
        return {};
    // A format may not report its size up front, which leaves size invalid and skips the first
    // test; the decoded image is therefore measured again.
    if (image.width() > kMaxCoverSide || image.height() > kMaxCoverSide)
        return {};
    return image;
}

QByteArray int32Bytes(qint32 value)
{
    return bytesOf<qint32, quint32>(value);
}

QByteArray floatBytes(float value)
{
    return bytesOf<float, quint32>(value);
}

QByteArray doubleBytes(double value)
{
    return bytesOf<double, quint64>(value);
}

std::optional<qint32> int32From(const QByteArray& bytes)
{
    return valueOf<qint32, quint32>(bytes);
}

std::optional<float> floatFrom(const QByteArray& bytes)
{
    return valueOf<float, quint32>(bytes);
}

std::optional<double> doubleFrom(const QByteArray& bytes)
{
    return valueOf<double, quint64>(bytes);
}

} // namespace dj::audio::tagtext
