#include "platform/analysis/Ebur128Meter.h"

#include "platform/analysis/MonoMix.h"

#include <algorithm>
#include <cmath>
#include <ebur128.h>

namespace quvara::analysis {

namespace {
constexpr float kSilentLoudness = -10.0f;
}

struct Ebur128Meter::State
{
    ebur128_state* meter = nullptr;
    ~State()
    {
        if (meter)
            ebur128_destroy(&meter);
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
    state->meter = ebur128_init(unsigned(channels), static_cast<unsigned long>(sampleRate), EBUR128_MODE_I);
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
    const size_t capacity = m_interleaved.size() / size_t(m_channels);
    for (int done = 0; done < frames;) {
        const int n = int(std::min<size_t>(capacity, size_t(frames - done)));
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
        if (ebur128_add_frames_float(m_state->meter, m_interleaved.data(), size_t(n)) != EBUR128_SUCCESS)
            return kKitFailed;
        done += n;
    }
    return kKitOk;
}

float Ebur128Meter::loudness()
{
    if (!m_state)
        return kSilentLoudness;
    double lufs = 0.0;
    if (ebur128_loudness_global(m_state->meter, &lufs) != EBUR128_SUCCESS || !std::isfinite(lufs))
        return kSilentLoudness;
    return float(lufs);
}

} // namespace quvara::analysis
