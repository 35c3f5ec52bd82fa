/*
 * Turns a track's cue map into one little-endian byte string and back. Encoding emits a version
 * byte and then one variable-length record per cue; decoding walks the records with a
 * bounds-checked cursor and fills in fields that earlier versions lack. Field order is fixed by
 * the sequence of put and take calls, so both functions and the size table have to change
 * together.
 */
#include "analysis/CuePointBlob.h"

#include "core/Enums.h"

#include <QtEndian>
#include <cmath>
#include <cstring>
#include <limits>

namespace dj::audio {

namespace {

constexpr int kMaxNameUnits = 65535;

// Fixed part of one record (everything but the name) per format version.
int fixedRecordBytes(int version)
{
    switch (version) {
    case 1:
        return 22;
    case 2:
        return 26;
    case 3:
        return 30;
    default:
        return 31;
    }
}

template<typename T>
void put(QByteArray& out, T value)
{
    const T le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&le), sizeof(T));
}

void putDouble(QByteArray& out, double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    put(out, bits);
}

void putFloat(QByteArray& out, float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    put(out, bits);
}

// A forward cursor that does no bounds checks: callers compare remaining() with what they are
// about to take. It keeps a reference, so the byte array must outlive it.
class Reader
{
public:
    Reader(const QByteArray& data, qsizetype offset)
        : m_data(data)
        , m_offset(offset)
    {
    }
    qsizetype offset() const { return m_offset; }
    qsizetype remaining() const { return m_data.size() - m_offset; }

    template<typename T>
    T take()
    {
        T value;
        std::memcpy(&value, m_data.constData() + m_offset, sizeof(T));
        m_offset += qsizetype(sizeof(T));
        return qFromLittleEndian(value);
    }
    double takeDouble()
    {
        const quint64 bits = take<quint64>();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    float takeFloat()
    {
        const quint32 bits = take<quint32>();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    QString takeName(int units)
    {
        QString name(units, Qt::Uninitialized);
        for (int i = 0; i < units; ++i)
            name[i] = QChar(take<quint16>());
        return name;
    }

private:
    const QByteArray& m_data;
    qsizetype m_offset;
};

} // namespace

bool EncodeCuePoints(const dj::AudioCueMap& cues, QByteArray* out)
{
    if (cues.isEmpty() || !out)
        return false;
    qsizetype size = 1;
    for (const dj::AudioCue& cue : cues)
        size += fixedRecordBytes(4) + 2 * std::min<qsizetype>(cue.name.size(), kMaxNameUnits);
    QByteArray blob;
    blob.reserve(size);
    blob.append(char(kCueBlobVersion));
    for (const dj::AudioCue& cue : cues) {
        // The length field is 16 bits wide, so longer names are cut at 65535 UTF-16 units. A
        // four-unit name gives a record of 31 + 8 = 39 bytes.
        const int units = int(std::min<qsizetype>(cue.name.size(), kMaxNameUnits));
        put<qint32>(blob, cue.number);
        putDouble(blob, cue.position);
        put<qint64>(blob, cue.positionFrames);
        putFloat(blob, cue.loopLength);
        put<qint32>(blob, cue.color);
        put<quint16>(blob, quint16(units));
        for (int i = 0; i < units; ++i)
            put<quint16>(blob, cue.name.at(i).unicode());
        blob.append(char(cue.savedLoop ? 1 : 0));
    }
    *out = blob;
    return true;
}

bool DecodeCuePoints(const QByteArray& blob, dj::AudioCueMap* cues)
{
    if (blob.isEmpty() || !cues)
        return false;
    const int version = quint8(blob.at(0));
    if (version < 1 || version > 4)
        return false;
    const int fixed = fixedRecordBytes(version);
    Reader in(blob, 1);
    while (in.remaining() > 0) {
        // The fixed part already counts the version 4 flag byte, although that byte lies behind
        // the name.
        if (in.remaining() < fixed)
            return false;
        dj::AudioCue cue;
        cue.number = in.take<qint32>();
        cue.position = in.takeDouble();
        cue.positionFrames = in.take<qint64>();
        cue.loopLength = version >= 2 ? in.takeFloat() : 0.0f;
        if (version >= 3)
            cue.color = in.take<qint32>();
        else if (version == 2)
            cue.color = cue.loopLength != 0.0f ? dj::PAD_CYAN : dj::PAD_RED;
        else
            cue.color = dj::PAD_RED;
        const int units = in.take<quint16>();
        // Checked before the name is allocated or read, since the length comes from the blob
        // itself. The flag is counted again because the name sits in front of it.
        const qsizetype tail = 2 * qsizetype(units) + (version == 4 ? 1 : 0);
        if (in.remaining() < tail)
            return false;
        cue.name = in.takeName(units);
        cue.savedLoop = version == 4 ? in.take<quint8>() != 0 : false;
        // Skipping is possible only here, once the whole record has been consumed and the cursor
        // stands on the next one. A position of exactly 0 is kept.
        if (!std::isfinite(cue.position) || cue.position < 0.0)
            continue;
        if (cue.color < 0 || cue.color >= dj::PAD_COLOR_COUNT)
            cue.color = dj::PAD_RED;
        if (!std::isfinite(cue.loopLength))
            cue.loopLength = 0.0f;
        cues->insert(cue.number, cue);
    }
    return true;
}

} // namespace dj::audio
