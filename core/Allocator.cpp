#include "core/Allocator.h"

#include <malloc.h>

namespace dj {

namespace {

// glibc's own starting threshold: blocks from this size up are mapped on their own.
constexpr int kMappedBlockBytes = 128 * 1024;

// glibc gives a thread a heap arena of its own whenever the ones it meets are busy, up to
// eight per processor: on 15 processors a few passes over the library left 67-76 of them,
// each keeping its freed pages scattered between live blocks, and the resident size of the
// same analysis repeated ten times crept up by 5 MB while the memory in use stayed flat.
// Eight arenas keep the workers from waiting on each other and the resident size flat.
constexpr int kArenas = 8;

} // namespace

void tuneAllocator()
{
    // A load and a clear of the library move a few hundred megabytes in blocks of 128 KB and
    // up (grid codes, cue and text blocks, the loader's tables). glibc raises its mapping
    // threshold to the size of any mapped block that is freed, so after the first clear the
    // next load's blocks came from the heaps, which they leave fragmented: a reload peaked
    // 10-30 % higher. A fixed threshold keeps large blocks mapped, and a clear gives them back
    // whole.
    static const bool tuned = [] {
        const bool mapped = mallopt(M_MMAP_THRESHOLD, kMappedBlockBytes) == 1;
        const bool arenas = mallopt(M_ARENA_MAX, kArenas) == 1;
        return mapped && arenas;
    }();
    (void)tuned;
}

} // namespace dj
