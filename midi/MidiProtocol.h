#pragma once

// The constants of the controller makers' own SysEx protocol as this program speaks it:
// our manufacturer id (the non-commercial id 7D, filled to three bytes), the two checksum
// seeds of the chunked master transfer, the identity replies that mark the models with a
// wheel-stop, and the port-name test for the console that needs the talkover message.

#include <QString>
#include <array>
#include <cstdint>

namespace dj::midi::protocol {

inline constexpr std::array<uint8_t, 3> kManufacturerId = {0x7D, 0x51, 0x56};
inline constexpr uint8_t kChecksumSeedHigh = 0x5A;
inline constexpr uint8_t kChecksumSeedLow = 0xC3;

// Universal Non-Real-Time Identity Request to all devices.
inline constexpr std::array<uint8_t, 6> kIdentityRequest = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};

// The long reply forces the dual-USB flag; the two short ones carry our id.
inline const QString kLongWheelStopReply
    = QStringLiteral("F07E00060200001722001901000157000000000041313231303332353037303430303500F7");
inline const QString kWheelStopReplyA = QStringLiteral("F07E7F06027D5156020020000100000000F7");
inline const QString kWheelStopReplyB = QStringLiteral("F07E7F06027D5156020022000100000000F7");

inline const QString kTalkoverPortName = QStringLiteral("Dravo2");

} // namespace dj::midi::protocol
