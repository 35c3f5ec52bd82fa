#pragma once

// Decoding of audio files into interleaved PCM at the file's own rate and channel count.
// Built on FFmpeg; callers never see FFmpeg types. Not thread-safe: one decoder is used by
// one thread at a time (the thread that creates, pulls or seeks the stream owning it).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quvara::codec {

enum class SampleFormat { Float32, Int16 };

enum class DecodeError {
    None,
    FileOpen,    // the file or source could not be opened or read
    FileFormat,  // not a format we can demux
    Codec,       // no decoder for its audio, or no audio stream at all
    Memory,      // allocation failed
    Unknown,
};

struct DecoderOptions
{
    SampleFormat format = SampleFormat::Float32;
    bool mono = false;     // downmix to one channel: the mean of all channels
    bool prescan = false;  // index the whole file at open so length and seeks are sample-exact
};

struct StreamInfo
{
    int sampleRate = 0;
    int channels = 0;            // after the mono downmix, when asked for
    int sourceChannels = 0;      // as stored in the file
    int64_t lengthFrames = -1;   // -1 when unknown
    std::string codecName;       // e.g. "mp3", "flac", "pcm_s16le"
    std::string containerName;   // e.g. "wav", "mp3", "ogg"
};

// A byte source for the user-file-procedure kind. read returns bytes read, 0 or -1 at end
// of file; seek returns false when the offset is at or past the end; length returns the
// total size or -1. All are called on the decoding thread.
struct ByteSource
{
    std::function<int64_t(void* buffer, int64_t size)> read;
    std::function<bool(int64_t offset)> seek;
    std::function<int64_t()> length;
};

class AudioDecoder
{
public:
    virtual ~AudioDecoder() = default;

    // A file by UTF-8 path; offset and length select a part of the file (0, 0: all of it).
    static std::unique_ptr<AudioDecoder> openFile(const std::string& utf8Path, int64_t offset, int64_t length,
                                                  const DecoderOptions& options, DecodeError* error);
    // Memory that stays valid and unchanged for the decoder's life; not copied.
    static std::unique_ptr<AudioDecoder> openMemory(const void* data, int64_t size, const DecoderOptions& options,
                                                    DecodeError* error);
    static std::unique_ptr<AudioDecoder> openSource(ByteSource source, const DecoderOptions& options,
                                                    DecodeError* error);

    // Whether the file's first bytes are of a format we can demux (the name only helps where
    // the content can't tell, such as an MP3 behind a tag longer than the bytes read). Reads
    // a few hundred kilobytes and opens no decoder: cheap enough to ask before a deck lets
    // go of its track.
    static bool looksLikeMedia(const std::string& utf8Path);

    virtual const StreamInfo& info() const = 0;
    virtual int bytesPerFrame() const = 0;

    // Up to `frames` frames into `dst` in the output format. Fills the request completely
    // unless the stream ends; returns the frames written, 0 at the end, -1 on a decode error.
    virtual int64_t read(void* dst, int64_t frames) = 0;

    // Sample-exact: reading after seek(f) gives the same samples as a linear decode from f.
    // 0 <= f <= length succeeds (f == length leaves the decoder at its end); beyond fails.
    virtual bool seek(int64_t frame) = 0;
    virtual int64_t position() const = 0;  // next frame read() returns
};

}  // namespace quvara::codec
