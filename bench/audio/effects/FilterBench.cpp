// Each effect filter on 44.1 kHz stereo in 1024-frame blocks, in its heaviest setting, reported
// as a real-time factor beside its bare sound component doing the same work in the same run;
// with its first parameter gliding one frame per call, as a knob moves; and on the silent tail
// after a burst.
#include "audio/effects/IBeatProgressSource.h"
#include "audio/effects/zpeffects/ZPFilterBase.h"
#include "audio/effects/zpeffects/ZPKitFilter.h"
#include "platform/fx/FxProcessor.h"

#include <QDomDocument>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace dj::audio;

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 1024;

class SteadyBeat : public dj::IBeatProgressSource
{
public:
    double progress = 0.0;
    double getBeatProgress() override { return progress; }
    double getMeasureProgress() override { return 0.0; }
    double getBPM() override { return 120.0; }
    void setBPM(double) override { }
    bool isSyncEnabled() override { return false; }
    int getSourceID() override { return 0; }
};

struct Heaviest
{
    const char* label;
    ZPFilterBaseType_enum type;
    const char* config;
};

const Heaviest kCases[] = {
    {"reverb_hq_5s", ZPFilterType_ReverbHighQuality,
        "<filter enabled=\"1\"><param1 value=\"0.5\"/><param6 value=\"5\"/></filter>"},
    {"reverb_fastest_5s", ZPFilterType_ReverbFastest,
        "<filter enabled=\"1\"><param1 value=\"0.5\"/><param6 value=\"5\"/></filter>"},
    {"phaser_10_stages_8hz", ZPFilterType_Phaser,
        "<filter enabled=\"1\" number-of-stages=\"10\"><param1 value=\"1\"/><param2 use-bpm=\"0\" value=\"8\"/>"
        "<param3 value=\"0.5\"/><param4 value=\"0.5\"/><param5 value=\"0.5\"/><param8 value=\"1\"/></filter>"},
    {"resonance_order3_lfo", ZPFilterType_ResonanceLowPass,
        "<filter enabled=\"1\" lfo-type=\"0\"><param1 value=\"8000\"/><param2 use-bpm=\"0\" value=\"2\"/>"
        "<param3 value=\"500\"/><param4 value=\"3\"/><param5 value=\"3\"/></filter>"},
    {"delay_lfo_full_depth", ZPFilterType_Delay,
        "<filter enabled=\"1\" lfo-type=\"0\"><param1 value=\"1\"/><param2 value=\"2\"/>"
        "<param3 use-bpm=\"0\" value=\"0.5\"/><param4 value=\"0.5\"/><param5 value=\"0.7\"/><param6 value=\"0.7\"/>"
        "<param7 value=\"0.3\"/><param8 value=\"0.3\"/><param9 value=\"1\"/></filter>"},
    {"flanger_feedback", ZPFilterType_ChorusFlanger,
        "<filter enabled=\"1\"><param1 value=\"0.005\"/><param2 use-bpm=\"0\" value=\"0.1\"/><param3 value=\"0\"/>"
        "<param4 value=\"0.7071\"/><param5 value=\"0.7071\"/><param6 value=\"0.7071\"/><param7 value=\"0.3\"/>"
        "<param9 value=\"1\"/></filter>"},
    {"wahwah", ZPFilterType_WahWah,
        "<filter enabled=\"1\"><param1 value=\"0.5\"/><param2 value=\"1\"/><param3 value=\"2\"/><param4 value=\"0.5\"/>"
        "<param5 value=\"0.8\"/><param6 value=\"0.2\"/><param9 value=\"1\"/></filter>"},
    {"loop_roll_1000ms_fade", ZPFilterType_LoopRoll,
        "<filter enabled=\"1\"><param1 value=\"4\"/><param2 value=\"1000\"/><param3 value=\"1\"/></filter>"},
    {"bitcrush_1bit_f10_wrap", ZPFilterType_BitCrush,
        "<filter enabled=\"1\"><param1 value=\"1\"/><param2 value=\"10\"/><param3 value=\"-6\"/>"
        "<param4 value=\"1\"/></filter>"},
    {"gater_1_32", ZPFilterType_Gater, "<filter enabled=\"1\"><param3 value=\"5\"/></filter>"},
    {"noise_wet_1", ZPFilterType_Noise, "<filter enabled=\"1\"><param2 value=\"1\"/><param3 value=\"1\"/></filter>"},
};

std::unique_ptr<ZPFilterBase> build(const Heaviest& c, SteadyBeat& beat)
{
    std::unique_ptr<ZPFilterBase> f(ZPFilterBase::CreateFilterInstance(c.type, kRate, 2));
    QDomDocument doc;
    doc.setContent(QString::fromLatin1(c.config));
    f->setBeatSource(&beat);
    f->LoadConfig(doc.documentElement());
    f->updateParamMap(1, 1);
    f->Activate();
    return f;
}

struct Audio
{
    std::vector<float> left, right;
    Audio()
        : left(kBlock)
        , right(kBlock)
    {
        std::mt19937 gen(1);
        std::uniform_real_distribution<float> d(-0.5f, 0.5f);
        for (int i = 0; i < kBlock; ++i) {
            left[size_t(i)] = d(gen);
            right[size_t(i)] = d(gen);
        }
    }
};

void setRate(benchmark::State& state, int framesPerIteration)
{
    state.counters["realtime_x"] = benchmark::Counter(
        double(state.iterations()) * framesPerIteration / kRate, benchmark::Counter::kIsRate);
}

void filterBlocks(benchmark::State& state, const Heaviest* c)
{
    SteadyBeat beat;
    auto f = build(*c, beat);
    Audio a;
    for (auto _ : state) {
        // Fresh input each block keeps the work like a playing track's.
        std::vector<float> l = a.left, r = a.right;
        float* ch[2] = {l.data(), r.data()};
        f->Process(ch, ch, kBlock);
        beat.progress = std::fmod(beat.progress + 0.0464, 1.0);
        benchmark::DoNotOptimize(l.data());
    }
    setRate(state, kBlock);
}

void componentBlocks(benchmark::State& state, const Heaviest* c)
{
    SteadyBeat beat;
    auto f = build(*c, beat);
    auto* kit = dynamic_cast<ZPKitFilter*>(f.get());
    Audio a;
    float* warm[2] = {a.left.data(), a.right.data()};
    f->Process(warm, warm, kBlock); // starts a loop roll's capture
    for (auto _ : state) {
        std::vector<float> l = a.left, r = a.right;
        float* ch[2] = {l.data(), r.data()};
        kit->kit()->process(ch, ch, kBlock);
        benchmark::DoNotOptimize(l.data());
    }
    setRate(state, kBlock);
}

// After a full-scale burst, silence on a thread that does not flush subnormals to zero: the
// tail must cost what audio costs (no denormal slow-down).
void silentTail(benchmark::State& state, const Heaviest* c)
{
    SteadyBeat beat;
    auto f = build(*c, beat);
    std::vector<float> l(kBlock), r(kBlock);
    for (int b = 0; b < 43; ++b) {
        std::fill(l.begin(), l.end(), b % 2 ? 1.0f : -1.0f);
        std::fill(r.begin(), r.end(), b % 2 ? -1.0f : 1.0f);
        float* ch[2] = {l.data(), r.data()};
        f->Process(ch, ch, kBlock);
    }
    for (int b = 0; b < 431; ++b) { // 10 s of silence before measuring
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        float* ch[2] = {l.data(), r.data()};
        f->Process(ch, ch, kBlock);
    }
    for (auto _ : state) {
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        float* ch[2] = {l.data(), r.data()};
        f->Process(ch, ch, kBlock);
        benchmark::DoNotOptimize(l.data());
    }
    setRate(state, kBlock);
}

void knobGlide(benchmark::State& state, const Heaviest* c)
{
    SteadyBeat beat;
    auto f = build(*c, beat);
    Audio a;
    int knob = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) {
            f->SetEffectParam(0, float(knob = (knob + 1) % 1001));
            float* ch[2] = {a.left.data() + i, a.right.data() + i};
            f->Process(ch, ch, 1);
        }
        benchmark::DoNotOptimize(a.left.data());
    }
    setRate(state, kBlock);
}

const int kRegistered = [] {
    for (const Heaviest& c : kCases) {
        benchmark::RegisterBenchmark((std::string("Filter/") + c.label).c_str(), filterBlocks, &c);
        if (c.type != ZPFilterType_Gater && c.type != ZPFilterType_Noise)
            benchmark::RegisterBenchmark((std::string("Component/") + c.label).c_str(), componentBlocks, &c);
        benchmark::RegisterBenchmark((std::string("KnobGlide/") + c.label).c_str(), knobGlide, &c);
        benchmark::RegisterBenchmark((std::string("SilentTail/") + c.label).c_str(), silentTail, &c);
    }
    return 0;
}();

} // namespace
