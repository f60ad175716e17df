// Memory from the host in large pages.  On hosts where a first touch of a
// page is dear, tables of tens of megabytes are filled far faster in a few
// 2 MB pages than page by page; both routines ask for large pages where the
// host offers them and behave as ordinary allocation where it does not.
#pragma once
#include <cstddef>

// The step in which blocks are sized and aligned.
constexpr size_t kPlatBlockStep = size_t(2) << 20;

// A zero-filled block of at least `size` bytes (rounded up to the step);
// nullptr when the host has no memory for it.  The block stays until the
// process ends.
void *Plat_ZeroedBlock(size_t size);

// Prepares the heap of a process that is about to fill some `bytes` of it:
// the heap grows by that much at once and the new part is marked for large
// pages (2 MiB, where the system grants them on request), and blocks of up
// to 32 MiB come from the heap instead of mappings of their own.  Filling
// the heap then costs a page fault per large page instead of one per 4 KiB.
// Below `least` bytes (a few large pages unless given), or where the heap
// cannot grow, nothing changes.  A large page is resident whole once touched:
// `bytes` should not be more than the process is sure to fill.
void Plat_LargePageHeap(size_t bytes, size_t least = 4 * kPlatBlockStep);

// Gives the whole pages inside [start, start + size) back to the host: the
// memory stays the caller's and reads as zero until it is written again.  For
// a buffer whose middle is done with while its ends live on.  A host without
// the call keeps the pages, and the bytes as they were.
void Plat_ReleasePages(void *start, size_t size);
