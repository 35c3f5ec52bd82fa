#pragma once

#include "core/ValueHelpers.h"
#include "platform/midi/MidiBackend.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <limits>

namespace dj::midi {

using MidiStream = quvara::platform::midi::Stream;

// Byte-level MIDI operations of the controller runtime: identity requests, the talkover
// message, hexadecimal message texts from mapping files, the chunked master SysEx and the
// packing and notation of message integers. Stateless; any thread.
class MidiUtils
{
public:
    MidiUtils() = delete;

    // The identity reply of the controller on these two ports, upper-case hexadecimal, or
    // empty. cancel, when given, ends the wait between reads.
    static QString getSysex(int inputIndex, int outputIndex, const std::atomic<bool>* cancel = nullptr);
    static void sendTalkover(int outputIndex);
    // A whole SysEx message text (pairs of hexadecimal digits, F0 first): sent up to and
    // including its first F7; a malformed text gives pmBadData and sends nothing.
    static int sendSysex(MidiStream* stream, const QString& hex);
    static int sendMIDI(MidiStream* stream, const QString& hex);
    static int sendMasterSysex(MidiStream* stream, const QByteArray& payload);
    static int generateMessage(int first, int second, int third);
    static QString getMessageNotation(int message, int lsbMessage);
    // Leaves the ids alone: filling them would move every controller onto the ids path of
    // the identity equality, and name-only mapping files would stop matching.
    static bool getVIDandPIDFromMIDIId(int64_t inputHandle, int64_t outputHandle, uint16_t& vid, uint16_t& pid);
};

QString generateCheckSum(const QByteArray& payload);

// The clamped whole part of a mapping's or the engine's number (core).
using dj::wholeNumber;

} // namespace dj::midi
