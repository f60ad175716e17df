// Large zero-filled blocks for the arenas of the compiler programs.  A block
// is aligned to and sized in steps of 2 MB and marked for transparent huge
// pages where the host offers them, so that tables of tens of megabytes come
// in a few large pages instead of being faulted in page by page.
#pragma once
#include <cstddef>

// The step in which blocks are sized and aligned.
constexpr size_t kPlatBlockStep = size_t(2) << 20;

// A zero-filled block of at least `size` bytes (rounded up to the step);
// nullptr when the host has no memory for it.  The block stays until the
// process ends.
void *Plat_ZeroedBlock(size_t size);
