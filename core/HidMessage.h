#pragma once

#include <cstdint>

namespace dj {

// Where a control's value sits inside a USB HID report. Accessor names are kept as the
// mapping editor and the controller runtime spell them.
class HidMessage
{
public:
    int32_t getReportID() const { return m_reportId; }
    void setReportID(int32_t id) { m_reportId = id; }
    int32_t getReportLength() const { return m_reportLength; }
    void setReportLength(int32_t bytes) { m_reportLength = bytes; }
    int32_t getBitOffeset() const { return m_bitOffset; }
    void setBitOffeset(int32_t bits) { m_bitOffset = bits; }
    int32_t getBitLength() const { return m_bitLength; }
    void setBitLength(int32_t bits) { m_bitLength = bits; }

    // The report length takes no part: a slice is usable once it names a report and bits.
    bool isValid() const { return m_bitLength > 0 && m_bitOffset >= 0 && m_reportId >= 0; }

    friend bool operator==(const HidMessage&, const HidMessage&) = default;

private:
    int32_t m_reportId = -1;
    int32_t m_reportLength = 0; // bytes
    int32_t m_bitOffset = -1;
    int32_t m_bitLength = 0;
};

} // namespace dj
