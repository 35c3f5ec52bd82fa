#include "audio/engine/TrackBufferPool.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <sys/mman.h>

namespace dj::audio {

namespace {
constexpr size_t kHugePage = size_t(2) << 20;

std::mutex g_lock;
char* g_spare = nullptr; // guarded by g_lock
size_t g_spareBytes = 0;

size_t roundedBytes(int64_t size)
{
    const size_t bytes = size_t(std::max<int64_t>(size, 1));
    return bytes < kHugePage ? bytes : (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

// Whether a kept buffer of `spare` bytes serves a request of `bytes`: big enough, and not so
// big that most of it would sit unused.
bool fits(size_t spare, size_t bytes)
{
    return spare >= bytes && spare - bytes <= std::max(bytes / 4, kHugePage * 4);
}
} // namespace

char* TrackBufferPool::allocate(int64_t size)
{
    const size_t bytes = roundedBytes(size);
    if (bytes < kHugePage)
        return static_cast<char*>(std::malloc(bytes));
    char* unfit = nullptr;
    {
        std::lock_guard lock(g_lock);
        if (g_spare && fits(g_spareBytes, bytes))
            return std::exchange(g_spare, nullptr);
        // A kept buffer of the wrong size goes before the new one is taken.
        unfit = std::exchange(g_spare, nullptr);
    }
    std::free(unfit);
    void* data = std::aligned_alloc(kHugePage, bytes);
    if (data)
        ::madvise(data, bytes, MADV_HUGEPAGE);
    return static_cast<char*>(data);
}

void TrackBufferPool::release(char* data, int64_t size)
{
    if (!data)
        return;
    const size_t bytes = roundedBytes(size);
    if (bytes < kHugePage) {
        std::free(data);
        return;
    }
    ::madvise(data, bytes, MADV_FREE);
    char* older = nullptr;
    {
        std::lock_guard lock(g_lock);
        older = std::exchange(g_spare, data);
        g_spareBytes = bytes;
    }
    std::free(older);
}

void TrackBufferPool::drop()
{
    char* spare = nullptr;
    {
        std::lock_guard lock(g_lock);
        spare = std::exchange(g_spare, nullptr);
    }
    std::free(spare);
}

const char* TrackBufferPool::spare()
{
    std::lock_guard lock(g_lock);
    return g_spare;
}

} // namespace dj::audio
