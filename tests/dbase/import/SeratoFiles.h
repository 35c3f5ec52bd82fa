/*
 * Builds its byte arrays from the inside out: cue entries go into a markers object, that into a
 * GEOB frame, and that into a tag, with markersFile chaining the steps for a well-formed file.
 * Each layer takes the finished bytes of the one below and writes their length in front, so an
 * override or a cut at one layer gives a damaged file whose other layers are still sound. Crates
 * are nested records built the same way. No state is kept, and only writeBytes touches the disk.
 */
#pragma once

// Writers of the other DJ program's files, made from their format descriptions: ID3 tags
// with a cue marker frame, and crate files.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QtEndian>

namespace quvara::test {

struct SeratoCue
{
    int index = 0;
    quint32 positionMs = 0;
    QByteArray rgb = QByteArray("\xCC\x00\x00", 3);
    QByteArray name;
};

inline QByteArray bigEndian32(quint32 value)
{
    QByteArray out(4, '\0');
    qToBigEndian(value, out.data());
    return out;
}

// Seven bits go into each byte, lowest group last, so the top bit of a byte stays clear: 300 is 2
// * 128 + 44 and becomes 00 00 02 2C. Bits above the 28th are dropped.
inline QByteArray syncsafe(quint32 value)
{
    QByteArray out(4, '\0');
    for (int i = 3; i >= 0; --i, value >>= 7)
        out[i] = char(value & 0x7F);
    return out;
}

// One "CUE" entry; lengthOverride replaces the length field.
inline QByteArray cueEntry(const SeratoCue& cue, int lengthOverride = -1)
{
    QByteArray body;
    // The position starts at offset 2, the colour at 7 and the name at 12, so with a three-byte
    // colour and no name the body is 13 bytes long.
    body += char(0);
    body += char(cue.index);
    body += bigEndian32(cue.positionMs);
    body += char(0);
    body += cue.rgb;
    body += QByteArray(2, '\0');
    body += cue.name;
    body += char(0);
    // The explicit 4 keeps the zero byte in the tag. An override changes the number written and
    // leaves the body whole.
    return QByteArray("CUE\0", 4) + bigEndian32(lengthOverride >= 0 ? quint32(lengthOverride) : quint32(body.size()))
        + body;
}

// The frame object: two version bytes and the entries as Base64 text.
inline QByteArray markersObject(const QByteArray& entries, bool tail = true)
{
    const QByteArray data
        = QByteArray("\x01\x01", 2) + entries + (tail ? QByteArray("BPMLOCK\0\x01\x00", 10) : QByteArray());
    return QByteArray("\x01\x01", 2) + data.toBase64() + QByteArray(1, '\0');
}

inline QByteArray geobFrame(const QByteArray& object, int version, const QByteArray& description = "Serato Markers2")
{
    const QByteArray data = QByteArray(1, '\0') + "application/octet-stream" + QByteArray(1, '\0') + QByteArray(1, '\0')
        + description + QByteArray(1, '\0') + object;
    // The two encodings agree up to 127 and part from there: 200 is 00 00 01 48 as syncsafe and 00
    // 00 00 C8 as plain big-endian.
    const QByteArray size = version >= 4 ? syncsafe(quint32(data.size())) : bigEndian32(quint32(data.size()));
    return "GEOB" + size + QByteArray(2, '\0') + data;
}

inline QByteArray otherFrame(const QByteArray& data, int version)
{
    const QByteArray size = version >= 4 ? syncsafe(quint32(data.size())) : bigEndian32(quint32(data.size()));
    return "TXXX" + size + QByteArray(2, '\0') + data;
}

// An ID3v2 tag around the frames, with unsynchronisation applied when asked.
inline QByteArray id3Tag(const QByteArray& frames, int version, bool unsynchronise = false, int sizeOverride = -1)
{
    QByteArray body = frames;
    if (unsynchronise) {
        QByteArray out;
        // The tag size below is taken after this loop and counts the added zeros; the frame sizes
        // inside still count the data without them.
        for (const char c : body) {
            out += c;
            if (uchar(c) == 0xFF)
                out += char(0);
        }
        body = out;
    }
    const quint32 size = sizeOverride >= 0 ? quint32(sizeOverride) : quint32(body.size());
    return "ID3" + QByteArray(1, char(version)) + QByteArray(1, '\0') + QByteArray(1, char(unsynchronise ? 0x80 : 0))
        + syncsafe(size) + body;
}

inline QByteArray markersFile(const QList<SeratoCue>& cues, int version = 3)
{
    QByteArray entries;
    for (const SeratoCue& cue : cues)
        entries += cueEntry(cue);
    return id3Tag(geobFrame(markersObject(entries), version), version) + QByteArray(2048, '\x55');
}

inline QByteArray crateRecord(const QByteArray& tag, const QByteArray& payload)
{
    return tag + bigEndian32(quint32(payload.size())) + payload;
}

// A crate listing the paths (without their leading "/").
inline QByteArray crateFile(const QStringList& paths)
{
    QByteArray out = crateRecord("vrsn", QByteArray("\x00\x31\x00\x2E\x00\x30", 6));
    for (const QString& path : paths) {
        QByteArray utf16;
        for (const QChar c : path) {
            utf16 += char(c.unicode() >> 8);
            utf16 += char(c.unicode() & 0xFF);
        }
        out += crateRecord("otrk", crateRecord("ptrk", utf16));
    }
    return out;
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(bytes) == bytes.size();
}

} // namespace quvara::test
