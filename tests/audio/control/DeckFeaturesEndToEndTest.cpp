// The deck features driven by actions alone, as a controller drives them: two click tracks
// loaded, deck 1 leading and deck 2 synced to it, a quantized hot cue, a one-beat loop, a held
// pitch bend and a key shift, with the master rendered offline on a null output. Deck 1 is
// heard on the left channel only, deck 2 on the right, so each is measured on its own.
#include "../engine/EngineTestSupport.h"
#include "EngineFixture.h"
#include "EngineReports.h"
#include "audio/control/BassControl.h"
#include "audio/deck/BassStream.h"
#include "audio/deck/ITrackLibrary.h"
#include "core/AudioRecords.h"
#include "platform/bass/bass.h"
#include "support/WavFixture.h"

#include <QDir>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <vector>

using namespace dj;
using namespace dj::audio;
using UA = dj::UIActionEnum;
namespace et = quvara::engine::test;
using namespace quvara::control::test;

namespace {

constexpr int kRate = et::kRate;
constexpr int64_t kBeat = kRate / 2; // 120 BPM
constexpr double kToneHz = 440.0;

// Deck 1's track: a 2 ms, 2 kHz burst on every beat on the left channel, its level telling
// the beat apart (beat i at 0.3 + 0.05 × (i mod 10)), so a repeated beat and a jump are heard.
std::vector<float> leadTrack(double seconds)
{
    std::vector<float> out(size_t(seconds * kRate) * 2, 0.0f);
    for (int beat = 0;; ++beat) {
        const auto start = int64_t(std::llround(beat * 60.0 / 120.0 * kRate));
        if (size_t(start + 88) * 2 > out.size())
            break;
        const double level = 0.3 + 0.05 * (beat % 10);
        for (int k = 0; k < 88; ++k)
            out[size_t(start + k) * 2] = float(level * std::sin(2.0 * M_PI * 2000.0 * k / kRate));
    }
    return out;
}

// Deck 2's track at 123 BPM on the right channel: the same bursts at 0.8 over a quiet
// 440 Hz tone.
std::vector<float> followerTrack(double seconds)
{
    std::vector<float> out(size_t(seconds * kRate) * 2, 0.0f);
    for (size_t f = 0; f < out.size() / 2; ++f)
        out[f * 2 + 1] = float(0.1 * std::sin(2.0 * M_PI * kToneHz * double(f) / kRate));
    for (int beat = 0;; ++beat) {
        const auto start = int64_t(std::llround(beat * 60.0 / 123.0 * kRate));
        if (size_t(start + 88) * 2 > out.size())
            break;
        for (int k = 0; k < 88; ++k)
            out[size_t(start + k) * 2 + 1] += float(0.8 * std::sin(2.0 * M_PI * 2000.0 * k / kRate));
    }
    return out;
}

// Steady grids from the first frame at the tempo each track was written with.
class TempoLibrary : public ITrackLibrary
{
public:
    bool GetMediaInfo(const QString& path, AUDIOTrackInfo& info) override
    {
        info = steadyGridInfo(path, path.endsWith("lead.wav") ? 120.0 : 123.0, 120.0);
        return true;
    }
};

struct Onset
{
    int64_t frame;
    float peak;
};

class DeckFeaturesEndToEndTest : public et::OutputTest
{
protected:
    void SetUp() override
    {
        et::OutputTest::SetUp();
        engine = std::make_unique<BassControl>();
        reports.attach(*engine);
        AudioElement master;
        master.type = AUDIO_ELEMENT_MASTER;
        master.device = nullOutput(3);
        engine->invokeAndWait([&] { engine->setElements({master}); });
        engine->initAndWait(0);
        engine->invokeAndWait([&] {
            engine->stream(1)->setTrackLibrary(&library);
            engine->stream(2)->setTrackLibrary(&library);
        });
        ASSERT_TRUE(BASS_NullSetManual(3, TRUE));
    }
    void TearDown() override
    {
        engine.reset();
        et::OutputTest::TearDown();
    }
    void act(UA action, int channel, control_value value) { actOn(*engine, action, channel, value); }
    template<typename F> auto onEngine(F&& f) { return onEngineThread(*engine, std::forward<F>(f)); }
    QVariant last(AUDIOEnum property, int channel) { return reports.last(property, channel); }
    // Renders `seconds` of the master, in blocks that leave the decoders and the monitor
    // tick their time; returns the output frame the stretch starts at.
    int64_t render(double seconds)
    {
        const auto from = int64_t(out[0].size());
        std::vector<float> block(2048 * 2);
        for (int64_t done = 0; done < int64_t(seconds * kRate); done += 2048) {
            QThread::msleep(10);
            std::fill(block.begin(), block.end(), 0.0f);
            EXPECT_TRUE(BASS_NullRender(3, 2048, block.data()));
            for (size_t i = 0; i < 2048; ++i)
                for (size_t c = 0; c < 2; ++c)
                    out[c].push_back(block[2 * i + c]);
        }
        return from;
    }
    // Click onsets of one channel in [from, to): the first frame above the threshold, with
    // the click's peak.
    std::vector<Onset> onsets(size_t channel, int64_t from, int64_t to, float threshold) const
    {
        std::vector<Onset> found;
        const std::vector<float>& x = out[channel];
        to = std::min<int64_t>(to, int64_t(x.size()));
        for (int64_t i = std::max<int64_t>(from, 0); i < to; ++i) {
            if (std::fabs(x[size_t(i)]) < threshold)
                continue;
            if (!found.empty() && i - found.back().frame < kRate / 10)
                continue;
            float peak = 0.0f;
            for (int64_t k = i; k < std::min<int64_t>(i + 120, int64_t(x.size())); ++k)
                peak = std::max(peak, std::fabs(x[size_t(k)]));
            found.push_back({i, peak});
        }
        return found;
    }
    std::vector<Onset> lead(int64_t from, int64_t to) const { return onsets(0, from, to, 0.15f); }
    std::vector<Onset> follower(int64_t from, int64_t to) const { return onsets(1, from, to, 0.4f); }
    // The largest distance (ms) from a deck 1 onset to the nearest deck 2 onset.
    static double phaseMs(const std::vector<Onset>& a, const std::vector<Onset>& b)
    {
        double worst = a.empty() || b.empty() ? 1e9 : 0.0;
        for (const Onset& x : a) {
            int64_t nearest = kRate;
            for (const Onset& y : b)
                nearest = std::min<int64_t>(nearest, std::llabs(y.frame - x.frame));
            worst = std::max(worst, double(nearest) * 1000.0 / kRate);
        }
        return worst;
    }
    // The tone's frequency on the right channel between the bursts (rising zero crossings,
    // interpolated), over the stretches from 10 ms after each onset to 20 ms before the next.
    double toneHz(const std::vector<Onset>& clicks) const
    {
        const std::vector<float>& x = out[1];
        double cycles = 0.0;
        double seconds = 0.0;
        for (size_t i = 0; i + 1 < clicks.size(); ++i) {
            const int64_t from = clicks[i].frame + kRate / 100;
            const int64_t to = clicks[i + 1].frame - kRate / 50;
            double first = -1.0;
            double lastCrossing = -1.0;
            int count = 0;
            for (int64_t k = from; k + 1 < to; ++k) {
                const float a = x[size_t(k)];
                const float b = x[size_t(k + 1)];
                if (a < 0.0f && b >= 0.0f) {
                    const double t = double(k) + double(a / (a - b));
                    if (first < 0.0)
                        first = t;
                    lastCrossing = t;
                    ++count;
                }
            }
            if (count >= 2) {
                cycles += count - 1;
                seconds += (lastCrossing - first) / kRate;
            }
        }
        return seconds > 0.0 ? cycles / seconds : 0.0;
    }

    std::unique_ptr<BassControl> engine;
    TempoLibrary library;
    std::vector<float> out[2]; // master left and right from the start
    EngineReports reports;
};

control_value held(ControlValueType_enum kind, bool pressed)
{
    control_value v(kind, 0.0, true);
    v.pressed = pressed;
    return v;
}

} // namespace

TEST_F(DeckFeaturesEndToEndTest, ActionsAloneDriveSyncCuesLoopsBendAndKey)
{
    const QString leadPath = QDir::home().filePath("lead.wav");
    const QString followerPath = QDir::home().filePath("follower.wav");
    ASSERT_TRUE(quvara::test::writeWav(leadPath, leadTrack(90.0), {kRate, 2, quvara::test::WavFormat::Float32}));
    ASSERT_TRUE(
        quvara::test::writeWav(followerPath, followerTrack(90.0), {kRate, 2, quvara::test::WavFormat::Float32}));
    act(UA::load, 1, control_value::string(leadPath));
    act(UA::load, 2, control_value::string(followerPath));
    ASSERT_TRUE(waitLoaded(*engine, 1));
    ASSERT_TRUE(waitLoaded(*engine, 2));
    // Deck 1 plays at its own rate (exact positions), deck 2 keeps its key while synced.
    if (onEngine([&] { return engine->stream(1)->getKeylock(); }))
        act(UA::toggle_keylock, 1, control_value(CONTROL_AUTO));
    if (!onEngine([&] { return engine->stream(2)->getKeylock(); }))
        act(UA::toggle_keylock, 2, control_value(CONTROL_AUTO));

    // Sync: deck 1 leads, deck 2 plays its 123 BPM track at 120 in phase with it.
    act(UA::play, 1, control_value(CONTROL_AUTO));
    act(UA::sync_on, 2, control_value(CONTROL_AUTO));
    act(UA::play, 2, control_value(CONTROL_AUTO));
    const auto syncReport = last(AUDIO_SYNC_ENABLED, 2).value<std::pair<bool, int>>();
    EXPECT_TRUE(syncReport.first);
    EXPECT_EQ(syncReport.second, 0); // deck 1's index
    int64_t at = render(3.0);
    const double syncedMs = phaseMs(lead(at + kRate, at + 3 * kRate), follower(at + kRate - kRate / 10, at + 3 * kRate));
    std::printf("synced: onsets %.3f ms apart (bound 1 ms)\n", syncedMs);
    EXPECT_LE(syncedMs, 1.0);
    const auto pitch = last(AUDIO_PITCH, 0);
    ASSERT_TRUE(pitch.canConvert<FullPitchInfo>());
    EXPECT_NEAR(pitch.value<FullPitchInfo>().blocks[2].pitchPercent, (120.0 / 123.0 - 1.0) * 100.0, 0.01);
    // The tempo the views show is the track's times this rate: with the key locked too.
    EXPECT_NEAR(pitch.value<FullPitchInfo>().blocks[2].rate, 120.0 / 123.0, 1e-4);

    // A hot cue set on deck 1's beat, recalled two seconds later with quantization on: the
    // jump waits for a beat, the clicks stay on the grid, and the cue's beat sounds again.
    act(UA::toggle_quantization, 1, control_value::set(1));
    act(UA::hot_cue, 1, control_value::set(1));
    const auto cue = last(AUDIO_CUE, 1).value<AudioCue>();
    EXPECT_EQ(cue.number, 1);
    const double beats = cue.position * 2.0;
    EXPECT_NEAR(beats, std::round(beats), 1e-6); // snapped to a beat
    at = render(2.0);
    act(UA::hot_cue, 1, control_value::set(1));
    render(2.0);
    const std::vector<Onset> aroundJump = lead(at, at + 4 * kRate);
    ASSERT_GE(aroundJump.size(), 7u);
    int64_t worstGrid = 0;
    for (const Onset& o : aroundJump) {
        const int64_t off = (o.frame - aroundJump.front().frame) % kBeat;
        worstGrid = std::max<int64_t>(worstGrid, std::min<int64_t>(off, kBeat - off));
    }
    std::printf("quantized hot cue: clicks %lld frames off the grid across the jump (bound 1)\n",
        static_cast<long long>(worstGrid));
    EXPECT_LE(worstGrid, 1);
    // Playback went back to the cue: two seconds after the recall it is at most one beat
    // plus two seconds past it (four seconds without the jump).
    const double afterRecall = onEngine([&] { return engine->stream(1)->getSecPosition(); }) - cue.position;
    EXPECT_GE(afterRecall, 1.0);
    EXPECT_LE(afterRecall, 2.6);

    // A one-beat loop repeats every 22050 frames: the same beat, the same level.
    act(UA::loop, 1, control_value::set(1));
    EXPECT_TRUE(last(AUDIO_LOOP_INFO, 1).isValid());
    EXPECT_TRUE(onEngine([&] { return engine->stream(1)->isLooping(); }));
    at = render(3.0);
    const std::vector<Onset> looped = lead(at + kRate / 2, at + 3 * kRate);
    ASSERT_GE(looped.size(), 4u);
    for (size_t i = 1; i < looped.size(); ++i) {
        EXPECT_EQ(looped[i].frame - looped[i - 1].frame, kBeat) << "pass " << i;
        EXPECT_NEAR(looped[i].peak, looped[0].peak, 0.005f) << "pass " << i;
    }
    std::printf("one-beat loop: %zu passes of %lld frames (bound 22050 exactly)\n", looped.size() - 1,
        static_cast<long long>(looped.back().frame - looped[looped.size() - 2].frame));
    act(UA::loop, 1, control_value::set(1)); // the same length again ends it
    EXPECT_FALSE(onEngine([&] { return engine->stream(1)->isLooping(); }));

    // A held bend speeds deck 2 up by 8 % while held; sync pulls it back in phase after.
    act(UA::pitch_bend, 2, held(CONTROL_INCREMENT, true));
    EXPECT_NEAR(last(AUDIO_PROPERTY_87, 2).toDouble(), 0.08, 1e-6);
    at = render(1.5);
    act(UA::pitch_bend, 2, held(CONTROL_INCREMENT, false));
    EXPECT_NEAR(last(AUDIO_PROPERTY_87, 2).toDouble(), 0.0, 1e-9);
    const std::vector<Onset> bent = follower(at + kRate / 4, at + int64_t(1.5 * kRate));
    ASSERT_GE(bent.size(), 2u);
    const double bentBeat = double(bent.back().frame - bent.front().frame) / double(bent.size() - 1);
    std::printf("held bend: beat %.0f frames (expected %.0f within 1 %%)\n", bentBeat, kBeat / 1.08);
    EXPECT_NEAR(bentBeat, kBeat / 1.08, kBeat / 1.08 * 0.01);
    at = render(3.0);
    const double afterBendMs = phaseMs(lead(at + 2 * kRate, at + 3 * kRate), follower(at + 2 * kRate - kRate / 10, at + 3 * kRate));
    std::printf("after the bend: onsets %.3f ms apart (bound 1 ms)\n", afterBendMs);
    EXPECT_LE(afterBendMs, 1.0);

    // A key shift of +1 on deck 2 (key lock on): the tone is a semitone up, the beat stays.
    act(UA::key_shift, 2, control_value(CONTROL_INCREMENT));
    at = render(6.0);
    const std::vector<Onset> shifted = follower(at + kRate, at + 6 * kRate);
    ASSERT_GE(shifted.size(), 4u);
    const double hz = toneHz(shifted);
    const double expectedHz = kToneHz * std::pow(2.0, 1.0 / 12.0);
    const double shiftedBeat = double(shifted.back().frame - shifted.front().frame) / double(shifted.size() - 1);
    std::printf("key +1: tone %.2f Hz (expected %.2f within 1 %%), beat %.1f frames (22050 within 0.1 %%)\n", hz,
        expectedHz, shiftedBeat);
    EXPECT_NEAR(hz, expectedHz, expectedHz * 0.01);
    EXPECT_NEAR(shiftedBeat, double(kBeat), kBeat * 0.001);
    EXPECT_EQ(onEngine([&] { return engine->stream(2)->getKey(); }), 1.0f);
    // The stretcher's new pitch moves what is heard by under a millisecond for a moment; the
    // phase follower takes it back.
    const double shiftMs = phaseMs(lead(at, at + 4 * kRate), follower(at - kRate / 10, at + 4 * kRate));
    const double keyedMs = phaseMs(lead(at + 5 * kRate, at + 6 * kRate), follower(at + 5 * kRate - kRate / 10, at + 6 * kRate));
    std::printf("key +1: onsets %.3f ms apart while the shift settles, %.3f ms after (bound 1 ms)\n", shiftMs, keyedMs);
    EXPECT_LE(keyedMs, 1.0);
}
