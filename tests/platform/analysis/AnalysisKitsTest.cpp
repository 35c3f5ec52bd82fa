#include "platform/analysis/AnalysisKits.h"

#include "AnalysisSignals.h"
#include "platform/analysis/BeatChanges.h"
#include "platform/analysis/ComplexOnsets.h"
#include "platform/analysis/ConstQSegmenter.h"
#include "platform/analysis/Ebur128Meter.h"
#include "platform/analysis/MonoDecimator.h"
#include "platform/analysis/MonoMix.h"
#include "platform/analysis/QmBeatTracker.h"
#include "platform/analysis/QmKeyDetector.h"
#include "platform/analysis/QmSectionAnalyser.h"
#include "platform/analysis/RealTransform.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <dsp/onsets/DetectionFunction.h>
#include <dsp/segmentation/cluster_segmenter.h>
#include <dsp/tempotracking/DownBeat.h>
#include <dsp/tempotracking/TempoTrackV2.h>
#include <ebur128.h>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <random>
#include <set>
#include <span>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <thread>

using namespace quvara::analysis;
using quvara::test::ClickTrack;
using quvara::test::feedPlanar;

namespace {

struct TrackedGrid
{
    int code = -1;
    float tempo = 0.0f;
    std::vector<BeatTracker::Beat> beats;
};

// Feeds a tracker's bar analysis apart from its onsets, block by block, as a parallel pass does.
struct BarsApart
{
    BeatTracker& tracker;
    int process(const float* const* channels, int frames)
    {
        const int code = tracker.processBars(channels, frames);
        return code != kKitOk ? code : tracker.process(channels, frames);
    }
};

TrackedGrid trackClicks(const ClickTrack& spec, float minBpm, float maxBpm, bool linear = true,
    std::vector<float>* signalOut = nullptr, bool barsApart = false)
{
    std::vector<float> signal = quvara::test::clickTrack(spec);
    if (signalOut)
        signal = *signalOut;
    QmBeatTracker tracker;
    TrackedGrid grid;
    EXPECT_EQ(tracker.init(spec.channels, 4096, {}, spec.sampleRate, 60.0f, 240.0f), kKitOk);
    EXPECT_EQ(tracker.setParameters({4}, minBpm, maxBpm), kKitOk);
    if (barsApart) {
        EXPECT_TRUE(tracker.splitBars());
        BarsApart both {tracker};
        EXPECT_EQ(feedPlanar(both, signal, spec.channels), kKitOk);
    } else {
        EXPECT_EQ(feedPlanar(tracker, signal, spec.channels), kKitOk);
    }
    tracker.setEndOfInput(true);
    grid.code = tracker.analyse(linear);
    grid.tempo = tracker.tempo();
    grid.beats = tracker.beats();
    return grid;
}

double nearestBeatError(const std::vector<BeatTracker::Beat>& beats, double seconds)
{
    double best = 1e9;
    for (const auto& b : beats)
        best = std::min(best, std::abs(b.seconds - seconds));
    return best;
}

} // namespace

TEST(QmBeatTrackerTest, LinearGridOfClickTracksHitsTempoAndClicks)
{
    for (double bpm : {90.0, 120.0, 128.0, 140.0, 174.0}) {
        SCOPED_TRACE(bpm);
        ClickTrack spec;
        spec.bpm = bpm;
        const TrackedGrid grid = trackClicks(spec, 60.0f, 240.0f);
        ASSERT_EQ(grid.code, kKitOk);
        ASSERT_GE(grid.beats.size(), 2u);
        const double lastClick
            = spec.firstClick + std::floor((spec.seconds - spec.firstClick) * bpm / 60.0) * 60.0 / bpm;
        const double firstError = grid.beats.front().seconds - spec.firstClick;
        const double lastError = nearestBeatError(grid.beats, lastClick);
        std::printf("clicks %.0f BPM: tempo %.4f (bound +-0.1), first beat error %.2f ms (bound 10), "
                    "last click error %.2f ms (bound 20)\n",
            bpm, grid.tempo, firstError * 1000.0, lastError * 1000.0);
        EXPECT_NEAR(grid.tempo, bpm, 0.1);
        EXPECT_NEAR(firstError, 0.0, 0.010);
        EXPECT_LE(lastError, 0.020);
    }
}

TEST(QmBeatTrackerTest, AccentedFirstClickIsTheDownbeat)
{
    ClickTrack spec;
    spec.accentBars = true;
    for (const auto& [linear, barsApart] : {std::pair {true, false}, {false, false}, {true, true}}) {
        SCOPED_TRACE(testing::Message() << "linear " << linear << ", bars apart " << barsApart);
        const TrackedGrid grid = trackClicks(spec, 60.0f, 240.0f, linear, nullptr, barsApart);
        ASSERT_EQ(grid.code, kKitOk);
        ASSERT_FALSE(grid.beats.empty());
        EXPECT_EQ(grid.beats.front().barPosition, 1);
        EXPECT_EQ(grid.beats[4].barPosition, 1);
        EXPECT_EQ(grid.beats[5].barPosition, 2);
    }
}

TEST(QmBeatTrackerTest, TempoIsFoldedIntoTheRange)
{
    ClickTrack spec;
    spec.bpm = 174.0;
    const TrackedGrid grid = trackClicks(spec, 78.0f, 156.0f);
    ASSERT_EQ(grid.code, kKitOk);
    std::printf("174 BPM in 78-156: %.4f (expected 87)\n", grid.tempo);
    EXPECT_NEAR(grid.tempo, 87.0, 0.1);
}

// The end-of-track analyses give up at whichever of their stages the check first answers
// true, and analyse in full once it no longer does.
TEST(AnalysisKitsTest, EndOfTrackAnalysesGiveUpWhenCancelled)
{
    ClickTrack spec;
    spec.seconds = 30.0;
    const std::vector<float> signal = quvara::test::clickTrack(spec);
    QmBeatTracker tracker;
    ASSERT_EQ(tracker.init(spec.channels, 4096, {}, spec.sampleRate, 60.0f, 240.0f), kKitOk);
    ASSERT_EQ(feedPlanar(tracker, signal, spec.channels), kKitOk);
    QmSectionAnalyser sections;
    ASSERT_EQ(sections.init(spec.channels, spec.sampleRate), kKitOk);
    ASSERT_EQ(feedPlanar(sections, signal, spec.channels), kKitOk);
    const struct
    {
        const char* kit;
        int stages;
        std::function<int()> analyse;
        Cancellable& target;
    } kits[] = {
        {"beats", 5, [&] { return tracker.analyse(true); }, tracker},
        {"sections", 2, [&] { return sections.analyse(0, false, 8); }, sections},
    };
    for (const auto& kit : kits) {
        for (int stage = 1; stage <= kit.stages + 1; ++stage) {
            SCOPED_TRACE(std::string(kit.kit) + " stage " + std::to_string(stage));
            int asked = 0;
            kit.target.setCancelCheck([&] { return ++asked == stage; });
            const int code = kit.analyse();
            if (stage <= kit.stages) {
                EXPECT_EQ(code, kKitCancelled);
                EXPECT_EQ(asked, stage);
            } else {
                EXPECT_EQ(code, kKitOk);
                EXPECT_EQ(asked, kit.stages);
            }
        }
    }
}

// Clicks, then chords: without beats to snap to, the sections still begin at the track's
// start (the decimator's delay once put the first one before it, and it was dropped).
TEST(AnalysisKitsTest, SectionsWithoutBeatsBeginAtTheStart)
{
    ClickTrack spec;
    spec.seconds = 40.0;
    std::vector<float> signal = quvara::test::clickTrack(spec);
    const std::vector<float> chords = quvara::test::cadence(0, false, 2.0, 40.0, spec.sampleRate);
    signal.insert(signal.end(), chords.begin(), chords.end());
    QmSectionAnalyser sections;
    ASSERT_EQ(sections.init(spec.channels, spec.sampleRate), kKitOk);
    ASSERT_EQ(feedPlanar(sections, signal, spec.channels), kKitOk);
    ASSERT_EQ(sections.analyse(0, false, 8), kKitOk);
    std::vector<SectionAnalyser::Section> found;
    ASSERT_EQ(sections.result(&found), kKitOk);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front().startSeconds, 0.0f);
    for (const auto& section : found)
        EXPECT_GE(section.startSeconds, 0.0f);
}

// Short pieces of music, where the loudest onsets are not always the beats: the grid must
// keep the tempo and sit on the beats, not between them, and where their notes start, not
// where the onset function peaks a few milliseconds on.
TEST(QmBeatTrackerTest, GroovesGetTempoAndPhase)
{
    using quvara::test::Groove;
    struct Case
    {
        const char* name;
        Groove::Style style;
        double bpm;
        double expectedBpm; // after folding into 78-156
        int beatsPerBar;
    };
    const Case cases[] = {
        {"four on the floor", Groove::FourOnTheFloor, 126.0, 126.0, 4},
        {"back beat", Groove::BackBeat, 96.0, 96.0, 4},
        {"breakbeat, halved", Groove::Breakbeat, 174.0, 87.0, 4},
        {"waltz", Groove::Waltz, 150.0, 150.0, 3},
        {"driving eighths", Groove::DrivingEighths, 100.0, 100.0, 4},
        {"shuffle", Groove::Shuffle, 120.0, 120.0, 4},
        {"driven shuffle", Groove::DrivenShuffle, 110.0, 110.0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Groove spec;
        spec.style = c.style;
        spec.bpm = c.bpm;
        std::vector<float> signal = quvara::test::groove(spec);
        QmBeatTracker tracker;
        ASSERT_EQ(tracker.init(spec.channels, 4096, {}, spec.sampleRate, 60.0f, 240.0f), kKitOk);
        ASSERT_EQ(tracker.setParameters({c.beatsPerBar}, 78.0f, 156.0f), kKitOk);
        ASSERT_EQ(feedPlanar(tracker, signal, spec.channels), kKitOk);
        tracker.setEndOfInput(true);
        // The steady grid, then the tracked beats as they come.
        for (const bool linear : {true, false}) {
            SCOPED_TRACE(linear ? "linear" : "dynamic");
            ASSERT_EQ(tracker.analyse(linear), kKitOk);
            const double period = 60.0 / c.bpm;
            std::vector<double> offsets;
            for (const auto& b : tracker.beats()) {
                if (b.seconds < spec.firstBeat || b.seconds > spec.seconds - 1.0)
                    continue;
                const double k = std::round((b.seconds - spec.firstBeat) / period);
                offsets.push_back(b.seconds - (spec.firstBeat + k * period));
            }
            ASSERT_FALSE(offsets.empty());
            std::nth_element(offsets.begin(), offsets.begin() + long(offsets.size() / 2), offsets.end());
            const double offset = offsets[offsets.size() / 2];
            const double tempoError = tracker.tempo() / c.expectedBpm - 1.0;
            std::printf("%s, %s: tempo %.3f BPM, error %+.2f %% (bound 1 %%); median grid offset %+.1f ms (bound 8, "
                        "off-beat at %.0f)\n",
                c.name, linear ? "linear" : "dynamic", tracker.tempo(), tempoError * 100.0, offset * 1000.0,
                period * 500.0);
            EXPECT_LE(std::abs(tempoError), 0.01);
            EXPECT_LE(std::abs(offset), 0.008);
        }
    }
}

// Input with no clear beat, or one that moves: no result or a grid of sane density, in the
// range asked for.
TEST(QmBeatTrackerTest, HardInputGivesNoGridOrASaneOne)
{
    constexpr int kRate = 44100;
    const auto burst = [](std::vector<float>& stereo, double at) {
        const size_t start = size_t(at * kRate);
        for (size_t i = 0; i < size_t(0.02 * kRate) && 2 * (start + i) + 1 < stereo.size(); ++i) {
            const double t = double(i) / kRate;
            const float v = float(0.5 * std::exp(-t * 250.0) * std::sin(2.0 * std::numbers::pi * 1000.0 * t));
            stereo[2 * (start + i)] = stereo[2 * (start + i) + 1] = v;
        }
    };
    std::mt19937 random(7);
    std::normal_distribution<float> gaussian(0.0f, 0.2f);
    std::vector<float> noise(size_t(30 * kRate) * 2);
    for (float& v : noise)
        v = gaussian(random);
    std::vector<float> singleClick(size_t(30 * kRate) * 2, 0.0f);
    burst(singleClick, 12.0);
    // 120 BPM speeding up by 5 % over a minute.
    std::vector<float> drifting(size_t(60 * kRate) * 2, 0.0f);
    for (double t = 0.2; t < 59.5; t += 0.5 / (1.0 + 0.05 * t / 60.0))
        burst(drifting, t);
    quvara::test::Groove shortSpec;
    shortSpec.seconds = 10.0;
    quvara::test::Groove grooveSpec;
    std::vector<float> ambientFirst = quvara::test::cadence(0, false, 4.0, 30.0, kRate);
    const std::vector<float> groove = quvara::test::groove(grooveSpec);
    ambientFirst.insert(ambientFirst.end(), groove.begin(), groove.end());
    const struct
    {
        const char* name;
        std::vector<float> signal;
    } cases[] = {
        {"white noise", noise},
        {"a single click", singleClick},
        {"drifting 5 %", drifting},
        {"ten seconds", quvara::test::groove(shortSpec)},
        {"ambient first", ambientFirst},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool linear : {true, false}) {
            QmBeatTracker tracker;
            ASSERT_EQ(tracker.init(2, 4096, {}, kRate, 60.0f, 240.0f), kKitOk);
            ASSERT_EQ(tracker.setParameters({4}, 78.0f, 156.0f), kKitOk);
            ASSERT_EQ(feedPlanar(tracker, c.signal, 2), kKitOk);
            tracker.setEndOfInput(true);
            const int code = tracker.analyse(linear);
            ASSERT_TRUE(code == kKitOk || code == kKitNoResult) << code;
            if (code != kKitOk)
                continue;
            const auto beats = tracker.beats();
            ASSERT_GE(beats.size(), 2u);
            double shortest = 1e9, longest = 0.0;
            for (size_t i = 1; i < beats.size(); ++i) {
                shortest = std::min(shortest, double(beats[i].seconds - beats[i - 1].seconds));
                longest = std::max(longest, double(beats[i].seconds - beats[i - 1].seconds));
            }
            std::printf("%s (%s): tempo %.2f, beat gaps %.3f-%.3f s (bounds 0.2-1.5)\n", c.name,
                linear ? "linear" : "dynamic", tracker.tempo(), shortest, longest);
            EXPECT_GE(shortest, 60.0 / 300.0);
            EXPECT_LE(longest, 60.0 / 40.0);
            if (linear) {
                EXPECT_GE(tracker.tempo(), 78.0f);
                EXPECT_LE(tracker.tempo(), 156.0f);
            }
        }
    }
}

TEST(QmBeatTrackerTest, NonFiniteSamplesCountAsSilence)
{
    ClickTrack spec;
    std::vector<float> signal = quvara::test::clickTrack(spec);
    for (size_t i = 7; i < signal.size(); i += 9973)
        if (signal[i] == 0.0f)
            signal[i] = (i % 2) ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    const TrackedGrid grid = trackClicks(spec, 60.0f, 240.0f, true, &signal);
    ASSERT_EQ(grid.code, kKitOk);
    EXPECT_NEAR(grid.tempo, 120.0, 0.1);
}

TEST(QmBeatTrackerTest, RefusesWhatItCannotTrack)
{
    struct Case
    {
        int rate;
        float minBpm, maxBpm;
        std::vector<int> beatsPerBar;
        int code;
    };
    const Case cases[] = {
        {8000, 60, 240, {}, kKitBadRate},
        {44100, 30, 240, {}, kKitBadParameter},
        {44100, 60, 260, {}, kKitBadParameter},
        {44100, 120, 120, {}, kKitBadParameter},
        {44100, 60, 240, {11}, kKitBadParameter},
        {44100, 60, 240, {0}, kKitBadParameter},
        {11025, 40, 250, {1}, kKitOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        QmBeatTracker tracker;
        EXPECT_EQ(tracker.init(2, 4096, c.beatsPerBar, c.rate, c.minBpm, c.maxBpm), c.code);
    }
    // Silence and too little input find no beats.
    QmBeatTracker tracker;
    ASSERT_EQ(tracker.init(2, 4096, {}, 44100, 60, 240), kKitOk);
    EXPECT_EQ(feedPlanar(tracker, std::vector<float>(44100 * 2 * 10, 0.0f), 2), kKitOk);
    EXPECT_EQ(tracker.analyse(true), kKitNoResult);
    EXPECT_TRUE(tracker.beats().empty());
}

// The beats tracked along a period path are the library's to the bit: on onsets of weak pulses
// in strong noise (close choices), along a path of whole periods that changes now and then, the same path scaled (as the
// tracker's second pass scales it), and a path shorter than the onsets' last period.
TEST(QmBeatTrackerTest, TracksTheLibrarysBeats)
{
    std::mt19937 random(17);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    constexpr size_t kFrames = 6000;
    std::vector<double> df(kFrames);
    for (size_t i = 0; i < kFrames; ++i)
        df[i] = (i % 43 == 0 ? 0.1 : 0.0) + uniform(random);
    std::vector<double> steps(kFrames);
    double period = 43.0;
    for (size_t i = 0; i < kFrames; ++i) {
        if (i % 512 == 0 && uniform(random) < 0.4)
            period = std::round(36.0 + 14.0 * uniform(random));
        steps[i] = period;
    }
    std::vector<double> scaled = steps;
    for (double& p : scaled)
        p *= 0.7371;
    std::vector<double> late = steps;
    late.back() = double(kFrames) + 100.0;
    for (const auto* path : {&steps, &scaled}) {
        std::vector<double> library, ours;
        TempoTrackV2(44100.0f / 4, 128).calculateBeats(df, *path, library);
        trackBeats(df, *path, ours);
        ASSERT_GT(library.size(), 50u);
        EXPECT_EQ(ours, library);
    }
    std::vector<double> ours;
    trackBeats(df, late, ours);
    EXPECT_FALSE(ours.empty());
}

// The period path is the library's to the bit, from either build of the autocorrelation: weak
// pulses in strong noise (close choices) whose period jumps now and then, a steady one, onsets
// of just two windows and of one.
TEST(QmBeatTrackerTest, FindsTheLibrarysPeriodPath)
{
    std::mt19937 random(23);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const auto onsets = [&](size_t frames, bool jumps) {
        std::vector<double> df(frames);
        int period = 43;
        for (size_t i = 0; i < frames; ++i) {
            if (jumps && i % 700 == 0)
                period = 30 + int(40.0 * uniform(random));
            df[i] = (i % size_t(period) == 0 ? 0.3 : 0.0) + uniform(random);
        }
        return df;
    };
    for (const auto& [frames, jumps] : {std::pair {size_t(9000), true}, {size_t(5000), false}, {size_t(700), false},
             {size_t(600), false}}) {
        SCOPED_TRACE(std::to_string(frames) + (jumps ? " frames, jumping" : " frames"));
        const std::vector<double> df = onsets(frames, jumps);
        std::vector<double> library(df.size(), 0.0), ours(df.size(), 0.0), tempi;
        TempoTrackV2(44100.0f / 4, 128).calculateBeatPeriod(df, library, tempi);
        // Both builds of the autocorrelation (256-bit vectors where the processor has them).
        const bool processorWide = wideVectors().load();
        for (const bool wide : {false, processorWide}) {
            wideVectors() = wide;
            std::fill(ours.begin(), ours.end(), 0.0);
            beatPeriods(df, ours);
            EXPECT_EQ(ours, library) << (wide ? "wide" : "narrow");
        }
        wideVectors() = processorWide;
    }
}

TEST(QmKeyDetectorTest, CadencesGiveTheirKeys)
{
    struct Case
    {
        const char* name;
        int tonic;
        bool minor;
    };
    const Case cases[] = {{"C major", 0, false}, {"A minor", 9, true}, {"F# major", 6, false}, {"Eb minor", 3, true},
        {"G major", 7, false}, {"B minor", 11, true}, {"E major", 4, false}, {"G minor", 7, true},
        {"Ab major", 8, false}, {"F minor", 5, true}, {"D major", 2, false}, {"C# minor", 1, true}};
    // I-IV-V-I and i-iv-v-i in triads, and the cadence with a dominant seventh (V7 in minor
    // too), two seconds a chord.
    const std::vector<std::vector<int>> majorTriads = {{0, 4, 7}, {5, 9, 12}, {7, 11, 14}, {0, 4, 7}};
    const std::vector<std::vector<int>> minorTriads = {{0, 3, 7}, {5, 8, 12}, {7, 10, 14}, {0, 3, 7}};
    const auto keyOf = [](const std::vector<float>& signal, int rate, KeyDetector::Result* result) {
        QmKeyDetector detector;
        EXPECT_EQ(detector.init(2, rate), kKitOk);
        EXPECT_EQ(feedPlanar(detector, signal, 2), kKitOk);
        return detector.result(0, result);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& triads = c.minor ? minorTriads : majorTriads;
        for (const auto& signal : {quvara::test::progression(c.tonic, triads, 2.0, 16.0, 44100),
                 quvara::test::cadence(c.tonic, c.minor, 2.0, 16.0, 44100)}) {
            KeyDetector::Result result;
            ASSERT_EQ(keyOf(signal, 44100, &result), kKitOk);
            EXPECT_EQ(result.tonic, c.tonic);
            EXPECT_EQ(result.mode, c.minor ? 1 : 0);
            EXPECT_GT(result.keyStrength, 0.0f);
        }
    }
    // Every way to the key's rate, with the first few cadences: two further halvings of the
    // shared mix (22,050), one (44,100 and 48,000), none (96,000), and the full mix at a rate
    // the shared one overshoots.
    struct Rate
    {
        int rate;
        size_t cases;
    };
    for (const Rate& r : {Rate {48000, 4}, Rate {22050, 2}, Rate {96000, 2}, Rate {192000, 1}})
        for (const Case& c : std::span(cases, r.cases)) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(r.rate));
            KeyDetector::Result result;
            ASSERT_EQ(keyOf(quvara::test::cadence(c.tonic, c.minor, 2.0, 16.0, r.rate), r.rate, &result), kKitOk);
            EXPECT_EQ(result.tonic, c.tonic);
            EXPECT_EQ(result.mode, c.minor ? 1 : 0);
        }
}

// Silence, noise and a pattern of snare and hats have no key: none is made up for them.
TEST(QmKeyDetectorTest, TracksWithoutATonalCentreHaveNoKey)
{
    constexpr int kRate = 44100;
    std::vector<float> noise(size_t(kRate) * 2 * 20);
    uint32_t seed = 12345;
    for (float& v : noise) {
        seed = seed * 1664525u + 1013904223u;
        v = 0.3f * (float(seed >> 8) / float(1u << 24) - 0.5f);
    }
    // At 124 BPM: a noise snare on beats 2 and 4 and a noise hat on every eighth, none of
    // them holding a pitch.
    std::vector<float> drums(size_t(kRate) * 2 * 20);
    constexpr double kBeat = 60.0 / 124.0;
    for (size_t i = 0; i < drums.size() / 2; ++i) {
        const double t = double(i) / kRate;
        const double inBeat = std::fmod(t, kBeat);
        const double inEighth = std::fmod(t, kBeat / 2);
        const bool backbeat = int(t / kBeat) % 2 == 1;
        seed = seed * 1664525u + 1013904223u;
        const double hiss = double(seed >> 8) / double(1u << 24) - 0.5;
        const double snare = backbeat ? hiss * std::exp(-inBeat * 18) : 0.0;
        const double hat = hiss * std::exp(-inEighth * 60) * 0.3;
        drums[2 * i] = drums[2 * i + 1] = float(0.4 * snare + hat);
    }
    struct Case
    {
        const char* name;
        std::vector<float> signal;
    };
    const Case cases[] = {
        {"silence", std::vector<float>(size_t(kRate) * 2 * 10, 0.0f)}, {"white noise", noise}, {"snare and hats", drums}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QmKeyDetector detector;
        ASSERT_EQ(detector.init(2, kRate), kKitOk);
        ASSERT_EQ(feedPlanar(detector, c.signal, 2), kKitOk);
        KeyDetector::Result none;
        EXPECT_EQ(detector.result(0, &none), kKitNoResult)
            << "tonic " << none.tonic << " mode " << none.mode << " strength " << none.keyStrength;
    }
}

// Key modes are kept from one track for the next: a track gives the same key, strength and
// margin after another track (of another key, cut off mid-frame) as it gave before it.
TEST(QmKeyDetectorTest, ATrackAfterAnotherGivesWhatItGaveBefore)
{
    const auto analyse = [](const std::vector<float>& signal) {
        QmKeyDetector detector;
        EXPECT_EQ(detector.init(2, 44100), kKitOk);
        EXPECT_EQ(feedPlanar(detector, signal, 2), kKitOk);
        KeyDetector::Result result;
        EXPECT_EQ(detector.result(0, &result), kKitOk);
        return result;
    };
    const std::vector<float> track = quvara::test::cadence(2, false, 4.0, 12.0, 44100);
    std::vector<float> other = quvara::test::cadence(8, true, 4.0, 9.0, 44100);
    other.resize(other.size() - 2 * 1234);
    const KeyDetector::Result before = analyse(track);
    analyse(other);
    const KeyDetector::Result after = analyse(track);
    EXPECT_EQ(after.tonic, before.tonic);
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(after.keyStrength, before.keyStrength);
    EXPECT_EQ(after.margin, before.margin);
}

namespace {

std::vector<float> sineDbfs(double dbfs, double seconds, int channels, int rate = 48000)
{
    const double amplitude = std::pow(10.0, dbfs / 20.0);
    const size_t frames = size_t(seconds * rate);
    std::vector<float> out(frames * size_t(channels));
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[i * size_t(channels) + size_t(c)]
                = float(amplitude * std::sin(2.0 * std::numbers::pi * 1000.0 * double(i) / rate));
    return out;
}

float measure(const std::vector<float>& signal, int channels, int rate = 48000)
{
    Ebur128Meter meter;
    EXPECT_EQ(meter.init(rate, channels, (long long)(signal.size()) / channels, 4096, -70, -10, -20), kKitOk);
    EXPECT_EQ(feedPlanar(meter, signal, channels), kKitOk);
    return meter.loudness();
}

} // namespace

TEST(Ebur128MeterTest, ReadsProgrammeLoudness)
{
    const float at20 = measure(sineDbfs(-20, 20, 2), 2);
    const float at23 = measure(sineDbfs(-23, 20, 2), 2);
    std::vector<float> gated = sineDbfs(-36, 10, 2);
    const auto middle = sineDbfs(-23, 60, 2);
    gated.insert(gated.end(), middle.begin(), middle.end());
    const auto tail = sineDbfs(-36, 10, 2);
    gated.insert(gated.end(), tail.begin(), tail.end());
    const float gatedValue = measure(gated, 2);
    const float mono = measure(sineDbfs(-20, 20, 1), 1);
    std::printf("loudness: -20 dBFS %.3f, -23 dBFS %.3f, gated %.3f, mono -20 dBFS %.3f LUFS (bound +-0.1)\n", at20,
        at23, gatedValue, mono);
    EXPECT_NEAR(at20, -20.0, 0.1);
    EXPECT_NEAR(at23, -23.0, 0.1);
    EXPECT_NEAR(gatedValue, -23.0, 0.1);
    EXPECT_NEAR(mono, at20, 0.01);
    EXPECT_EQ(measure(std::vector<float>(48000 * 2 * 5, 0.0f), 2), -10.0f);
}

// The meter filters and gates mono and stereo itself at rates whose 100 ms are whole frames: it
// must read what the library's own programme loudness reads, whatever blocks it is fed, on
// music whose level moves across both gates, mono and stereo at several rates, and where the
// library filters (six channels) or gates (a rate of fractional 100 ms) itself.
TEST(Ebur128MeterTest, ReadsWhatTheLibrarysOwnGatingReads)
{
    struct Case
    {
        int rate;
        int channels;
        int blockFrames;
    };
    for (const Case c : {Case {44100, 2, 4096}, Case {44100, 2, 1000}, Case {48000, 1, 777}, Case {22050, 1, 4096},
             Case {96000, 2, 333}, Case {48000, 6, 4096}, Case {11025, 2, 4096}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels, blocks of " << c.blockFrames);
        // Noise whose level steps every 0.37 s through loud, quiet, below the relative gate,
        // below the absolute gate and silence; 40.05 s, so the last block is incomplete.
        const std::array<double, 6> levels {0.5, 0.15, 0.02, 0.0002, 0.0, 0.3};
        std::minstd_rand noise(7);
        std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
        const size_t frames = size_t(40.05 * c.rate);
        std::vector<float> signal(frames * size_t(c.channels));
        for (size_t i = 0; i < frames; ++i)
            for (int ch = 0; ch < c.channels; ++ch)
                signal[i * size_t(c.channels) + size_t(ch)]
                    = float(levels[size_t(double(i) / (0.37 * c.rate)) % levels.size()] * uniform(noise));
        ebur128_state* reference = ebur128_init(unsigned(c.channels), unsigned(c.rate), EBUR128_MODE_I);
        ASSERT_NE(reference, nullptr);
        if (c.channels == 1)
            ebur128_set_channel(reference, 0, EBUR128_DUAL_MONO);
        ASSERT_EQ(ebur128_add_frames_float(reference, signal.data(), frames), EBUR128_SUCCESS);
        double expected = 0.0;
        ASSERT_EQ(ebur128_loudness_global(reference, &expected), EBUR128_SUCCESS);
        ebur128_destroy(&reference);
        Ebur128Meter meter;
        ASSERT_EQ(meter.init(c.rate, c.channels, (long long)frames, 4096, -70, -10, -20), kKitOk);
        ASSERT_EQ(feedPlanar(meter, signal, c.channels, c.blockFrames), kKitOk);
        const float read = meter.loudness();
        std::printf(
            "%d Hz, %d channels: library %.6f, meter %.6f LUFS (bound +-0.0001)\n", c.rate, c.channels, expected, read);
        EXPECT_NEAR(read, expected, 1e-4);
    }
}

TEST(Ebur128MeterTest, NonFiniteSamplesCountAsZeroAndTheLargestFiniteOnesCount)
{
    // Bad samples in every place of a vector of frames and in the tail of a block; the same
    // loudness as zeros there, in both vector builds. The largest finite sample is kept.
    const bool processorWide = wideVectors().load();
    constexpr float kBad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity()};
    for (const int channels : {1, 2})
        for (const bool wide : {false, processorWide}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, wide " << wide);
            wideVectors() = wide;
            std::vector<float> zeroed = sineDbfs(-20, 3, channels, 44100);
            std::vector<float> bad = zeroed, largest = zeroed;
            for (size_t i = 0; i < zeroed.size(); i += 997) {
                zeroed[i] = largest[i] = 0.0f;
                bad[i] = kBad[(i / 997) % 3];
            }
            largest[4410 * size_t(channels) + 1] = std::numeric_limits<float>::max();
            const float expected = measure(zeroed, channels, 44100);
            const float read = measure(bad, channels, 44100);
            EXPECT_EQ(std::memcmp(&read, &expected, sizeof read), 0) << read << " against " << expected;
            EXPECT_GT(measure(largest, channels, 44100), expected + 10.0f);
        }
    wideVectors() = processorWide;
}

TEST(Ebur128MeterTest, RefusesZeroSizesAndOtherGates)
{
    Ebur128Meter meter;
    EXPECT_EQ(meter.init(48000, 2, 0, 4096, -70, -10, -20), kKitZeroSize);
    EXPECT_EQ(meter.init(0, 2, 100, 4096, -70, -10, -20), kKitZeroSize);
    EXPECT_EQ(meter.init(48000, 2, 100, 4096, -60, -10, -20), kKitBadParameter);
    EXPECT_EQ(meter.loudness(), -10.0f);
}

namespace {

struct LibrarySegmenter : ClusterMeltSegmenter
{
    using ClusterMeltSegmenter::ClusterMeltSegmenter;
    const std::vector<std::vector<double>>& extractedFeatures() const { return features; }
    void takeFeatures(const std::vector<std::vector<double>>& f) { features = f; }
};

// An HMM's parameters, copied out of the library's model and back into one.
struct ModelCopy
{
    std::vector<double> p0;
    std::vector<std::vector<double>> a, mu, cov;
    explicit ModelCopy(const model_t& m)
    {
        p0.assign(m.p0, m.p0 + m.N);
        for (int i = 0; i < m.N; ++i) {
            a.emplace_back(m.a[i], m.a[i] + m.N);
            mu.emplace_back(m.mu[i], m.mu[i] + m.L);
        }
        for (int d = 0; d < m.L; ++d)
            cov.emplace_back(m.cov[d], m.cov[d] + m.L);
    }
    void into(model_t& m) const
    {
        std::copy(p0.begin(), p0.end(), m.p0);
        for (int i = 0; i < m.N; ++i) {
            std::copy(a[size_t(i)].begin(), a[size_t(i)].end(), m.a[i]);
            std::copy(mu[size_t(i)].begin(), mu[size_t(i)].end(), m.mu[i]);
        }
        for (int d = 0; d < m.L; ++d)
            std::copy(cov[size_t(d)].begin(), cov[size_t(d)].end(), m.cov[d]);
    }
};

double largestRelativeDifference(const std::vector<std::vector<double>>& x, const std::vector<std::vector<double>>& y)
{
    double worst = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
        for (size_t j = 0; j < x[i].size(); ++j)
            worst = std::max(worst, std::abs(x[i][j] - y[i][j]) / std::max(1e-12, std::abs(y[i][j])));
    return worst;
}

} // namespace

// The section HMM trained with our observation likelihoods is the library's: from the same
// starting model, on features of a few states of different means, the trained means,
// covariance and transitions agree to rounding and decode to the same states.
TEST(ConstQSegmenterTest, TrainsTheLibrarysModel)
{
    constexpr int kFrames = 400, kLength = 21, kStates = 20;
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<std::vector<double>> centres(5, std::vector<double>(kLength));
    for (auto& centre : centres)
        for (double& v : centre)
            v = 4.0 * noise(random);
    std::vector<std::vector<double>> data(kFrames, std::vector<double>(kLength));
    std::vector<double*> x;
    for (size_t t = 0; t < data.size(); ++t) {
        const auto& centre = centres[(t / 37) % centres.size()];
        for (size_t d = 0; d < size_t(kLength); ++d)
            data[t][d] = centre[d] + noise(random);
        x.push_back(data[t].data());
    }
    model_t* library = hmm_init(x.data(), kFrames, kLength, kStates);
    model_t* ours = hmm_init(x.data(), kFrames, kLength, kStates);
    ModelCopy(*library).into(*ours);
    hmm_train(x.data(), kFrames, library);
    trainHmm(x.data(), kFrames, ours);
    const ModelCopy a(*library), b(*ours);
    std::vector<int> libraryStates(kFrames), ourStates(kFrames);
    viterbi_decode(x.data(), kFrames, library, libraryStates.data());
    viterbi_decode(x.data(), kFrames, ours, ourStates.data());
    hmm_close(library);
    hmm_close(ours);
    const double worst = std::max({largestRelativeDifference(b.mu, a.mu), largestRelativeDifference(b.cov, a.cov),
        largestRelativeDifference(b.a, a.a)});
    std::printf("trained HMM: largest relative difference from the library's %.3g (bound 1e-6)\n", worst);
    EXPECT_LT(worst, 1e-6);
    EXPECT_EQ(ourStates, libraryStates);
}

// The HMM's covariance inverse takes the place of the library's own (which keeps every call's
// pivots, tens of megabytes over a library analysed again and again), for the library's
// callers too, and gives its values bit for bit: inverse and determinant, on matrices of
// every size the segmenter may use, below and above the size from which the library takes
// the determinant's product in two lanes.
TEST(ConstQSegmenterTest, CovarianceInverseIsTheLibrarysBitForBit)
{
    using Invert = void (*)(double**, int, double**, double*);
    void* library = dlopen("libqm-dsp.so.0", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr);
    const auto libraryInvert = reinterpret_cast<Invert>(dlsym(library, "invert"));
    ASSERT_NE(libraryInvert, nullptr);
    EXPECT_NE(libraryInvert, Invert(&invert)) << "the library's own inverse is the one its callers reach";
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0.0, 1.0);
    int differing = 0;
    for (int trial = 0; trial < 200; ++trial) {
        const int size = 2 + trial % 23;
        const double scale = trial % 3 == 0 ? 1e-3 : 1.0;
        std::vector<std::vector<double>> cov(size_t(size), std::vector<double>(size_t(size), 0.0));
        auto theirs = cov, ours = cov;
        std::vector<double*> c, t, o;
        for (int i = 0; i < size; ++i) {
            for (double& v : cov[size_t(i)])
                v = scale * noise(random);
            c.push_back(cov[size_t(i)].data());
            t.push_back(theirs[size_t(i)].data());
            o.push_back(ours[size_t(i)].data());
        }
        double theirDet = 0.0, ourDet = 0.0;
        {
#if defined(__SANITIZE_ADDRESS__)
            __lsan::ScopedDisabler ignored; // the library's own leak, met here on purpose
#endif
            libraryInvert(c.data(), size, t.data(), &theirDet);
        }
        invert(c.data(), size, o.data(), &ourDet);
        if (std::memcmp(&theirDet, &ourDet, sizeof(double)) != 0 || theirs != ours)
            ++differing;
    }
    EXPECT_EQ(differing, 0) << "of 200 matrices";
}

// The clustering of state histograms assigns what the library's assigns, from the same random
// start: histograms of a few frames' states drawn from overlapping state sets, at several
// cluster counts and neighbourhoods.
TEST(ConstQSegmenterTest, ClustersAsTheLibraryClusters)
{
    constexpr int kFrames = 500, kStates = 20, kWindow = 5;
    std::mt19937 random(21);
    std::vector<int> states(kFrames);
    // Runs of 20-60 frames, each drawing from six states of a sliding set.
    int base = 0, left = 0;
    for (int t = 0; t < kFrames; ++t) {
        if (left-- <= 0) {
            base = int(random() % 14);
            left = 20 + int(random() % 40);
        }
        states[size_t(t)] = base + int(random() % 6);
    }
    std::vector<double> histograms(size_t(kFrames) * kStates);
    create_histograms(states.data(), kFrames, kStates, kWindow, histograms.data());
    std::vector<double> schedule(20, 100.0);
    for (size_t i = 1; i < schedule.size(); ++i)
        schedule[i] = 0.7 * schedule[i - 1];
    for (const auto& [clusters, neighbourhood] : {std::pair {4, 7}, std::pair {6, 7}, std::pair {10, 20}}) {
        SCOPED_TRACE(clusters);
        std::vector<int> library(kFrames), ours(kFrames);
        srand(unsigned(clusters));
        cluster_melt(histograms.data(), kStates, kFrames, schedule.data(), int(schedule.size()), clusters,
            neighbourhood, library.data());
        srand(unsigned(clusters));
        clusterMelt(histograms.data(), kStates, kFrames, schedule.data(), int(schedule.size()), clusters,
            neighbourhood, ours.data());
        EXPECT_EQ(ours, library);
        EXPECT_GT(std::set<int>(library.begin(), library.end()).size(), 1u);
    }
}

// Segmenting the same features gives the library's sections: the HMM starts from a seed of
// the clock's second, so each pair is segmented within one second, started just after the
// second turns (and tried again when a busy machine makes it take longer).
TEST(ConstQSegmenterTest, SegmentsAsTheLibrarySegments)
{
    ClusterMeltSegmenterParams params;
    params.featureType = FEATURE_TYPE_CONSTQ;
    params.hopSize = 0.6;
    params.windowSize = 0.6;
    params.histogramLength = 5;
    params.neighbourhoodLimit = 7;
    params.nHMMStates = 20;
    constexpr int kRate = 11025;
    // Two minutes of cadences in keys changing every 15 s, some coming back, in noise.
    std::vector<float> music;
    for (const int tonic : {0, 7, 0, 5, 2, 9, 7, 4}) {
        const std::vector<float> part = quvara::test::cadence(tonic, tonic % 2 == 1, 2.0, 15.0, kRate);
        music.insert(music.end(), part.begin(), part.end());
    }
    std::mt19937 random(9);
    std::normal_distribution<double> noise(0.0, 0.1);
    bool compared = false;
    for (int attempt = 0; attempt < 8 && !compared; ++attempt) {
        ConstQSegmenter ours(params);
        LibrarySegmenter library(params);
        ours.initialise(kRate);
        library.initialise(kRate);
        const int window = ours.getWindowsize();
        std::vector<double> frame(static_cast<size_t>(window));
        for (size_t start = 0; start + size_t(window) <= music.size() / 2; start += size_t(window)) {
            for (size_t i = 0; i < frame.size(); ++i)
                frame[i] = double(music[2 * (start + i)]) + noise(random);
            ours.extractFeatures(frame.data(), window);
        }
        library.takeFeatures(ours.extractedFeatures());
        for (const time_t now = std::time(nullptr); std::time(nullptr) == now;)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const time_t before = std::time(nullptr);
        const auto started = std::chrono::steady_clock::now();
        library.segment(6);
        ours.segment(6);
        std::printf("both segmentations took %.0f ms (within the second they started in: tried again otherwise)\n",
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        if (std::time(nullptr) != before)
            continue;
        compared = true;
        const auto& a = library.getSegmentation().segments;
        const auto& b = ours.getSegmentation().segments;
        std::printf("sections: library %zu, ours %zu\n", a.size(), b.size());
        ASSERT_EQ(a.size(), b.size());
        EXPECT_GT(a.size(), 1u);
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].start, b[i].start) << i;
            EXPECT_EQ(a[i].type, b[i].type) << i;
        }
    }
    EXPECT_TRUE(compared);
}

// The section features through the banded kernel agree with the library's own extraction,
// at the rates the pass feeds (its decimated mix of 44.1 and 48 kHz tracks, and 16 kHz from
// 32 kHz) and at one the library decimates itself (the fallback); the first rate again takes
// the kernel kept from its first segmenter.
TEST(ConstQSegmenterTest, FeaturesMatchTheLibrarysExtraction)
{
    for (const int rate : {11025, 12000, 16000, 44100, 11025}) {
        SCOPED_TRACE(rate);
        ClusterMeltSegmenterParams params;
        params.featureType = FEATURE_TYPE_CONSTQ;
        params.hopSize = 0.6;
        params.windowSize = 0.6;
        ConstQSegmenter ours(params);
        LibrarySegmenter library(params);
        ours.initialise(rate);
        library.initialise(rate);
        ASSERT_EQ(ours.getWindowsize(), library.getWindowsize());
        const int window = ours.getWindowsize();
        const std::vector<float> music = quvara::test::cadence(7, false, 2.0, 6.0, rate);
        std::mt19937 random(5);
        std::normal_distribution<double> noise(0.0, 0.05);
        std::vector<double> frame(static_cast<size_t>(window));
        for (size_t start = 0; start + size_t(window) <= music.size() / 2; start += size_t(window)) {
            for (size_t i = 0; i < frame.size(); ++i)
                frame[i] = double(music[2 * (start + i)]) + noise(random);
            ours.extractFeatures(frame.data(), window);
            library.extractFeatures(frame.data(), window);
        }
        const auto& a = ours.extractedFeatures();
        const auto& b = library.extractedFeatures();
        ASSERT_EQ(a.size(), b.size());
        ASSERT_FALSE(a.empty());
        double worst = 0.0;
        for (size_t f = 0; f < a.size(); ++f) {
            ASSERT_EQ(a[f].size(), b[f].size());
            for (size_t k = 0; k < a[f].size(); ++k)
                worst = std::max(worst, std::abs(a[f][k] - b[f][k]) / std::max(1e-12, std::abs(b[f][k])));
        }
        std::printf("section features at %d Hz: %zu frames, largest relative difference %.3g (bound 1e-9)\n", rate,
            a.size(), worst);
        EXPECT_LT(worst, 1e-9);
    }
}

// The bar analysis' spectral differences are the library's, and made in stretches on helper
// threads they are those of one call, at the joins too, and so are the downbeats decided from
// them: on bursts of noise of random level and colour, for beat lists from one stretch to
// four, bars of two to six.
TEST(BeatChangesTest, StretchesOnHelpersGiveWhatOneCallGives)
{
    constexpr float kRate = 2756.25f;
    constexpr size_t kStep = 32;
    constexpr size_t kBlocksPerBurst = 43; // about half a second
    DownBeat whole(kRate, 1, kStep);
    std::mt19937 random(11);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    std::uniform_real_distribution<float> level(0.05f, 0.8f);
    std::vector<float> block(kStep);
    float gain = 0.0f, smoothing = 0.0f, last = 0.0f;
    for (size_t b = 0; b < 36000; ++b) {
        if (b % kBlocksPerBurst == 0) {
            gain = level(random);
            smoothing = level(random);
        }
        for (float& x : block)
            x = last = smoothing * last + (1.0f - smoothing) * gain * noise(random);
        whole.pushAudioBlock(block.data());
    }
    std::uniform_int_distribution<int> count(20, 700), bar(2, 6);
    std::uniform_real_distribution<double> gap(35.0, 50.0);
    int split = 0;
    double worst = 0.0;
    for (int trial = 0; trial < 30; ++trial) {
        std::vector<double> beats {5.0};
        for (int i = count(random); i > 1; --i)
            beats.push_back(beats.back() + gap(random));
        const int beatsPerBar = bar(random);
        SCOPED_TRACE(testing::Message() << beats.size() << " beats, " << beatsPerBar << " to the bar");
        const std::vector<double> once = beatChanges(whole, kRate, kStep, 1, beats);
        ASSERT_EQ(once.size(), beats.size() - 2);
        EXPECT_EQ(beatChanges(whole, kRate, kStep, 4, beats), once);
        std::vector<int> library;
        size_t length = 0;
        const float* audio = whole.getBufferedAudio(length);
        whole.setBeatsPerBar(beatsPerBar);
        whole.findDownBeats(audio, length, beats, library);
        std::vector<double> libraryChanges;
        whole.getBeatSD(libraryChanges);
        ASSERT_EQ(libraryChanges.size(), once.size());
        for (size_t i = 0; i < once.size(); ++i)
            worst = std::max(worst, std::abs(once[i] - libraryChanges[i]) / std::max(1e-12, std::abs(libraryChanges[i])));
        EXPECT_EQ(downbeatsOf(whole, kRate, kStep, 1, beats, beatsPerBar), library);
        EXPECT_EQ(downbeatsOf(whole, kRate, kStep, 4, beats, beatsPerBar), library);
        split += beats.size() > 129;
    }
    EXPECT_GE(split, 20) << "lists long enough for helpers";
    // Our spectra and divergences are the library's, to rounding.
    std::printf("largest relative difference from the library's %.3g (bound 1e-12)\n", worst);
    EXPECT_LT(worst, 1e-12);
}

// Our complex spectral difference gives the library's detection function's values to
// rounding, through digital silence (its phases are arc tangents of zeros), steady tones
// (each value a small difference of large ones) and noise of changing level.
TEST(ComplexOnsetsTest, ValuesAreTheLibrarysToRounding)
{
    constexpr int kLength = 256, kStep = 128;
    DFConfig config {};
    config.stepSize = kStep;
    config.frameLength = kLength;
    config.DFType = DF_COMPLEXSD;
    config.dbRise = 3.0;
    config.adaptiveWhitening = false;
    config.whiteningRelaxCoeff = -1.0;
    config.whiteningFloor = -1.0;
    DetectionFunction library(config);
    ComplexOnsets ours(kLength);
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<double> signal(11025 * 6, 0.0);
    for (size_t i = 0; i < signal.size(); ++i) {
        const double t = double(i) / 11025.0;
        const int second = int(t);
        if (second == 1 || second == 4)
            signal[i] = 0.5 * std::sin(2.0 * std::numbers::pi * 441.0 * t) + 0.25 * std::sin(2.0 * std::numbers::pi * 1378.125 * t);
        else if (second == 2 || second == 5)
            signal[i] = (0.05 + 0.3 * std::fmod(t * 4.0, 1.0)) * noise(random);
    }
    double worst = 0.0, largest = 0.0;
    for (size_t at = 0; at + kLength <= signal.size(); at += kStep) {
        const double expected = library.processTimeDomain(signal.data() + at);
        const double got = ours.process(signal.data() + at);
        largest = std::max(largest, expected);
        worst = std::max(worst, std::abs(got - expected) / std::max(1e-3, expected));
        if (expected == 0.0) {
            EXPECT_EQ(got, 0.0) << "frame at " << at;
        }
    }
    std::printf("largest relative difference %.3g (bound 1e-9), largest value %.1f\n", worst, largest);
    EXPECT_LT(worst, 1e-9);
    EXPECT_GT(largest, 1.0);
}

// The shared decimator passes the band it keeps and stops what would fold into it, and its
// output does not depend on how its input is cut into blocks (its vector loops, their tails
// and the chunks of its stages), to the bit.
TEST(MonoDecimatorTest, KeepsItsBandAndIgnoresTheBlockSizes)
{
    constexpr int kRate = 44100;
    const auto rms = [](const std::vector<float>& x, size_t skip) {
        double sum = 0.0;
        for (size_t i = skip; i < x.size(); ++i)
            sum += double(x[i]) * x[i];
        return std::sqrt(sum / double(x.size() - skip));
    };
    for (const double hz : {1000.0, 9000.0}) {
        SCOPED_TRACE(hz);
        std::vector<float> signal(size_t(kRate) * 3);
        for (size_t i = 0; i < signal.size(); ++i)
            signal[i] = float(0.5 * std::sin(2.0 * std::numbers::pi * hz * double(i) / kRate));
        MonoDecimator whole;
        whole.setup(kRate, 11025);
        ASSERT_EQ(whole.factor(), 4);
        int count = 0;
        const float* out = whole.decimate(signal.data(), int(signal.size()), &count);
        const std::vector<float> once(out, out + count);
        MonoDecimator cut;
        cut.setup(kRate, 11025);
        std::vector<float> pieces;
        std::mt19937 random {unsigned(hz)};
        std::uniform_int_distribution<int> length(1, 9000);
        for (size_t at = 0; at < signal.size();) {
            const int n = int(std::min<size_t>(size_t(length(random)), signal.size() - at));
            const float* piece = cut.decimate(signal.data() + at, n, &count);
            pieces.insert(pieces.end(), piece, piece + count);
            at += size_t(n);
        }
        ASSERT_EQ(pieces.size(), once.size());
        EXPECT_EQ(std::memcmp(pieces.data(), once.data(), once.size() * sizeof(float)), 0);
        const double level = rms(once, 100) / (0.5 / std::sqrt(2.0));
        std::printf("%.0f Hz through the decimator: level %.5f (%s)\n", hz, level,
            hz < 5000 ? "kept: within 1 % of 1" : "stopped: below 1e-3");
        if (hz < 5000)
            EXPECT_NEAR(level, 1.0, 0.01);
        else
            EXPECT_LT(level, 1e-3);
    }
}

// The kits' loops built for wide vectors give the bits of their narrow build, tails included:
// the decimator, a transform's magnitudes (of every bin, or of the lowest alone), the onset
// function, the section features and the bar analysis' beat spectra, on chords with noise and
// stretches of digital silence; the steady grid (its combs folded four at a time) of a noisy
// shuffle; the sections' HMM trained from one start (frames not a multiple of those made at
// once) and its states' clustering.
TEST(AnalysisKitsTest, WideAndNarrowVectorsGiveTheSameBits)
{
    const bool processorWide = wideVectors().load();
    if (!processorWide)
        GTEST_SKIP() << "the processor has no 256-bit vectors";
    constexpr int kRate = 11025;
    const std::vector<float> chords = quvara::test::cadence(2, true, 1.0, 4.0, kRate);
    std::vector<double> signal(chords.size() / 2);
    std::mt19937 random(9);
    std::normal_distribution<double> noise(0.0, 0.05);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = (i / 2048) % 5 == 3 ? 0.0 : double(chords[2 * i]) + noise(random);
    struct Results
    {
        std::vector<float> decimated, loudness;
        std::vector<double> magnitudes, onsets, changes, grid;
        std::vector<std::vector<double>> features;
        std::vector<double> model;
        std::vector<int> clusters;
    };
    // Features drawn around a few means, as in the training test, and state histograms.
    constexpr int kHmmFrames = 401, kHmmLength = 21, kHmmStates = 20;
    std::vector<std::vector<double>> hmmData(kHmmFrames, std::vector<double>(kHmmLength));
    std::vector<double*> hmmRows;
    {
        std::normal_distribution<double> unit(0.0, 1.0);
        std::vector<std::vector<double>> centres(5, std::vector<double>(kHmmLength));
        for (auto& centre : centres)
            for (double& v : centre)
                v = 4.0 * unit(random);
        for (size_t t = 0; t < hmmData.size(); ++t) {
            for (size_t d = 0; d < size_t(kHmmLength); ++d)
                hmmData[t][d] = centres[(t / 37) % centres.size()][d] + unit(random);
            hmmRows.push_back(hmmData[t].data());
        }
    }
    model_t* start = hmm_init(hmmRows.data(), kHmmFrames, kHmmLength, kHmmStates);
    const ModelCopy startModel(*start);
    std::vector<int> hmmStates(kHmmFrames);
    for (int t = 0; t < kHmmFrames; ++t)
        hmmStates[size_t(t)] = int((t / 23 + t % 3) % kHmmStates);
    std::vector<double> histograms(size_t(kHmmFrames) * kHmmStates);
    create_histograms(hmmStates.data(), kHmmFrames, kHmmStates, 5, histograms.data());
    std::vector<double> schedule(20, 100.0);
    for (size_t i = 1; i < schedule.size(); ++i)
        schedule[i] = 0.7 * schedule[i - 1];
    quvara::test::Groove groove;
    groove.style = quvara::test::Groove::Shuffle;
    groove.bpm = 117.0;
    std::vector<float> shuffle = quvara::test::groove(groove);
    for (float& v : shuffle)
        v += float(noise(random));
    const auto run = [&](bool wide) {
        wideVectors() = wide;
        Results r;
        const std::vector<float> mono(signal.begin(), signal.end());
        MonoDecimator decimator;
        decimator.setup(kRate * 4, kRate);
        for (size_t at = 0; at < mono.size(); at += 3001) {
            int count = 0;
            const float* out = decimator.decimate(mono.data() + at, int(std::min<size_t>(3001, mono.size() - at)), &count);
            r.decimated.insert(r.decimated.end(), out, out + count);
        }
        for (const int size : {1024, 10}) {
            RealTransform transform(size);
            std::vector<double> magnitude(size_t(size / 2 + 1)), lowest(size_t(size / 4 + 1));
            for (size_t at = 0; at + size_t(size) <= signal.size(); at += 4096) {
                transform.forwardMagnitude(signal.data() + at, magnitude.data());
                r.magnitudes.insert(r.magnitudes.end(), magnitude.begin(), magnitude.end());
                // The lowest bins alone, of a frame made in the transform's input: the same bits.
                std::copy_n(signal.data() + at, size, transform.input());
                transform.forwardMagnitudes(lowest.data(), int(lowest.size()));
                EXPECT_EQ(std::memcmp(lowest.data(), magnitude.data(), lowest.size() * sizeof(double)), 0) << size;
            }
        }
        ComplexOnsets onsets(256);
        for (size_t at = 0; at + 256 <= signal.size(); at += 128)
            r.onsets.push_back(onsets.process(signal.data() + at));
        ClusterMeltSegmenterParams params;
        params.featureType = FEATURE_TYPE_CONSTQ;
        params.hopSize = 0.6;
        params.windowSize = 0.6;
        ConstQSegmenter segmenter(params);
        segmenter.initialise(kRate);
        const auto window = size_t(segmenter.getWindowsize());
        for (size_t at = 0; at + window <= signal.size(); at += window)
            segmenter.extractFeatures(signal.data() + at, int(window));
        r.features = segmenter.extractedFeatures();
        constexpr size_t kStep = 32;
        DownBeat whole(float(kRate) / 4.0f, 1, kStep);
        for (size_t at = 0; at + kStep <= r.decimated.size(); at += kStep)
            whole.pushAudioBlock(r.decimated.data() + at);
        std::vector<double> beats {3.0};
        while (beats.back() < double(r.decimated.size() / kStep) - 40.0)
            beats.push_back(beats.back() + 21.5);
        r.changes = beatChanges(whole, float(kRate) / 4.0f, kStep, 1, beats);
        QmBeatTracker tracker;
        EXPECT_EQ(tracker.init(groove.channels, 4096, {}, groove.sampleRate, 60.0f, 240.0f), kKitOk);
        EXPECT_EQ(tracker.setParameters({4}, 78.0f, 156.0f), kKitOk);
        EXPECT_EQ(feedPlanar(tracker, shuffle, groove.channels), kKitOk);
        tracker.setEndOfInput(true);
        EXPECT_EQ(tracker.analyse(true), kKitOk);
        r.grid.push_back(tracker.tempo());
        for (const auto& b : tracker.beats())
            r.grid.push_back(b.seconds);
        // The meter filters itself at 44.1 kHz, in blocks that end where 100 ms do.
        r.loudness = {measure(chords, 2, 44100), measure(mono, 1, 44100)};
        startModel.into(*start);
        trainHmm(hmmRows.data(), kHmmFrames, start);
        const ModelCopy trained(*start);
        for (const auto* part : {&trained.a, &trained.mu, &trained.cov})
            for (const auto& row : *part)
                r.model.insert(r.model.end(), row.begin(), row.end());
        r.clusters.resize(kHmmFrames);
        srand(5);
        clusterMelt(
            histograms.data(), kHmmStates, kHmmFrames, schedule.data(), int(schedule.size()), 6, 7, r.clusters.data());
        return r;
    };
    const Results narrow = run(false);
    const Results wide = run(true);
    wideVectors() = processorWide;
    hmm_close(start);
    const auto same = [](const auto& a, const auto& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0;
    };
    ASSERT_FALSE(narrow.decimated.empty());
    ASSERT_FALSE(narrow.features.empty());
    EXPECT_TRUE(same(narrow.decimated, wide.decimated));
    EXPECT_TRUE(same(narrow.magnitudes, wide.magnitudes));
    EXPECT_TRUE(same(narrow.onsets, wide.onsets));
    ASSERT_GT(narrow.changes.size(), 10u);
    EXPECT_TRUE(same(narrow.changes, wide.changes));
    ASSERT_GT(narrow.grid.size(), 10u);
    EXPECT_TRUE(same(narrow.grid, wide.grid));
    EXPECT_TRUE(same(narrow.loudness, wide.loudness));
    EXPECT_TRUE(same(narrow.model, wide.model));
    EXPECT_EQ(narrow.clusters, wide.clusters);
    EXPECT_GT(std::set<int>(narrow.clusters.begin(), narrow.clusters.end()).size(), 1u);
    ASSERT_EQ(narrow.features.size(), wide.features.size());
    for (size_t f = 0; f < narrow.features.size(); ++f)
        EXPECT_TRUE(same(narrow.features[f], wide.features[f])) << "feature frame " << f;
}
