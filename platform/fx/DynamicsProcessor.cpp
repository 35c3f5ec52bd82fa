#include "platform/fx/DynamicsProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace quvara::fx {
namespace {

constexpr float kMaxLookAhead = 0.01f;
constexpr float kLow[DynamicsProcessor::kParamCount] = {-120.0f, 1.0f, 1e-12f, 0.001f, -80.0f, 0.0f};
constexpr float kHigh[DynamicsProcessor::kParamCount] = {0.0f, 100.0f, 0.1f, 4.0f, 80.0f, kMaxLookAhead};
// Below this level the gain computer treats the signal as silence.
constexpr float kFloor = 1e-9f;
// Frames between two runs of the gain computer (a power of two).
constexpr long long kControlInterval = 16;
constexpr int kSubBlock = DynamicsProcessor::kSubBlock;

float dbToLevel(float db)
{
    return std::pow(10.0f, db / 20.0f);
}

float smoothingCoefficient(float seconds, float rate)
{
    const float frames = seconds * rate;
    return frames > 1e-6f ? std::exp(-1.0f / frames) : 0.0f;
}

} // namespace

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
    , m_gainScratch(size_t(channels) * kSubBlock, 1.0f)
    , m_levelScratch(kSubBlock, 0.0f)
    , m_delayedScratch(kSubBlock, 0.0f)
{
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
        d.held = 0.0f;
        d.holdLeft = 0;
        d.envelope = 0.0f;
        d.gain = 1.0f;
        d.target = 1.0f;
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

// audio thread: one frame of a detector. Peak hold over the look-ahead window, so the gain
// starts falling before a peak leaves the delay line (the limiter's exact ceiling is kept in
// applyGains). Peaks are caught at once; the envelope decays with the release time. The gain
// computer runs at a control rate (`control` frames), the gain itself moves every frame.
inline float DynamicsProcessor::followFrame(Detector& det, float level, int window, bool control) const
{
    const bool rising = level >= det.held;
    det.holdLeft -= rising ? 0 : 1;
    const bool restart = rising || det.holdLeft <= 0;
    det.held = restart ? level : det.held;
    det.holdLeft = restart ? window : det.holdLeft;
    const float peak = det.held;
    det.envelope = peak > det.envelope ? peak : peak + (det.envelope - peak) * m_releaseCoef;
    if (control)
        det.target = targetGain(det.envelope);
    det.gain = det.target + (det.gain - det.target) * (det.target < det.gain ? m_attackCoef : m_releaseCoef);
    return det.gain;
}

// audio thread: the gain of every detector for frames [offset, offset + n) into the scratch.
void DynamicsProcessor::computeGains(const float* const* in, int offset, int n)
{
    const int window = m_delay + 1;
    auto settle = [](Detector& det) { det.gain = det.gain < 1e-30f ? 0.0f : det.gain; };
    if (!m_link && m_channels == 2) {
        // The two channels side by side: their independent recursions overlap in the core.
        Detector a = m_detectors[0];
        Detector b = m_detectors[1];
        const float* xa = in[0] + offset;
        const float* xb = in[1] + offset;
        float* ga = &m_gainScratch[0];
        float* gb = &m_gainScratch[size_t(kSubBlock)];
        long long now = m_frameCounter;
        for (int i = 0; i < n; ++i, ++now) {
            const bool control = (now & (kControlInterval - 1)) == 0;
            ga[i] = followFrame(a, std::fabs(xa[i]), window, control);
            gb[i] = followFrame(b, std::fabs(xb[i]), window, control);
        }
        settle(a);
        settle(b);
        m_detectors[0] = a;
        m_detectors[1] = b;
        return;
    }
    const int detectorCount = m_link ? 1 : m_channels;
    for (int d = 0; d < detectorCount; ++d) {
        Detector det = m_detectors[size_t(d)];
        float* gains = &m_gainScratch[size_t(d) * kSubBlock];
        float* levels = &m_levelScratch[0];
        // Level of each frame: the loudest linked channel, or the channel itself.
        if (m_link) {
            std::fill(levels, levels + n, 0.0f);
            for (int c = 0; c < m_channels; ++c) {
                const float* x = in[c] + offset;
                for (int i = 0; i < n; ++i)
                    levels[i] = std::max(levels[i], std::fabs(x[i]));
            }
        } else {
            const float* x = in[d] + offset;
            for (int i = 0; i < n; ++i)
                levels[i] = std::fabs(x[i]);
        }
        long long now = m_frameCounter;
        for (int i = 0; i < n; ++i, ++now)
            gains[i] = followFrame(det, levels[i], window, (now & (kControlInterval - 1)) == 0);
        settle(det);
        m_detectors[size_t(d)] = det;
    }
}

// audio thread: delays each channel by the look-ahead and applies its gain.
void DynamicsProcessor::applyGains(const float* const* in, float* const* out, int offset, int n)
{
    const int capacity = m_capacity;
    const int delay = m_delay;
    const bool limiter = m_mode == kLimiter;
    const float threshold = m_thresholdLevel;
    const float makeUp = m_makeUp;
    float* __restrict delayed = &m_delayedScratch[0];
    // Copies `count` frames between a line and a flat buffer, from or to line slot `at`.
    auto ringRuns = [capacity](int at, int count, auto&& copy) {
        for (int done = 0; done < count;) {
            const int run = std::min(count - done, capacity - at);
            copy(at, done, run);
            done += run;
            at = 0;
        }
    };
    for (int c = 0; c < m_channels; ++c) {
        float* line = &m_delayLine[size_t(c) * size_t(capacity)];
        const float* __restrict gains = &m_gainScratch[(m_link ? 0 : size_t(c)) * kSubBlock];
        const float* x = in[c] + offset;
        float* y = out[c] + offset;
        // A frame leaves `delay` frames after it came in: the first frames of the block come
        // from the line, the rest from the block itself (read before `y` may overwrite it).
        const int fromLine = std::min(delay, n);
        int readPos = m_writePos - delay;
        if (readPos < 0)
            readPos += capacity;
        ringRuns(readPos, fromLine, [&](int at, int done, int run) { std::copy_n(line + at, run, delayed + done); });
        std::copy_n(x, n - fromLine, delayed + fromLine);
        // The block enters the line; only its last `capacity` frames can still be read.
        const int keep = std::min(n, capacity);
        ringRuns((m_writePos + n - keep) % capacity, keep,
            [&](int at, int done, int run) { std::copy_n(x + (n - keep) + done, run, line + at); });
        if (limiter) {
            // The limiter's ceiling is exact: the delayed sample never exceeds the threshold.
            // Four frames at a time, divided whether needed or not, so the loop has no branch.
            using Float4 = float __attribute__((vector_size(16)));
            int i = 0;
            for (; i + 4 <= n; i += 4) {
                Float4 d, g;
                std::memcpy(&d, delayed + i, sizeof d);
                std::memcpy(&g, gains + i, sizeof g);
                const Float4 a = d < 0.0f ? -d : d;
                const Float4 gain = a * g > threshold ? threshold / a : g;
                const Float4 v = d * gain * makeUp;
                std::memcpy(y + i, &v, sizeof v);
            }
            for (; i < n; ++i) {
                const float a = std::fabs(delayed[i]);
                const float gain = a * gains[i] > threshold ? threshold / a : gains[i];
                y[i] = delayed[i] * gain * makeUp;
            }
        } else {
            for (int i = 0; i < n; ++i)
                y[i] = delayed[i] * gains[i] * makeUp;
        }
    }
    m_writePos = (m_writePos + n) % capacity;
    m_frameCounter += n;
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

    for (int done = 0; done < frames;) {
        const int n = std::min(kSubBlock, frames - done);
        computeGains(in, done, n);
        applyGains(in, out, done, n);
        done += n;
    }
    return kFxOk;
}

} // namespace quvara::fx
