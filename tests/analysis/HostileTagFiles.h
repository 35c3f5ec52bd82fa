#pragma once

// Files whose headers claim sizes they do not hold, made from a sane file of each container:
// the tag tests bound what reading and writing them costs, the benchmarks print the figures.
#include "TagTestFiles.h"

#include <QByteArray>
#include <QList>
#include <QtEndian>

#include <algorithm>

namespace quvara::test {

// A size field of a box, chunk or object, with its width and byte order.
struct SizeField
{
    qsizetype offset;
    bool bigEndian;
    bool wide; // 64-bit (ASF)
};

inline QByteArray le32(quint32 value)
{
    QByteArray out(4, 0);
    qToLittleEndian<quint32>(value, out.data());
    return out;
}

inline void mp4Fields(const QByteArray& bytes, qsizetype begin, qsizetype end, QList<SizeField>& out)
{
    static const QList<QByteArray> containers {"moov", "trak", "mdia", "minf", "stbl", "udta", "meta", "ilst"};
    for (qsizetype pos = begin; pos + 8 <= end;) {
        const quint32 size = qFromBigEndian<quint32>(bytes.constData() + pos);
        if (size < 8 || pos + size > end)
            return;
        out.append({pos, true, false});
        const QByteArray type = bytes.mid(pos + 4, 4);
        if (containers.contains(type))
            mp4Fields(bytes, pos + 8 + (type == "meta" ? 4 : 0), pos + size, out);
        pos += size;
    }
}

inline void chunkFields(const QByteArray& bytes, bool bigEndian, QList<SizeField>& out)
{
    out.append({4, bigEndian, false});
    for (qsizetype pos = 12; pos + 8 <= bytes.size();) {
        const quint32 size = bigEndian ? qFromBigEndian<quint32>(bytes.constData() + pos + 4)
                                       : qFromLittleEndian<quint32>(bytes.constData() + pos + 4);
        out.append({pos + 4, bigEndian, false});
        pos += 8 + qsizetype(size) + (size & 1);
    }
}

inline void asfFields(const QByteArray& bytes, QList<SizeField>& out)
{
    const auto sizeAt = [&](qsizetype pos) { return qFromLittleEndian<quint64>(bytes.constData() + pos + 16); };
    const quint64 header = sizeAt(0);
    out.append({16, false, true});
    for (qsizetype pos = 30; pos + 24 <= qsizetype(header);) {
        out.append({pos + 16, false, true});
        pos += qsizetype(std::max<quint64>(sizeAt(pos), 24));
    }
    for (qsizetype pos = qsizetype(header); pos + 24 <= bytes.size();) {
        out.append({pos + 16, false, true});
        if (sizeAt(pos) < 24)
            break;
        pos += qsizetype(sizeAt(pos));
    }
}

// The size fields of a file's boxes, chunks or objects, found by walking the container as
// its format nests it; empty for containers without sized parts.
inline QList<SizeField> sizeFields(TagContainer container, const QByteArray& bytes)
{
    QList<SizeField> fields;
    switch (container) {
    case TagContainer::M4a:
        mp4Fields(bytes, 0, bytes.size(), fields);
        break;
    case TagContainer::Wav:
        chunkFields(bytes, false, fields);
        break;
    case TagContainer::Aiff:
        chunkFields(bytes, true, fields);
        break;
    case TagContainer::Wma:
        asfFields(bytes, fields);
        break;
    default:
        break;
    }
    return fields;
}

// The MP4 box of that type among the fields, or none (offset -1).
inline SizeField mp4Box(const QByteArray& bytes, const QList<SizeField>& fields, const QByteArray& type)
{
    for (const SizeField& field : fields) {
        if (bytes.mid(field.offset + 4, 4) == type)
            return field;
    }
    return {-1, true, false};
}

inline QByteArray withSize(QByteArray bytes, const SizeField& field, quint32 value)
{
    if (field.wide)
        qToLittleEndian<quint64>(value, bytes.data() + field.offset);
    else if (field.bigEndian)
        qToBigEndian<quint32>(value, bytes.data() + field.offset);
    else
        qToLittleEndian<quint32>(value, bytes.data() + field.offset);
    return bytes;
}

// A WAV with an INFO list (claiming `listSize`) holding a title (claiming `nameSize`), in
// front of the audio or after it; the RIFF size is set to the file's.
inline QByteArray wavWithInfo(const QByteArray& wav, quint32 listSize, quint32 nameSize, bool afterAudio = false)
{
    const qsizetype data = wav.indexOf("data", 12);
    const QByteArray info = "LIST" + le32(listSize) + "INFO" + QByteArray("INAM") + le32(nameSize)
        + QByteArray("title\0", 6);
    QByteArray out = afterAudio || data < 0 ? wav + info : wav.left(data) + info + wav.mid(data);
    qToLittleEndian<quint32>(quint32(out.size() - 8), out.data() + 4);
    return out;
}

} // namespace quvara::test
