// The output chain pulled offline on null devices: four deck sources split to the master,
// the headphones and one deck output, each output with its master volume step, level meter
// and limiter. Beside it the bare library mixing the same graph without the chain. The
// real_time counter is seconds of audio rendered per second (one core). With lagging:1 the
// headphones and deck outputs start a block behind the master and interpolate.
#include "audio/effects/zpeffects/CAudioEffectZPEffect.h"
#include "audio/engine/AudioDevice.h"
#include "audio/engine/AudioMixer.h"
#include "audio/engine/SplitterManager.h"
#include "core/global_settings.h"
#include "platform/bass/bass_ext.h"
#include "platform/bass/bassmix.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 512;

const bool g_headless = [] {
    ::setenv("QUVARA_NULL_AUDIO", "outputs:3,silent", 1);
    static QTemporaryDir home; // nothing touches the real user folder
    ::setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    return true;
}();

// A cheap sine (a rotating phasor), so the sources cost little beside the graph.
struct Sine
{
    double re = 0.2;
    double im = 0.0;
    double c = 1.0;
    double s = 0.0;
    void setFrequency(double hz)
    {
        c = std::cos(2 * M_PI * hz / kRate);
        s = std::sin(2 * M_PI * hz / kRate);
    }
    static DWORD proc(HSTREAM, void* buffer, DWORD length, void* user)
    {
        auto* self = static_cast<Sine*>(user);
        auto* out = static_cast<float*>(buffer);
        const DWORD frames = length / 8;
        for (DWORD i = 0; i < frames; ++i) {
            const double re = self->re * self->c - self->im * self->s;
            self->im = self->re * self->s + self->im * self->c;
            self->re = re;
            out[2 * i] = out[2 * i + 1] = float(re);
        }
        return length;
    }
};

// The four deck sources, created on the no-sound device.
struct Decks
{
    Sine sines[4];
    HSTREAM streams[4] = {};
    Decks()
    {
        BASS_Init(0, kRate, 0);
        BASS_SetDevice(0);
        for (int d = 0; d < 4; ++d) {
            sines[d].setFrequency(110.0 * (d + 1));
            streams[d] = BASS_StreamCreate(kRate, 2, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT, &Sine::proc, &sines[d]);
        }
    }
    ~Decks()
    {
        for (HSTREAM s : streams)
            BASS_StreamFree(s);
    }
};

void report(benchmark::State& state)
{
    state.counters["real_time"]
        = benchmark::Counter(double(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
}

void renderAll(std::vector<float>& out)
{
    for (DWORD device = 1; device <= 3; ++device)
        BASS_NullRender(device, kBlock, out.data());
}

void BM_OutputChain(benchmark::State& state)
{
    auto sound = dj::global_settings.sound.get();
    sound.sampleRate = kRate;
    dj::global_settings.sound.set(sound);
    Decks decks;
    float gain = 0.8f;
    using namespace dj::audio;
    const std::pair<AudioElementType, int> outputs[]
        = {{AUDIO_ELEMENT_MASTER, 1}, {AUDIO_ELEMENT_HEADPHONES, 2}, {AUDIO_ELEMENT_DECK1, 3}};
    std::vector<std::unique_ptr<AudioMixer>> mixers;
    QList<AudioMixer*> list;
    for (auto [type, n] : outputs) {
        const QString name = QString("Null output %1").arg(n);
        AudioElement element;
        element.type = type;
        element.device = QSharedPointer<AudioDevice>::create(
            name, name, QString("null:output%1").arg(n), QString(), AUDIO_DEVICE_SYSTEM, -1, false);
        mixers.push_back(std::make_unique<AudioMixer>(element));
        if (!mixers.back()->init(kRate, 0, &gain, type == AUDIO_ELEMENT_MASTER, true)) {
            state.SkipWithError("output could not be opened");
            return;
        }
        BASS_NullSetManual(DWORD(n), TRUE);
        list.append(mixers.back().get());
    }
    std::vector<std::unique_ptr<SplitterManager>> splits;
    for (int d = 0; d < 4; ++d) {
        splits.push_back(std::make_unique<SplitterManager>());
        splits.back()->CreateSplitters(decks.streams[d], decks.streams[d], list, elementTypeOfDeck(d + 1));
        splits.back()->PlaySplitters();
    }
    if (state.range(0) == 0)
        for (auto& mixer : mixers)
            mixer->limiter()->SetChannel(0);
    std::vector<float> out(kBlock * 2);
    if (state.range(1)) {
        // The master runs two blocks ahead: the other outputs catch up through the drift
        // correction's interpolator, which stays in use from then on.
        BASS_NullRender(1, kBlock, out.data());
        BASS_NullRender(1, kBlock, out.data());
    }
    for (auto _ : state)
        renderAll(out);
    report(state);
    splits.clear();
    mixers.clear();
}
BENCHMARK(BM_OutputChain)
    ->ArgNames({"limiter", "lagging"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

// The same graph on the bare library: one mixer per device, split sources, no master chain.
void BM_BareMixGraph(benchmark::State& state)
{
    Decks decks;
    HSTREAM mixers[3] = {};
    std::vector<HSTREAM> splitStreams;
    for (int n = 1; n <= 3; ++n) {
        BASS_Init(n, kRate, 0);
        BASS_SetDevice(DWORD(n));
        mixers[n - 1] = BASS_Mixer_StreamCreate(kRate, 2, BASS_MIXER_NONSTOP | BASS_SAMPLE_FLOAT);
        BASS_ChannelPlay(mixers[n - 1], FALSE);
        BASS_NullSetManual(DWORD(n), TRUE);
    }
    for (int d = 0; d < 4; ++d)
        for (int n = 1; n <= 3; ++n) {
            if (n == 3 && d != 0)
                continue; // only deck 1 feeds the deck output
            const HSTREAM split = BASS_Split_StreamCreate(decks.streams[d], BASS_STREAM_DECODE, nullptr);
            BASS_Mixer_StreamAddChannel(mixers[n - 1], split, 0);
            splitStreams.push_back(split);
        }
    std::vector<float> out(kBlock * 2);
    for (auto _ : state)
        renderAll(out);
    report(state);
    for (HSTREAM s : splitStreams)
        BASS_StreamFree(s);
    for (int n = 1; n <= 3; ++n) {
        BASS_SetDevice(DWORD(n));
        BASS_Free();
    }
}
BENCHMARK(BM_BareMixGraph)->Unit(benchmark::kMicrosecond);

} // namespace
