#pragma once

// Which deck (and sampler slot, or recorded input) an action's channel addresses. Every
// action belongs to one channel class; the class decides how its channel is read.
#include <array>

namespace dj::audio {

enum class ChannelClass {
    Load, // as Deck, with 0 the first free deck
    Deck, // 0 and -1 the active deck, 1-4, deck x 100000 the recorded input
    Pad, // deck x 1000 + slot, slot 0 the deck's current slot
    Engine, // the channel is not read
    Unit, // 1 or 2: an effect unit
    DeckOrAll, // 1-4 that deck, 0 all four decks
};

struct ResolvedChannel
{
    enum Target { None, Deck, Pad, RecordedInput, AllDecks, Engine, Unit };
    Target target = None;
    int deck = 0; // 1-4 for Deck, Pad and RecordedInput; unit 1-2 for Unit
    int slot = 0; // 1-4 for Pad

    bool addressesDeck() const { return target == Deck || target == Pad || target == RecordedInput; }
    friend bool operator==(const ResolvedChannel&, const ResolvedChannel&) = default;
};

// What channel resolution needs to know of the decks.
struct DeckChannelState
{
    std::array<bool, 4> loaded {};
    std::array<bool, 4> playing {};
    std::array<int, 4> currentSlot {1, 1, 1, 1};
    bool fourDecks = false; // the layout shows decks 3 and 4
    int activeDeck = 1; // the deck that last got an action with an explicit deck number

    // The first deck of the layout with no track; else the first that is not playing;
    // else 0 (every deck plays).
    int firstFreeDeck() const;
};

ResolvedChannel resolveChannel(ChannelClass cls, int channel, const DeckChannelState& state);

} // namespace dj::audio
