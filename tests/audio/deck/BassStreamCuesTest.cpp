#include "DeckFeatureFixture.h"

#include <QSignalSpy>

using namespace dj::audio;

namespace quvara::deck::test {
namespace {

class BassStreamCuesTest : public DeckFeatureFixture
{
};

// The first output frame, from `from` on, that carries ramp frame `frame`; -1 when none.
int64_t findFrame(const std::vector<float>& out, int64_t frame, int64_t from = 0)
{
    for (int64_t k = from; k < int64_t(out.size() / 2); ++k)
        if (rampFrameOf(out[size_t(2 * k)]) == frame)
            return k;
    return -1;
}

TEST_F(BassStreamCuesTest, HotCueRecallPlaysTheCueFramesExactly)
{
    BassStream& deck = openDeck(10.0);
    constexpr int64_t kCue = 30011;
    deck.setBytesPosition(kCue, false, false);
    ASSERT_EQ(deck.setCue(1).positionFrames, kCue);

    // Playing: after the jump's crossfade the output carries kCue, kCue + 1, ... exactly.
    deck.setBytesPosition(100000, false, false);
    ASSERT_TRUE(deck.play());
    render(4096);
    ASSERT_TRUE(deck.goToCue(1, false));
    std::vector<float> out = render(8192);
    // The jump lands at a block start; its crossfade takes the first frames.
    constexpr int64_t kPastFade = 4 * Scratcher::kFadeFrames;
    const int64_t at = findFrame(out, kCue + kPastFade);
    ASSERT_GE(at, 0);
    EXPECT_EQ(at % kRenderBlock, kPastFade);
    int64_t wrong = 0;
    for (int64_t k = at; k < at + 4000; ++k)
        wrong += frameAt(out, k) != kCue + kPastFade + (k - at);
    EXPECT_EQ(wrong, 0);

    // Stopped: the deck waits at the cue and starts from it.
    deck.pause();
    render(2048);
    deck.goToCue(1, false);
    EXPECT_TRUE(deck.posIsAtCue(1));
    deck.setBytesPosition(kCue + 1, false, false);
    EXPECT_FALSE(deck.posIsAtCue(1));
    deck.goToCue(1, false);
    ASSERT_TRUE(deck.play());
    out = render(4096);
    EXPECT_EQ(frameAt(out, 1000), kCue + 1000);
}

TEST_F(BassStreamCuesTest, QuantizedRecallJumpsOnTheCuesBeatGrid)
{
    BassStream& deck = openDeck(20.0);
    const auto beat = int64_t(kBeatFrames);
    deck.setBytesPosition(2 * beat, false, false);
    deck.setCue(3);
    deck.setDeckQuantization(true);
    deck.setBytesPosition(8 * beat + int64_t(0.3 * kBeatFrames), false, false);
    ASSERT_TRUE(deck.play());
    render(512);

    // 0.3 beats past a beat: the jump point is the next beat of the cue's grid.
    const double position = deck.getSecPosition();
    EXPECT_FALSE(deck.goToCue(3, false));
    EXPECT_EQ(deck.loopInterval().type, LOOP_TYPE_QUANTIZED_JUMP);
    const auto [start, end] = deck.loopFrames();
    EXPECT_EQ(start, 2 * beat);
    EXPECT_EQ(end, 9 * beat);
    EXPECT_LE(end / double(kRate) - position, 60.0 / kClickBpm);

    // The output reaches the jump point and goes on from the cue, one frame after the other.
    const std::vector<float> out = render(int(kBeatFrames));
    const int64_t before = findFrame(out, 9 * beat - 200);
    ASSERT_GE(before, 0);
    const int64_t after = before + 200 + Scratcher::kFadeFrames * 2;
    EXPECT_EQ(frameAt(out, after), 2 * beat + Scratcher::kFadeFrames * 2);
    EXPECT_FALSE(deck.isLooping());
}

TEST_F(BassStreamCuesTest, SettingCuesSnapsColoursAndKeepsNames)
{
    BassStream& deck = openDeck(10.0);
    struct Case
    {
        double snap;
        double beatFraction;
        double expected; // fraction of the beat the cue lands on
    };
    const Case cases[] = {{0.25, 0.60, 0.50}, {0.25, 0.63, 0.75}, {1.0, 0.70, 1.0}, {1.0, 0.30, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.snap << " at " << c.beatFraction);
        deck.setSnapSize(c.snap);
        deck.setBytesPosition(int64_t((4 + c.beatFraction) * kBeatFrames), false, false);
        EXPECT_NEAR(deck.setCue(2).position, (4 + c.expected) * 0.5, 1e-9);
    }
    deck.setSnapSize(0.0);

    // A hot cue set again takes its default colour back and keeps its name.
    deck.setBytesPosition(kRate, false, false);
    deck.setCue(6);
    ASSERT_TRUE(deck.setCueColor(6, dj::PAD_BLUE));
    ASSERT_TRUE(deck.setCueName(6, "drop"));
    deck.setBytesPosition(2 * kRate, false, false);
    const dj::AudioCue again = deck.setCue(6);
    EXPECT_EQ(again.color, dj::PAD_ORANGE);
    EXPECT_EQ(again.name, "drop");
    EXPECT_DOUBLE_EQ(again.position, 2.0);

    // getCues lists hot cue n under n - 1; removeCue(0) removes the active cue.
    deck.setBytesPosition(0, false, false);
    deck.setCue(0);
    deck.setCue(3);
    EXPECT_EQ(deck.getCues(true).keys(), (QList<int> {1, 2, 5}));
    QSignalSpy reports(&deck, &BassStream::stream_property_changed);
    deck.removeCue(0);
    EXPECT_FALSE(deck.isCueSet(3));
    EXPECT_EQ(values(reports, dj::AUDIO_CUE_REMOVED), QList<int> {3});
    EXPECT_EQ(deck.getActiveCue(), 0);

    // Bad numbers and positions set nothing.
    deck.setCue(-1);
    deck.setCue(4, std::nan(""), false);
    deck.setCue(5, 1e9, false);
    EXPECT_FALSE(deck.isCueSet(4) || deck.isCueSet(5) || deck.isCueSet(-1));
    EXPECT_FALSE(deck.goToCue(42, false));
}

TEST_F(BassStreamCuesTest, CueSetInALoopTakesTheLoopAndSavedLoopsArmOnce)
{
    BassStream& deck = openDeck(10.0);
    deck.setBytesPosition(4 * int64_t(kBeatFrames), false, false);
    deck.SetLoopLengthInBeats(2.0);
    ASSERT_TRUE(deck.SetLoopStart(false));
    ASSERT_TRUE(deck.SetLoopEnd(3.0, false, false, LOOP_TYPE_NONE));
    deck.setBytesPosition(5 * int64_t(kBeatFrames), true, false);
    const dj::AudioCue cue = deck.setCue(4);
    EXPECT_DOUBLE_EQ(cue.position, 2.0);
    EXPECT_FLOAT_EQ(cue.loopLength, 2.0f);
    EXPECT_NE(deck.setCue(0).position, 2.0); // the main cue never takes the loop
    deck.removeLoop(false);

    ASSERT_TRUE(deck.setSavedCueLoop(4, true));
    QSignalSpy reports(&deck, &BassStream::stream_property_changed);
    ASSERT_TRUE(deck.setActiveSavedCueLoop(4));
    EXPECT_EQ(deck.getActiveSavedCueLoop(), 4);
    ASSERT_TRUE(deck.setActiveSavedCueLoop(4)); // selected twice: deselected
    EXPECT_EQ(deck.getActiveSavedCueLoop(), -1);
    deck.setActiveSavedCueLoop(4);
    deck.checkForSavedCueLoop(1.9);
    EXPECT_FALSE(deck.isLooping());
    deck.checkForSavedCueLoop(2.1); // reached: the loop arms and the selection ends
    EXPECT_TRUE(deck.isLooping());
    EXPECT_EQ(deck.getActiveSavedCueLoop(), -1);
    EXPECT_EQ(deck.loopFrames(), (QPair<int64_t, int64_t> {88200, 132300}));
}

} // namespace
} // namespace quvara::deck::test
