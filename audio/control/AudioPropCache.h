#pragma once

// The messages the engine emits between two monitor ticks, coalesced so that the interface
// gets at most one message per property and channel for most properties, in a stable
// order. Filled and drained on the engine thread only.
#include "core/AUDIOEnum.h"

#include <QList>
#include <QVariant>
#include <cstdint>

namespace dj::audio {

struct AudioPropCacheMessage
{
    AUDIOEnum property = AUDIOEnum(0);
    int32_t channel = 0;
    QVariant value;
};

class AudioPropCache
{
public:
    // Play state, track info and BPM results: the newest message goes last. Cue points and
    // stem states: every message is kept. Everything else replaces the first equal entry
    // in its place, unless the deck's track changed or closed after that entry: then it
    // goes last.
    void add(AUDIOEnum property, int channel, const QVariant& value);

    // Hands the cached messages to `out` (cleared first) and leaves the cache empty; the
    // two lists swap storage so that a steady tick does not allocate.
    void takeInto(QList<AudioPropCacheMessage>& out);

    const QList<AudioPropCacheMessage>& messages() const { return m_messages; }
    bool isEmpty() const { return m_messages.isEmpty(); }

    // Whether a new message replaces a cached one.
    static bool replaces(const AudioPropCacheMessage& cached, AUDIOEnum property, int channel, const QVariant& value);

private:
    QList<AudioPropCacheMessage> m_messages;
};

} // namespace dj::audio
