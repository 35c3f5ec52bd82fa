#pragma once

// Sound cards for the audio settings tests: a scripted device source whose cards come and
// go between refreshes, with their channel counts put into the engine's device cache so
// no device object ever opens a card that does not exist.
#include "settings/audio/AudioDeviceSource.h"

#include <QList>

namespace quvara::settings::test {

struct ScriptedCard
{
    ScriptedCard(QString name_, QString id_, int outputs_, int inputs_, QString card_ = {}, bool isDefault_ = false)
        : name(std::move(name_))
        , id(std::move(id_))
        , outputs(outputs_)
        , inputs(inputs_)
        , card(std::move(card_))
        , isDefault(isDefault_)
    { }

    QString name;
    QString id;
    int outputs = 0; // output channels; 0: no output device
    int inputs = 0; // input channels; 0: no input device
    QString card; // the card the device belongs to
    bool isDefault = false;
    QList<int> rates {44100, 48000};
};

class ScriptedDeviceSource : public dj::audio::AudioDeviceSource
{
public:
    QList<ScriptedCard> cards;
    QList<dj::audio::SoundCardInfo> outputs() override;
    QList<dj::audio::SoundCardInfo> inputs() override;
};

// Installs a fresh scripted source (with these cards) and empties the device lists and
// the device cache; returns the source to script further.
std::shared_ptr<ScriptedDeviceSource> installCards(const QList<ScriptedCard>& cards);

} // namespace quvara::settings::test
