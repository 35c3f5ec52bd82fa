// Separating a five-minute stereo track into four stems on one thread and on four, reported
// as the time taken over the track's duration (the bound is 0.5 on four threads).

#include "platform/stems/StemSeparator.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using quvara::stems::StemSeparator;

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 300;

// Something like music: a bass line, a panned chord and noise bursts on the beat.
const std::vector<std::vector<float>>& track()
{
    static const std::vector<std::vector<float>> planes = [] {
        std::vector<std::vector<float>> p(2, std::vector<float>(size_t(kRate) * kSeconds));
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        for (size_t i = 0; i < p[0].size(); ++i) {
            const double t = double(i) / kRate;
            const double beat = std::fmod(t, 0.5);
            const double bass = 0.3 * std::sin(2 * std::numbers::pi * 55.0 * t);
            const double chord = 0.1 * std::sin(2 * std::numbers::pi * 440.0 * t) + 0.1 * std::sin(2 * std::numbers::pi * 554.4 * t);
            const float hit = float(std::exp(-beat * 40.0)) * 0.3f * noise(rng);
            p[0][i] = float(bass + chord) + hit;
            p[1][i] = float(bass + 0.4 * chord) + hit;
        }
        return p;
    }();
    return planes;
}

void separateTrack(benchmark::State& state)
{
    const auto& in = track();
    const int threads = int(state.range(0));
    const int frames = int(in[0].size());
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto kit = StemSeparator::create(StemSeparator::Backend::Spectral);
        if (kit->init(2, StemSeparator::kBlockFrames, threads, 0, kRate) != 0) {
            state.SkipWithError("init");
            return;
        }
        std::vector<std::vector<float>> outs(8, std::vector<float>(StemSeparator::kBlockFrames));
        std::vector<float*> out;
        for (auto& o : outs)
            out.push_back(o.data());
        int at = 0;
        for (;;) {
            const int wanted = kit->framesWanted();
            const float* planes[2] = {in[0].data() + at, in[1].data() + at};
            if (frames - at < wanted) {
                kit->flush(planes, frames - at);
                int n = 0;
                while (kit->drain(out.data(), n) == 0 && n > 0) { }
                break;
            }
            kit->process(planes, wanted, out.data());
            at += wanted;
        }
        benchmark::DoNotOptimize(outs[0][0]);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perRun = seconds / double(state.iterations());
    state.counters["of_duration"] = perRun / kSeconds;
    state.counters["x_realtime"] = kSeconds / perRun;
}

} // namespace

BENCHMARK(separateTrack)->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
