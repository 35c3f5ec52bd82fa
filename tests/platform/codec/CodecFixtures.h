#pragma once

// Fixtures for the codec tests, made in the test itself: exact 16-bit WAVs and files
// encoded with FFmpeg's encoders (FLAC, MP3 through LAME with its gapless header, AAC in
// M4A, Vorbis in Ogg, AIFF).

#include "platform/codec/AudioDecoder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quvara::test {

// A 16-bit PCM WAV holding exactly these interleaved samples.
bool writeWavS16(const std::string& path, const std::vector<int16_t>& interleaved, int sampleRate, int channels);

struct EncodeSpec
{
    const char* container;  // FFmpeg muxer name: "flac", "mp3", "ipod", "ogg", "aiff", "wav"
    const char* encoder;    // FFmpeg encoder name: "flac", "libmp3lame", "aac", "libvorbis", "pcm_s16be"
    int64_t bitRate = 0;    // bits per second; 0 leaves the encoder's default
    int vbrQuality = -1;    // LAME -V quality when >= 0 (variable bit rate)
};

// Encodes interleaved float samples; false (with the reason on stderr) when it fails.
bool encodeFile(const std::string& path, const std::vector<float>& interleaved, int sampleRate, int channels,
                const EncodeSpec& spec);

// A stereo test signal whose every stretch differs: a rising chirp on the left, a falling
// one on the right, so an offset of a single sample shows.
std::vector<float> chirp(int64_t frames, int sampleRate, int channels = 2);

// Everything the decoder gives from its position on, as samples of type T (float or int16_t
// to match the decoder's output format).
template <typename T = float>
std::vector<T> readAll(codec::AudioDecoder& decoder)
{
    const int channels = decoder.info().channels;
    std::vector<T> out;
    std::vector<T> block(size_t(4096 * channels));
    int64_t got;
    while ((got = decoder.read(block.data(), 4096)) > 0)
        out.insert(out.end(), block.begin(), block.begin() + got * channels);
    return out;
}

}  // namespace quvara::test
