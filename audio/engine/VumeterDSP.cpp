#include "audio/engine/VumeterDSP.h"

#include "core/settings_manager.h"
#include "platform/bass/bass.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dj::audio {

namespace {
constexpr double kFallSeconds = 0.3; // time for the reading to fall to 1/e
}

VumeterDSP::~VumeterDSP()
{
    RemoveDSP();
}

void VumeterDSP::SetDSP(unsigned int handle, int channelIndex, int priority)
{
    RemoveDSP();
    BASS_CHANNELINFO info {};
    if (!BASS_ChannelGetInfo(handle, &info))
        return;
    m_handle = handle;
    m_channels = int(std::max<DWORD>(info.chans, 1));
    m_first = std::clamp(channelIndex, 0, m_channels - 1);
    const double release = std::exp(-1.0 / (std::max<DWORD>(info.freq, 1) * kFallSeconds));
    m_release = float(release);
    for (int k = 0; k < kChunk; ++k)
        m_weights[k] = float(std::pow(release, kChunk - 1 - k));
    m_chunkRelease = float(std::pow(release, kChunk));
    m_left.store(0.0f);
    m_right.store(0.0f);
    m_dsp = BASS_ChannelSetDSP(handle, &VumeterDSP::DSPProc, this, priority);
}

void VumeterDSP::RemoveDSP()
{
    if (m_dsp)
        BASS_ChannelRemoveDSP(m_handle, m_dsp); // waits out a running call
    m_dsp = 0;
    m_handle = 0;
    m_left.store(0.0f);
    m_right.store(0.0f);
}

void VumeterDSP::GetCurrentOutputLevel(float& left, float& right) const
{
    if (!m_dsp) {
        left = right = 0.0f;
        return;
    }
    bool ok = false;
    float scale = settings_manager::instance()->get_property(SETTINGS_GENERAL, "vumeter-scale-factor").toFloat(&ok);
    if (!ok)
        scale = 1.0f;
    left = m_left.load(std::memory_order_relaxed) * scale;
    right = m_right.load(std::memory_order_relaxed) * scale;
}

// audio thread
void VumeterDSP::DSPProc(uint32_t, uint32_t, void* buffer, uint32_t length, void* user)
{
    auto* self = static_cast<VumeterDSP*>(user);
    const int channels = self->m_channels;
    const int first = self->m_first;
    const int second = std::min(first + 1, channels - 1);
    const auto* samples = static_cast<const float*>(buffer);
    const size_t frames = length / (sizeof(float) * size_t(channels));
    float left = self->m_left.load(std::memory_order_relaxed);
    float right = self->m_right.load(std::memory_order_relaxed);
    const float release = self->m_release;
    size_t i = 0;
    if (channels == 2 && first == 0) {
        // The fall chains frame to frame; over a chunk it unrolls to
        //   level = max(level * r^8, max_j |x_j| * r^(7 - j)),
        // whose inner part has no chain and runs four samples at a time.
        using Float4 = float __attribute__((vector_size(16)));
        Float4 weights[kChunk / 2];
        for (int k = 0; k < kChunk / 2; ++k)
            weights[k] = Float4 {
                self->m_weights[2 * k], self->m_weights[2 * k], self->m_weights[2 * k + 1], self->m_weights[2 * k + 1]};
        const float chunkRelease = self->m_chunkRelease;
        for (; i + kChunk <= frames; i += kChunk) {
            Float4 peak = {0.0f, 0.0f, 0.0f, 0.0f};
            for (int k = 0; k < kChunk / 2; ++k) {
                Float4 v;
                std::memcpy(&v, samples + 2 * (i + 2 * size_t(k)), sizeof v);
                v = (v < 0.0f ? -v : v) * weights[k];
                peak = v > peak ? v : peak;
            }
            left = std::max(std::max(peak[0], peak[2]), left * chunkRelease);
            right = std::max(std::max(peak[1], peak[3]), right * chunkRelease);
        }
    }
    for (; i < frames; ++i) {
        const float* frame = samples + i * size_t(channels);
        left = std::max(std::fabs(frame[first]), left * release);
        right = std::max(std::fabs(frame[second]), right * release);
    }
    // Settle at 0 instead of falling through the denormal range in silence.
    if (left < 1e-9f)
        left = 0.0f;
    if (right < 1e-9f)
        right = 0.0f;
    self->m_left.store(left, std::memory_order_relaxed);
    self->m_right.store(right, std::memory_order_relaxed);
}

} // namespace dj::audio
