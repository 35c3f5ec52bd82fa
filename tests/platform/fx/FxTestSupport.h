#pragma once

// Rendering and measuring helpers for the effect component tests.
#include "platform/fx/FxProcessor.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace quvara::test {

// Two planar channels of equal length.
struct Stereo
{
    std::vector<float> left, right;
    explicit Stereo(size_t frames = 0, float value = 0.0f)
        : left(frames, value)
        , right(frames, value)
    {
    }
    size_t frames() const { return left.size(); }
};

inline Stereo impulse(size_t frames, float amplitude = 1.0f)
{
    Stereo s(frames);
    s.left[0] = s.right[0] = amplitude;
    return s;
}

inline Stereo sine(double hz, double amplitude, size_t frames, double rate)
{
    Stereo s(frames);
    for (size_t i = 0; i < frames; ++i)
        s.left[i] = s.right[i] = float(amplitude * std::sin(2.0 * std::numbers::pi * hz * double(i) / rate));
    return s;
}

inline Stereo noise(size_t frames, double amplitude, uint32_t seed = 7)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    Stereo s(frames);
    for (size_t i = 0; i < frames; ++i) {
        s.left[i] = float(amplitude) * dist(gen);
        s.right[i] = float(amplitude) * dist(gen);
    }
    return s;
}

// Processes the signal in place in blocks.
template <typename Component>
int render(Component& fx, Stereo& s, int block = 1024)
{
    int code = 0;
    for (size_t at = 0; at < s.frames(); at += size_t(block)) {
        const int n = int(std::min(s.frames() - at, size_t(block)));
        float* ch[2] = {s.left.data() + at, s.right.data() + at};
        code = fx.process(ch, ch, n);
        if (code != 0)
            break;
    }
    return code;
}

// Magnitude in dB of a finite response at `hz`.
inline double responseDb(const std::vector<float>& h, double hz, double rate)
{
    std::complex<double> sum = 0.0;
    const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi * hz / rate);
    std::complex<double> z = 1.0;
    for (size_t n = 0; n < h.size(); ++n, z *= step)
        sum += double(h[n]) * z;
    return 20.0 * std::log10(std::max(std::abs(sum), 1e-12));
}

inline double rms(const std::vector<float>& v, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min(to, v.size());
    double s = 0.0;
    for (size_t i = from; i < to; ++i)
        s += double(v[i]) * v[i];
    return to > from ? std::sqrt(s / double(to - from)) : 0.0;
}

inline bool allFinite(const std::vector<float>& v)
{
    for (float x : v) {
        if (!std::isfinite(x) || (x != 0.0f && std::fabs(x) < 1.17549435e-38f))
            return false;
    }
    return true;
}

} // namespace quvara::test
