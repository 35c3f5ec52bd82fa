#pragma once

// The memory of cached track files. Large buffers are aligned to and advised for huge pages.
// The last large buffer given back is kept for the next load that fits it, its pages handed
// to the kernel lazily (MADV_FREE): until memory runs short they stay mapped, and filling
// them again skips the clearing of fresh pages that otherwise costs more than the copy of
// the file itself. Under memory pressure the kernel takes them back and nothing is lost.
#include <cstddef>
#include <cstdint>

namespace dj::audio {

class TrackBufferPool
{
public:
    // A buffer of at least `size` bytes (one byte for an empty file); null when memory is
    // exhausted. Its contents are undefined.
    static char* allocate(int64_t size);
    // Gives back a buffer from allocate() for a file of `size` bytes. Any thread; null is fine.
    static void release(char* data, int64_t size);
    // Frees the kept buffer.
    static void drop();
    // The kept buffer, null when there is none (for tests).
    static const char* spare();
};

} // namespace dj::audio
