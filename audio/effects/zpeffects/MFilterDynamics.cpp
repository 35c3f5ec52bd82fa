/*
 * Compresses or limits the samples in `out` in place, then passes the block on through
 * processNext. For each frame it measures a running RMS level per channel, smooths it into an
 * envelope with separate attack and release speeds, and derives a gain from how far the envelope
 * exceeds the threshold. Setters change the parameters through soundEdit, and Process touches them
 * only between enterSound and leaveSound. If enterSound refuses, the block goes on with its
 * samples unchanged.
 */
#include "audio/effects/zpeffects/MFilterDynamics.h"

#include "core/ProfileProbe.h"

#include <algorithm>
#include <cmath>

namespace dj::audio {
namespace {

const ZPFilterParamDescription kMDynDescriptions[6] = {
    {0, Param_Number, "kDynParamThreshold", ""},
    {1, Param_Number, "kDynParamRatio", ""},
    {2, Param_Number, "kDynParamAttack", ""},
    {3, Param_Number, "kDynParamRelease", ""},
    {4, Param_Number, "kDynParamGain", ""},
    {5, Param_Number, "kDynParamLookAhead", ""},
};

// Share of the gap between envelope and level that is left after one frame; after `seconds` about
// 37 % (1/e) of it remains. At 44100 Hz, 0.001 s gives exp(-1/44.1), about 0.978, and 0.00001 s
// gives about 0.104, which follows almost at once. `seconds` must be above zero.
float rmsCoefficient(int rate, float seconds)
{
    return std::exp(-1.0f / (float(rate) * seconds));
}

} // namespace

void MFilterDynamics::FilterParams::setup(int rate, int channelCount)
{
    sampleRate = rate;
    channels = channelCount;
    // Storage changes only with the channel count, so a call with the same count keeps the
    // measured levels and does not allocate. A negative count is treated as no channels.
    if (int(windows.size()) != channelCount) {
        windows.resize(size_t(std::max(channelCount, 0)));
        envelopes.resize(size_t(std::max(channelCount, 0)), 0.0f);
    }
}

MFilterDynamics::MFilterDynamics(float sampleRate, int channels)
{
    m_sampleRate = sampleRate;
    m_channels = unsigned(std::max(channels, 0));
    initRanges(kDynamicsDefaultRows, kMDynDescriptions, 6);
    // The set-up comes before the coefficients because they are computed from the sample rate it
    // stores.
    m_params.setup(int(sampleRate), int(m_channels));
    m_params.attackCoef = rmsCoefficient(m_params.sampleRate, m_params.attackTime);
    m_params.releaseCoef = rmsCoefficient(m_params.sampleRate, m_params.releaseTime);
}

MFilterDynamics::MFilterDynamics(MFilterDynamics& source)
{
    initRanges(kDynamicsDefaultRows, kMDynDescriptions, 6);
    m_params.setup(int(source.m_sampleRate), int(source.m_channels));
    m_params.attackCoef = rmsCoefficient(m_params.sampleRate, m_params.attackTime);
    m_params.releaseCoef = rmsCoefficient(m_params.sampleRate, m_params.releaseTime);
    copyFrom(source);
}

// audio thread
int MFilterDynamics::Process(float** in, float** out, int frames)
{
    if (enterSound()) {
        if (m_params.bypass) {
            // Each path that entered must leave before calling processNext. Bypassed blocks do not
            // feed the windows or envelopes, so measuring later resumes from the last processed
            // block.
            leaveSound();
            return processNext(in, out, frames);
        }
        ProfileProbe probe(int(FilterProbeBase) + int(ZPFilterType_MDynamics));
        applyPendingKnobsLocked();
        FilterParams& p = m_params;
        // Bounded by the windows that exist, since both loops index the per-channel vectors
        // directly.
        const int channels = std::min(int(m_channels), int(p.windows.size()));
        const float n = float(RmsWindow::kLength);
        for (int i = 0; i < frames; ++i) {
            // Levels of this frame; when linked, every channel follows the loudest.
            float linkedLevel = 0.0f;
            for (int c = 0; c < channels; ++c) {
                RmsWindow& w = p.windows[size_t(c)];
                const float x = out[c][i];
                const float s = x * x;
                // Incremental single-precision sums drift below zero after loud material
                // turns to silence; a negative sum would make the level NaN for good.
                w.sum = std::max(0.0f, w.sum - w.squares[w.position] + s);
                w.squares[w.position] = s;
                w.position = (w.position + 1) % unsigned(RmsWindow::kLength);
                // The divisor is the full 128 even while the window is still filling with its
                // initial zeros, so the level climbs gradually: 64 frames of a constant 0.5 give a
                // sum of 16 and a level of about 0.354.
                const float r = std::sqrt(w.sum / n);
                float& e = p.envelopes[size_t(c)];
                const float k = r > e ? p.attackCoef : p.releaseCoef;
                // Moves the envelope towards the level and keeps the share k of the gap: from e =
                // 0.2 with r = 0.6 and k = 0.9 it becomes -0.4 x 0.9 + 0.6 = 0.24.
                e = (e - r) * k + r;
                linkedLevel = std::max(linkedLevel, e);
            }
            // A second pass is needed because the loudest level is known only once all channels of
            // the frame are measured.
            for (int c = 0; c < channels; ++c) {
                const float e = p.channelLink ? linkedLevel : p.envelopes[size_t(c)];
                float g = 1.0f;
                if (e >= p.thresholdLevel) {
                    // Mode 0 compresses, any other mode limits to the threshold. With a threshold
                    // of 0.3162 (-10 dB), an envelope of 1.0 and ratio 2, compression gives
                    // 0.3162^0.5, about 0.562 (-5 dB), so half of the 10 dB excess stays; limiting
                    // gives 0.3162. The threshold level is above zero, so the division cannot meet
                    // a zero envelope here.
                    g = p.mode == 0 ? std::pow(p.thresholdLevel / e, 1.0f - 1.0f / p.ratio) : p.thresholdLevel / e;
                    // A ratio between 0 and 1 makes the exponent negative and the result larger
                    // than 1; the cap keeps this stage from boosting.
                    if (g > 1.0f)
                        g = 1.0f;
                }
                // The gain factor applies below the threshold too, where g stays 1.
                out[c][i] = g * p.gainFactor * out[c][i];
            }
        }
        leaveSound();
    }
    return processNext(in, out, frames);
}

// Returns the stored settings in decibels, seconds or as a ratio, not the factors derived from
// them.
float MFilterDynamics::GetParam(int param)
{
    settleSound();
    switch (param) {
    case 0:
        return m_params.threshold;
    case 1:
        return m_params.ratio;
    case 2:
        return m_params.attackTime;
    case 3:
        return m_params.releaseTime;
    case 4:
        return m_params.gain;
    default:
        return 0.0f;
    }
}

int MFilterDynamics::setParamLocked(int param, float value)
{
    if (!std::isfinite(value))
        return lastResult();
    FilterParams& p = m_params;
    switch (param) {
    case 0:
        // Held to a range whose level is a finite number, whatever a file says.
        p.threshold = std::clamp(value, -400.0f, 400.0f);
        // Decibels to linear level: -20 dB gives 10^-1 = 0.1. The limits of 400 dB either way give
        // 1e-20 and 1e20, which a float can still hold.
        p.thresholdLevel = std::pow(10.0f, p.threshold / 20.0f);
        break;
    case 1:
        p.ratio = value;
        break;
    case 2:
        // Zero or negative times are ignored: zero would divide by zero in rmsCoefficient, and a
        // negative time would give a coefficient above 1, with which the envelope runs away from
        // the level.
        if (value > 0.0f) {
            p.attackTime = value;
            p.attackCoef = rmsCoefficient(p.sampleRate, value);
        }
        break;
    case 3:
        if (value > 0.0f) {
            p.releaseTime = value;
            p.releaseCoef = rmsCoefficient(p.sampleRate, value);
        }
        break;
    case 4:
        p.gain = std::clamp(value, -400.0f, 400.0f);
        p.gainFactor = std::pow(10.0f, p.gain / 20.0f);
        break;
    default:
        break;
    }
    return lastResult();
}

void MFilterDynamics::SetMode(int mode)
{
    soundEdit([this, mode] { m_params.mode = mode; });
}

void MFilterDynamics::SetChannelLink(bool on)
{
    soundEdit([this, on] { m_params.channelLink = on; });
}

int MFilterDynamics::SetBypass(bool bypass)
{
    soundEdit([this, bypass] { m_params.bypass = bypass; });
    return lastResult();
}

bool MFilterDynamics::GetBypass()
{
    settleSound();
    return m_params.bypass;
}

// Writes each setting together with its derived factor; 0.3162278 is the level of -10 dB. Ratio 1
// makes the compressor's gain 1 at any level. The channel link, the envelopes and the windows keep
// their state.
int MFilterDynamics::Reset()
{
    soundEdit([this] {
        FilterParams& p = m_params;
        p.ratio = 1.0f;
        p.attackTime = 0.00001f;
        p.attackCoef = rmsCoefficient(p.sampleRate, p.attackTime);
        p.releaseTime = 0.001f;
        p.releaseCoef = rmsCoefficient(p.sampleRate, p.releaseTime);
        p.gain = 0.0f;
        p.gainFactor = 1.0f;
        p.threshold = -10.0f;
        p.thresholdLevel = 0.3162278f;
        p.mode = 0;
        p.bypass = false;
    });
    return lastResult();
}

bool MFilterDynamics::SetSampleRate(int rate)
{
    // The channel count stays, so the set-up allocates nothing.
    soundEdit([this, rate] {
        if (rate != m_params.sampleRate) {
            m_params.setup(rate, int(m_channels));
            m_sampleRate = float(rate);
        }
    });
    return true;
}

int MFilterDynamics::currentMode() const
{
    settleSound();
    return m_params.mode;
}

bool MFilterDynamics::currentLink() const
{
    settleSound();
    return m_params.channelLink;
}

} // namespace dj::audio
