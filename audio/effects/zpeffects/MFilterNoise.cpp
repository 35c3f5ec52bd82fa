/*
 * Mixes white noise into `out` in place and passes the block on through processNext. Random
 * numbers come from one seed shared by all instances: Process reserves a stretch of the sequence
 * for the whole block and then walks it with a local seed. Wetness crossfades between signal and
 * noise and is smoothed by the ring, while volume scales only the noise.
 */
#include "audio/effects/zpeffects/MFilterNoise.h"

#include "core/ProfileProbe.h"

#include <atomic>
#include <cmath>

namespace dj::audio {
namespace {

std::atomic<uint32_t> g_fastRandSeed {22222u};

constexpr float kMixBound = 4.0f;

// The step taken n times at once: seed -> a x seed + c.
void jumpAhead(uint32_t n, uint32_t& a, uint32_t& c)
{
    // Repeated squaring: stepA and stepC describe 1, 2, 4, ... steps, and the set bits of n choose
    // which are combined. For n = 5 (binary 101) these are the 1-step and 4-step maps, found in
    // three rounds. Zero leaves the identity, and unsigned wrap-around supplies the modulus 2^32.
    uint32_t stepA = 96314165u, stepC = 907633515u;
    a = 1u;
    c = 0u;
    while (n) {
        if (n & 1u) {
            a *= stepA;
            c = c * stepA + stepC;
        }
        // Must precede the squaring: applying x -> Ax + C twice gives A²x + C(A + 1), with the old
        // A.
        stepC = stepC * (stepA + 1u);
        stepA *= stepA;
        n >>= 1u;
    }
}

const MFilterNoise_minmax_struct kNoiseRows[3] = {
    {0, 1.0f, 3.0f, 500.0f, false},
    {1, 0.0f, 0.5f, 1.0f, false},
    {2, 0.0f, 0.5f, 1.0f, false},
};

const ZPFilterParamDescription kNoiseDescriptions[3] = {
    {0, Param_Milliseconds, "kDecay",
        QT_TRANSLATE_NOOP("EffectsString", "how fast should the audio decay in milliseconds (1...500)")},
    {1, Param_Percent, "kVolume", QT_TRANSLATE_NOOP("EffectsString", "Noise volume 0%..100%")},
    {2, Param_Percent, "kWetness", QT_TRANSLATE_NOOP("EffectsString", "Noise wetness 0%..100%")},
};

} // namespace

// Moves the shared seed on by `count` steps and returns the seed from before, so concurrent
// callers receive adjoining stretches instead of the same numbers.
uint32_t fast_rand_reserve(uint32_t count)
{
    uint32_t a = 1u, c = 0u;
    jumpAhead(count, a, c);
    uint32_t seed = g_fastRandSeed.load(std::memory_order_relaxed);
    // A failed exchange reloads `seed`, so the new value is computed again from the current one.
    while (!g_fastRandSeed.compare_exchange_weak(seed, a * seed + c, std::memory_order_relaxed)) {
    }
    return seed;
}

uint32_t fast_rand()
{
    return fast_rand_next(fast_rand_reserve(1u));
}

MFilterNoise::MFilterNoise(float sampleRate, int channels)
{
    m_sampleRate = sampleRate;
    m_channels = unsigned(std::max(channels, 0));
    initRanges(kNoiseRows, kNoiseDescriptions, 3);
}

MFilterNoise::MFilterNoise(MFilterNoise& source)
{
    initRanges(kNoiseRows, kNoiseDescriptions, 3);
    copyFrom(source);
}

void MFilterNoise::resetState()
{
    m_decayMs = 3.0;
    m_volume = 1.0f;
    m_wetness = 0.0f;
    m_ring.clear();
    m_bypass = false;
}

// audio thread
int MFilterNoise::Process(float** in, float** out, int frames)
{
    // enterSound stands last because success obliges the block to call leaveSound. Testing
    // `frames` first also keeps a negative count from becoming a huge unsigned one below.
    if (!m_bypass && frames > 0 && enterSound()) {
        ProfileProbe probe(int(FilterProbeBase) + int(ZPFilterType_Noise));
        applyPendingKnobsLocked();
        uint32_t seed = fast_rand_reserve(uint32_t(frames));
        const int channels = int(m_channels);
        const double wetness = m_wetness;
        for (int i = 0; i < frames; ++i) {
            seed = fast_rand_next(seed);
            // Averaging the wetness spreads a sudden knob change over several frames.
            const double h = m_ring.push(wetness);
            // Maps the full 32-bit range to -1..1: seed 0 gives -1 and 4294967295 gives 1.
            const auto w = float(double(seed) / 4294967295.0 * 2.0 - 1.0);
            // The same noise value goes to all channels. With h = 0.25, volume 0.5 and w = 0.8 the
            // noise part is 0.1, and a sample of 0.6 becomes 0.6 x 0.75 + 0.1 = 0.55.
            const double m = double(m_volume * w) * h;
            for (int c = 0; c < channels; ++c)
                out[c][i] = float(double(out[c][i]) * (1.0 - h) + m);
        }
        leaveSound();
    }
    return processNext(in, out, frames);
}

float MFilterNoise::GetParam(int param)
{
    settleSound();
    switch (param) {
    case 0:
        return float(m_decayMs);
    case 1:
        return m_volume;
    case 2:
        return m_wetness;
    default:
        return 0.0f;
    }
}

int MFilterNoise::setParamLocked(int param, float value)
{
    // Values that are not numbers are refused and the old setting stays; volume and wetness may
    // leave 0..1 (a wetness of 2 inverts the signal under twice the noise) but stay within a
    // bound that keeps the output a sound.
    if (!std::isfinite(value))
        return lastResult();
    switch (param) {
    case 0:
        m_decayMs = value;
        break;
    case 1:
        m_volume = std::clamp(value, -kMixBound, kMixBound);
        break;
    case 2:
        m_wetness = std::clamp(value, -kMixBound, kMixBound);
        break;
    default:
        break;
    }
    return lastResult();
}

int MFilterNoise::SetBypass(bool bypass)
{
    m_bypass.store(bypass, std::memory_order_relaxed);
    return lastResult();
}

bool MFilterNoise::GetBypass()
{
    settleSound();
    return m_bypass;
}

int MFilterNoise::Reset()
{
    // With the wetness back at 0, the mix settles to the unchanged signal, whatever the volume.
    soundEdit([this] { resetState(); });
    return lastResult();
}

} // namespace dj::audio
