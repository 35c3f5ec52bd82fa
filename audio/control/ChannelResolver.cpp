#include "audio/control/ChannelResolver.h"

namespace dj::audio {

namespace {
constexpr int kDecks = 4;
constexpr int kPadBase = 1000;
constexpr int kPadEnd = 4999;
constexpr int kInputBase = 100000;
constexpr int kSlots = 4;
} // namespace

int DeckChannelState::firstFreeDeck() const
{
    const int count = fourDecks ? kDecks : 2;
    for (int d = 1; d <= count; ++d)
        if (!loaded[size_t(d - 1)])
            return d;
    for (int d = 1; d <= count; ++d)
        if (!playing[size_t(d - 1)])
            return d;
    return 0;
}

ResolvedChannel resolveChannel(ChannelClass cls, int channel, const DeckChannelState& state)
{
    using R = ResolvedChannel;
    switch (cls) {
    case ChannelClass::Engine:
        return {R::Engine, 0, 0};
    case ChannelClass::Unit:
        return channel == 1 || channel == 2 ? R {R::Unit, channel, 0} : R {};
    case ChannelClass::Pad: {
        if (channel < kPadBase || channel > kPadEnd)
            return {};
        const int deck = channel / kPadBase;
        int slot = channel % kPadBase;
        if (slot == 0)
            slot = state.currentSlot[size_t(deck - 1)];
        if (slot < 1 || slot > kSlots)
            return {};
        return {R::Pad, deck, slot};
    }
    case ChannelClass::DeckOrAll:
        if (channel == 0)
            return {R::AllDecks, 0, 0};
        return channel >= 1 && channel <= kDecks ? R {R::Deck, channel, 0} : R {};
    case ChannelClass::Load:
        if (channel == 0) {
            const int deck = state.firstFreeDeck();
            return deck > 0 ? R {R::Deck, deck, 0} : R {};
        }
        break;
    case ChannelClass::Deck:
        break;
    }
    if (channel >= 1 && channel <= kDecks)
        return {R::Deck, channel, 0};
    if (channel == 0 || channel == -1)
        return {R::Deck, state.activeDeck, 0};
    if (channel >= kInputBase && channel / kInputBase <= kDecks)
        return {R::RecordedInput, channel / kInputBase, 0};
    return {};
}

} // namespace dj::audio
