/*
 * Checks how platter movement turns into track movement, and what a scratch leaves behind once it
 * ends. The tests set the deck options first, because the conversion and the return to the cue
 * depend on them. They then send movements through scratchTo, render blocks so that these play
 * out, and read the position back. A scratch is ended by scratchStop or by a direct call of the
 * timeout handler, which saves waiting for the real timeout.
 */
#include "DeckFeatureFixture.h"

#include <QSignalSpy>
#include <QTest>
#include <cstdio>

using namespace dj::audio;

namespace quvara::deck::test {
namespace {

class BassStreamScratchTest : public DeckFeatureFixture
{
protected:
    // Changes a copy of the deck settings and sets it back whole, so the other options keep their
    // values.
    void setDeckOption(bool lockCue, int sensitivity)
    {
        auto deck = dj::global_settings.deck.get();
        deck.lockCueOnScratch = lockCue;
        deck.scratchSensitivity = sensitivity;
        dj::global_settings.deck.set(deck);
    }
};

TEST_F(BassStreamScratchTest, SensitivityScalesTheMovement)
{
    setDeckOption(false, 50);
    const double half = BassStream::scratchSeconds(32766.0);
    EXPECT_NEAR(half, 20.0 / 11.0, 1e-12);
    setDeckOption(false, 100);
    // Twice the sensitivity gives four times the movement: 20/11, about 1.82 s, becomes about 7.27
    // s.
    EXPECT_NEAR(BassStream::scratchSeconds(32766.0), 4.0 * half, 1e-12);
}

TEST_F(BassStreamScratchTest, AScratchFromACueReturnsToItAndASyncedDeckAsksForSync)
{
    setDeckOption(true, 50);
    BassStream& deck = openDeck(10.0);
    deck.setBytesPosition(3 * kRate, false, false);
    deck.setCue(3);
    render(kRenderBlock);

    struct Case
    {
        int64_t offCue;
        bool returns;
    };
    // A scratch begun exactly on the cue returns to it; a start one frame later leaves the deck
    // where the movement took it.
    for (const Case c : {Case {0, true}, Case {1, false}}) {
        SCOPED_TRACE(c.offCue);
        deck.setBytesPosition(3 * kRate + c.offCue, false, false);
        render(kRenderBlock);
        deck.scratchTo(0.0, true, true, false);
        EXPECT_TRUE(deck.isScratchActive());
        deck.scratchTo(4000.0, true, true, true);
        render(8 * kRenderBlock);
        deck.scratchStop(true, false);
        EXPECT_FALSE(deck.isScratchActive());
        render(kRenderBlock);
        const int64_t at = deck.proxy().getPosition().first;
        if (c.returns)
            EXPECT_EQ(at, 3 * kRate);
        else
            EXPECT_GT(at, 3 * kRate + 1000);
    }

    deck.setSyncEnabled(true);
    QSignalSpy sync(&deck, &BassStream::syncRequested);
    deck.scratchTo(1000.0, true, false, true);
    deck.receive_scratch_timed_out();
    ASSERT_EQ(sync.size(), 1);
    EXPECT_TRUE(sync.at(0).at(1).toBool());
}

// A platter held still long enough ends the scratch; turned again, it starts a new one, and
// that first movement moves the deck as the movements of the scratch before it did.
TEST_F(BassStreamScratchTest, AMovementAfterTheScratchEndedMovesTheDeckAgain)
{
    setDeckOption(false, 50);
    BassStream& deck = openDeck(10.0);
    deck.setBytesPosition(3 * kRate, false, false);
    render(kRenderBlock);
    const auto seconds = [&] { return double(deck.proxy().getPosition().first) / kRate; };
    // A tenth of a second of movement, played out while the scratch's ticks run, then ended
    // as the timeout ends it.
    const auto turnAndStand = [&] {
        const double from = seconds();
        // At sensitivity 50 this is 1802.2 / 32766 * 20/11 = 0.1 s.
        deck.scratchTo(1802.2, true, true, true);
        for (int k = 0; k < 20; ++k) {
            render(kRenderBlock);
            // qWait runs the event loop, so timers on this thread can fire between the blocks.
            QTest::qWait(5);
        }
        deck.receive_scratch_timed_out();
        render(kRenderBlock);
        return seconds() - from;
    };
    deck.scratchTo(0.0, true, true, false); // the platter touched
    const double first = turnAndStand();
    ASSERT_FALSE(deck.isScratchActive());
    // No touch comes before this turn, so the movement itself has to start the new scratch.
    const double again = turnAndStand();
    std::printf("a movement of 0.1 s moved the deck %.3f s in the first scratch and %.3f s in the next (bound "
                "at least half the first)\n",
        first, again);
    EXPECT_GT(first, 0.05);
    EXPECT_GT(again, 0.5 * first);
}

} // namespace
} // namespace quvara::deck::test
