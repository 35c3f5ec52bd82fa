#include "analysis/TagsManagement.h"

#include <QFile>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace dj::audio {

namespace {

constexpr qint64 kAcidTempoOffset = 20;
constexpr qint64 kAcidMinimumBody = 24;
// Tempos a tag may carry; anything else is a damaged chunk, not a tempo.
constexpr float kMinTagBpm = 40.0f;
constexpr float kMaxTagBpm = 300.0f;

} // namespace

float getWavAcidBpm(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0.0f;
    const qint64 fileSize = file.size();
    char header[12];
    if (file.read(header, 12) != 12 || std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
        return 0.0f;
    // 64-bit offsets: a declared size of 0xFFFFFFFF must not wrap back into the file.
    qint64 offset = 12;
    while (offset + 8 <= fileSize) {
        if (!file.seek(offset))
            return 0.0f;
        char chunk[8];
        if (file.read(chunk, 8) != 8)
            return 0.0f;
        const qint64 size = qFromLittleEndian<quint32>(chunk + 4);
        if (std::memcmp(chunk, "acid", 4) == 0) {
            if (size < kAcidMinimumBody || !file.seek(offset + 8 + kAcidTempoOffset))
                return 0.0f;
            char raw[4];
            if (file.read(raw, 4) != 4)
                return 0.0f;
            const quint32 bits = qFromLittleEndian<quint32>(raw);
            float tempo;
            std::memcpy(&tempo, &bits, sizeof tempo);
            return std::isfinite(tempo) && tempo >= kMinTagBpm && tempo <= kMaxTagBpm ? tempo : 0.0f;
        }
        offset += 8 + size + (size & 1);
    }
    return 0.0f;
}

} // namespace dj::audio
