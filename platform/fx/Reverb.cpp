#include "platform/fx/Reverb.h"

#include <cmath>
#include <complex>
#include <new>
#include <numbers>

namespace quvara::fx {
namespace {

constexpr float kReverbLo[Reverb::kParamCount]
    = {0.0f, 0.0f, -18.0f, 100.0f, 0.0f, 1e-10f, -1.0f, -12.0f, -12.0f, 0.0f, 0.0f, 0.0f};
constexpr float kReverbHi[Reverb::kParamCount]
    = {1.0f, 0.3f, 18.0f, 20000.0f, 1.0f, 100.0f, 1.0f, 12.0f, 12.0f, 1.0f, 1.0f, 1.0f};

// Line lengths in ms, spread between 29 and 89 ms so their echoes do not line up.
constexpr float kLineMs[Reverb::kMaxLines]
    = {29.7f, 83.9f, 37.1f, 71.3f, 44.3f, 61.9f, 53.1f, 89.3f, 33.1f, 77.9f, 40.7f, 66.1f, 48.9f, 57.7f, 31.3f, 86.3f};
constexpr float kDiffuserMs[4] = {4.77f, 3.59f, 12.73f, 9.31f};
// Reflection times at build-up 0 (ms after the pre-delay) and their signs.
constexpr float kTapMs[Reverb::kEarlyTaps] = {0.0f, 6.1f, 13.3f, 19.9f, 28.1f, 37.3f, 46.9f, 58.7f};
constexpr float kTapSign[Reverb::kEarlyTaps] = {1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f};
constexpr float kPreDelayRoom = 0.3f + 0.09f + 0.005f; // pre-delay, the latest reflection, margin
constexpr double kBassHz = 200.0;
// Early reflections sit below the late tail so the decay keeps its slope from the start.
constexpr float kEarlyLevel = 0.2f;

// wet, pre-delay, bass, high cut, LP amount, RT60, balance, ER, LR, liveness, diffusion, build-up
const std::array<float, Reverb::kParamCount> kReverbPresets[Reverb::kPresetCount] = {
    {{0.35f, 0.02f, 1.5f, 9000.0f, 0.3f, 1.8f, 0.0f, 0.0f, 0.0f, 0.5f, 0.7f, 0.5f}}, // medium concert hall
    {{0.4f, 0.035f, 2.0f, 8000.0f, 0.35f, 2.8f, 0.1f, -1.0f, 0.0f, 0.45f, 0.8f, 0.4f}}, // large concert hall
    {{0.35f, 0.005f, -2.0f, 14000.0f, 0.15f, 2.2f, 0.4f, -6.0f, 1.0f, 0.8f, 1.0f, 0.9f}}, // rich plate
    {{0.45f, 0.06f, 3.0f, 6000.0f, 0.4f, 5.5f, 0.2f, -2.0f, 1.0f, 0.3f, 0.8f, 0.25f}}, // large cathedral
    {{0.3f, 0.004f, -1.0f, 10000.0f, 0.3f, 0.5f, 0.0f, 0.0f, 0.0f, 0.6f, 0.5f, 0.8f}}, // small room
    {{0.3f, 0.008f, 0.0f, 12000.0f, 0.2f, 0.8f, -0.2f, 1.0f, -1.0f, 0.75f, 0.6f, 0.7f}}, // alternative room 1
    {{0.3f, 0.012f, 2.0f, 7000.0f, 0.4f, 1.1f, 0.0f, 0.0f, 0.0f, 0.35f, 0.55f, 0.6f}}, // alternative room 2
};

float dbToGain(float db)
{
    return std::pow(10.0f, db / 20.0f);
}

// One-pole low-pass coefficient (pole) for a cut-off.
float poleFor(double hz, double rate)
{
    return float(std::exp(-2.0 * std::numbers::pi * std::min(hz, 0.45 * rate) / rate));
}

// In-place normalised Hadamard transform of N (a power of two) values, unrolled whole so
// the butterflies stay in registers.
template<int N> void hadamard(float* v)
{
#pragma GCC unroll 8
    for (int h = 1; h < N; h <<= 1) {
#pragma GCC unroll 16
        for (int i = 0; i < N; i += h << 1) {
#pragma GCC unroll 16
            for (int j = i; j < i + h; ++j) {
                const float a = v[j];
                const float b = v[j + h];
                v[j] = a + b;
                v[j + h] = a - b;
            }
        }
    }
    const float scale = 1.0f / std::sqrt(float(N));
#pragma GCC unroll 16
    for (int i = 0; i < N; ++i)
        v[i] *= scale;
}

} // namespace

const std::array<float, Reverb::kParamCount>& Reverb::preset(int index)
{
    return kReverbPresets[std::clamp(index, 0, kPresetCount - 1)];
}

int Reverb::create(Reverb*& out, int sampleRate, int channels, int quality)
{
    out = nullptr;
    if (quality < 0 || quality > 3)
        return kFxInvalidArgument;
    return createComponent(out, channels, float(sampleRate), quality);
}

int Reverb::destroy(Reverb*& instance)
{
    return destroyComponent(instance);
}

Reverb::Reverb(int channels, float rate, int quality)
    : FxProcessor(channels, rate)
    , m_rateHz(int(rate))
    , m_quality(quality)
    , m_lineCount(quality <= 1 ? 16 : 8)
    , m_diffuserCount(quality == 0 ? 4
              : quality == 3       ? 1
                                   : 2)
{
    const double r = m_rateHz;
    m_valid = m_preDelay.allocate(uint32_t(std::ceil(kPreDelayRoom * r)) + 2);
    for (int d = 0; d < m_diffuserCount; ++d) {
        m_diffuserFrames[size_t(d)] = std::max<uint32_t>(1, uint32_t(kDiffuserMs[d] * 0.001 * r));
        m_valid = m_diffusers[size_t(d)].allocate(m_diffuserFrames[size_t(d)] + 1) && m_valid;
    }
    for (int l = 0; l < m_lineCount; ++l) {
        m_lineFrames[size_t(l)] = std::max<uint32_t>(2, uint32_t(kLineMs[l] * 0.001 * r) | 1u);
        m_valid = m_lines[size_t(l)].allocate(m_lineFrames[size_t(l)] + 1) && m_valid;
    }
    m_glideCoef = dsp::glideCoef(rate, 0.01f);
    m_bassCoef = poleFor(kBassHz, r);
    m_params = kReverbPresets[0];
    updateLoop();
    updateEarly();
    reset();
}

size_t Reverb::bytes() const
{
    size_t total = sizeof(*this) + m_preDelay.bytes();
    for (const auto& d : m_diffusers)
        total += d.bytes();
    for (const auto& l : m_lines)
        total += l.bytes();
    return total;
}

int Reverb::setParam(int index, float value)
{
    if (index < 0 || index >= kParamCount || !dsp::inLimits(value, kReverbLo[index], kReverbHi[index]))
        return kFxInvalidArgument;
    m_params[size_t(index)] = value;
    switch (index) {
    case kHighCut:
    case kLowPassAmount:
    case kReverbTime:
        updateLoop();
        break;
    case kWetness:
        // Knobs move the wetness every frame while they glide: only its target changes.
        m_wet.target = value;
        break;
    default:
        updateEarly();
        break;
    }
    return kFxOk;
}

float Reverb::param(int index) const
{
    return index >= 0 && index < kParamCount ? m_params[size_t(index)] : 0.0f;
}

int Reverb::loadPreset(int index)
{
    if (index < 0 || index >= kPresetCount)
        return kFxInvalidArgument;
    m_params = kReverbPresets[index];
    updateLoop();
    updateEarly();
    return kFxOk;
}

int Reverb::setHold(int mode)
{
    if (mode < kFreeze || mode > kAccumulate)
        return kFxInvalidArgument;
    m_hold = mode;
    updateLoop();
    return kFxOk;
}

void Reverb::updateLoop()
{
    const double rt = m_params[kReverbTime];
    m_dampCoef = poleFor(m_params[kHighCut], m_rateHz);
    m_dampMix = m_params[kLowPassAmount];
    // Magnitude of the damping at 1 kHz: the line gains make up for it there.
    const double w = 2.0 * std::numbers::pi * 1000.0 / m_rateHz;
    const std::complex<double> z = std::polar(1.0, -w);
    const std::complex<double> lp = (1.0 - m_dampCoef) / (1.0 - double(m_dampCoef) * z);
    const double atMid = std::abs((1.0 - m_dampMix) + double(m_dampMix) * lp);
    for (int l = 0; l < m_lineCount; ++l) {
        const double length = m_lineFrames[size_t(l)];
        // 1e-10 s gives an exponent far below the smallest float: the gain is 0.
        const double g = std::pow(10.0, -3.0 * length / (rt * m_rateHz));
        m_lineGain[size_t(l)] = m_hold == kOff ? float(std::min(g / atMid, 0.99999)) : 1.0f;
    }
}

void Reverb::updateEarly()
{
    const float spread = 1.5f - m_params[kBuildUp];
    for (int k = 0; k < kEarlyTaps; ++k) {
        m_tapFrames[size_t(k)] = uint32_t(kTapMs[k] * spread * 0.001f * float(m_rateHz));
        m_tapGains[size_t(k)] = kTapSign[k] * std::pow(0.82f, float(k));
    }
    m_diffusion = 0.35f + 0.4f * m_params[kDiffusion];
    m_erBright = poleFor(1500.0 + 18000.0 * m_params[kLiveness], m_rateHz);
    const float balance = m_params[kBalance];
    m_early.target = dbToGain(m_params[kEarlyGain]) * (balance > 0.0f ? 1.0f - balance : 1.0f) * kEarlyLevel;
    m_late.target = dbToGain(m_params[kLateGain]) * (balance < 0.0f ? 1.0f + balance : 1.0f);
    m_wet.target = m_params[kWetness];
    m_bassGain.target = dbToGain(m_params[kBass]) - 1.0f;
    m_preDelayFrames.target = m_params[kPreDelay] * float(m_rateHz);
}

int Reverb::reset()
{
    m_preDelay.clear();
    for (auto& d : m_diffusers)
        d.clear();
    for (auto& l : m_lines)
        l.clear();
    m_damp.fill(0.0f);
    m_erState.fill(0.0f);
    m_bassState.fill(0.0f);
    m_wet.jump(m_wet.target);
    m_early.jump(m_early.target);
    m_late.jump(m_late.target);
    m_bassGain.jump(m_bassGain.target);
    m_preDelayFrames.jump(m_preDelayFrames.target);
    m_clock = {};
    return kFxOk;
}

// audio thread
int Reverb::process(const float* const* in, float* const* out, int frames)
{
    if (frames <= 0)
        return kFxOk;
    const int channels = m_channels;
    const int lines = m_lineCount;
    const bool freeze = m_hold == kFreeze;
    const bool damped = m_hold == kOff;
    const float inputScale = 1.0f / std::sqrt(float(lines));
    const float outputScale = 1.0f / std::sqrt(float(lines / 2));
    const float blockCoef = 1.0f - std::pow(1.0f - m_glideCoef, float(dsp::kControlFrames));
    float v[kMaxLines];
    for (int i = 0; i < frames; ++i) {
        if (m_clock.due()) {
            // Levels glide at the control grid (the wetness in a straight line frame by
            // frame); the pre-delay moves in whole frames.
            m_wetFrom = m_wet.value;
            m_wet.step(blockCoef);
            m_early.step(blockCoef);
            m_late.step(blockCoef);
            m_bassGain.step(blockCoef);
            m_baseFrames = uint32_t(m_preDelayFrames.step(blockCoef) + 0.5f) + 1u;
        }
        const float wet = m_wetFrom + (m_wet.value - m_wetFrom) * m_clock.fraction();
        m_clock.tick();
        const float early = m_early.value;
        const float late = m_late.value * outputScale;
        const float bass = m_bassGain.value;
        const uint32_t base = m_baseFrames;
        {
            float mono = 0.0f;
            for (int c = 0; c < channels; ++c) {
                const float x = in[c][i];
                mono += std::isfinite(x) ? x : 0.0f;
            }
            mono = freeze ? 0.0f : mono / float(channels);
            m_preDelay.write(mono);

            // Early reflections from the pre-delay line.
            float er = 0.0f;
            for (int k = 0; k < kEarlyTaps; ++k)
                er += m_tapGains[size_t(k)] * m_preDelay.at(base + m_tapFrames[size_t(k)]);
            float& erLp = m_erState[0];
            erLp = dsp::flushTiny(er + m_erBright * (erLp - er));

            // Diffused input of the network. The inaudible offset keeps every recursive state
            // in normal numbers once the input falls silent.
            float u = m_preDelay.at(base) + dsp::kNoiseOffset;
            for (int d = 0; d < m_diffuserCount; ++d) {
                dsp::DelayLine& line = m_diffusers[size_t(d)];
                const float delayed = line.at(m_diffuserFrames[size_t(d)]);
                const float w = u + m_diffusion * delayed;
                line.write(w);
                u = delayed - m_diffusion * w;
            }

            // The network: read, damp, scale, mix, feed back with the input.
            for (int l = 0; l < lines; ++l) {
                float s = m_lines[size_t(l)].at(m_lineFrames[size_t(l)]);
                if (damped) {
                    float& d = m_damp[size_t(l)];
                    d = s + m_dampCoef * (d - s);
                    s += m_dampMix * (d - s);
                }
                v[l] = s * m_lineGain[size_t(l)];
            }
            float outL = 0.0f, outR = 0.0f;
            for (int l = 0; l < lines; l += 2) {
                outL += (l & 2) ? -v[l] : v[l];
                outR += (l & 2) ? -v[l + 1] : v[l + 1];
            }
            if (lines == 16)
                hadamard<16>(v);
            else
                hadamard<8>(v);
            const float injected = u * inputScale;
            for (int l = 0; l < lines; ++l) {
                const float s = v[l] + ((l & 1) ? -injected : injected);
                m_lines[size_t(l)].write(std::clamp(s, -dsp::kStateCeiling, dsp::kStateCeiling));
            }

            const float erOut = early * erLp;
            float wetSide[2] = {late * outL + erOut, late * outR + erOut};
            for (int side = 0; side < 2; ++side) {
                float& b = m_bassState[size_t(side)];
                b = dsp::flushTiny(wetSide[side] + m_bassCoef * (b - wetSide[side]));
                wetSide[side] += bass * b;
            }
            for (int c = 0; c < channels; ++c) {
                const float x = in[c][i];
                const float dry = std::isfinite(x) ? x : 0.0f;
                out[c][i] = dry + wet * (wetSide[c & 1] - dry);
            }
        }
    }
    return kFxOk;
}

} // namespace quvara::fx
