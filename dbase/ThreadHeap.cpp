#include "dbase/ThreadHeap.h"

#include <cstdlib>
#include <vector>

namespace dj::dbase {

void reserveThreadHeap(size_t bytes)
{
    // Blocks below the allocator's mapping threshold (128 KB at least) come from the heap.
    constexpr size_t kBlockBytes = size_t(64) << 10;
    std::vector<void*> blocks;
    blocks.reserve(bytes / kBlockBytes + 1);
    for (size_t held = 0; held < bytes; held += kBlockBytes) {
        void* block = std::malloc(kBlockBytes);
        if (!block)
            break;
        blocks.push_back(block);
    }
    // The last first: the free space joins the heap's top, which the allocator trims, so the
    // pages go back to the system while the heap stays grown.
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        std::free(*it);
}

} // namespace dj::dbase
