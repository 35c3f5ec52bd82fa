// One deck's default effect chain on 44.1 kHz stereo float, reported as a real-time factor
// (seconds of audio per second of CPU), beside the bare equaliser section doing the same
// amount of audio.
#include "audio/effects/DeckEffectBanks.h"
#include "audio/effects/DeckEqualizer.h"
#include "audio/effects/zpeffects/CAudioDoubleEffect.h"
#include "audio/effects/zpeffects/CAudioEffectZPEffect.h"
#include "audio/effects/zpeffects/EffectConfig.h"
#include "platform/fx/ParamEq.h"

#include <QDomDocument>
#include <QFile>
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

using namespace dj::audio;

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 1024; // frames per DSP call

std::vector<float> testBlock()
{
    std::vector<float> v(size_t(kBlock) * 2);
    for (int i = 0; i < kBlock; ++i)
        v[2 * size_t(i)] = v[2 * size_t(i) + 1] = float(0.7 * std::sin(i * 0.063));
    return v;
}

void runDsp(CAudioEffectZPEffect* e, std::vector<float>& block)
{
    CAudioEffectZPEffect::ZPDSPProc(0, 0, block.data(), unsigned(block.size() * 4), e);
}

} // namespace

// 3-band equaliser + two banks with one active filter-chain effect each + master limiter.
static void BM_DeckDefaultChain(benchmark::State& state)
{
    DeckEqualizer eq(1, {});
    eq.SetDSP_EQ(0, 0);
    eq.setBass(-0.5f);
    eq.setMid(0.4f);
    eq.setTreble(0.7f);

    EffectConfig list;
    DeckEffectBanks banks(1, nullptr);
    banks.updateCustomEffects(&list);
    banks.resetEffects(0);
    const char* const names[2] = {"Low Cut", "Compressor"};
    for (int b = 0; b < 2; ++b) {
        for (int s = 0; s < banks.slotCount(b); ++s) {
            if (banks.slotAt(b, s).name == QLatin1String(names[b]))
                banks.setOrder(b, {s});
        }
        banks.setEffectBankWetness(b, 0.7f);
        banks.setEffectBank(b, true, false);
        banks.ActivateEffect(1, 1, b);
    }

    QFile file(QStringLiteral(":/config/master-limiter.xml"));
    file.open(QIODevice::ReadOnly);
    QDomDocument doc;
    doc.setContent(&file);
    CAudioEffectZPEffect limiter(0, 0);
    limiter.LoadConfig(doc.documentElement().firstChildElement(QStringLiteral("effect")), false);
    limiter.SetChannel(0);

    std::vector<CAudioEffectZPEffect*> bands;
    for (int b = 0; b < DeckEqualizer::kBands; ++b) {
        auto* d = qobject_cast<CAudioDoubleEffect*>(eq.bandEffect(DeckEqualizer::Band(b)));
        bands.push_back(d->leftEffect());
        bands.push_back(d->rightEffect());
    }
    std::vector<float> block = testBlock();
    for (auto _ : state) {
        for (int b = 1; b >= 0; --b) {
            EffectBankDryRecord& dry = banks.dryRecord(b);
            DryStreamDSPProc(0, 0, block.data(), unsigned(block.size() * 4), &dry);
            runDsp(static_cast<CAudioEffectZPEffect*>(banks.slotAt(b, banks.order(b).first()).effect), block);
            WetStreamDSPProc(0, 0, block.data(), unsigned(block.size() * 4), &dry);
        }
        for (CAudioEffectZPEffect* e : bands)
            runDsp(e, block);
        runDsp(&limiter, block);
        benchmark::DoNotOptimize(block.data());
    }
    state.counters["realtime_x"]
        = benchmark::Counter(double(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DeckDefaultChain);

// The bare equaliser section: one biquad over the same audio, for scale.
static void BM_BareEqSection(benchmark::State& state)
{
    quvara::fx::ParamEq* eq = nullptr;
    quvara::fx::ParamEq::create(eq, 2, kRate);
    std::vector<float> l(kBlock, 0.3f), r(kBlock, 0.3f);
    float* ch[2] = {l.data(), r.data()};
    for (auto _ : state) {
        eq->process(ch, kBlock);
        benchmark::DoNotOptimize(l.data());
    }
    state.counters["realtime_x"]
        = benchmark::Counter(double(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
    quvara::fx::ParamEq::destroy(eq);
}
BENCHMARK(BM_BareEqSection);
