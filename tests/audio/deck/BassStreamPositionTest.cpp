#include "DeckFeatureFixture.h"

#include <QSignalSpy>

using namespace dj::audio;

namespace quvara::deck::test {
namespace {

class BassStreamPositionTest : public DeckFeatureFixture
{
};

TEST_F(BassStreamPositionTest, SongPositionSeeksLandOnTheGridWhileStopped)
{
    // A grid from 1 s to 4 s on a 10 s track.
    dj::AUDIOTrackInfo record = gridRecord(4.01);
    QList<dj::BeatInfo> beats = record.bpmResults.beats.mid(2);
    record.bpmResults.setBeats(beats, false);
    BassStream& deck = openDeck(10.0, record);
    struct Case
    {
        double uiFraction;
        double expected;
    };
    for (const Case& c : {Case {0.05, 1.0}, Case {0.8, 4.0}}) {
        SCOPED_TRACE(c.uiFraction);
        ASSERT_TRUE(deck.setPositionFromUIValue(dj::control_value::set(c.uiFraction * UI_MAX)));
        EXPECT_NEAR(deck.getSecPosition(), c.expected, 1e-4);
    }
    BassStream& gridless = openDeck(10.0, dj::AUDIOTrackInfo {}, rampSample, "gridless.wav");
    ASSERT_TRUE(gridless.setPositionFromUIValue(dj::control_value::set(0.25 * UI_MAX)));
    EXPECT_NEAR(gridless.getSecPosition(), 2.5, 1e-3);
    EXPECT_FALSE(gridless.setPositionFromUIValue(dj::control_value::set(std::nan(""))));

    // Seeks at or past the end, or before the start, are refused without a report.
    QSignalSpy reports(&gridless, &BassStream::stream_property_changed);
    EXPECT_FALSE(gridless.setSecPosition(10.0, false, true));
    EXPECT_FALSE(gridless.setSecPosition(-0.1, false, true));
    EXPECT_FALSE(gridless.setSecPosition(std::nan(""), false, true));
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(BassStreamPositionTest, GridNudgesScaleWithZoomAndBeatJumpsKeepThePhase)
{
    BassStream& deck = openDeck(60.0);
    const double before = deck.loadedTrack().bpmResults.beats[3].position;
    deck.recomputeBeatsList(0.001, 1.0); // zoom level 3: 8 times the unit step
    const double atThree = deck.loadedTrack().bpmResults.beats[3].position - before;
    EXPECT_NEAR(atThree, 0.008, 1e-6);
    deck.recomputeBeatsList(-100.0, 1.0); // would put the first beat before 0: nothing
    EXPECT_NEAR(deck.loadedTrack().bpmResults.beats[3].position - before, 0.008, 1e-6);

    // Four beats on from 0.25 of a beat: 4.25 beats, stopped.
    deck.recomputeBeatsList(-0.001, 1.0);
    deck.setBytesPosition(int64_t(10.25 * kBeatFrames), false, false);
    ASSERT_TRUE(deck.setBeatOffset(4.0, true, false));
    EXPECT_NEAR(deck.getSecPosition(), 14.25 * 0.5, 1e-4);
    ASSERT_TRUE(deck.setBeatOffset(-2.0, true, false));
    EXPECT_NEAR(deck.getSecPosition(), 12.25 * 0.5, 1e-4);

    EXPECT_TRUE(deck.isTrackReadyToPlay() == false);
    ASSERT_TRUE(deck.play());
    EXPECT_TRUE(deck.isTrackReadyToPlay());
    EXPECT_TRUE(deck.setPlayReverse(1));
    EXPECT_TRUE(deck.isPlayingReverse());
}

TEST_F(BassStreamPositionTest, HeldSeekStepsAndStopsPastTheEnd)
{
    BassStream& deck = openDeck(3.0);
    deck.seek_timer_start(1.0);
    EXPECT_TRUE(deck.is_timer_seeking());
    EXPECT_NEAR(deck.getSecPosition(), 1.0, 1e-4);
    deck.seek_timer_start(0.1); // a second start changes nothing
    deck.onTimer_seek();
    EXPECT_NEAR(deck.getSecPosition(), 2.0, 1e-4);
    deck.onTimer_seek(); // at the end: the deck stops
    EXPECT_FALSE(deck.is_timer_seeking());
    EXPECT_NEAR(deck.getSecPosition(), 0.0, 1e-4);
}

} // namespace
} // namespace quvara::deck::test
