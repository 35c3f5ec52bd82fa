#include "audio/engine/AudioElement.h"

#include "audio/engine/AudioDevice.h"

#include <QCoreApplication>

namespace dj::audio {

QString audioElementTypeName(int type)
{
    switch (type) {
    case AUDIO_ELEMENT_MASTER:
        return QCoreApplication::translate("AudioElement", "Master");
    case AUDIO_ELEMENT_HEADPHONES:
        return QCoreApplication::translate("AudioElement", "Headphones");
    case AUDIO_ELEMENT_DECK1:
        return QCoreApplication::translate("AudioElement", "Deck 1");
    case AUDIO_ELEMENT_DECK2:
        return QCoreApplication::translate("AudioElement", "Deck 2");
    case AUDIO_ELEMENT_DECK3:
        return QCoreApplication::translate("AudioElement", "Deck 3");
    case AUDIO_ELEMENT_DECK4:
        return QCoreApplication::translate("AudioElement", "Deck 4");
    case AUDIO_ELEMENT_TIMECODE1:
        return QCoreApplication::translate("AudioElement", "Timecode 1");
    case AUDIO_ELEMENT_TIMECODE2:
        return QCoreApplication::translate("AudioElement", "Timecode 2");
    default:
        return {};
    }
}

bool sameDevice(const QSharedPointer<AudioDevice>& a, const QSharedPointer<AudioDevice>& b)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    return a->name() == b->name() && a->type() == b->type() && a->isInput() == b->isInput();
}

bool AudioElement::operator==(const AudioElement& other) const
{
    return type == other.type && mono == other.mono && monoType == other.monoType && sameDevice(device, other.device)
        && channel == other.channel;
}

} // namespace dj::audio
