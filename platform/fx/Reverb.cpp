#include "platform/fx/Reverb.h"

#include <cmath>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif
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
    for (int d = 0; d < m_diffuserCount; ++d)
        m_pieceFrames = std::min(m_pieceFrames, int(m_diffuserFrames[size_t(d)]));
    for (int l = 0; l < m_lineCount; ++l)
        m_pieceFrames = std::min(m_pieceFrames, int(m_lineFrames[size_t(l)]));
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
    if (m_lineCount == 16)
        processLines<16>(in, out, frames);
    else
        processLines<8>(in, out, frames);
    return kFxOk;
}

// The stream runs in pieces of at most one control block. Within a piece every delay line is
// read before anything of the piece is written to it (no line is shorter than a control
// block), so each stage runs over the whole piece at once: the network line by line, its
// mixing across lines frame by frame in step. The states live in locals meanwhile, so the
// output's stores cannot make the compiler reload them.
template <int Lines>
void Reverb::processLines(const float* const* in, float* const* out, int frames)
{
    constexpr int K = dsp::kControlFrames;
    const int channels = m_channels;
    const bool freeze = m_hold == kFreeze;
    const bool damped = m_hold == kOff;
    const float monoScale = 1.0f / float(channels);
    const float inputScale = 1.0f / std::sqrt(float(Lines));
    const float outputScale = 1.0f / std::sqrt(float(Lines / 2));
    const float blockCoef = 1.0f - std::pow(1.0f - m_glideCoef, float(K));
    const float hadamardScale = 1.0f / std::sqrt(float(Lines));
    const float dampCoef = m_dampCoef;
    const float dampIn = 1.0f - m_dampCoef;
    const float dampMix = m_dampMix;
    const float erBright = m_erBright;
    const float erIn = 1.0f - m_erBright;
    const float bassCoef = m_bassCoef;
    const float bassIn = 1.0f - m_bassCoef;
    const float diffusion = m_diffusion;
    float damp[Lines];
    float gain[Lines];
    for (int l = 0; l < Lines; ++l) {
        damp[l] = m_damp[size_t(l)];
        gain[l] = m_lineGain[size_t(l)];
    }
    float erLp = m_erState[0];
    float bassState[2] = {m_bassState[0], m_bassState[1]};

    alignas(16) float mono[K];
    alignas(16) float tap[K];
    alignas(16) float er[K];
    alignas(16) float u[K];
    alignas(16) float delayed[K];
    alignas(16) float outL[K];
    alignas(16) float outR[K];
    alignas(16) float v[Lines][K];
    alignas(16) float wetMix[2][K];
    alignas(16) float wetAt[K];

    for (int i = 0; i < frames;) {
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
        const int position = m_clock.position;
        const int n = std::min({frames - i, K - position, m_pieceFrames});
        m_clock.position = position + n == K ? 0 : position + n;
        const float wetFrom = m_wetFrom;
        const float wetTo = m_wet.value;
        const float early = m_early.value;
        const float late = m_late.value * outputScale;
        const float bass = m_bassGain.value;
        const uint32_t base = m_baseFrames;
        // The stages below run over whole vectors: the piece rounded up to four frames, the
        // frames past it zero (a knob gliding processes one frame at a time).
        const int width = (n + 3) & ~3;

        if (n < 4) {
            // A frame or two (a knob gliding): the same sums frame by frame, without the
            // vectors' padding.
            for (int k = 0; k < n; ++k) {
                float sum = 0.0f;
                for (int c = 0; c < channels; ++c) {
                    const float x = in[c][i + k];
                    sum += std::isfinite(x) ? x : 0.0f;
                }
                m_preDelay.write(freeze ? 0.0f : sum * monoScale);
                float e = 0.0f;
                for (int t = 0; t < kEarlyTaps; ++t)
                    e += m_tapGains[size_t(t)] * m_preDelay.at(base + m_tapFrames[size_t(t)]);
                erLp = dsp::flushTiny(erIn * e + erBright * erLp);
                er[k] = early * erLp;
                float x = m_preDelay.at(base) + dsp::kNoiseOffset;
                for (int d = 0; d < m_diffuserCount; ++d) {
                    dsp::DelayLine& line = m_diffusers[size_t(d)];
                    const float from = line.at(m_diffuserFrames[size_t(d)]);
                    const float w = x + diffusion * from;
                    x = from - diffusion * w;
                    line.write(w);
                }
                float f[Lines];
                for (int l = 0; l < Lines; ++l) {
                    float y = m_lines[size_t(l)].at(m_lineFrames[size_t(l)]);
                    if (damped) {
                        damp[l] = dampIn * y + dampCoef * damp[l];
                        y = y + dampMix * (damp[l] - y);
                    }
                    f[l] = y * gain[l];
                }
                float sumL = 0.0f, sumR = 0.0f;
                for (int l = 0; l < Lines; l += 2) {
                    sumL += (l & 2) ? -f[l] : f[l];
                    sumR += (l & 2) ? -f[l + 1] : f[l + 1];
                }
                outL[k] = sumL;
                outR[k] = sumR;
                for (int h = 1; h < Lines; h <<= 1) {
                    for (int a = 0; a < Lines; a += h << 1) {
                        for (int j = a; j < a + h; ++j) {
                            const float p = f[j];
                            const float q = f[j + h];
                            f[j] = p + q;
                            f[j + h] = p - q;
                        }
                    }
                }
                const float injected = x * inputScale;
                for (int l = 0; l < Lines; ++l) {
                    const float y = f[l] * hadamardScale + ((l & 1) ? -injected : injected);
                    m_lines[size_t(l)].write(std::clamp(y, -dsp::kStateCeiling, dsp::kStateCeiling));
                }
            }
        } else {
            if (channels == 2) {
                const float* left = in[0] + i;
                const float* right = in[1] + i;
                for (int k = 0; k < n; ++k) {
                    float sum = 0.0f;
                    sum += std::isfinite(left[k]) ? left[k] : 0.0f;
                    sum += std::isfinite(right[k]) ? right[k] : 0.0f;
                    mono[k] = freeze ? 0.0f : sum * monoScale;
                }
            } else {
                for (int k = 0; k < n; ++k) {
                    float sum = 0.0f;
                    for (int c = 0; c < channels; ++c) {
                        const float x = in[c][i + k];
                        sum += std::isfinite(x) ? x : 0.0f;
                    }
                    mono[k] = freeze ? 0.0f : sum * monoScale;
                }
            }
            m_preDelay.write(mono, n);

            // Early reflections from the pre-delay line.
            for (int k = 0; k < width; ++k)
                er[k] = 0.0f;
            for (int t = 0; t < kEarlyTaps; ++t) {
                m_preDelay.span(base + m_tapFrames[size_t(t)], n, tap);
                std::fill(tap + n, tap + width, 0.0f);
                const float g = m_tapGains[size_t(t)];
                for (int k = 0; k < width; ++k)
                    er[k] += g * tap[k];
            }
            for (int k = 0; k < n; ++k) {
                erLp = dsp::flushTiny(erIn * er[k] + erBright * erLp);
                er[k] = early * erLp;
            }

            // Diffused input of the network. The inaudible offset keeps every recursive state in
            // normal numbers once the input falls silent.
            m_preDelay.span(base, n, u);
            std::fill(u + n, u + width, 0.0f);
            for (int k = 0; k < width; ++k)
                u[k] += dsp::kNoiseOffset;
            for (int d = 0; d < m_diffuserCount; ++d) {
                dsp::DelayLine& line = m_diffusers[size_t(d)];
                line.span(m_diffuserFrames[size_t(d)] - uint32_t(n) + 1u, n, delayed);
                std::fill(delayed + n, delayed + width, 0.0f);
                for (int k = 0; k < width; ++k) {
                    const float w = u[k] + diffusion * delayed[k];
                    u[k] = delayed[k] - diffusion * w;
                    delayed[k] = w;
                }
                line.write(delayed, n);
            }

            // The network: read, damp, scale, mix, feed back with the input. The dampers of eight
            // lines run side by side: each is a chain through the frames, eight chains overlap.
            for (int l = 0; l < Lines; ++l) {
                m_lines[size_t(l)].span(m_lineFrames[size_t(l)] - uint32_t(n) + 1u, n, v[l]);
                std::fill(v[l] + n, v[l] + width, 0.0f);
            }
            if (damped) {
                // d + c (d' - d) as (1 - c) d + c d': the chain through the frames is one product
                // and one sum. Four lines at a time in the lanes of a vector: each 4 x 4 tile of
                // (line, frame) is turned so that a vector holds one frame of the four lines.
    #if defined(__SSE__)
                for (int l = 0; l < Lines; l += 4) {
                    __m128 d = _mm_loadu_ps(damp + l);
                    const __m128 g = _mm_loadu_ps(gain + l);
                    const __m128 in = _mm_set1_ps(dampIn);
                    const __m128 coef = _mm_set1_ps(dampCoef);
                    const __m128 mix = _mm_set1_ps(dampMix);
                    for (int k = 0; k < width; k += 4) {
                        __m128 r0 = _mm_load_ps(&v[l][k]);
                        __m128 r1 = _mm_load_ps(&v[l + 1][k]);
                        __m128 r2 = _mm_load_ps(&v[l + 2][k]);
                        __m128 r3 = _mm_load_ps(&v[l + 3][k]);
                        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
                        __m128* frame[4] = {&r0, &r1, &r2, &r3};
                        for (int f = 0; f < 4; ++f) {
                            if (k + f >= n)
                                break;
                            __m128 x = *frame[f];
                            d = _mm_add_ps(_mm_mul_ps(in, x), _mm_mul_ps(coef, d));
                            x = _mm_add_ps(x, _mm_mul_ps(mix, _mm_sub_ps(d, x)));
                            *frame[f] = _mm_mul_ps(x, g);
                        }
                        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
                        _mm_store_ps(&v[l][k], r0);
                        _mm_store_ps(&v[l + 1][k], r1);
                        _mm_store_ps(&v[l + 2][k], r2);
                        _mm_store_ps(&v[l + 3][k], r3);
                    }
                    _mm_storeu_ps(damp + l, d);
                }
    #else
                for (int l = 0; l < Lines; ++l) {
                    float d = damp[l];
                    for (int k = 0; k < n; ++k) {
                        float x = v[l][k];
                        d = dampIn * x + dampCoef * d;
                        x += dampMix * (d - x);
                        v[l][k] = x * gain[l];
                    }
                    damp[l] = d;
                }
    #endif
            } else {
                for (int l = 0; l < Lines; ++l)
                    for (int k = 0; k < width; ++k)
                        v[l][k] *= gain[l];
            }
            for (int k = 0; k < width; ++k)
                outL[k] = outR[k] = 0.0f;
            for (int l = 0; l < Lines; l += 2) {
                for (int k = 0; k < width; ++k) {
                    outL[k] += (l & 2) ? -v[l][k] : v[l][k];
                    outR[k] += (l & 2) ? -v[l + 1][k] : v[l + 1][k];
                }
            }
            for (int h = 1; h < Lines; h <<= 1) {
                for (int a = 0; a < Lines; a += h << 1) {
                    for (int j = a; j < a + h; ++j) {
                        for (int k = 0; k < width; ++k) {
                            const float x = v[j][k];
                            const float y = v[j + h][k];
                            v[j][k] = x + y;
                            v[j + h][k] = x - y;
                        }
                    }
                }
            }
            for (int k = 0; k < width; ++k)
                u[k] *= inputScale;
            for (int l = 0; l < Lines; ++l) {
                for (int k = 0; k < width; ++k) {
                    const float s = v[l][k] * hadamardScale + ((l & 1) ? -u[k] : u[k]);
                    v[l][k] = std::clamp(s, -dsp::kStateCeiling, dsp::kStateCeiling);
                }
                m_lines[size_t(l)].write(v[l], n);
            }
        }

        for (int k = 0; k < n; ++k) {
            float wetSide[2] = {late * outL[k] + er[k], late * outR[k] + er[k]};
            for (int side = 0; side < 2; ++side) {
                float& b = bassState[side];
                b = dsp::flushTiny(bassIn * wetSide[side] + bassCoef * b);
                wetSide[side] += bass * b;
            }
            const float fraction = float(position + k + 1) / float(K);
            wetMix[0][k] = wetSide[0];
            wetMix[1][k] = wetSide[1];
            wetAt[k] = wetFrom + (wetTo - wetFrom) * fraction;
        }
        for (int c = 0; c < channels; ++c) {
            const float* x = in[c] + i;
            float* y = out[c] + i;
            const float* w = wetMix[c & 1];
            for (int k = 0; k < n; ++k) {
                const float dry = std::isfinite(x[k]) ? x[k] : 0.0f;
                y[k] = dry + wetAt[k] * (w[k] - dry);
            }
        }
        i += n;
    }

    for (int l = 0; l < Lines; ++l)
        m_damp[size_t(l)] = damp[l];
    m_erState[0] = erLp;
    m_bassState[0] = bassState[0];
    m_bassState[1] = bassState[1];
}

} // namespace quvara::fx
