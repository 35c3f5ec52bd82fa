#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace quvara::test {

// Small WAV writer for audio tests. Every function writes a complete RIFF/WAVE file and
// returns false only when the file can't be written.
enum class WavFormat { Pcm16, Float32 };

struct WavSpec
{
    int sampleRate = 44100;
    int channels = 2;
    WavFormat format = WavFormat::Pcm16;
};

// Interleaved samples in [-1, 1]; frames = samples.size() / channels.
bool writeWav(const QString& path, const std::vector<float>& interleaved, const WavSpec& spec = {});

// A sine of `frequency` Hz at `amplitude` on every channel.
bool writeSine(const QString& path, double frequency, double seconds, double amplitude = 0.5,
               const WavSpec& spec = {});

// Silence of the given length.
bool writeSilence(const QString& path, double seconds, const WavSpec& spec = {});

// One-sample clicks of `amplitude` on every beat at `bpm`, the first on frame 0.
bool writeClicks(const QString& path, double bpm, double seconds, double amplitude = 0.9,
                 const WavSpec& spec = {});

// Stereo with a different sine on each channel, so a swapped or summed channel shows.
bool writeStereoDistinct(const QString& path, double leftFrequency, double rightFrequency,
                         double seconds, double amplitude = 0.5, const WavSpec& spec = {});

// Generators behind the writers, for tests that compare against the expected signal.
std::vector<float> sine(double frequency, double seconds, double amplitude, int sampleRate, int channels);
std::vector<float> clicks(double bpm, double seconds, double amplitude, int sampleRate, int channels);

// Measurements on interleaved float buffers.
double rms(const std::vector<float>& interleaved, int channels, int channel);
double peak(const std::vector<float>& interleaved, int channels, int channel);
// Frequency by counting upward zero crossings; good to a fraction of a hertz on a clean sine
// of a second or more.
double zeroCrossingFrequency(const std::vector<float>& interleaved, int channels, int channel,
                             int sampleRate);

}  // namespace quvara::test
