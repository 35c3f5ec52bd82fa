#include "DeckFeatureFixture.h"
#include "support/AllocationCounter.h"

#include <QSignalSpy>

using namespace dj::audio;

namespace quvara::deck::test {
namespace {

class BassStreamLoopsTest : public DeckFeatureFixture
{
};

TEST_F(BassStreamLoopsTest, AOneBeatLoopRepeatsEveryBeatExactly)
{
    BassStream& deck = openDeck(10.0);
    const auto beat = int64_t(kBeatFrames);
    deck.setBytesPosition(2 * beat + 3000, false, false);
    deck.setSnapSize(1.0);
    deck.SetLoopLengthInBeats(1.0);
    ASSERT_TRUE(deck.SetLoopStart(true)); // fitted to the nearest beat
    ASSERT_TRUE(deck.SetLoopEnd(deck.GetLoopStartInSeconds() + 0.5, false, true, LOOP_TYPE_NONE));
    EXPECT_EQ(deck.loopFrames(), (QPair<int64_t, int64_t> {2 * beat, 3 * beat}));
    ASSERT_TRUE(deck.play());
    const std::vector<float> out = render(int(6 * kBeatFrames));
    // Away from the seams, every frame repeats one beat later.
    int64_t wrong = 0;
    for (int64_t k = 2 * beat; k < 5 * beat; ++k) {
        const int64_t f = frameAt(out, k);
        if (f > 2 * beat + 500 && f < 3 * beat - 500)
            wrong += frameAt(out, k + beat) != f;
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(BassStreamLoopsTest, SeeksNearTheLoopAndRefusedEnds)
{
    BassStream& deck = openDeck(10.0);
    const auto beat = int64_t(kBeatFrames);
    ASSERT_TRUE(deck.SetLoopStart(2.0, false));
    ASSERT_TRUE(deck.SetLoopEnd(3.0, false, false, LOOP_TYPE_NONE));
    ASSERT_TRUE(deck.isLooping());

    // A refused end (before the start) leaves the loop the scratcher plays as it was.
    EXPECT_FALSE(deck.SetLoopEnd(1.0, false, false, LOOP_TYPE_NONE));
    EXPECT_FALSE(deck.SetLoopEnd(std::nan(""), false, false, LOOP_TYPE_NONE));
    EXPECT_EQ(deck.loopFrames(), (QPair<int64_t, int64_t> {4 * beat, 6 * beat}));
    EXPECT_TRUE(deck.isLooping());

    // One frame before the start keeps the loop; three frames end it.
    deck.setBytesPosition(4 * beat - 1, false, true);
    EXPECT_TRUE(deck.isLooping());
    deck.setBytesPosition(4 * beat - 3, false, true);
    EXPECT_FALSE(deck.isLooping());
    EXPECT_EQ(deck.loopFrames().first, -1);

    // An end 0.05 beats after the start, past a one-beat grid, with snap 1: one beat long.
    dj::AUDIOTrackInfo sparse = gridRecord(10.0);
    sparse.bpmResults.beats = {dj::BeatInfo {0.0, 0.0, 120.0, 0.0f}};
    BassStream& one = openDeck(10.0, sparse, rampSample, "one.wav");
    one.setSnapSize(1.0);
    ASSERT_TRUE(one.SetLoopStart(2.0, false));
    ASSERT_TRUE(one.SetLoopEnd(2.025, true, true, LOOP_TYPE_NONE));
    EXPECT_EQ(one.loopFrames(), (QPair<int64_t, int64_t> {4 * beat, 5 * beat}));
}

TEST_F(BassStreamLoopsTest, SlicerLoopsTheSelectedSlices)
{
    BassStream& deck = openDeck(20.0);
    const auto beat = int64_t(kBeatFrames);
    deck.setBytesPosition(8 * beat, false, false);
    QSignalSpy reports(&deck, &BassStream::stream_property_changed);
    ASSERT_TRUE(deck.toggleLoopSlicer(8.0, false));
    EXPECT_TRUE(deck.isSlicing());
    EXPECT_FALSE(deck.isLooping()); // a moving slicer plays on until a slice is chosen

    deck.loopOnSlice(true, 3);
    deck.loopOnSlice(true, 6);
    EXPECT_EQ(deck.selectedSlices(), (QList<int> {3, 6}));
    EXPECT_EQ(deck.loopFrames(), (QPair<int64_t, int64_t> {10 * beat, 14 * beat}));
    EXPECT_EQ(deck.proxy().getPositionStruct()->loop.load(), &deck.loopInterval());

    deck.loopOnSlice(false, 3);
    deck.loopOnSlice(false, 6);
    EXPECT_EQ(deck.proxy().getPositionStruct()->loop.load(), nullptr);
    EXPECT_FALSE(deck.loopOnSlice(true, 9));

    // The same length again switches a moving slicer off; any seek ends a slicer.
    EXPECT_FALSE(deck.toggleLoopSlicer(8.0, false));
    EXPECT_FALSE(deck.isSlicing());
    ASSERT_TRUE(deck.toggleLoopSlicer(4.0, true));
    EXPECT_TRUE(deck.isLooping() || deck.proxy().getPositionStruct()->loop.load() != nullptr);
    deck.setSecPosition(1.0, false, true);
    EXPECT_FALSE(deck.isSlicing());
}

TEST_F(BassStreamLoopsTest, LoopReportsSlipCoolDownAndLoopTempo)
{
    BassStream& deck = openDeck(10.0);
    QSignalSpy reports(&deck, &BassStream::stream_property_changed);
    deck.setSlipCoolDownValue(2);
    deck.setSlipCoolDownValue(2);
    deck.setSlipCoolDownValue(7);
    EXPECT_EQ(values(reports, dj::AUDIO_SLIP_COOLDOWN_VALUE), QList<int> {2});

    ASSERT_TRUE(deck.SetLoopStart(1.0, false));
    ASSERT_TRUE(deck.SetLoopEnd(1.5, false, false, LOOP_TYPE_NONE));
    reports.clear();
    deck.sendBPMwithLoopSize(true);
    deck.removeLoop(false);
    deck.sendBPMwithLoopSize(false);
    QList<double> tempos;
    for (const auto& args : reports)
        if (args.at(0).value<dj::AUDIOEnum>() == dj::AUDIO_BPM_WITH_LOOP_SIZE)
            tempos << args.at(2).toDouble();
    EXPECT_EQ(tempos, (QList<double> {120.0, -1.0, -1.0}));

    EXPECT_FALSE(deck.SetLoopLengthInBeats(0.0));
    EXPECT_FALSE(deck.SetLoopLengthInBeats(-1.0));
    deck.SetLoopLengthInBeats(0.09);
    deck.setLoopLengthToNearestAutoValue();
    EXPECT_DOUBLE_EQ(deck.GetLoopLengthBeats(), 0.0625);
}

TEST_F(BassStreamLoopsTest, ARollInSlipModeReturnsWhereThePlayWouldHaveBeen)
{
    BassStream& deck = openDeck(10.0);
    const auto beat = int64_t(kBeatFrames);
    deck.setBytesPosition(4 * beat, false, false);
    ASSERT_TRUE(deck.play());
    render(kRenderBlock);
    deck.setSlipMode(true);
    QSignalSpy reports(&deck, &BassStream::stream_property_changed);
    // The audible position is the first frame of the block just delivered.
    const int64_t from = deck.proxy().getPosition().first + kRenderBlock;
    ASSERT_TRUE(deck.SetLoopStart(false));
    ASSERT_TRUE(deck.SetLoopEnd(deck.GetLoopStartInSeconds() + 0.125, false, false, LOOP_TYPE_NONE));
    std::vector<float> out = render(int(2 * kBeatFrames));
    deck.reportSlipShadowNow();
    EXPECT_LT(frameAt(out, int64_t(out.size() / 2) - 1), from + beat / 4 + 1); // still inside the roll
    deck.removeLoop(true);
    out = render(8 * kRenderBlock);
    deck.reportSlipShadowNow();
    // Once the stretcher's queued frames of the roll have played: where the unlooped play
    // would be, two beats of the roll and the frames since later.
    const int64_t last = 8 * kRenderBlock - 1;
    const int64_t expected = from + int64_t(2 * kBeatFrames) + last;
    EXPECT_NEAR(double(frameAt(out, last)), double(expected), kRate / 1000.0);
    QList<bool> shadow;
    for (const auto& args : reports)
        if (args.at(0).value<dj::AUDIOEnum>() == dj::AUDIO_PROPERTY_172)
            shadow << args.at(2).toBool();
    EXPECT_EQ(shadow, (QList<bool> {true, false}));
}

TEST_F(BassStreamLoopsTest, LoopsSlicerSlipBendsKeyAndBeatReadersAllocateNothing)
{
    BassStream& deck = openDeck(30.0);
    deck.setBytesPosition(int64_t(8 * kBeatFrames), false, false);
    ASSERT_TRUE(deck.play());
    deck.setSlipMode(true);
    deck.setKey(1.0f);
    deck.getStrechRatio();
    deck.setPitchBend(0.04, BassStream::PITCH_BEND_HOLD, 0);
    ASSERT_TRUE(deck.toggleLoopSlicer(4.0, false));
    deck.loopOnSlice(true, 2);
    render(8 * kRenderBlock); // warm-up
    long allocations = 0;
    double sink = 0.0;
    std::vector<float> out(size_t(kRenderBlock) * 2);
    {
        quvara::test::AllocationCounter counter;
        for (int b = 0; b < 64; ++b) {
            dj::audio::Scratcher::WriteScratchStream(
                &deck.playBuffer(), out.data(), unsigned(kRenderBlock * 8), &deck.playScratcher());
            sink += deck.beatSource()->getBeatProgress() + deck.beatSource()->getMeasureProgress()
                + deck.getOriginalBPM() + deck.getPreviousBeat(deck.getSecPosition(), false)
                + deck.getOriginalSlipPosition().second;
        }
        allocations = counter.count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(std::isfinite(sink));
}

} // namespace
} // namespace quvara::deck::test
