#pragma once

// One input or output of the audio routing, as the audio settings configure it.
#include <QMetaType>
#include <QSharedPointer>
#include <QString>
#include <cstdint>

namespace dj::audio {

class AudioDevice;

enum AudioElementType : int32_t {
    AUDIO_ELEMENT_MASTER = 0,
    AUDIO_ELEMENT_HEADPHONES = 1,
    AUDIO_ELEMENT_DECK1 = 2,
    AUDIO_ELEMENT_DECK2 = 3,
    AUDIO_ELEMENT_DECK3 = 4,
    AUDIO_ELEMENT_DECK4 = 5,
    AUDIO_ELEMENT_TIMECODE1 = 6,
    AUDIO_ELEMENT_TIMECODE2 = 7,
};

// "Master", "Headphones", "Deck 1" ... "Timecode 2"; empty for other values.
QString audioElementTypeName(int type);
// The output element of deck number 1-4.
constexpr AudioElementType elementTypeOfDeck(int deckNumber)
{
    return AudioElementType(deckNumber + 1);
}
constexpr bool isDeckElement(int type)
{
    return type >= AUDIO_ELEMENT_DECK1 && type <= AUDIO_ELEMENT_DECK4;
}

struct AudioElement
{
    AudioElementType type = AUDIO_ELEMENT_MASTER;
    bool mono = false;
    // Mono elements: 0 left input only, 1 right only, 2 both at half level; others route nothing.
    int32_t monoType = 0;
    QSharedPointer<AudioDevice> device;
    int32_t channel = 0; // first device channel used, 0-based

    bool operator==(const AudioElement& other) const;
    bool operator!=(const AudioElement& other) const { return !(*this == other); }
};

// Same device: both null, the same object, or equal name, type and input flag.
bool sameDevice(const QSharedPointer<AudioDevice>& a, const QSharedPointer<AudioDevice>& b);

} // namespace dj::audio

Q_DECLARE_METATYPE(dj::audio::AudioElement)
