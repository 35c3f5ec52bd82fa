#pragma once

#include <cstddef>

namespace dj::dbase {

// Grows the calling thread's allocator heap to bytes ahead and gives the memory back: the heap
// keeps its size, so the blocks the thread allocates later up to that size need no system call.
// Growing it under work takes one call per page or few it grows by, each holding the process's
// mapping lock, which every thread that faults a page in meanwhile waits for (the longer when
// the grower is a low-priority thread that loses its processor holding it). An import's save
// thread and readers grew theirs by 1-2 MB so, a hundred calls and more each.
void reserveThreadHeap(size_t bytes);

} // namespace dj::dbase
