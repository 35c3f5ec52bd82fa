#pragma once

// Counts heap allocations (malloc, calloc, realloc, aligned allocations, operator new) made
// on the calling thread while a counter exists. Under AddressSanitizer the sanitizer's
// allocator hook does the counting; otherwise the test executable interposes the C
// allocation functions.

namespace quvara::test {

class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    long count() const;
};

} // namespace quvara::test
