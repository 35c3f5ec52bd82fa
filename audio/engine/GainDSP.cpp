#include "audio/engine/GainDSP.h"

#include <atomic>
#include <cmath>
#include <cstddef>

namespace dj::audio {

void GainDSPData::reset(int sampleRate)
{
    target = 1.0f;
    current = 1.0f;
    channels = 2;
    coefficient = float(std::exp(-1.0 / (double(sampleRate) * 0.005)));
}

// audio thread
void GainDSP(uint32_t, uint32_t, void* buffer, uint32_t length, void* user)
{
    if (length < 8)
        return;
    auto* gain = static_cast<GainDSPData*>(user);
    auto* samples = static_cast<float*>(buffer);
    const size_t frames = length / 8;
    float current = gain->current;
    const float target = std::atomic_ref<float>(gain->target).load(std::memory_order_relaxed); // the deck writes it
    const float coefficient = gain->coefficient;
    for (size_t i = 0; i < frames; ++i) {
        current = (current - target) * coefficient + target;
        samples[2 * i] *= current;
        samples[2 * i + 1] *= current;
    }
    // Arrived: the remaining distance would only shrink through the denormal range.
    if (std::fabs(current - target) < 1e-9f)
        current = target;
    gain->current = current;
}

} // namespace dj::audio
