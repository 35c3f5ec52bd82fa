#pragma once

// A level meter installed as a DSP on a channel: peak level per side with a smooth fall,
// read by the engine's monitor timer.
#include <atomic>
#include <cstdint>

namespace dj::audio {

class VumeterDSP
{
public:
    VumeterDSP() = default;
    VumeterDSP(const VumeterDSP&) = delete;
    VumeterDSP& operator=(const VumeterDSP&) = delete;
    ~VumeterDSP();

    // Meters device channels `channelIndex` and the one after it (a mono source: the one).
    void SetDSP(unsigned int handle, int channelIndex, int priority);
    void RemoveDSP();
    // The latest levels times the setting "vumeter-scale-factor"; 0 while not installed.
    void GetCurrentOutputLevel(float& left, float& right) const;

    bool isInstalled() const { return m_dsp != 0; }

private:
    // audio thread
    static void DSPProc(uint32_t handle, uint32_t channel, void* buffer, uint32_t length, void* user);

    uint32_t m_handle = 0;
    uint32_t m_dsp = 0;
    int m_channels = 2;
    int m_first = 0;
    static constexpr int kChunk = 8; // frames metered at once
    float m_release = 0.0f; // per-frame fall factor
    float m_weights[kChunk] = {}; // release^(kChunk - 1 - k): the fall of frame k until the chunk's end
    float m_chunkRelease = 0.0f; // release^kChunk
    std::atomic<float> m_left {0.0f};
    std::atomic<float> m_right {0.0f};
};

} // namespace dj::audio
