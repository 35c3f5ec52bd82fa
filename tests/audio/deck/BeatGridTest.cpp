#include "audio/deck/BeatGrid.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace dj;
using namespace dj::audio::beatgrid;

namespace {

// `count` beats from `first`, one every 60 / bpm seconds.
QList<BeatInfo> steadyBeats(int count, double bpm, double first = 0.0)
{
    QList<BeatInfo> beats;
    for (int i = 0; i < count; ++i)
        beats.append(BeatInfo {0.0, first + i * 60.0 / bpm, bpm, 0.0f});
    return beats;
}

} // namespace

TEST(BeatGridTest, PreviousBeatInsideAndAroundTheList)
{
    const QList<BeatInfo> beats = {{0.0, 1.0, 120.0, 0.0f}, {0.0, 1.5, 120.0, 0.0f}, {0.0, 2.0, 120.0, 0.0f}};
    struct Case
    {
        double t;
        bool asIndex;
        double expected;
        int index;
    };
    const Case cases[] = {
        {1.7, false, 1.5, 1}, // inside: the beat before
        {2.6, true, 1.0, 1}, // one beat past the last beat, counted from it
        {0.2, false, 0.0, -2}, // before the list: the regular grid from the first beat
        {0.0, false, -0.5, -3}, // exactly on a grid point before the list: the one before it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        int hint = 0;
        EXPECT_DOUBLE_EQ(previousBeat(beats, 120.0, 1.0, false, c.t, c.asIndex, hint), c.expected);
        EXPECT_EQ(hint, c.index);
    }
    int hint = 5;
    EXPECT_DOUBLE_EQ(previousBeat({}, 120.0, 0.0, false, 1.0, false, hint), -1.0);
    EXPECT_EQ(hint, -1);
}

TEST(BeatGridTest, PreviousBeatWalksFromAStaleHintOnAVariableGrid)
{
    QList<BeatInfo> beats = steadyBeats(2000, 120.0);
    for (int i = 1000; i < 2000; ++i)
        beats[i].position = 500.0 + (i - 1000) * 60.0 / 128.0;
    int hint = 1990; // a seek backwards
    EXPECT_DOUBLE_EQ(previousBeat(beats, 120.0, 0.0, false, 10.2, false, hint), 10.0);
    EXPECT_EQ(hint, 20);
    EXPECT_DOUBLE_EQ(previousBeat(beats, 120.0, 0.0, false, 500.5, true, hint), 1001.0);
}

TEST(BeatGridTest, HalvingDoublingAndSteadyRebuild)
{
    const QList<BeatInfo> six = steadyBeats(6, 120.0);
    int downbeat = 0;
    QList<BeatInfo> halved = rebuild(six, downbeat, 120.0, 0.0, 0.5, false);
    ASSERT_EQ(halved.size(), 3);
    EXPECT_DOUBLE_EQ(halved[1].position, six[2].position);
    EXPECT_DOUBLE_EQ(halved[2].bpm, 60.0);
    EXPECT_EQ(downbeat, 0);

    downbeat = 3; // beats before the downbeat are kept every other one, counting back from it
    halved = rebuild(steadyBeats(8, 120.0), downbeat, 120.0, 0.0, 0.5, false);
    ASSERT_EQ(halved.size(), 4);
    EXPECT_DOUBLE_EQ(halved[0].position, 0.5);
    EXPECT_EQ(downbeat, 1);

    downbeat = 1;
    const QList<BeatInfo> doubled = rebuild(steadyBeats(3, 120.0), downbeat, 120.0, 0.0, 2.0, false);
    ASSERT_EQ(doubled.size(), 5);
    EXPECT_DOUBLE_EQ(doubled[1].position, 0.25);
    EXPECT_DOUBLE_EQ(doubled[4].bpm, 240.0);
    EXPECT_EQ(downbeat, 2);

    // A variable grid rebuilt steady: one tempo around the downbeat, shifted exactly once.
    QList<BeatInfo> wobbly = steadyBeats(10, 120.0, 1.0);
    wobbly[5].position += 0.03;
    downbeat = 2;
    const QList<BeatInfo> steady = rebuild(wobbly, downbeat, 120.0, 0.01, 1.0, true);
    ASSERT_EQ(steady.size(), 10);
    EXPECT_EQ(downbeat, 2);
    for (int i = 0; i < steady.size(); ++i)
        EXPECT_NEAR(steady[i].position, 1.01 + i * 0.5, 1e-9) << i;

    downbeat = -2; // the anchor lies before the list: nothing is prepended
    const QList<BeatInfo> fromAnchor = rebuild(wobbly, downbeat, 120.0, 0.0, 1.0, true);
    EXPECT_EQ(downbeat, -1);
    ASSERT_FALSE(fromAnchor.isEmpty());
    EXPECT_DOUBLE_EQ(fromAnchor.first().position, 0.0);
}

TEST(BeatGridTest, BadListsNeverHangOrWriteNaN)
{
    QList<BeatInfo> bad = steadyBeats(4, 120.0);
    bad[0].position = std::nan("");
    int downbeat = 0;
    for (double factor : {0.5, 1.0, 2.0}) {
        const QList<BeatInfo> out = rebuild(bad, downbeat, 120.0, 0.0, factor, true);
        EXPECT_LE(out.size(), 8);
    }
    downbeat = 0;
    EXPECT_EQ(rebuild(steadyBeats(4, 120.0), downbeat, std::numeric_limits<double>::infinity(), 0.0, 1.0, true).size(), 4);
}

TEST(BeatGridTest, TimeToAPointBeatsAwayFollowsTheGridAndRunsPastIt)
{
    const QList<BeatInfo> hundred = steadyBeats(100, 120.0);
    double n = 4.0;
    // One beat before the end of the list: past it by whole nominal beats.
    EXPECT_NEAR(lengthToBeats(hundred[98].position, hundred, 0.5, 0.001, n, 0.0), 2.0, 1e-9);

    // A grid that speeds up: four beats from beat 0 end on beat 4, not at 4 nominal beats.
    QList<BeatInfo> faster = steadyBeats(8, 120.0);
    for (int i = 2; i < 8; ++i)
        faster[i].position = 1.0 + (i - 2) * 0.4;
    n = 4.0;
    EXPECT_NEAR(lengthToBeats(0.0, faster, 0.5, 0.001, n, 0.0), 1.8, 1e-9);
    n = -2.0;
    EXPECT_NEAR(lengthToBeats(faster[4].position, faster, 0.5, 0.001, n, 0.0), -0.8, 1e-9);

    EXPECT_NEAR(beatOffset(1.2, faster, 0.5, 0.001), 0.5, 1e-9);
    EXPECT_NEAR(beatOffset(-0.25, faster, 0.5, 0.001), 0.5, 1e-9);
}

TEST(BeatGridTest, SnappingAndLoopSizes)
{
    const QList<BeatInfo> beats = steadyBeats(4, 120.0);
    struct Case
    {
        double at, snap, expected;
    };
    const Case cases[] = {
        {0.5 + 0.60 * 0.5, 0.25, 0.75}, // 60 % of a beat → 50 %
        {0.5 + 0.63 * 0.5, 0.25, 0.875}, // 63 % → 75 %
        {0.5 + 0.70 * 0.5, 1.0, 1.0}, // the nearest beat
        {0.5 + 0.30 * 0.5, 1.0, 0.5},
        {0.5 + 0.30 * 0.5, 0.0, 0.65}, // snapping off
        {3.0, 0.25, 3.0}, // past the list: unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        EXPECT_NEAR(snapToGrid(c.at, beats, c.snap), c.expected, 1e-12);
    }

    EXPECT_DOUBLE_EQ(nearestAutoLoopSize(0.09), 0.0625);
    EXPECT_DOUBLE_EQ(nearestAutoLoopSize(0.09375), 0.125);
    EXPECT_DOUBLE_EQ(nearestAutoLoopSize(48.0), 64.0);
    EXPECT_DOUBLE_EQ(nearestAutoLoopSize(1000.0), 64.0);

    EXPECT_DOUBLE_EQ(acceptedSnapSize(0.3), 0.25);
    EXPECT_DOUBLE_EQ(acceptedSnapSize(3.0), 1.0);
    EXPECT_DOUBLE_EQ(acceptedSnapSize(0.0), 0.0);
    EXPECT_DOUBLE_EQ(acceptedSnapSize(std::nan("")), 0.0);

    EXPECT_EQ(snapToNominalGrid(22050 + 8000, 0.0, 22050.0, false), 22050);
    EXPECT_EQ(snapToNominalGrid(22050 + 14000, 0.0, 22050.0, false), 44100);
    EXPECT_EQ(snapToNominalGrid(22050 + 14000, 0.0, 22050.0, true), 22050);

    int index = 0;
    int64_t frames = 22050 + 5000; // a quarter beat is 5512.5 frames
    ASSERT_TRUE(placeOnBeatList(beats, 44100.0, 0.25, index, frames));
    EXPECT_EQ(frames, 22050 + 5512);
    EXPECT_EQ(index, 1);
}
