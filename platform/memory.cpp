// Large pages for the heap, through the C library's tuning calls and the
// system's advice on memory use.
#include "platform/memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

void Plat_LargePageHeap(size_t bytes) {
  constexpr size_t kLarge = size_t(2) << 20;
  constexpr size_t kMost = size_t(1) << 30;
  if (bytes < 4 * kLarge) return;
  if (bytes > kMost) bytes = kMost;
  // large blocks (images, output buffers) stay in the heap, and memory given
  // back to it is kept for the next block instead of being returned
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, int(kMost));
  // one block more than any free room at the top makes the heap grow, by
  // the block and the padding
  mallopt(M_TOP_PAD, int(bytes));
  uintptr_t before = reinterpret_cast<uintptr_t>(sbrk(0));
  void* probe = std::malloc(kLarge);
  uintptr_t after = reinterpret_cast<uintptr_t>(sbrk(0));
  mallopt(M_TOP_PAD, 128 << 10);
  if (probe && after != uintptr_t(-1) && before != uintptr_t(-1) && after > before) {
    uintptr_t lo = (before + kLarge - 1) & ~uintptr_t(kLarge - 1);
    uintptr_t hi = after & ~uintptr_t(kLarge - 1);
    if (hi > lo) madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_HUGEPAGE);
  }
  std::free(probe);
}
