#pragma once

// A smoothed gain stage run as a DSP on a stereo float channel: the gain follows its target
// with a one-pole glide of about 5 ms, so level changes never click.
#include <cstdint>

namespace dj::audio {

struct GainDSPData
{
    float target = 1.0f;
    float current = 1.0f;
    int32_t channels = 2;
    float coefficient = 0.0f;

    // Unity gain, two channels, the 5 ms glide for the rate.
    void reset(int sampleRate);
};

// audio thread: BASS DSP callback; `user` is a GainDSPData.
void GainDSP(uint32_t handle, uint32_t channel, void* buffer, uint32_t length, void* user);

} // namespace dj::audio
