// The deck features on the audio path and the beat grid: a deck playing a 1/32-beat loop
// against the same deck playing on (key lock off and on, same run), the beat readers on a
// 2,000-beat grid whose tempo wanders (in order and after a jump), and the grid's two
// rebuilds of 2,000 beats (shift and smoothing).

#include "FloatWav.h"
#include "audio/deck/BassStream.h"
#include "audio/deck/Scratcher.h"
#include "audio/engine/TempoClock.h"
#include "core/AudioRecords.h"
#include "platform/bass/bass.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

using dj::audio::BassStream;

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 5;
constexpr int kBlock = 512;
constexpr int kGridBeats = 2000;

// 2,000 beats from 0 s at a tempo wandering around 124 BPM by up to 2 BPM.
QList<dj::BeatInfo> wanderingGrid()
{
    QList<dj::BeatInfo> beats;
    double t = 0.0;
    for (int i = 0; i < kGridBeats; ++i) {
        const double bpm = 124.0 + 2.0 * std::sin(i / 50.0);
        beats.append(dj::BeatInfo {0.0, t, bpm, 0.0f});
        t += 60.0 / bpm;
    }
    return beats;
}

class BenchLibrary : public dj::audio::ITrackLibrary
{
public:
    bool GetMediaInfo(const QString& path, dj::AUDIOTrackInfo& info) override
    {
        info = dj::AUDIOTrackInfo {};
        info.analysed = true;
        info.media.path = path;
        if (wandering) {
            info.bpmResults.bpm = 124.0;
            info.bpmResults.setBeats(wanderingGrid(), false);
        } else {
            info.bpmResults.bpm = 120.0;
            info.bpmResults.beats = {dj::BeatInfo {0.0, 0.0, 120.0, 0.0f}, dj::BeatInfo {0.0, 0.5, 120.0, 0.0f}};
        }
        return true;
    }
    bool wandering = false;
};

struct Environment
{
    QTemporaryDir home;
    QString track;

    Environment()
    {
        ::setenv("HOME", home.path().toUtf8().constData(), 1);
        ::setenv("QUVARA_NULL_AUDIO", "outputs:1,silent", 1);
        static int argc = 1;
        static char name[] = "deck_feature_bench";
        static char* argv[] = {name, nullptr};
        static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
        (void)app;
        if (!BASS_Init(0, kRate, 0) && BASS_ErrorGetCode() != BASS_ERROR_ALREADY)
            std::abort();
        track = home.filePath("music.wav");
        writeMusic();
    }

    // Five seconds of a bass line, a chord and noise bursts on the beat, float WAV.
    void writeMusic() const
    {
        std::vector<float> p(size_t(kRate) * kSeconds * 2);
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        for (int i = 0; i < kRate * kSeconds; ++i) {
            const double t = double(i) / kRate;
            const double tone = 0.3 * std::sin(2 * std::numbers::pi * 55.0 * t) + 0.1 * std::sin(2 * std::numbers::pi * 440.0 * t);
            const float hit = float(std::exp(-std::fmod(t, 0.5) * 40.0)) * 0.3f * noise(rng);
            p[size_t(2 * i)] = float(tone) + hit;
            p[size_t(2 * i + 1)] = float(0.8 * tone) + hit;
        }
        quvara::bench::writeFloatWav(track, p, kRate);
    }
};

Environment& environment()
{
    static Environment e;
    return e;
}

// A whole deck, opened at once from the file (no RAM cache), rendered offline through its
// scratcher as the mixer pulls it.
struct BenchDeck
{
    dj::TempoClock clock;
    QList<int> noRamp;
    BenchLibrary library;
    std::unique_ptr<BassStream> deck;
    std::vector<float> out = std::vector<float>(size_t(kBlock) * 2);

    BenchDeck(bool wandering, bool keylock)
    {
        environment();
        clock.setSampleRate(kRate);
        library.wandering = wandering;
        deck = std::make_unique<BassStream>(1, &clock, noRamp);
        deck->setTrackLibrary(&library);
        deck->setTrackLoadManager(nullptr);
        if (!deck->init(kRate))
            std::abort();
        bool opened = false;
        deck->OpenStream(environment().track, [&](bool ok) { opened = ok; });
        if (!opened)
            std::abort();
        deck->setKeylock(keylock);
        for (int i = 0; i < 400 && !deck->playBuffer().windowDecoded(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // One second of audio from 2 s on.
    // One second of audio from 2 s on; returns its peak.
    float playSecond()
    {
        deck->setSecPosition(2.0, true, false);
        float peak = 0.0f;
        for (int done = 0; done < kRate; done += kBlock) {
            dj::audio::Scratcher::WriteScratchStream(
                &deck->playBuffer(), out.data(), unsigned(kBlock * 8), &deck->playScratcher());
            peak = std::max(peak, std::fabs(out[0]));
        }
        benchmark::DoNotOptimize(out.data());
        return peak;
    }
};

// arg 0: key lock off / on; arg 1: no loop / a 1/32-beat loop at 2 s (a wrap every 689 frames).
void BM_DeckLoopCost(benchmark::State& state)
{
    const bool keylock = state.range(0) != 0;
    const bool looping = state.range(1) != 0;
    BenchDeck d(false, keylock);
    if (looping) {
        d.deck->SetLoopLengthInBeats(1.0 / 32.0);
        d.deck->SetLoopStart(2.0, false);
        if (!d.deck->SetLoopEnd(2.0 + 0.5 / 32.0, false, false, dj::audio::LOOP_TYPE_NONE))
            state.SkipWithError("the loop was refused");
    }
    if (!d.deck->play())
        state.SkipWithError("the deck did not play");
    d.playSecond(); // warm-up
    float peak = 0.0f;
    for (auto _ : state)
        peak = std::max(peak, d.playSecond());
    state.counters["looping"] = d.deck->isLooping() ? 1 : 0;
    state.counters["peak"] = peak; // above 0: the deck really played
    state.counters["realtime_x"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DeckLoopCost)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

// The beat readers of a deck standing on the grid (its cached beat index holds), and
// getPreviousBeat walked in order and jumping about the track.
void BM_BeatReadersSequential(benchmark::State& state)
{
    BenchDeck d(true, false);
    d.deck->setSecPosition(3.3, false, false);
    auto* source = d.deck->beatSource();
    double t = 0.0;
    double sink = 0.0;
    for (auto _ : state) {
        sink += source->getBeatProgress() + source->getMeasureProgress() + d.deck->getOriginalBPM();
        sink += d.deck->getPreviousBeat(t, false);
        t += 0.01;
        if (t > 4.5)
            t = 0.0;
    }
    benchmark::DoNotOptimize(sink);
    state.counters["readers_per_iteration"] = 4;
}
BENCHMARK(BM_BeatReadersSequential)->Unit(benchmark::kNanosecond);

void BM_PreviousBeatJump(benchmark::State& state)
{
    BenchDeck d(true, false);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> anywhere(0.0, 900.0);
    std::vector<double> positions(1024);
    for (double& p : positions)
        p = anywhere(rng);
    size_t i = 0;
    double sink = 0.0;
    for (auto _ : state) {
        sink += d.deck->getPreviousBeat(positions[i], false);
        i = (i + 1) & 1023;
    }
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_PreviousBeatJump)->Unit(benchmark::kNanosecond);

void BM_RecomputeBeatsList2000(benchmark::State& state)
{
    BenchDeck d(true, false);
    double shift = 0.001;
    for (auto _ : state) {
        d.deck->recomputeBeatsList(shift, 1.0);
        shift = -shift;
    }
    state.counters["beats"] = double(d.deck->loadedTrack().bpmResults.beats.size());
}
BENCHMARK(BM_RecomputeBeatsList2000)->Unit(benchmark::kMicrosecond);

void BM_SetBeatsSmoothing2000(benchmark::State& state)
{
    const QList<dj::BeatInfo> beats = wanderingGrid();
    dj::AUDIOBPMResults results;
    for (auto _ : state) {
        results.setBeats(beats, true);
        benchmark::DoNotOptimize(results.beats.data());
    }
}
BENCHMARK(BM_SetBeatsSmoothing2000)->Unit(benchmark::kMicrosecond);

} // namespace
