#include "platform/analysis/Ebur128Meter.h"

#include "platform/analysis/MonoMix.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ebur128.h>

namespace quvara::analysis {

namespace {
constexpr float kSilentLoudness = -10.0f;
// The gates of the programme loudness, as libebur128 sets them.
constexpr double kAbsoluteGate = -70.0;
constexpr double kRelativeGate = -10.0;

double energyOf(double lufs)
{
    return std::pow(10.0, (lufs + 0.691) / 10.0);
}
} // namespace

// The programme loudness gates the mean energy of 400 ms blocks, one ending every 100 ms.
// libebur128's own gating sums each block's 400 ms of filtered samples anew, so that it adds
// every sample's square four times, a good part of the meter's cost. Where the rate's 100 ms
// are a whole number of frames, the meter here reads the library's energy of each 100 ms
// once, as it ends, and gates the blocks made of four of them as the library gates its own
// (the same blocks, means to rounding).
struct Ebur128Meter::State
{
    ebur128_state* meter = nullptr;
    bool ownGating = false;
    unsigned long framesPer100ms = 0;
    unsigned long toBoundary = 0; // frames until the next 100 ms end
    std::array<double, 4> parts {}; // the energies of the last four 100 ms, oldest first
    size_t partCount = 0;
    std::vector<double> blocks; // the energies of the blocks above the absolute gate
    ~State()
    {
        if (meter)
            ebur128_destroy(&meter);
    }
    bool endOf100ms()
    {
        double lufs = 0.0;
        if (ebur128_loudness_window(meter, 100, &lufs) != EBUR128_SUCCESS)
            return false;
        std::rotate(parts.begin(), parts.begin() + 1, parts.end());
        parts.back() = std::isfinite(lufs) ? energyOf(lufs) : 0.0;
        if (++partCount >= parts.size()) {
            const double block = (((parts[0] + parts[1]) + parts[2]) + parts[3]) / 4.0;
            if (block >= energyOf(kAbsoluteGate))
                blocks.push_back(block);
        }
        toBoundary = framesPer100ms;
        return true;
    }
    double gatedLoudness() const
    {
        if (blocks.empty())
            return -HUGE_VAL;
        double sum = 0.0;
        for (double z : blocks)
            sum += z;
        const double relative = sum / double(blocks.size()) * std::pow(10.0, kRelativeGate / 10.0);
        double gated = 0.0;
        size_t count = 0;
        for (double z : blocks)
            if (z >= relative) {
                gated += z;
                ++count;
            }
        if (count == 0)
            return -HUGE_VAL;
        return 10.0 * (std::log(gated / double(count)) / std::log(10.0)) - 0.691;
    }
};

Ebur128Meter::Ebur128Meter() = default;
Ebur128Meter::~Ebur128Meter() = default;

int Ebur128Meter::init(int sampleRate, int channels, long long totalFrames, int blockFrames, float absoluteGate,
    float relativeGate, float rangeGate)
{
    m_state.reset();
    if (sampleRate == 0 || channels == 0 || totalFrames == 0 || blockFrames == 0)
        return kKitZeroSize;
    if (sampleRate < 0 || channels < 0 || totalFrames < 0 || blockFrames < 0)
        return kKitBadParameter;
    // The library's gates are fixed.
    if (absoluteGate != -70.0f || relativeGate != -10.0f || rangeGate != -20.0f)
        return kKitBadParameter;
    auto state = std::make_unique<State>();
    // The library's 100 ms: its block step, and the window it reads for 100 ms.
    state->framesPer100ms = (static_cast<unsigned long>(sampleRate) + 5) / 10;
    state->ownGating = state->framesPer100ms == static_cast<unsigned long>(sampleRate) * 100 / 1000;
    state->toBoundary = state->framesPer100ms;
    state->meter = ebur128_init(
        unsigned(channels), static_cast<unsigned long>(sampleRate), state->ownGating ? EBUR128_MODE_M : EBUR128_MODE_I);
    if (!state->meter)
        return kKitFailed;
    if (channels == 1)
        ebur128_set_channel(state->meter, 0, EBUR128_DUAL_MONO);
    m_state = std::move(state);
    m_channels = channels;
    m_interleaved.assign(size_t(channels) * size_t(blockFrames), 0.0f);
    return kKitOk;
}

int Ebur128Meter::process(const float* const* channels, int frames)
{
    if (!m_state)
        return kKitNotInitialised;
    if (frames <= 0)
        return kKitOk;
    State& s = *m_state;
    const size_t capacity = m_interleaved.size() / size_t(m_channels);
    for (int done = 0; done < frames;) {
        size_t most = std::min<size_t>(capacity, size_t(frames - done));
        if (s.ownGating)
            most = std::min<size_t>(most, s.toBoundary);
        const int n = int(most);
        float* out = m_interleaved.data();
        if (m_channels == 2) {
            // The common case in a loop of its own, which vectorises.
            const float* left = channels[0] + done;
            const float* right = channels[1] + done;
            for (int i = 0; i < n; ++i) {
                out[2 * i] = finiteOrZero(left[i]);
                out[2 * i + 1] = finiteOrZero(right[i]);
            }
        } else {
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < m_channels; ++c)
                    out[size_t(i) * size_t(m_channels) + size_t(c)] = finiteOrZero(channels[c][done + i]);
        }
        if (ebur128_add_frames_float(s.meter, m_interleaved.data(), size_t(n)) != EBUR128_SUCCESS)
            return kKitFailed;
        done += n;
        if (s.ownGating && (s.toBoundary -= static_cast<unsigned long>(n)) == 0 && !s.endOf100ms())
            return kKitFailed;
    }
    return kKitOk;
}

float Ebur128Meter::loudness()
{
    if (!m_state)
        return kSilentLoudness;
    double lufs = 0.0;
    if (m_state->ownGating)
        lufs = m_state->gatedLoudness();
    else if (ebur128_loudness_global(m_state->meter, &lufs) != EBUR128_SUCCESS)
        return kSilentLoudness;
    if (!std::isfinite(lufs))
        return kSilentLoudness;
    return float(lufs);
}

} // namespace quvara::analysis
