#pragma once

#include "platform/fx/FxResult.h"

#include <new>

namespace quvara::fx {

// The shape every effect component shares: planar float blocks (in place allowed), numbered
// parameters in their own units, bypass and reset. Setters refuse NaN, infinity and values
// outside the component's limits with kFxInvalidArgument and keep the old value; getters
// return the value exactly as it was set. Memory is taken at create: processing, setters,
// bypass and reset allocate nothing.
class FxProcessor
{
public:
    virtual ~FxProcessor() = default;

    // audio thread
    virtual int process(const float* const* in, float* const* out, int frames) = 0;
    virtual int paramCount() const = 0;
    virtual int setParam(int index, float value) = 0;
    virtual float param(int index) const = 0;
    virtual int reset() = 0;

    int setBypass(bool on)
    {
        m_bypass = on;
        return kFxOk;
    }
    bool bypass() const { return m_bypass; }
    int channels() const { return m_channels; }
    float sampleRate() const { return m_rate; }
    // False when memory taken at create was not there; create then refuses the instance.
    virtual bool ready() const { return true; }

protected:
    FxProcessor(int channels, float rate)
        : m_channels(channels)
        , m_rate(rate)
    {
    }
    // A bypassed block: the input copied to the output when they differ.
    void passThrough(const float* const* in, float* const* out, int frames) const;

    int m_channels;
    float m_rate;
    bool m_bypass = false;
};

// A component swept by a low-frequency oscillator: waveform, phase offset between channels
// and the inaudible noise that keeps recursive state out of subnormal numbers.
class LfoFxProcessor : public FxProcessor
{
public:
    enum LfoType { kSine = 0, kSaw = 1, kTriangle = 2, kNoOscillator = 3 };

    int setLfoType(int type);
    int lfoType() const { return m_lfoType; }
    // Channel c runs c x index quarter periods after channel 0 (index counted modulo 4).
    int setLfoPhase(int index);
    int lfoPhase() const { return m_lfoPhase; }
    int setNoiseAddition(bool on)
    {
        m_noise = on;
        return kFxOk;
    }
    bool noiseAddition() const { return m_noise; }

    // Every setting of `source` (same kind of component): parameters in order, noise, LFO
    // type and phase, bypass. Used when a filter moves to another sample rate.
    void copySettingsFrom(const LfoFxProcessor& source);

protected:
    using FxProcessor::FxProcessor;

    int m_lfoType = kSine;
    int m_lfoPhase = 1;
    bool m_noise = true;
};

inline constexpr float kMinSampleRate = 8000.0f;
inline constexpr float kMaxSampleRate = 192000.0f;

// The create operation every component shares: the instance and kFxOk, or kFxInvalidArgument
// and none for a channel count of 0 or less, a rate outside 8-192 kHz or missing memory.
// Components befriend it and keep their constructors private.
template <typename Component, typename... Args>
int createComponent(Component*& out, int channels, float rate, Args... args)
{
    out = nullptr;
    if (channels <= 0 || !(rate >= kMinSampleRate && rate <= kMaxSampleRate))
        return kFxInvalidArgument;
    out = new (std::nothrow) Component(channels, rate, args...);
    if (out && !out->ready()) {
        delete out;
        out = nullptr;
    }
    return out ? kFxOk : kFxInvalidArgument;
}

template <typename Component>
int destroyComponent(Component*& instance)
{
    if (!instance)
        return kFxInvalidArgument;
    delete instance;
    instance = nullptr;
    return kFxOk;
}

} // namespace quvara::fx
