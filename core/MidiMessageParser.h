#pragma once

#include <QString>
#include <cstdint>

namespace dj {

// Swaps the status byte (bits 0-7) and the second data byte (bits 16-23): converts a MIDI
// short message between receive order (as PortMidi delivers it) and text order (as a
// pattern text writes it). Its own inverse.
constexpr uint32_t midi_endian_reverse(uint32_t code)
{
    return (code & 0xFF00FF00u) | ((code & 0xFFu) << 16) | ((code >> 16) & 0xFFu);
}

// A MIDI message pattern such as "B{channel1} 10 {value}": six hexadecimal digits, blanks
// ignored, with value placeholders (one byte each) and at most one channel placeholder
// (one digit). Codes and masks are kept in receive order.
class MidiMessageParser
{
public:
    MidiMessageParser() = default;
    // A learned code in text order.
    explicit MidiMessageParser(int code) { *this = code; }
    explicit MidiMessageParser(const QString& pattern) { *this = pattern; }

    MidiMessageParser& operator=(const QString& pattern);
    // A learned code in text order: status and first data byte are compared, the second
    // data byte is the value.
    MidiMessageParser& operator=(int code);

    // The value a received code (receive order) carries for a device channel, -1 when it
    // does not match. A negative device channel skips the channel test; 127 matches any
    // channel for a numbered placeholder.
    int match(int code, int deviceChannel) const;

    // Index of the lowest bit that is clear in compareMask: where the first free field of
    // the pattern begins. 32 when nothing is free.
    int getOffset() const;
    // Index of the lowest bit of the value field.
    int valueShift() const;

    bool isValid() const { return valid; }

    // "B0 10 00" becomes "B0 10 {value}"; the pattern is not parsed again.
    void addMIDIVALUEtoMessageString();

    // Channel offset and HID slice take no part; texts compare without regard to case.
    friend bool operator==(const MidiMessageParser& a, const MidiMessageParser& b)
    {
        return a.message == b.message && a.valueMask == b.valueMask && a.channelMask == b.channelMask
            && a.compareMask == b.compareMask && a.channel == b.channel && a.valid == b.valid
            && a.text.compare(b.text, Qt::CaseInsensitive) == 0;
    }

    int32_t message = 0;
    uint32_t valueMask = 0;
    uint32_t channelMask = 0;
    uint32_t compareMask = 0;
    int32_t channel = -1;
    int32_t channelOffset = -1;
    QString text;
    bool valid = false;
};

} // namespace dj
