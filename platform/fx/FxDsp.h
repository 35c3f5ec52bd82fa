#pragma once

// Small building blocks shared by the effect components: limits checks, denormal flushing,
// parameter glides, the low-frequency oscillator and a power-of-two delay line.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>

namespace quvara::fx::dsp {

inline bool inLimits(float v, float lo, float hi)
{
    return std::isfinite(v) && v >= lo && v <= hi;
}

// Recursive paths call this on their state so no subnormal number survives a decay,
// whether or not the thread flushes to zero.
inline float flushTiny(float x)
{
    return std::fabs(x) < 1e-15f ? 0.0f : x;
}

// Bound on the state of every recursive path: loops held at unity gain (a frozen reverb,
// accumulating input) or a one-frame loop at full feedback stay finite sound.
inline constexpr float kStateCeiling = 16.0f;

// Inaudible offset added to recursive state when denormal noise is on.
inline constexpr float kNoiseOffset = 1e-18f;

// Frames between two computations of modulation (oscillator, coefficients); values in
// between are interpolated linearly.
inline constexpr int kControlFrames = 16;

// The control grid of a stream: modulation is computed every kControlFrames frames of the
// stream, whatever the block sizes, so a block cut in pieces (or frame by frame while a knob
// glides) sounds the same and costs no more.
struct ControlClock
{
    int position = 0;
    bool due() const { return position == 0; }
    // Share of the current control block done after this frame.
    float fraction() const { return float(position + 1) / float(kControlFrames); }
    void tick() { position = position + 1 == kControlFrames ? 0 : position + 1; }
};

inline uint32_t nextPowerOfTwo(uint64_t n)
{
    uint64_t p = 1;
    while (p < n)
        p <<= 1;
    return uint32_t(p);
}

// One-pole glide toward a target, so knob moves never click.
struct Glide
{
    float value = 0.0f;
    float target = 0.0f;

    void jump(float v) { value = target = v; }
    float step(float coef)
    {
        value += coef * (target - value);
        if (std::fabs(target - value) < 1e-7f)
            value = target;
        return value;
    }
};

// Coefficient of a glide reaching ~63 % of a step in `seconds`.
inline float glideCoef(float rate, float seconds)
{
    return 1.0f - std::exp(-1.0f / (rate * seconds));
}

// Low-frequency oscillator: sine, saw, triangle or none (0). Phase is in cycles and stays
// continuous when the rate changes.
struct Lfo
{
    double phase = 0.0;
    double increment = 0.0;

    void setRate(double hz, double rate) { increment = rate > 0.0 ? hz / rate : 0.0; }
    static float shape(int type, double phase)
    {
        switch (type) {
        case 0:
            return float(std::sin(2.0 * std::numbers::pi * phase));
        case 1:
            return float(2.0 * phase - 1.0);
        case 2:
            return float(phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase);
        default:
            return 0.0f;
        }
    }
    float value(int type, double offset = 0.0) const
    {
        double p = phase + offset;
        p -= std::floor(p);
        return shape(type, p);
    }
    void advance(int frames)
    {
        phase += increment * frames;
        phase -= std::floor(phase);
    }
};

// One control block of an oscillator sweep: `sweep` of each channel's oscillator value at the
// block's start into `from` and at its end into `to` (channel c offset by c x phaseIndex
// quarter periods); `between` runs before the oscillator advances (parameter glides).
template <typename Sweep, typename Between>
void sweepControlBlock(Lfo& lfo, int type, int phaseIndex, int channels, float* from, float* to, Sweep sweep,
    Between between)
{
    const double quarter = 0.25 * phaseIndex;
    for (int c = 0; c < channels; ++c)
        from[c] = sweep(lfo.value(type, quarter * c));
    between();
    lfo.advance(kControlFrames);
    for (int c = 0; c < channels; ++c)
        to[c] = sweep(lfo.value(type, quarter * c));
}

struct FreeDeleter
{
    void operator()(float* p) const { std::free(p); }
};
// Zeroed samples from calloc: a line that never runs costs no resident memory.
using SampleBuffer = std::unique_ptr<float[], FreeDeleter>;
inline SampleBuffer zeroedSamples(size_t count)
{
    return SampleBuffer(static_cast<float*>(std::calloc(std::max<size_t>(count, 1), sizeof(float))));
}

// Delay line of a power-of-two length, read at fractional delays with linear interpolation.
class DelayLine
{
public:
    bool allocate(uint32_t minimumFrames)
    {
        m_size = nextPowerOfTwo(std::max<uint32_t>(minimumFrames, 2));
        m_mask = m_size - 1;
        m_buffer = zeroedSamples(m_size);
        m_write = 0;
        m_written = false;
        return bool(m_buffer);
    }
    uint32_t size() const { return m_size; }
    size_t bytes() const { return size_t(m_size) * sizeof(float); }
    // A line nothing was written to since it was allocated or cleared is still zero: its
    // pages (fresh from calloc) stay untouched, which keeps the decks' many effect copies
    // cheap to make.
    void clear()
    {
        if (m_buffer && m_written)
            std::fill(m_buffer.get(), m_buffer.get() + m_size, 0.0f);
        m_write = 0;
        m_written = false;
    }
    void write(float x)
    {
        m_written = true;
        m_buffer[m_write] = x;
        m_write = (m_write + 1) & m_mask;
    }
    // The sample written `delay` frames before the next write; 1 is the newest one.
    float read(float delay) const
    {
        delay = std::clamp(delay, 1.0f, float(m_mask));
        const auto whole = uint32_t(delay);
        const float frac = delay - float(whole);
        const float a = m_buffer[(m_write - whole) & m_mask];
        const float b = m_buffer[(m_write - whole - 1) & m_mask];
        return a + frac * (b - a);
    }
    float at(uint32_t delay) const { return m_buffer[(m_write - delay) & m_mask]; }
    // n consecutive samples, oldest first, the newest of them the one at(delay) reads now.
    void span(uint32_t delay, int n, float* dst) const
    {
        const uint32_t start = (m_write - delay - uint32_t(n - 1)) & m_mask;
        if (n == kControlFrames && start + kControlFrames <= m_size) {
            std::memcpy(dst, m_buffer.get() + start, sizeof(float) * kControlFrames);
            return;
        }
        // Short or wrapping pieces sample by sample: no library call for a frame or two.
        for (int k = 0; k < n; ++k)
            dst[k] = m_buffer[(start + uint32_t(k)) & m_mask];
    }
    // Writes n samples, as n calls of write(x) would.
    void write(const float* src, int n)
    {
        m_written = true;
        if (n == kControlFrames && m_write + kControlFrames <= m_size) {
            std::memcpy(m_buffer.get() + m_write, src, sizeof(float) * kControlFrames);
            m_write = (m_write + kControlFrames) & m_mask;
            return;
        }
        for (int k = 0; k < n; ++k)
            m_buffer[(m_write + uint32_t(k)) & m_mask] = src[k];
        m_write = (m_write + uint32_t(n)) & m_mask;
    }

private:
    SampleBuffer m_buffer;
    uint32_t m_size = 0;
    uint32_t m_mask = 0;
    uint32_t m_write = 0;
    bool m_written = false;
};

// State-variable filter in topology-preserving form: stable for any positive g and damping,
// also while both change every frame. g = tan(pi * fc / rate), k = 1 / Q.
struct Svf
{
    float ic1 = 0.0f;
    float ic2 = 0.0f;

    struct Out
    {
        float low, band, high;
    };
    Out run(float x, float g, float k)
    {
        const float a1 = 1.0f / (1.0f + g * (g + k));
        const float a2 = g * a1;
        const float a3 = g * a2;
        const float v3 = x - ic2;
        const float v1 = a1 * ic1 + a2 * v3;
        const float v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = flushTiny(2.0f * v1 - ic1);
        ic2 = flushTiny(2.0f * v2 - ic2);
        return {v2, v1, x - k * v1 - v2};
    }
    void clear() { ic1 = ic2 = 0.0f; }
};

// First-order low / high pass in the same form.
struct OnePole
{
    float s = 0.0f;
    float low(float x, float g)
    {
        const float v = (x - s) * g / (1.0f + g);
        const float lp = v + s;
        s = flushTiny(lp + v);
        return lp;
    }
    void clear() { s = 0.0f; }
};

inline float prewarp(double hz, double rate)
{
    return float(std::tan(std::numbers::pi * std::min(hz, 0.45 * rate) / rate));
}

} // namespace quvara::fx::dsp
