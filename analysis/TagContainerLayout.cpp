#include "analysis/TagContainerLayout.h"

#include <QFile>
#include <QtEndian>
#include <cstring>

namespace dj::audio {

namespace {

constexpr int kMaxBoxDepth = 12;

// Boxes whose content is boxes, as far as the tag writer reads and rewrites them.
bool isMp4Container(const char* type)
{
    static const char* const kContainers[]
        = {"moov", "trak", "mdia", "minf", "stbl", "udta", "meta", "ilst", "edts", "dinf", "moof", "traf", "mvex"};
    for (const char* container : kContainers) {
        if (std::memcmp(type, container, 4) == 0)
            return true;
    }
    return false;
}

QByteArray readAt(QFile& file, qint64 offset, qint64 bytes)
{
    if (!file.seek(offset))
        return {};
    return file.read(bytes);
}

bool mp4BoxesFit(QFile& file, qint64 begin, qint64 end, int depth)
{
    if (depth > kMaxBoxDepth)
        return false;
    qint64 pos = begin;
    while (end - pos >= 8) {
        const QByteArray head = readAt(file, pos, 16);
        if (head.size() < 8)
            return false;
        const quint32 size32 = qFromBigEndian<quint32>(head.constData());
        qint64 header = 8;
        qint64 size = size32;
        if (size32 == 1) {
            if (head.size() < 16)
                return false;
            const quint64 size64 = qFromBigEndian<quint64>(head.constData() + 8);
            if (size64 > quint64(end - pos))
                return false;
            size = qint64(size64);
            header = 16;
        } else if (size32 == 0) {
            size = end - pos; // runs to the end of its parent
        }
        if (size < header || size > end - pos)
            return false;
        const char* type = head.constData() + 4;
        if (isMp4Container(type)) {
            qint64 children = pos + header;
            // "meta" is a full box (four bytes of version and flags) except in QuickTime files,
            // where its first child follows at once.
            if (std::memcmp(type, "meta", 4) == 0 && readAt(file, children + 4, 4) != "hdlr")
                children += 4;
            if (!mp4BoxesFit(file, children, pos + size, depth + 1))
                return false;
        }
        pos += size;
    }
    return true;
}

const char kAsfHeaderGuid[16] = {'\x30', '\x26', '\xB2', '\x75', '\x8E', '\x66', '\xCF', '\x11', '\xA6', '\xD9',
    '\x00', '\xAA', '\x00', '\x62', '\xCE', '\x6C'};
const char kAsfHeaderExtensionGuid[16] = {'\xB5', '\x03', '\xBF', '\x5F', '\x2E', '\xA9', '\xCF', '\x11', '\x8E',
    '\xE3', '\x00', '\xC0', '\x0C', '\x20', '\x53', '\x65'};
constexpr qint64 kAsfObjectHeader = 24; // GUID and 64-bit size
constexpr qint64 kAsfHeaderFixed = 30; // plus the object count and two reserved bytes
constexpr qint64 kAsfExtensionFixed = 46; // plus a GUID, a reserved word and the data size

// Objects from begin to end, tiling it exactly; their number, or -1 when one does not fit.
qint64 asfObjectsTile(QFile& file, qint64 begin, qint64 end, bool intoExtension)
{
    qint64 pos = begin;
    qint64 count = 0;
    while (pos < end) {
        const QByteArray head = readAt(file, pos, kAsfObjectHeader);
        if (head.size() < kAsfObjectHeader)
            return -1;
        const quint64 size = qFromLittleEndian<quint64>(head.constData() + 16);
        if (size < quint64(kAsfObjectHeader) || size > quint64(end - pos))
            return -1;
        if (intoExtension && std::memcmp(head.constData(), kAsfHeaderExtensionGuid, 16) == 0) {
            if (qint64(size) < kAsfExtensionFixed)
                return -1;
            const QByteArray dataSize = readAt(file, pos + kAsfExtensionFixed - 4, 4);
            if (dataSize.size() < 4)
                return -1;
            const qint64 data = qFromLittleEndian<quint32>(dataSize.constData());
            if (data > qint64(size) - kAsfExtensionFixed
                || asfObjectsTile(file, pos + kAsfExtensionFixed, pos + kAsfExtensionFixed + data, false) < 0)
                return -1;
        }
        pos += qint64(size);
        ++count;
    }
    return count;
}

// Chunks of a RIFF (little-endian sizes) or IFF (big-endian) file after its 12-byte header:
// each inside the file. The pad byte after an odd-sized last chunk may be missing, as many
// writers leave it out.
bool chunksFit(QFile& file, bool bigEndian)
{
    const qint64 fileSize = file.size();
    qint64 pos = 12;
    while (fileSize - pos >= 8) {
        const QByteArray head = readAt(file, pos, 8);
        if (head.size() < 8)
            return false;
        const quint32 size = bigEndian ? qFromBigEndian<quint32>(head.constData() + 4)
                                       : qFromLittleEndian<quint32>(head.constData() + 4);
        if (qint64(size) > fileSize - pos - 8)
            return false;
        pos += 8 + qint64(size) + (size & 1);
    }
    return true;
}

} // namespace

bool TagContainerLayout::riffFits(const QString& path, bool bigEndian)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = readAt(file, 0, 12);
    if (head.size() < 12 || head.left(4) != (bigEndian ? QByteArrayLiteral("FORM") : QByteArrayLiteral("RIFF")))
        return false;
    return chunksFit(file, bigEndian);
}

bool TagContainerLayout::mp4Fits(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return mp4BoxesFit(file, 0, file.size(), 0);
}

bool TagContainerLayout::asfFits(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 fileSize = file.size();
    const QByteArray head = readAt(file, 0, kAsfHeaderFixed);
    if (head.size() < kAsfHeaderFixed || std::memcmp(head.constData(), kAsfHeaderGuid, 16) != 0)
        return false;
    const quint64 headerSize = qFromLittleEndian<quint64>(head.constData() + 16);
    const quint32 declared = qFromLittleEndian<quint32>(head.constData() + 24);
    if (headerSize < quint64(kAsfHeaderFixed) || headerSize > quint64(fileSize))
        return false;
    if (asfObjectsTile(file, kAsfHeaderFixed, qint64(headerSize), true) != qint64(declared))
        return false;
    // The data and index objects after the header; a size of 0 (a broadcast file's data
    // object) leaves the rest unchecked, as readers then stop there.
    qint64 pos = qint64(headerSize);
    while (fileSize - pos >= kAsfObjectHeader) {
        const QByteArray object = readAt(file, pos, kAsfObjectHeader);
        const quint64 size = qFromLittleEndian<quint64>(object.constData() + 16);
        if (size == 0)
            break;
        if (size < quint64(kAsfObjectHeader) || size > quint64(fileSize - pos))
            return false;
        pos += qint64(size);
    }
    return true;
}

namespace {

// The writer format family of a file's first bytes, -1 when they are of no format known here.
// The families are the writer format indexes: 0 MP3, 1 Ogg, 3 WAV, 4 AIFF, 7 MP4, 8 ASF, 11 FLAC.
int formatFamilyOfHead(const QByteArray& head)
{
    static const char kAsfGuid[] = "\x30\x26\xB2\x75\x8E\x66\xCF\x11";
    const auto at = [&head](qsizetype offset, const char* text) {
        return head.size() >= offset + qsizetype(std::strlen(text)) && head.mid(offset, qsizetype(std::strlen(text))) == text;
    };
    if (at(0, "RIFF") && at(8, "WAVE"))
        return 3;
    if (at(0, "FORM"))
        return 4;
    if (at(0, "fLaC"))
        return 11;
    if (at(0, "OggS"))
        return 1;
    if (at(4, "ftyp"))
        return 7;
    if (head.size() >= 8 && std::memcmp(head.constData(), kAsfGuid, 8) == 0)
        return 8;
    // An ID3 tag leads MP3 and sometimes FLAC: only a frame sync says MP3.
    if (head.size() >= 2 && quint8(head[0]) == 0xFF && (quint8(head[1]) & 0xE0) == 0xE0)
        return 0;
    return -1;
}

int formatFamilyOfIndex(int formatIndex)
{
    switch (formatIndex) {
    case 4:
    case 5:
    case 6:
        return 4;
    default:
        return formatIndex;
    }
}

} // namespace

bool TagContainerLayout::holdsItsFormat(const QString& path, int formatIndex)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true; // unreadable: the write's own open says so
    QByteArray head = readAt(file, 0, 16);
    // An ID3 tag before the audio: the audio's own first bytes say what it is.
    if (head.size() >= 10 && head.startsWith("ID3")) {
        const qint64 tagBytes = (qint64(head[6] & 0x7F) << 21) | (qint64(head[7] & 0x7F) << 14)
            | (qint64(head[8] & 0x7F) << 7) | qint64(head[9] & 0x7F);
        head = readAt(file, 10 + tagBytes, 16);
    }
    const int found = formatFamilyOfHead(head);
    return found < 0 || found == formatFamilyOfIndex(formatIndex);
}

bool TagContainerLayout::fits(const QString& path, int formatIndex)
{
    switch (formatIndex) {
    case 3:
        return riffFits(path, false);
    case 4:
    case 5:
    case 6:
        return riffFits(path, true);
    case 7:
        return mp4Fits(path);
    case 8:
        return asfFits(path);
    default:
        return true;
    }
}

} // namespace dj::audio
