#pragma once

#include "platform/fx/FxResult.h"

#include <vector>

namespace quvara::fx {

// Compressor, limiter, expander and noise gate on planar float audio with an optional
// look-ahead delay and linked or per-channel gain.
// Parameters: 0 threshold dB (-120..0), 1 ratio (1..100), 2 attack s (1e-12..0.1),
// 3 release s (0.001..4), 4 gain dB (-80..80), 5 look-ahead s (0..0.01).
class DynamicsProcessor
{
public:
    // Frames worked per pass (scratch sized once at creation).
    static constexpr int kSubBlock = 256;

    enum Mode { kCompressor, kLimiter, kExpander, kGate, kModeCount };
    enum Param { kThreshold, kRatio, kAttack, kRelease, kGain, kLookAhead, kParamCount };

    static int create(DynamicsProcessor*& out, int channels, float sampleRate);
    static int destroy(DynamicsProcessor*& instance);

    // audio thread. `sidechain` is reserved and must be null; `in` and `out` may be the same.
    int process(const float* const* in, const float* const* sidechain, float* const* out, int frames);

    int setMode(int mode);
    int mode() const { return m_mode; }
    int setChannelLink(bool on);
    bool channelLink() const { return m_link; }
    int setParam(int index, float value);
    float param(int index) const;
    int setBypass(bool on);
    bool bypass() const { return m_bypass; }
    int reset();

private:
    DynamicsProcessor(int channels, float sampleRate);
    void updateDerived();
    float targetGain(float level) const;
    struct Detector;
    float followFrame(Detector& det, float level, int window, bool control) const;
    void computeGains(const float* const* in, int offset, int n);
    void applyGains(const float* const* in, float* const* out, int offset, int n);

    struct Detector
    {
        float held = 0.0f; // peak held over the look-ahead window
        int holdLeft = 0;
        float envelope = 0.0f;
        float gain = 1.0f;
        float target = 1.0f;
    };

    int m_channels;
    float m_rate;
    int m_mode = kCompressor;
    bool m_link = false;
    bool m_bypass = false;
    float m_params[kParamCount] = {-6.0f, 2.0f, 0.001f, 0.2f, 0.0f, 0.0f};

    // Derived from the parameters.
    float m_thresholdLevel = 0.0f;
    float m_makeUp = 1.0f;
    float m_attackCoef = 0.0f;
    float m_releaseCoef = 0.0f;
    int m_delay = 0;

    int m_capacity; // delay line length per channel
    std::vector<float> m_delayLine; // m_channels * m_capacity
    int m_writePos = 0;
    long long m_frameCounter = 0;
    std::vector<Detector> m_detectors; // one per channel (the first one when linked)
    std::vector<float> m_gainScratch; // kSubBlock gains per detector
    std::vector<float> m_levelScratch; // kSubBlock levels
    std::vector<float> m_delayedScratch; // kSubBlock frames leaving the delay line
};

} // namespace quvara::fx
