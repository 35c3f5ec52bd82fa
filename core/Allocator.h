#pragma once

// How this program wants the C library's allocator to behave. Set once at the start, before
// other threads exist; calling it again changes nothing.
namespace dj {

// Large blocks stay mapped on their own, and the threads share a few heap arenas.
void tuneAllocator();

} // namespace dj
