#pragma once

// Shared helpers for the audio layer's tests: the virtual null devices, signal sources
// as STREAMPROCs and offline rendering.

#include "platform/bass/bass.h"
#include "platform/bass/bass_ext.h"
#include "platform/bass/bassmix.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

namespace quvara::bass::test {

// Every test starts with device 0 open at 48 kHz and selected on this thread.
class BassTest : public ::testing::Test
{
protected:
    void SetUp() override;
};

// A stereo (or n-channel) float source counting frames: every sample of frame k is k + 1
// (so silence and data differ), offset by channel * 0.5.
struct CounterSource
{
    int channels = 2;
    std::atomic<int64_t> next{0};
    std::atomic<int> calls{0};
    int64_t endAt = -1;  // frames, -1 = endless
    static DWORD proc(HSTREAM, void* buffer, DWORD length, void* user);
    HSTREAM create(DWORD freq, DWORD flags = BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
};

// A float sine source of the given frequency and channel count.
struct SineSource
{
    double frequency = 1000.0;
    double amplitude = 0.5;
    int rate = 44100;
    int channels = 1;
    int64_t frames = -1;  // total, -1 = endless
    int64_t done = 0;
    static DWORD proc(HSTREAM, void* buffer, DWORD length, void* user);
    HSTREAM create(DWORD flags = BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
};

// A user stream that always returns the constant `value` on every channel.
struct ConstSource
{
    float value = 1.0f;
    int channels = 2;
    std::atomic<int> calls{0};
    static DWORD proc(HSTREAM, void* buffer, DWORD length, void* user);
    HSTREAM create(DWORD freq, DWORD flags = BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
};

// Pulls `frames` frames of float from a decode channel; stops early at a short read.
std::vector<float> pull(DWORD handle, int frames, int channels);
// Pulls until the channel returns 0 or -1.
std::vector<float> pullAll(DWORD handle, int channels, int blockFrames = 4096);

// THD+N of a sine in dB relative to the fundamental, by least-squares fit of the sine.
double thdPlusNoiseDb(const std::vector<float>& mono, double frequency, int rate);
// Magnitude in dB of a steady sine (after a settle time) relative to its input amplitude.
double levelDb(const std::vector<float>& interleaved, int channels, int channel, double amplitude, int skipFrames);

}  // namespace quvara::bass::test
