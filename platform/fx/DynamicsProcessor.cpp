#include "platform/fx/DynamicsProcessor.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace quvara::fx {
namespace {

constexpr float kMaxLookAhead = 0.01f;
constexpr float kLow[DynamicsProcessor::kParamCount] = {-120.0f, 1.0f, 1e-12f, 0.001f, -80.0f, 0.0f};
constexpr float kHigh[DynamicsProcessor::kParamCount] = {0.0f, 100.0f, 0.1f, 4.0f, 80.0f, kMaxLookAhead};
// Below this level the gain computer treats the signal as silence.
constexpr float kFloor = 1e-9f;

float dbToLevel(float db)
{
    return std::pow(10.0f, db / 20.0f);
}

float smoothingCoefficient(float seconds, float rate)
{
    const float frames = seconds * rate;
    return frames > 1e-6f ? std::exp(-1.0f / frames) : 0.0f;
}

}  // namespace

int DynamicsProcessor::create(DynamicsProcessor*& out, int channels, float sampleRate)
{
    out = nullptr;
    if (channels <= 0 || !(sampleRate > 0.0f))
        return kFxInvalidArgument;
    out = new (std::nothrow) DynamicsProcessor(channels, sampleRate);
    return out ? kFxOk : kFxInvalidArgument;
}

int DynamicsProcessor::destroy(DynamicsProcessor*& instance)
{
    if (!instance)
        return kFxInvalidArgument;
    delete instance;
    instance = nullptr;
    return kFxOk;
}

DynamicsProcessor::DynamicsProcessor(int channels, float sampleRate)
    : m_channels(channels)
    , m_rate(sampleRate)
    , m_capacity(int(std::ceil(kMaxLookAhead * sampleRate)) + 2)
    , m_delayLine(size_t(channels) * size_t(m_capacity), 0.0f)
    , m_detectors(size_t(channels))
{
    for (Detector& d : m_detectors) {
        d.values.assign(size_t(m_capacity), 0.0f);
        d.stamps.assign(size_t(m_capacity), 0);
    }
    updateDerived();
}

int DynamicsProcessor::setMode(int mode)
{
    if (mode < 0 || mode >= kModeCount)
        return kFxInvalidArgument;
    m_mode = mode;
    return kFxOk;
}

int DynamicsProcessor::setChannelLink(bool on)
{
    m_link = on;
    return kFxOk;
}

int DynamicsProcessor::setParam(int index, float value)
{
    if (index < 0 || index >= kParamCount || !(value >= kLow[index] && value <= kHigh[index]))
        return kFxInvalidArgument;
    m_params[index] = value;
    updateDerived();
    return kFxOk;
}

float DynamicsProcessor::param(int index) const
{
    return index >= 0 && index < kParamCount ? m_params[index] : 0.0f;
}

int DynamicsProcessor::setBypass(bool on)
{
    m_bypass = on;
    return kFxOk;
}

int DynamicsProcessor::reset()
{
    std::fill(m_delayLine.begin(), m_delayLine.end(), 0.0f);
    m_writePos = 0;
    m_frameCounter = 0;
    for (Detector& d : m_detectors) {
        d.head = 0;
        d.count = 0;
        d.envelope = 0.0f;
        d.gain = 1.0f;
    }
    return kFxOk;
}

void DynamicsProcessor::updateDerived()
{
    m_thresholdLevel = dbToLevel(m_params[kThreshold]);
    m_makeUp = dbToLevel(m_params[kGain]);
    m_attackCoef = smoothingCoefficient(m_params[kAttack], m_rate);
    m_releaseCoef = smoothingCoefficient(m_params[kRelease], m_rate);
    m_delay = std::clamp(int(std::lround(m_params[kLookAhead] * m_rate)), 0, m_capacity - 2);
}

float DynamicsProcessor::targetGain(float level) const
{
    const float threshold = m_thresholdLevel;
    const float ratio = m_params[kRatio];
    switch (m_mode) {
    case kCompressor:
        if (level <= threshold)
            return 1.0f;
        return std::pow(threshold / level, 1.0f - 1.0f / ratio);
    case kLimiter:
        return level <= threshold ? 1.0f : threshold / level;
    case kExpander:
        if (level >= threshold)
            return 1.0f;
        if (level < kFloor)
            return 0.0f;
        return std::pow(level / threshold, ratio - 1.0f);
    case kGate:
        return level >= threshold ? 1.0f : 0.0f;
    default:
        return 1.0f;
    }
}

// audio thread
int DynamicsProcessor::process(const float* const* in, const float* const* sidechain, float* const* out, int frames)
{
    if (!in || !out || frames < 0 || sidechain)
        return kFxInvalidArgument;
    for (int c = 0; c < m_channels; ++c) {
        if (!in[c] || !out[c])
            return kFxInvalidArgument;
    }
    if (m_bypass) {
        for (int c = 0; c < m_channels; ++c) {
            if (in[c] != out[c])
                std::copy(in[c], in[c] + frames, out[c]);
        }
        return kFxOk;
    }

    const int window = m_delay + 1;
    const int detectorCount = m_link ? 1 : m_channels;
    for (int i = 0; i < frames; ++i) {
        const long long now = m_frameCounter++;
        const int readPos = (m_writePos - m_delay + m_capacity) % m_capacity;
        for (int d = 0; d < detectorCount; ++d) {
            Detector& det = m_detectors[size_t(d)];
            // Level of this frame: the loudest linked channel, or the channel itself.
            float level = 0.0f;
            if (m_link) {
                for (int c = 0; c < m_channels; ++c)
                    level = std::max(level, std::fabs(in[c][i]));
            } else {
                level = std::fabs(in[d][i]);
            }
            // Sliding maximum over the frames still inside the look-ahead window.
            while (det.count > 0) {
                const int back = (det.head + det.count - 1) % m_capacity;
                if (det.values[size_t(back)] > level)
                    break;
                --det.count;
            }
            const int slot = (det.head + det.count) % m_capacity;
            det.values[size_t(slot)] = level;
            det.stamps[size_t(slot)] = now;
            ++det.count;
            while (det.stamps[size_t(det.head)] <= now - window) {
                det.head = (det.head + 1) % m_capacity;
                --det.count;
            }
            const float peak = det.values[size_t(det.head)];

            // Peaks are caught at once; the envelope decays with the release time.
            det.envelope = peak > det.envelope ? peak : peak + (det.envelope - peak) * m_releaseCoef;
            const float target = targetGain(det.envelope);
            const float coef = target < det.gain ? m_attackCoef : m_releaseCoef;
            det.gain = target + (det.gain - target) * coef;
            if (std::fabs(det.gain) < 1e-30f)
                det.gain = 0.0f;
        }
        for (int c = 0; c < m_channels; ++c) {
            float* line = &m_delayLine[size_t(c) * size_t(m_capacity)];
            line[m_writePos] = in[c][i];
            const float delayed = line[readPos];
            Detector& det = m_detectors[m_link ? 0 : size_t(c)];
            float gain = det.gain;
            // The limiter's ceiling is exact: the delayed sample never exceeds the threshold.
            if (m_mode == kLimiter) {
                const float a = std::fabs(delayed);
                if (a * gain > m_thresholdLevel)
                    gain = m_thresholdLevel / a;
            }
            out[c][i] = delayed * gain * m_makeUp;
        }
        m_writePos = (m_writePos + 1) % m_capacity;
    }
    return kFxOk;
}

}  // namespace quvara::fx
