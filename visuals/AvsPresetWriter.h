#pragma once

// Writes preset bytes: header, list bodies and records (the compiled-in presets and tests).
#include <QByteArray>

#include <cstdint>

namespace dj::visuals {

class AvsPresetWriter {
public:
    AvsPresetWriter& header(char version = '2')
    {
        m_data.append("Nullsoft AVS Preset 0.");
        m_data.append(version);
        m_data.append(char(0x1A));
        return *this;
    }
    AvsPresetWriter& byte(uint8_t b)
    {
        m_data.append(char(b));
        return *this;
    }
    AvsPresetWriter& int32(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_data.append(char((uint32_t(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    AvsPresetWriter& bytes(const QByteArray& b)
    {
        m_data.append(b);
        return *this;
    }
    // A length-prefixed text with its zero byte.
    AvsPresetWriter& text(const QByteArray& s)
    {
        int32(int32_t(s.size() + 1));
        m_data.append(s);
        m_data.append('\0');
        return *this;
    }
    AvsPresetWriter& record(int32_t id, const QByteArray& payload)
    {
        return int32(id).int32(int32_t(payload.size())).bytes(payload);
    }
    // A record of a named plug-in.
    AvsPresetWriter& named(const QByteArray& name, const QByteArray& payload, int32_t id = 0x4000)
    {
        QByteArray field = name.left(31);
        field.resize(32, '\0');
        return int32(id).bytes(field).int32(int32_t(payload.size())).bytes(payload);
    }
    const QByteArray& data() const { return m_data; }

    // The body of an extended list: clear bit, blend mode, blend value, the optional config
    // record, then the records.
    static QByteArray extendedList(bool clear, int blendMode, int blendValue, const QByteArray& records,
        bool withConfig = true)
    {
        AvsPresetWriter b;
        b.byte(0x80).int32((clear ? 1 : 0) | (blendMode << 16));
        for (int i = 0; i < 8; ++i)
            b.int32(i == 1 ? blendValue : 0);
        if (withConfig)
            b.named("AVS 2.8+ Effect List Config", AvsPresetWriter().int32(0).int32(0).int32(0).data(), 0x4001);
        return b.bytes(records).data();
    }
    static QByteArray plainList(const QByteArray& records, uint8_t mode = 1)
    {
        return AvsPresetWriter().byte(mode).bytes(records).data();
    }

private:
    QByteArray m_data;
};

} // namespace dj::visuals
