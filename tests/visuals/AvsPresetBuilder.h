#pragma once

// Builds preset bytes for the tests: header, list bodies and records.
#include <QByteArray>

#include <cstdint>

namespace avs_test {

class PresetBuilder {
public:
    PresetBuilder& header(char version = '2')
    {
        m_data.append("Nullsoft AVS Preset 0.");
        m_data.append(version);
        m_data.append(char(0x1A));
        return *this;
    }
    PresetBuilder& byte(uint8_t b)
    {
        m_data.append(char(b));
        return *this;
    }
    PresetBuilder& int32(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_data.append(char((uint32_t(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    PresetBuilder& bytes(const QByteArray& b)
    {
        m_data.append(b);
        return *this;
    }
    // A record with a numeric id and its payload.
    PresetBuilder& record(int32_t id, const QByteArray& payload)
    {
        return int32(id).int32(int32_t(payload.size())).bytes(payload);
    }
    // A record of a named plug-in.
    PresetBuilder& named(const QByteArray& name, const QByteArray& payload, int32_t id = 0x4000)
    {
        QByteArray field = name.left(31);
        field.resize(32, '\0');
        return int32(id).bytes(field).int32(int32_t(payload.size())).bytes(payload);
    }
    const QByteArray& data() const { return m_data; }

    // The body of an extended list: clear bit, blend mode, blend value, then the records.
    static QByteArray extendedList(bool clear, int blendMode, int blendValue, const QByteArray& records,
        bool withConfig = true)
    {
        PresetBuilder b;
        b.byte(0x80).int32((clear ? 1 : 0) | (blendMode << 16));
        for (int i = 0; i < 8; ++i)
            b.int32(i == 1 ? blendValue : 0);
        if (withConfig)
            b.named("AVS 2.8+ Effect List Config", PresetBuilder().int32(0).int32(0).int32(0).data(), 0x4001);
        return b.bytes(records).data();
    }
    static QByteArray plainList(const QByteArray& records, uint8_t mode = 1)
    {
        return PresetBuilder().byte(mode).bytes(records).data();
    }

private:
    QByteArray m_data;
};

} // namespace avs_test
