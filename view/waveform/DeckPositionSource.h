#pragma once

// The three engine reads of the deck waveform element: play position, slip position and
// the active stems of a deck. The view libraries do not link the engine; the application
// installs a source backed by the engine, tests a scripted one. With none installed every
// position reads 0 and no stem is active.
#include "core/Enums.h"

#include <QList>

#include <memory>

namespace dj::view {

class DeckPositionSource
{
public:
    virtual ~DeckPositionSource() = default;
    // Deck 1-4; seconds from the track start.
    virtual double playPosition(int deck) const = 0;
    virtual double slipPosition(int deck) const = 0;
    // The deck's active stems; empty when it plays no separated stems.
    virtual QList<dj::StemOutputType> activeStems(int deck) const = 0;

    // GUI thread. Replaces the process-wide source; null removes it.
    static void install(std::shared_ptr<DeckPositionSource> source);
    // The installed source, or one that reads 0 and no stems.
    static std::shared_ptr<DeckPositionSource> current();
};

} // namespace dj::view
