#pragma once

#include <array>

namespace dj::audio {

// Moving average of the last N values: the gain smoothing of the program's own filters.
template <int N>
struct RingAverage
{
    std::array<double, N> ring {};
    double sum = 0.0;
    int index = 0;

    // Replaces the oldest value by `value`; returns the new average.
    double push(double value)
    {
        index = (index + 1) % N;
        sum += value - ring[size_t(index)];
        ring[size_t(index)] = value;
        return sum / N;
    }
    void clear() { *this = RingAverage(); }
};

} // namespace dj::audio
