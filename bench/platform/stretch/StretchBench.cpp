// Cost of the time-stretcher layer against the bare library doing the same work on the same
// audio in the same run, and the capacity figure for a full set of decks and sampler slots.

#include "platform/stretch/CElastiqueV3DirectIf.h"
#include "platform/stretch/RubberBandBackend.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <rubberband/RubberBandStretcher.h>
#include <vector>

using quvara::stretch::CElastiqueV3DirectIf;
using quvara::stretch::RubberBandBackend;
using quvara::stretch::StretchBackend;

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 10;
constexpr double kTempo = 1.06;

// Ten seconds of something like music: a bass line, a chord and noise bursts on the beat.
const std::vector<std::vector<float>>& audio()
{
    static const std::vector<std::vector<float>> planes = [] {
        std::vector<std::vector<float>> p(2, std::vector<float>(kRate * kSeconds));
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        for (int i = 0; i < kRate * kSeconds; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double beat = std::fmod(t, 0.5);
            const double tone = 0.3 * std::sin(2 * std::numbers::pi * 55.0 * t)
                + 0.1 * std::sin(2 * std::numbers::pi * 440.0 * t) + 0.1 * std::sin(2 * std::numbers::pi * 554.4 * t);
            const float hit = static_cast<float>(std::exp(-beat * 40.0)) * 0.3f * noise(rng);
            p[0][i] = static_cast<float>(tone) + hit;
            p[1][i] = static_cast<float>(0.8 * tone) + hit;
        }
        return p;
    }();
    return planes;
}

using Planes = std::vector<std::vector<float>>;

Planes makePlanes(int frames)
{
    return Planes(2, std::vector<float>(static_cast<size_t>(frames)));
}

// The whole of audio() through the layer, the way a deck calls it. Returns output frames.
int64_t runLayer(CElastiqueV3DirectIf& s, Planes& out, float pitch = 1.0f, double tempo = kTempo)
{
    const auto& in = audio();
    float* outPlanes[2] = {out[0].data(), out[1].data()};
    s.reset();
    s.setStretchFactor(1.0 / tempo, pitch);
    int64_t fed = 0;
    int64_t produced = 0;
    const int64_t total = static_cast<int64_t>(in[0].size());
    bool first = true;
    while (fed < total) {
        const int n = static_cast<int>(
            std::min<int64_t>(first ? s.framesNeededForFirstBlock() : s.framesNeeded(), total - fed));
        const float* inPlanes[2] = {in[0].data() + fed, in[1].data() + fed};
        if (first) {
            produced += s.processFirstBlock(inPlanes, n, outPlanes);
            first = false;
        } else {
            s.processData(inPlanes, n);
            for (int k = s.processStepCount(); k > 0; --k) {
                s.processStep();
            }
            produced += s.fetchProcessedData(outPlanes);
        }
        fed += n;
    }
    return produced;
}

// The same audio through the bare library with the layer's options.
int64_t runBare(RubberBand::RubberBandStretcher& rb, Planes& out)
{
    const auto& in = audio();
    float* outPlanes[2] = {out[0].data(), out[1].data()};
    rb.reset();
    rb.setTimeRatio(1.0 / kTempo);
    int64_t fed = 0;
    int64_t produced = 0;
    const int64_t total = static_cast<int64_t>(in[0].size());
    while (fed < total) {
        const int n = static_cast<int>(std::min<int64_t>(std::max<size_t>(rb.getSamplesRequired(), 1), total - fed));
        const float* inPlanes[2] = {in[0].data() + fed, in[1].data() + fed};
        rb.process(inPlanes, static_cast<size_t>(n), false);
        for (int a = rb.available(); a > 0; a = rb.available()) {
            produced += static_cast<int64_t>(rb.retrieve(outPlanes, static_cast<size_t>(std::min(a, 65536))));
        }
        fed += n;
    }
    return produced;
}

std::unique_ptr<CElastiqueV3DirectIf> layer()
{
    CElastiqueV3DirectIf* s = nullptr;
    CElastiqueV3DirectIf::CreateInstance(s, 2, 0, static_cast<float>(kRate), 0.1, StretchBackend::RubberBand);
    return std::unique_ptr<CElastiqueV3DirectIf>(s);
}

std::unique_ptr<RubberBand::RubberBandStretcher> bare()
{
    auto rb = std::make_unique<RubberBand::RubberBandStretcher>(kRate, 2, RubberBandBackend::engineOptions(), 1.0, 1.0);
    rb->setMaxProcessSize(4096);
    return rb;
}

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void setRealTime(benchmark::State& state)
{
    state.counters["realtime_x"]
        = benchmark::Counter(static_cast<double>(kSeconds) * state.iterations(), benchmark::Counter::kIsRate);
}

// Tempo 1.06 with key lock (pitch 1), and without (the pitch follows, through the layer's
// own resampler).
void BM_LayerTempo106(benchmark::State& state, float pitch)
{
    auto s = layer();
    auto out = makePlanes(65536);
    for (auto _ : state) {
        benchmark::DoNotOptimize(runLayer(*s, out, pitch));
    }
    setRealTime(state);
}
BENCHMARK_CAPTURE(BM_LayerTempo106, keyLock, 1.0f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LayerTempo106, varispeed, static_cast<float>(kTempo))->Unit(benchmark::kMillisecond);

// Tempo 1, pitch 1: the engine is bypassed.
void BM_LayerTempo1(benchmark::State& state)
{
    auto s = layer();
    auto out = makePlanes(65536);
    for (auto _ : state) {
        benchmark::DoNotOptimize(runLayer(*s, out, 1.0f, 1.0));
    }
    setRealTime(state);
}
BENCHMARK(BM_LayerTempo1)->Unit(benchmark::kMillisecond);

void BM_RubberBandAloneTempo106(benchmark::State& state)
{
    auto rb = bare();
    auto out = makePlanes(65536);
    for (auto _ : state) {
        benchmark::DoNotOptimize(runBare(*rb, out));
    }
    setRealTime(state);
}
BENCHMARK(BM_RubberBandAloneTempo106)->Unit(benchmark::kMillisecond);

// Both in each iteration, interleaved, so the ratio is taken under the same conditions.
void BM_LayerOverRubberBand(benchmark::State& state)
{
    auto s = layer();
    auto rb = bare();
    auto out = makePlanes(65536);
    double layerTime = 0.0;
    double bareTime = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(runBare(*rb, out));
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(runLayer(*s, out));
        const auto t2 = std::chrono::steady_clock::now();
        bareTime += seconds(t1 - t0);
        layerTime += seconds(t2 - t1);
    }
    state.counters["layer_s"] = layerTime / static_cast<double>(state.iterations());
    state.counters["bare_s"] = bareTime / static_cast<double>(state.iterations());
    state.counters["ratio"] = layerTime / bareTime;
}
BENCHMARK(BM_LayerOverRubberBand)->Unit(benchmark::kMillisecond)->Iterations(5);

// Two stretchers per deck and four sampler slots per deck, four decks: 24 instances; four
// of them render 10 s each. Wall time for the rendering, and for creating all 24.
void BM_Capacity24Instances(benchmark::State& state)
{
    double createTime = 0.0;
    double renderTime = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        std::vector<std::unique_ptr<CElastiqueV3DirectIf>> all;
        for (int i = 0; i < 24; ++i) {
            all.push_back(layer());
        }
        const auto t1 = std::chrono::steady_clock::now();
        auto out = makePlanes(65536);
        for (int i = 0; i < 4; ++i) {
            benchmark::DoNotOptimize(runLayer(*all[static_cast<size_t>(i)], out));
        }
        const auto t2 = std::chrono::steady_clock::now();
        createTime += seconds(t1 - t0);
        renderTime += seconds(t2 - t1);
    }
    state.counters["create24_s"] = createTime / static_cast<double>(state.iterations());
    state.counters["render4x10s_s"] = renderTime / static_cast<double>(state.iterations());
    state.counters["realtime_x_4decks"] = kSeconds * static_cast<double>(state.iterations()) / renderTime;
}
BENCHMARK(BM_Capacity24Instances)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
