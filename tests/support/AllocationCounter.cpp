#include "AllocationCounter.h"

#include <atomic>
#include <cstddef>

namespace {
thread_local bool t_counting = false;
thread_local bool t_audioThread = false;
std::atomic<bool> g_live {false};
std::atomic<long> g_allocations {0};

void noteAllocation()
{
    if (t_counting || (t_audioThread && g_live.load(std::memory_order_relaxed))) {
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    }
}
} // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// From the sanitizer runtime's public allocator interface.
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*mallocHook)(const volatile void*, size_t), void (*freeHook)(const volatile void*));

namespace {
void onMalloc(const volatile void*, size_t)
{
    noteAllocation();
}
void onFree(const volatile void*)
{ }
const bool g_hooked = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
} // namespace
#else
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);

void* malloc(size_t size)
{
    noteAllocation();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size)
{
    noteAllocation();
    return __libc_realloc(p, size);
}
void* memalign(size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size)
{
    noteAllocation();
    *out = __libc_memalign(alignment, size);
    return *out != nullptr ? 0 : 12; // ENOMEM
}
}
#endif

namespace quvara::test {

AllocationCounter::AllocationCounter()
{
    g_allocations.store(0);
    t_counting = true;
    g_live.store(true);
}

AllocationCounter::~AllocationCounter()
{
    g_live.store(false);
    t_counting = false;
}

void AllocationCounter::markAudioThread()
{
    t_audioThread = true;
}

long AllocationCounter::count() const
{
    return g_allocations.load();
}

} // namespace quvara::test
