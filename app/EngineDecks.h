#pragma once

// Decks 1 to 4 of the engine, read on its thread, for wiring that connects to each deck.
#include "audio/control/BassControl.h"
#include "audio/deck/BassStream.h"

#include <array>

namespace dj::main {

inline std::array<dj::audio::BassStream*, dj::audio::BassControl::kDecks> engineDecks(dj::audio::BassControl* engine)
{
    std::array<dj::audio::BassStream*, dj::audio::BassControl::kDecks> decks {};
    engine->invokeAndWait([engine, &decks] {
        for (int deck = 1; deck <= dj::audio::BassControl::kDecks; ++deck)
            decks[size_t(deck - 1)] = engine->stream(deck);
    });
    return decks;
}

} // namespace dj::main
