#pragma once

// One track file held in memory, shared by the cache, the decks and the streams reading it.
// The loader fills data and size, then publishes it by setting loaded; nothing writes the
// bytes afterwards, so readers need no lock once they saw loaded.
#include "audio/engine/TrackBufferPool.h"

#include <atomic>
#include <cstdint>

namespace dj::audio {

struct TrackFile
{
    TrackFile() = default;
    TrackFile(const TrackFile&) = delete;
    TrackFile& operator=(const TrackFile&) = delete;
    ~TrackFile() { TrackBufferPool::release(data, size); }

    char* data = nullptr; // from TrackBufferPool; null until allocated
    int64_t size = 0;
    std::atomic<bool> failed {false};
    std::atomic<bool> loaded {false};
    std::atomic<bool> cancelled {false};
};

} // namespace dj::audio
