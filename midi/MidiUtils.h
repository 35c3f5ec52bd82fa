#pragma once

#include <QString>

namespace dj::midi {

// MIDI helpers shared by the controller runtime and the mapping editors.
class MidiUtils
{
public:
    // "90 3C" for a message in receive order (status and first data byte), followed by
    // " + B0 21" for a non-zero LSB message; empty for message 0.
    static QString getMessageNotation(int message, int lsbMessage);
};

} // namespace dj::midi
