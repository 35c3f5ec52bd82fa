#pragma once

// Encoders for recordings and clips: WAV (PCM 16-bit or IEEE float, optionally RF64), MP3
// through LAME and Ogg Vorbis through libvorbis. Input is interleaved PCM as the channel
// produces it. Not thread-safe; one thread feeds an encoder.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quvara::codec {

struct PcmFormat
{
    int sampleRate = 44100;
    int channels = 2;
    bool isFloat = true;  // 32-bit float, else 16-bit signed
    int bytesPerFrame() const { return channels * (isFloat ? 4 : 2); }
};

// Receives encoded bytes strictly in order; `offset` equals the bytes delivered before.
using EncodedSink = std::function<void(const void* data, int64_t size, int64_t offset)>;

class AudioEncoder
{
public:
    virtual ~AudioEncoder() = default;

    // Appends frames of the input format. False when writing failed; the encoder then
    // accepts nothing more.
    virtual bool write(const void* pcm, int64_t bytes) = 0;
    // Flushes and finalises (WAV header sizes, MP3/Vorbis tails). Idempotent.
    virtual bool finish() = 0;

    // WAV file at `utf8Path`. The header is complete from the start and its sizes are
    // refreshed at least once a second of audio, so a crash leaves a readable file.
    static std::unique_ptr<AudioEncoder> createWav(const std::string& utf8Path, const PcmFormat& format, bool rf64);

    // MP3 through LAME, parsing the option text: "-b N" / "-B N" (CBR kbit/s when equal),
    // "-V q" (VBR quality), "--add-id3v2" (ID3v2 tag first), "--freeformat" (accepted and
    // ignored for standard bit rates). Returns null on options it can't honour.
    static std::unique_ptr<AudioEncoder> createMp3(const std::string& options, const PcmFormat& format,
                                                   EncodedSink sink);

    // Ogg Vorbis at `quality` (-0.1 .. 1.0, libvorbis VBR scale); `tags` become the stream's
    // comment fields ("NAME", "value"), in order.
    using VorbisTags = std::vector<std::pair<std::string, std::string>>;
    static std::unique_ptr<AudioEncoder> createVorbis(float quality, const PcmFormat& format, EncodedSink sink,
                                                      const VorbisTags& tags = {});
};

}  // namespace quvara::codec
