#include "core/AudioRecords.h"

#include <gtest/gtest.h>

namespace {

dj::AUDIOTrackInfo trackWithSections(std::initializer_list<double> positions, float bpm, double firstBeat)
{
    dj::AUDIOTrackInfo t;
    t.media.bpm = bpm;
    t.media.firstBeat = firstBeat;
    t.media.cues.insert(0, dj::AudioCue()); // the main cue takes no part
    int number = dj::CUE_FIRST_SECTION;
    for (double p : positions) {
        dj::AudioCue c;
        c.number = number;
        c.position = p;
        t.media.cues.insert(number++, c);
    }
    return t;
}

TEST(AudioRecords, AutomixPointsSnapToPhrases)
{
    // 120 BPM: a beat is 0.5 s, a phrase 4 s, counted from the first beat at 0.5 s.
    const auto t = trackWithSections({0.5, 30.2, 60.1, 90.0}, 120.0f, 0.5);
    EXPECT_DOUBLE_EQ(t.getAutomixInPoint(), 28.5); // 30.2 s is beat 59: phrase at beat 56
    EXPECT_DOUBLE_EQ(t.getAutomixOutPoint(), 88.5); // 90.0 s is beat 179: phrase at beat 176

    const auto noTempo = trackWithSections({0.5, 30.2, 60.1, 90.0}, 0.0f, 0.5);
    EXPECT_DOUBLE_EQ(noTempo.getAutomixInPoint(), 30.2);
    EXPECT_DOUBLE_EQ(noTempo.getAutomixOutPoint(), 90.0);
}

TEST(AudioRecords, AutomixPointsNeedEnoughSections)
{
    const auto three = trackWithSections({1, 20, 40}, 120.0f, 0.0);
    EXPECT_EQ(three.getAutomixInPoint(), 0.0);
    EXPECT_DOUBLE_EQ(three.getAutomixOutPoint(), 40.0);
    const auto two = trackWithSections({1, 20}, 120.0f, 0.0);
    EXPECT_EQ(two.getAutomixOutPoint(), -1.0);
    EXPECT_EQ(dj::AUDIOTrackInfo().getAutomixOutPoint(), -1.0);
}

TEST(AudioRecords, DefaultsProducersRelyOn)
{
    const dj::AudioCue cue;
    EXPECT_EQ(cue.number, -1);
    EXPECT_EQ(cue.position, -1.0);
    EXPECT_EQ(cue.positionFrames, -1);
    EXPECT_EQ(cue.color, dj::PAD_RED);
    const dj::AUDIOLoop loop;
    EXPECT_EQ(loop.start, -1.0);
    EXPECT_EQ(loop.beats, 1.0);
    EXPECT_EQ(loop.cueNumber, -1);
    EXPECT_FALSE(loop.isActive());
    const dj::AUDIOBPMResults bpm;
    EXPECT_EQ(bpm.bpm, 90.0);
    EXPECT_TRUE(bpm.smoothing);
    EXPECT_FALSE(bpm.hasGrid());
    EXPECT_EQ(dj::SamplerPageInfo().pages, 1);
    EXPECT_EQ(dj::AUDIOPackInfo().quantizationSize, 1.0f);

    dj::AUDIOEffectLimitInfo a {1, true, 100, 2};
    dj::AUDIOEffectLimitInfo b {1, true, 900, 2};
    EXPECT_EQ(a, b); // the limit value takes no part
    EXPECT_TRUE(dj::isLoopSampleType(dj::SAMPLE_GATE_LOOP));
    EXPECT_FALSE(dj::isLoopSampleType(dj::SAMPLE_TOGGLE));
}

TEST(AudioRecords, SetBeatsSmoothsTempoRunsToFourBeatGroups)
{
    auto grid = [](std::initializer_list<double> tempos) {
        QList<dj::BeatInfo> beats;
        double position = 0.5;
        for (double bpm : tempos) {
            beats.append(dj::BeatInfo {0.0, position, bpm, 0.0f});
            position += 0.5;
        }
        return beats;
    };
    auto tempos = [](const dj::AUDIOBPMResults& r) {
        QList<double> out;
        for (const auto& b : r.beats)
            out.append(b.bpm);
        return out;
    };

    dj::AUDIOBPMResults smooth;
    // Beats 0-5 form one run (120 and 120.005 match); its mean covers the group of beat 5
    // up to beat 7; beats 8-9 form the next run.
    smooth.setBeats(grid({120, 120.005, 120, 120, 120.005, 120, 130, 130, 126, 126}), true);
    const double runMean = (120 * 4 + 120.005 * 2) / 6.0;
    const QList<double> expected {runMean, runMean, runMean, runMean, runMean, runMean, runMean, runMean, 126, 126};
    ASSERT_EQ(tempos(smooth).size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(tempos(smooth)[i], expected[i], 1e-9) << "beat " << i;
    EXPECT_TRUE(smooth.smoothing);
    EXPECT_EQ(smooth.firstBeat, 0.5);

    dj::AUDIOBPMResults linear;
    linear.setBeats(grid({100, 101, 102, 103}), false);
    EXPECT_EQ(tempos(linear), (QList<double> {100, 100, 100, 103}));
    EXPECT_FALSE(linear.smoothing);

    dj::AUDIOBPMResults empty;
    empty.firstBeat = 3.0;
    empty.setBeats({}, true);
    EXPECT_EQ(empty.firstBeat, 3.0);
    EXPECT_FALSE(empty.hasGrid());
}

} // namespace
