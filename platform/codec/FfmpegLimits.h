#pragma once

// What a damaged file may make FFmpeg's demuxers read and allocate, for every open of a
// file through FFmpeg (decoding and the tag writer's audio digest alike).

#include "platform/codec/ByteReader.h"

#include <cstdint>
#include <vector>

struct AVFormatContext;
struct AVIOContext;

namespace quvara::codec {

// Quiet logs and a cap on any single allocation; once per process.
void setUpFfmpegLimits();
// Bounds on what probing reads, set on a context before it is opened.
void boundProbe(AVFormatContext* format);

// A RIFF chunk size field shown to the demuxer with another value.
struct ClampedSize
{
    int64_t offset;
    uint32_t value;
};

// The WAV demuxer allocates and zeroes an INFO text of the size its header claims, bounded
// only by its LIST chunk's claim: a 64 MB claim in a file of 100 KB cost 64 MB and half a
// second. A chunk other than the audio claiming more than the file holds is shown as ending
// with the file, which is what the demuxer reads of it anyway. The RIFF size and the data
// chunk's are left as they are: recorders often leave them wrong, and the demuxer reads the
// audio to the file's end without allocating by them. Empty unless the reader seeks and
// holds a RIFF WAVE file; the reader is left at its start.
std::vector<ClampedSize> oversizedRiffChunks(ByteReader& reader);
// Rewrites the clamped fields within `length` bytes read from `start`.
void applyClampedSizes(const std::vector<ClampedSize>& sizes, int64_t start, uint8_t* buffer, int64_t length);

// An AVIOContext seek (SEEK_SET, SEEK_CUR, SEEK_END, AVSEEK_SIZE) on a reader.
int64_t seekForFfmpeg(ByteReader& reader, int64_t offset, int whence);

// A reader for FFmpeg that shows the clamped sizes: an AVIOContext over `reader`, which
// must outlive it. Freed with freeBoundedIo.
AVIOContext* openBoundedIo(ByteReader* reader, std::vector<ClampedSize>* sizes);
void freeBoundedIo(AVIOContext** io);

// A container opened the way decoding opens it (the bounded reader with its clamped sizes,
// the probe bounds): its header read, its streams as the header lists them. format() is
// null when FFmpeg does not take the file. `reader` must outlive it.
class BoundedInput
{
public:
    explicit BoundedInput(ByteReader& reader);
    ~BoundedInput();
    BoundedInput(const BoundedInput&) = delete;
    BoundedInput& operator=(const BoundedInput&) = delete;

    AVFormatContext* format() const { return m_format; }

private:
    std::vector<ClampedSize> m_clamped;
    AVIOContext* m_io = nullptr;
    AVFormatContext* m_format = nullptr;
};

}  // namespace quvara::codec
