// Memory of the process as a whole.
#pragma once
#include <cstddef>

// Prepares the heap of a process that is about to fill some `bytes` of it:
// the heap grows by that much at once and the new part is marked for large
// pages (2 MiB, where the system grants them on request), and blocks of up
// to 32 MiB come from the heap instead of mappings of their own.  Filling
// the heap then costs a page fault per large page instead of one per 4 KiB.
// Below a few large pages, or where the heap cannot grow, nothing changes.
void Plat_LargePageHeap(size_t bytes);
