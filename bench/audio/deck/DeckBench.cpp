// Cost of rendering decks offline (decode buffer, ramp reader and scratcher with the real
// stretcher), against Rubber Band alone doing the same stretching in the same run.

#include "FloatWav.h"
#include "audio/deck/BassCircularBuffer.h"
#include "audio/deck/BassStream.h"
#include "audio/effects/zpeffects/EffectConfig.h"
#include "audio/engine/TempoClock.h"
#include "core/AudioProperty.h"
#include "audio/deck/Scratcher.h"
#include "platform/bass/bass.h"
#include "platform/bass/bassmix.h"
#include "platform/stretch/CElastiqueV3DirectIf.h"
#include "platform/stretch/RubberBandBackend.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <random>
#include <rubberband/RubberBandStretcher.h>
#include <thread>
#include <vector>

using dj::audio::BassCircularBuffer;
using dj::audio::PositionStruct;
using dj::audio::Scratcher;

namespace {

constexpr int kRate = 44100;
// Short enough to sit wholly in the decode window, so decoding is done before timing.
constexpr int kSeconds = 5;
constexpr int kBlock = 512;

// Five seconds of something like music: a bass line, a chord and noise bursts on the beat.
std::vector<float> music()
{
    std::vector<float> p(size_t(kRate) * kSeconds * 2);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (int i = 0; i < kRate * kSeconds; ++i) {
        const double t = double(i) / kRate;
        const double tone = 0.3 * std::sin(2 * std::numbers::pi * 55.0 * t)
            + 0.1 * std::sin(2 * std::numbers::pi * 440.0 * t) + 0.1 * std::sin(2 * std::numbers::pi * 554.4 * t);
        const float hit = float(std::exp(-std::fmod(t, 0.5) * 40.0)) * 0.3f * noise(rng);
        p[size_t(2 * i)] = float(tone) + hit;
        p[size_t(2 * i + 1)] = float(0.8 * tone) + hit;
    }
    return p;
}

// A float WAV of music(), written once per process.
const QString& trackPath()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath("music.wav");
        quvara::bench::writeFloatWav(file, music(), kRate);
        return file;
    }();
    return path;
}

void initAudio()
{
    static const bool ready = [] {
        ::setenv("QUVARA_NULL_AUDIO", "outputs:1,silent", 1);
        return BASS_Init(0, kRate, 0) || BASS_ErrorGetCode() == BASS_ERROR_ALREADY;
    }();
    (void)ready;
}

// One deck: its play buffer and scratcher, loaded and decoded, ready to play from 0.
struct BenchDeck
{
    QList<int> noRamp;
    int deckNumber = 1;
    PositionStruct position;
    BassCircularBuffer buffer {noRamp, deckNumber};
    Scratcher scratcher {&position};
    std::vector<float> out = std::vector<float>(kBlock * 2);

    explicit BenchDeck(double tempo)
    {
        initAudio();
        buffer.loadTrack(trackPath(), 0);
        buffer.setRampSettings(0, 640, true);
        scratcher.load();
        scratcher.initElastique(2, buffer.sampleRate());
        buffer.setFastBufferSize(scratcher.stretcherMaxFrames());
        scratcher.setDefaultPlayBackRate(buffer.sampleRate());
        scratcher.setBeatInfo(dj::AUDIOBPMResults {}, buffer.sampleRate());
        scratcher.setTempo(tempo);
        for (int i = 0; i < 400 && !buffer.windowDecoded(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        scratcher.play();
    }

    // Plays the whole track from the start, block by block; returns frames delivered.
    int64_t playThrough()
    {
        scratcher.requestPosition(0);
        int64_t delivered = 0;
        const int64_t frames = int64_t(kSeconds) * kRate;
        while (delivered < frames) {
            const unsigned got = Scratcher::WriteScratchStream(&buffer, out.data(), kBlock * 8, &scratcher);
            delivered += got / 8;
            if (got == 0)
                break;
        }
        return delivered;
    }
};

void setRealTime(benchmark::State& state)
{
    state.counters["realtime_x"]
        = benchmark::Counter(double(kSeconds) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Tempo 1 without key lock.
void BM_DeckTempo1(benchmark::State& state)
{
    BenchDeck deck(1.0);
    for (auto _ : state)
        benchmark::DoNotOptimize(deck.playThrough());
    setRealTime(state);
}
BENCHMARK(BM_DeckTempo1)->Unit(benchmark::kMillisecond);

// Rubber Band alone, with the layer's options, stretching the same audio to tempo 1.06.
struct Bare
{
    std::unique_ptr<RubberBand::RubberBandStretcher> rb;
    std::vector<std::vector<float>> in, out;

    Bare()
        : rb(std::make_unique<RubberBand::RubberBandStretcher>(
            kRate, 2, quvara::stretch::RubberBandBackend::engineOptions(), 1.0, 1.0))
        , in(2)
        , out(2, std::vector<float>(65536))
    {
        rb->setMaxProcessSize(4096);
        const std::vector<float> m = music();
        for (size_t i = 0; i < m.size() / 2; ++i) {
            in[0].push_back(m[2 * i]);
            in[1].push_back(m[2 * i + 1]);
        }
    }

    int64_t run()
    {
        float* outPlanes[2] = {out[0].data(), out[1].data()};
        rb->reset();
        rb->setTimeRatio(1.0 / 1.06);
        int64_t fed = 0, produced = 0;
        const auto total = int64_t(in[0].size());
        while (fed < total) {
            const int n = int(std::min<int64_t>(std::max<size_t>(rb->getSamplesRequired(), 1), total - fed));
            const float* inPlanes[2] = {in[0].data() + fed, in[1].data() + fed};
            rb->process(inPlanes, size_t(n), false);
            for (int a = rb->available(); a > 0; a = rb->available())
                produced += int64_t(rb->retrieve(outPlanes, size_t(std::min(a, 65536))));
            fed += n;
        }
        return produced;
    }
};

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Key lock at tempo 1.06: the deck and Rubber Band alone, interleaved in each iteration so
// the ratio is taken under the same conditions.
void BM_DeckKeyLock106OverRubberBand(benchmark::State& state)
{
    BenchDeck deck(1.06);
    Bare bare;
    double deckTime = 0.0, bareTime = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(bare.run());
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(deck.playThrough());
        const auto t2 = std::chrono::steady_clock::now();
        bareTime += seconds(t1 - t0);
        deckTime += seconds(t2 - t1);
    }
    state.counters["deck_s"] = deckTime / double(state.iterations());
    state.counters["rubberband_s"] = bareTime / double(state.iterations());
    state.counters["ratio"] = deckTime / bareTime;
    state.counters["deck_realtime_x"] = kSeconds / (deckTime / double(state.iterations()));
}
BENCHMARK(BM_DeckKeyLock106OverRubberBand)->Unit(benchmark::kMillisecond)->Iterations(10);

// Four decks with key lock on one core: real-time factor of the four together.
void BM_FourDecksKeyLock(benchmark::State& state)
{
    std::vector<std::unique_ptr<BenchDeck>> decks;
    const double tempos[] = {1.06, 0.97, 1.02, 1.1};
    for (double t : tempos)
        decks.push_back(std::make_unique<BenchDeck>(t));
    for (auto _ : state) {
        for (auto& d : decks)
            benchmark::DoNotOptimize(d->playThrough());
    }
    state.counters["realtime_x"]
        = benchmark::Counter(double(kSeconds) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FourDecksKeyLock)->Unit(benchmark::kMillisecond);

// A whole deck object rendering through its mixer: the scratcher's output plus the deck's
// stages. Bare: flat equaliser, no filters. Full: equaliser off centre with a kill, low-pass,
// high-pass and the filter knob's pass filter. Compare with BM_DeckTempo1 (scratcher alone).
struct BenchMixerDeck
{
    dj::TempoClock clock;
    QList<int> noRamp;
    dj::audio::EffectConfig effects;
    std::unique_ptr<dj::audio::BassStream> deck;
    std::vector<float> out = std::vector<float>(kBlock * 2);

    explicit BenchMixerDeck(bool fullChain)
    {
        // The deck keeps its settings in the user folder: keep them out of the real one.
        static QTemporaryDir home;
        ::setenv("HOME", home.path().toUtf8().constData(), 1);
        // The deck's timers need an application object on this thread.
        static int argc = 1;
        static char name[] = "deck_bench";
        static char* argv[] = {name, nullptr};
        static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
        (void)app;
        initAudio();
        deck = std::make_unique<dj::audio::BassStream>(1, &clock, noRamp);
        deck->updateCustomEffects(&effects);
        deck->init(kRate);
        bool opened = false;
        deck->OpenStream(trackPath(), [&](bool ok) { opened = ok; });
        for (int i = 0; i < 400 && !deck->playBuffer().windowDecoded(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (fullChain) {
            deck->setBass(-0.6f);
            deck->setMid(0.3f);
            deck->setTreble(0.5f);
            deck->killMid(1);
            deck->SetLPF(8000, true);
            deck->SetHPF(40, true);
            for (double v = 0.05; v < 0.41; v += 0.05) {
                dj::control_value knob = dj::control_value::set(dj::AudioValue2UIValue(v, -1, 1, 0));
                knob.temporary = true;
                deck->setPassFilterAmount(knob, nullptr);
            }
        }
        deck->play();
    }

    // Renders the track (less its last half second) through the deck mixer.
    int64_t playThrough()
    {
        deck->proxy().setPosition(0, true);
        const int64_t frames = int64_t(kSeconds) * kRate - kRate / 2;
        int64_t delivered = 0;
        while (delivered < frames) {
            const DWORD got = BASS_ChannelGetData(deck->deckMixer(), out.data(), DWORD(kBlock * 8));
            if (got == DWORD(-1) || got == 0)
                break;
            delivered += got / 8;
        }
        return delivered;
    }
};

void BM_DeckMixerBare(benchmark::State& state)
{
    BenchMixerDeck deck(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(deck.playThrough());
    state.counters["realtime_x"] = benchmark::Counter(
        (double(kSeconds) - 0.5) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DeckMixerBare)->Unit(benchmark::kMillisecond);

void BM_DeckMixerFullChain(benchmark::State& state)
{
    BenchMixerDeck deck(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(deck.playThrough());
    state.counters["realtime_x"] = benchmark::Counter(
        (double(kSeconds) - 0.5) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DeckMixerFullChain)->Unit(benchmark::kMillisecond);

} // namespace
