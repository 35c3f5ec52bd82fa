#include "audio/control/ChannelResolver.h"

#include <gtest/gtest.h>

using namespace dj::audio;
using R = ResolvedChannel;

TEST(ChannelResolverTest, ChannelsByClass)
{
    DeckChannelState state;
    state.loaded = {true, false, false, false};
    state.currentSlot = {1, 3, 1, 1};
    state.activeDeck = 3;

    struct Case
    {
        const char* name;
        ChannelClass cls;
        int channel;
        R expected;
    };
    const Case cases[] = {
        {"loading on 0 takes the first deck without a track", ChannelClass::Load, 0, {R::Deck, 2, 0}},
        {"loading on an explicit deck", ChannelClass::Load, 4, {R::Deck, 4, 0}},
        {"other deck actions on 0 take the active deck", ChannelClass::Deck, 0, {R::Deck, 3, 0}},
        {"explicit deck", ChannelClass::Deck, 3, {R::Deck, 3, 0}},
        {"active deck", ChannelClass::Deck, -1, {R::Deck, 3, 0}},
        {"recorded input of deck 3", ChannelClass::Deck, 300000, {R::RecordedInput, 3, 0}},
        {"deck number above 4 from the input range", ChannelClass::Deck, 500000, {}},
        {"5-99 ignored", ChannelClass::Deck, 50, {}},
        {"below -1 ignored", ChannelClass::Deck, -2, {}},
        {"100-999 addresses no deck", ChannelClass::Deck, 150, {}},
        {"5000-99999 addresses no deck", ChannelClass::Deck, 7000, {}},
        {"pad deck 2 slot 3", ChannelClass::Pad, 2003, {R::Pad, 2, 3}},
        {"pad slot 0 is the current slot", ChannelClass::Pad, 2000, {R::Pad, 2, 3}},
        {"pad slot above 4 ignored", ChannelClass::Pad, 2005, {}},
        {"pad action on a deck channel ignored", ChannelClass::Pad, 2, {}},
        {"engine-wide ignores the channel", ChannelClass::Engine, 50, {R::Engine, 0, 0}},
        {"unit 2", ChannelClass::Unit, 2, {R::Unit, 2, 0}},
        {"unit 3 ignored", ChannelClass::Unit, 3, {}},
        {"deck-or-all 0 is every deck", ChannelClass::DeckOrAll, 0, {R::AllDecks, 0, 0}},
        {"deck-or-all 4", ChannelClass::DeckOrAll, 4, {R::Deck, 4, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolveChannel(c.cls, c.channel, state), c.expected);
    }
}

TEST(ChannelResolverTest, FirstFreeDeckFollowsTheLayout)
{
    DeckChannelState state;
    state.loaded = {true, true, false, false};
    state.playing = {true, false, false, false};
    // Two-deck layout: both loaded, so the first that is not playing.
    EXPECT_EQ(state.firstFreeDeck(), 2);
    state.fourDecks = true;
    EXPECT_EQ(state.firstFreeDeck(), 3);

    state.fourDecks = false;
    state.playing = {true, true, false, false};
    EXPECT_EQ(state.firstFreeDeck(), 0);
    EXPECT_EQ(resolveChannel(ChannelClass::Load, 0, state).target, R::None);
}
