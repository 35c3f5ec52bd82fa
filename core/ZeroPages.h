#pragma once

#include <cstdlib>
#include <new>
#include <utility>

namespace dj {

// An allocator for large buffers that start out zero: calloc hands out fresh zero pages
// for big blocks, and elements are constructed without writing, so a buffer costs no time
// and no resident memory until it is written. Only for types whose zero bytes are a value.
template<typename T> struct ZeroPageAllocator
{
    using value_type = T;
    ZeroPageAllocator() = default;
    template<typename U> ZeroPageAllocator(const ZeroPageAllocator<U>&) noexcept { }
    T* allocate(std::size_t n)
    {
        if (void* p = std::calloc(n ? n : 1, sizeof(T)))
            return static_cast<T*>(p);
        throw std::bad_alloc();
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }
    template<typename U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template<typename U, typename... A> void construct(U* p, A&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
    }
    template<typename U> bool operator==(const ZeroPageAllocator<U>&) const noexcept { return true; }
};

} // namespace dj
