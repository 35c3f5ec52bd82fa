// The shipped effects on a playing deck: the engine's own deck plays a 120 BPM click track
// with a beat grid, its effects take the tempo and beat phase from the deck, and the master
// is rendered offline on a null output. Measured: where an echo lands, where a beat repeat
// places the beat it captured, and that a reverb's tail is gone once it has faded out.
#include "../engine/EngineTestSupport.h"
#include "EngineFixture.h"
#include "audio/control/BassControl.h"
#include "audio/deck/BassStream.h"
#include "audio/deck/ITrackLibrary.h"
#include "audio/effects/DeckEffectBanks.h"
#include "core/Constants.h"
#include "platform/bass/bass.h"
#include "support/WavFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

using namespace dj;
using namespace dj::audio;
using UA = dj::UIActionEnum;
namespace et = quvara::engine::test;

namespace {

constexpr int64_t kBeatFrames = et::kRate / 2; // 120 BPM
constexpr int64_t kClickFrames = 1323; // 30 ms
// Low enough that echoes piling up stay clear of the master's limiter.
constexpr float kClickPeak = 0.25f;
constexpr float kFloor = 0.01f;

// A click on every second beat (one a second) with silence between, so that whatever an
// effect adds on the odd beats and in the gaps is heard on its own. The click is a burst of
// seeded noise, sharp at its start and fading over 30 ms: unlike a tone, it matches a copy of
// itself at one lag only. A quiet noise floor (`floor` > 0) makes every stretch of the track
// unlike every other.
std::vector<float> clickTrack(double seconds, float floor)
{
    std::mt19937 random(25);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> burst(static_cast<size_t>(kClickFrames));
    for (int64_t i = 0; i < kClickFrames; ++i)
        burst[size_t(i)] = kClickPeak * (1.0f - float(i) / float(kClickFrames)) * noise(random);
    const auto frames = int64_t(seconds * et::kRate);
    std::vector<float> out(size_t(frames) * 2, 0.0f);
    for (int64_t f = 0; f < frames; ++f) {
        const int64_t inPair = f % (2 * kBeatFrames);
        const float x = (inPair < kClickFrames ? burst[size_t(inPair)] : 0.0f) + floor * noise(random);
        out[size_t(2 * f)] = out[size_t(2 * f + 1)] = x;
    }
    return out;
}

// Every track is analysed with a 120 BPM grid from its first frame.
class GridLibrary : public ITrackLibrary
{
public:
    bool GetMediaInfo(const QString& path, AUDIOTrackInfo& info) override
    {
        info = AUDIOTrackInfo {};
        info.bpmResults.bpm = 120.0;
        info.bpmResults.beats = {BeatInfo {0.0, 0.0, 120.0, 0.0f}, BeatInfo {0.0, 0.5, 120.0, 0.0f}};
        info.analysed = true;
        info.media.path = path;
        return true;
    }
};

control_value pressed(control_value v)
{
    v.pressed = true;
    return v;
}

// Onset of a click near `at`: the first frame reaching a third of the local peak.
int64_t onsetNear(const std::vector<float>& x, int64_t at)
{
    const int64_t from = std::max<int64_t>(0, at - et::kRate / 50);
    const int64_t to = std::min<int64_t>(int64_t(x.size()), at + et::kRate / 20);
    float peak = 0.0f;
    for (int64_t i = from; i < to; ++i)
        peak = std::max(peak, std::fabs(x[size_t(i)]));
    for (int64_t i = from; i < to; ++i)
        if (std::fabs(x[size_t(i)]) >= peak / 3.0f)
            return i;
    return -1;
}

// The lag (sub-frame, by a parabola through the peak) at which the click starting at
// `click` best matches what sounds around `click + expected`.
double echoLag(const std::vector<float>& x, int64_t click, int64_t expected)
{
    constexpr int kSearch = 60;
    double best = -1e300;
    int bestLag = 0;
    std::vector<double> r(2 * kSearch + 1, 0.0);
    for (int d = -kSearch; d <= kSearch; ++d) {
        double sum = 0.0;
        for (int64_t i = 0; i < kClickFrames; ++i)
            sum += double(x[size_t(click + i)]) * x[size_t(click + expected + d + i)];
        r[size_t(d + kSearch)] = sum;
        if (sum > best) {
            best = sum;
            bestLag = d;
        }
    }
    double fraction = 0.0;
    if (bestLag > -kSearch && bestLag < kSearch) {
        const double a = r[size_t(bestLag + kSearch - 1)], b = best, c = r[size_t(bestLag + kSearch + 1)];
        const double denominator = a - 2 * b + c;
        fraction = denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
    }
    return double(expected + bestLag) + fraction;
}

// Normalised correlation of two stretches of the signal (1: the same shape).
double similarity(const std::vector<float>& x, int64_t a, int64_t b, int64_t frames)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (int64_t i = 0; i < frames; ++i) {
        const double u = x[size_t(a + i)], v = x[size_t(b + i)];
        ab += u * v;
        aa += u * u;
        bb += v * v;
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
}

float peakIn(const std::vector<float>& x, int64_t from, int64_t to)
{
    float peak = 0.0f;
    for (int64_t i = std::max<int64_t>(0, from); i < std::min<int64_t>(to, int64_t(x.size())); ++i)
        peak = std::max(peak, std::fabs(x[size_t(i)]));
    return peak;
}

double dbfs(double v)
{
    return 20.0 * std::log10(std::max(v, 1e-15));
}

class EffectsEndToEndTest : public et::OutputTest
{
protected:
    void SetUp() override
    {
        et::OutputTest::SetUp();
        engine = std::make_unique<BassControl>();
        AudioElement master;
        master.type = AUDIO_ELEMENT_MASTER;
        master.device = nullOutput(3);
        engine->invokeAndWait([&] { engine->setElements({master}); });
        engine->initAndWait(0);
        engine->invokeAndWait([&] { engine->stream(1)->setTrackLibrary(&m_library); });
        ASSERT_TRUE(BASS_NullSetManual(3, TRUE));
    }
    void TearDown() override
    {
        engine.reset();
        et::OutputTest::TearDown();
    }

    // Deck 1 plays the click track from its start; `m_beat0` is where its first beat is heard.
    void play(float floor)
    {
        const QString path = QDir::home().filePath("clicks.wav");
        ASSERT_TRUE(
            quvara::test::writeWav(path, clickTrack(40.0, floor), {et::kRate, 2, quvara::test::WavFormat::Float32}));
        act(UA::load, 1, control_value::string(path));
        ASSERT_TRUE(quvara::control::test::waitLoaded(*engine, 1));
        double bpm = 0.0;
        engine->invokeAndWait([&] { bpm = engine->stream(1)->getBPM(); });
        ASSERT_NEAR(bpm, 120.0, 1e-6);
        act(UA::play, 1, control_value(CONTROL_AUTO));

        // The grid as heard: the second click (past any start ramp) is beat 2.
        render(2 * kBeatFrames + 4096);
        int64_t first = 0;
        while (first < int64_t(out.size()) && std::fabs(out[size_t(first)]) < 0.02f)
            ++first;
        ASSERT_LT(first, int64_t(out.size()) - 2 * kBeatFrames);
        render(2 * kBeatFrames);
        const int64_t second = onsetNear(out, first + 2 * kBeatFrames);
        ASSERT_GE(second, 0);
        m_beat0 = second - 2 * kBeatFrames;
    }

    void act(UA action, int channel, control_value value)
    {
        engine->invokeAndWait([&] { engine->received_ui_action(action, channel, value); });
    }
    // Appends `frames` of the master's left channel to `out`, in blocks that leave the
    // deck's decoder time.
    void render(int64_t frames)
    {
        std::vector<float> block(2048 * 2);
        for (int64_t done = 0; done < frames; done += 2048) {
            QThread::msleep(15);
            std::fill(block.begin(), block.end(), 0.0f);
            EXPECT_TRUE(BASS_NullRender(3, 2048, block.data()));
            for (int i = 0; i < 2048; ++i)
                out.push_back(block[size_t(2 * i)]);
        }
    }
    // Renders up to (not including) output frame `frame`, to the nearest block.
    void renderUntil(int64_t frame)
    {
        if (frame > int64_t(out.size()))
            render(frame - int64_t(out.size()));
    }
    int64_t beatFrame(int64_t beat) const { return m_beat0 + beat * kBeatFrames; }
    int64_t nextBeat() const { return (int64_t(out.size()) - m_beat0) / kBeatFrames + 1; }

    // Unit 1 of deck 1 switched on with the named effect on, its first knob at `knob1`.
    void switchOnInUnit1(const QString& name, double knob1)
    {
        int position = -1;
        engine->invokeAndWait([&] {
            const DeckEffectBanks& b = engine->stream(1)->effectBanks();
            for (int p = 1; p <= b.slotCount(0) && position < 0; ++p)
                if (b.slotForPosition(0, p) >= 0 && b.slotAt(0, b.slotForPosition(0, p)).name == name)
                    position = p;
        });
        ASSERT_GT(position, 0) << name.toStdString();
        m_position = position;
        act(UA::toggle_effect_bank, 1, control_value::set(1));
        control_value knob = control_value::set(knob1);
        knob.extra = position;
        act(UA::set_effect_param1, 1, knob);
        act(UA::toggle_effect, 1, control_value::set(position));
    }

    std::unique_ptr<BassControl> engine;
    std::vector<float> out; // master, left channel, from the press of play
    int64_t m_beat0 = 0; // output frame of the track's first beat
    int m_position = -1;
    GridLibrary m_library;
};

TEST_F(EffectsEndToEndTest, EchoRepeatsEveryClickHalfASecondLater)
{
    ASSERT_NO_FATAL_FAILURE(play(0.0f));
    // Without the effect the odd beats are silent.
    renderUntil(beatFrame(nextBeat() + 4));
    const int64_t dryBeat = nextBeat() - 3;
    EXPECT_LT(peakIn(out, beatFrame(dryBeat | 1), beatFrame(dryBeat | 1) + kClickFrames), 1e-4f);

    switchOnInUnit1(QStringLiteral("Echo"), UI_MAX);
    // Past the delay's first change of time onto the tempo.
    const int64_t from = nextBeat() + 6;
    renderUntil(beatFrame(from + 12));
    int checked = 0;
    for (int64_t beat = from; beat < from + 10; ++beat) {
        if (beat % 2 != 0)
            continue;
        SCOPED_TRACE(beat);
        const int64_t click = onsetNear(out, beatFrame(beat));
        EXPECT_NEAR(double(click), double(beatFrame(beat)), 1.0);
        const float dry = peakIn(out, click, click + kClickFrames);
        const float echo = peakIn(out, click + kBeatFrames, click + kBeatFrames + kClickFrames);
        const double lag = echoLag(out, click, kBeatFrames);
        std::printf("echo of beat %lld: %.3f frames later (bound %lld +- 1), %.1f dB below the click (%f %f)\n",
            static_cast<long long>(beat), lag, static_cast<long long>(kBeatFrames), dbfs(dry) - dbfs(echo), dry, echo);
        EXPECT_GT(echo, 0.1f * dry);
        EXPECT_NEAR(lag, double(kBeatFrames), 1.0);
        ++checked;
    }
    EXPECT_EQ(checked, 5);
}

TEST_F(EffectsEndToEndTest, BeatRepeatLoopsTheNextBeatOnTheGrid)
{
    ASSERT_NO_FATAL_FAILURE(play(kFloor));
    // Chosen as the strip's filter effect; nothing happens while the knob is centred.
    act(UA::toggle_filter_fx, 1, pressed(control_value::string(QStringLiteral("BEATREPEAT"))));
    renderUntil(beatFrame(nextBeat() + 2));
    // A quarter beat before a clicking beat, the knob turns left (one beat, 94 % wet).
    int64_t clickBeat = nextBeat() + 2;
    clickBeat += clickBeat % 2;
    renderUntil(beatFrame(clickBeat) - kBeatFrames / 4);
    control_value knob(CONTROL_SET, UI_MAX * 0.47, true);
    knob.pressed = true;
    act(UA::set_pass_filter_amount, 1, knob);
    renderUntil(beatFrame(clickBeat + 8));

    // The beat after the knob moved comes back again and again, whole and on the grid: its
    // click on every beat, odd ones too, and every following beat the same as that one was
    // when it played (the noise floor matches at one alignment only, so the loop starts on
    // the beat).
    const int64_t captured = beatFrame(clickBeat);
    for (int64_t beat = clickBeat + 1; beat < clickBeat + 7; ++beat) {
        SCOPED_TRACE(beat);
        const float level = peakIn(out, beatFrame(beat), beatFrame(beat) + kClickFrames);
        const int64_t expected = beatFrame(beat) - captured;
        const double lag = echoLag(out, captured, expected);
        // The rest of the beat after the click, noise floor alone, clear of the seam.
        const int64_t rest = kClickFrames + 300;
        const double match = similarity(out, captured + rest, beatFrame(beat) + rest, kBeatFrames - rest - 300);
        std::printf("beat %lld: the captured click %+.3f frames from the grid (bound +-1), peak %.3f, rest of the beat "
                    "matching %.3f (bound 0.95)\n",
            static_cast<long long>(beat), lag - double(expected), level, match);
        EXPECT_GT(level, 0.5f * kClickPeak);
        EXPECT_NEAR(lag, double(expected), 1.0);
        EXPECT_GT(match, 0.95);
    }
}

TEST_F(EffectsEndToEndTest, TheFlangerAndTheTimedGateOnTheFilterKnobChangeWhatIsHeard)
{
    ASSERT_NO_FATAL_FAILURE(play(kFloor));
    const auto rms = [&](int64_t from, int64_t frames) {
        double sum = 0.0;
        for (int64_t i = from; i < from + frames; ++i)
            sum += double(out[size_t(i)]) * double(out[size_t(i)]);
        return std::sqrt(sum / double(frames));
    };
    // Odd beats hold the noise floor alone: the gate shows there, 5 ms at a time.
    const auto quarterLevels = [&](int64_t beat) {
        constexpr int64_t kWindow = et::kRate / 200;
        std::vector<double> levels;
        for (int64_t at = beatFrame(beat); at + kWindow <= beatFrame(beat + 1); at += kWindow)
            levels.push_back(rms(at, kWindow));
        return levels;
    };
    int64_t dry = nextBeat() + 2;
    dry += dry % 2; // a clicking beat
    renderUntil(beatFrame(dry + 2));
    const std::vector<double> open = quarterLevels(dry + 1);
    const double floorLevel = *std::max_element(open.begin(), open.end());
    EXPECT_LT(floorLevel / *std::min_element(open.begin(), open.end()), 2.0);
    // Two dry clicks match but for the floor.
    EXPECT_GT(similarity(out, beatFrame(dry), beatFrame(dry - 2), kClickFrames), 0.98);

    const auto knob = [&](double position) {
        control_value value(CONTROL_SET, UI_MAX * position, true);
        value.pressed = true;
        act(UA::set_pass_filter_amount, 1, value);
    };
    struct Case
    {
        const char* name;
        bool gate;
    };
    for (const Case c : {Case {"FLANGER", false}, Case {"TIMEDGATE", true}}) {
        SCOPED_TRACE(c.name);
        act(UA::toggle_filter_fx, 1, pressed(control_value::string(QString::fromLatin1(c.name))));
        knob(0.0);
        int64_t beat = nextBeat() + 2;
        beat += beat % 2;
        renderUntil(beatFrame(beat + 2));
        if (c.gate) {
            const std::vector<double> gated = quarterLevels(beat + 1);
            const double low = *std::min_element(gated.begin(), gated.end()) / floorLevel;
            const double high = *std::max_element(gated.begin(), gated.end()) / floorLevel;
            std::printf("timed gate: quietest 5 ms %.3f, loudest %.3f of the open floor's loudest (bounds < 0.3, > 0.5)\n",
                low, high);
            EXPECT_LT(low, 0.3);
            EXPECT_GT(high, 0.5);
        } else {
            const double match = similarity(out, beatFrame(dry), beatFrame(beat), kClickFrames);
            std::printf("flanger: the click matches the dry click %.3f (bound < 0.95)\n", match);
            EXPECT_LT(match, 0.95);
        }
        knob(0.5);
        renderUntil(beatFrame(beat + 4));
    }
}

TEST_F(EffectsEndToEndTest, ReverbHallAddsATailThatIsGoneOnceItFadesOut)
{
    // The gap between clicks, from 100 ms after one to 50 ms before the next.
    auto gapPeak = [&](int64_t beat) {
        return peakIn(out, beatFrame(beat) + et::kRate / 10, beatFrame(beat + 2) - et::kRate / 20);
    };
    ASSERT_NO_FATAL_FAILURE(play(0.0f));
    renderUntil(beatFrame(nextBeat() + 4));
    int64_t beat = nextBeat() - 4;
    beat -= beat % 2;
    const float dryGap = gapPeak(beat);

    switchOnInUnit1(QStringLiteral("Reverb Hall"), UI_MAX);
    const int64_t on = nextBeat() + 4 + (nextBeat() % 2);
    renderUntil(beatFrame(on + 4));
    const float wetGap = gapPeak(on);
    // A tail decays through the gap.
    const float early = peakIn(out, beatFrame(on) + et::kRate / 10, beatFrame(on) + et::kRate * 3 / 10);
    const float late = peakIn(out, beatFrame(on + 2) - et::kRate * 3 / 10, beatFrame(on + 2) - et::kRate / 10);
    std::printf("gap peak: dry %.1f dBFS, with the reverb %.1f dBFS (bound > %.1f), early %.1f, late %.1f\n",
        dbfs(dryGap), dbfs(wetGap), dbfs(0.01 * kClickPeak), dbfs(early), dbfs(late));
    EXPECT_LT(dryGap, 1e-6f);
    EXPECT_GT(wetGap, 0.01f * kClickPeak);
    EXPECT_GT(early, late);

    // Switched off: its 3 s fade, then the clicks alone with nothing between them.
    const auto offAt = int64_t(out.size());
    act(UA::toggle_effect, 1, control_value::set(m_position));
    // The first gap that opens once the fade is over (a block later: the action lands
    // between blocks).
    int64_t even = nextBeat();
    while (beatFrame(even) + et::kRate / 10 < offAt + 3 * et::kRate + 2048 || even % 2 != 0)
        ++even;
    renderUntil(beatFrame(even + 4));
    for (int64_t b = even; b <= even + 2; b += 2) {
        const float gap = gapPeak(b);
        std::printf(
            "gap after the fade-out (beat %lld): %.1f dBFS (bound -120)\n", static_cast<long long>(b), dbfs(gap));
        EXPECT_LT(dbfs(gap), -120.0);
        EXPECT_GT(peakIn(out, beatFrame(b), beatFrame(b) + kClickFrames), 0.5f * kClickPeak);
    }
}

} // namespace
