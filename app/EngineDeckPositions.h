#pragma once

// The deck waveforms' engine reads, answered by the engine's monitor snapshot.
#include "view/waveform/DeckPositionSource.h"

#include <QPointer>

namespace dj::audio {
class BassControl;
}

class EngineDeckPositions final : public dj::view::DeckPositionSource
{
public:
    explicit EngineDeckPositions(dj::audio::BassControl* engine);
    // Installs a source on engine for every deck waveform element.
    static void install(dj::audio::BassControl* engine);

    double playPosition(int deck) const override;
    double slipPosition(int deck) const override;
    QList<dj::StemOutputType> activeStems(int deck) const override;

private:
    QPointer<dj::audio::BassControl> m_engine;
};
