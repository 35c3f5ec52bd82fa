#pragma once

// Counts heap allocations (malloc, calloc, realloc, aligned allocations, operator new) while
// a counter exists: those of the thread that created it, and those of every thread that
// called markAudioThread() (threads the audio layer starts, marked through its thread-start
// hook). Under AddressSanitizer the sanitizer's allocator hook does the counting; otherwise
// the test executable interposes the C allocation functions.

namespace quvara::test {

class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    long count() const;

    // Counts the calling thread's allocations whenever a counter exists.
    static void markAudioThread();
};

}  // namespace quvara::test
