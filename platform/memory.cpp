// Large pages: zero-filled blocks straight from the host's virtual memory
// (an anonymous private mapping, trimmed to a step boundary, with the advice
// that huge pages suit it), and the heap tuned through the C library's
// calls and the same advice.  A host without huge pages ignores the advice.
#include "platform/memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

void *Plat_ZeroedBlock(size_t size) {
  if (size == 0 || size > SIZE_MAX - 2 * kPlatBlockStep) return nullptr;
  size = (size + kPlatBlockStep - 1) & ~(kPlatBlockStep - 1);
  // One step more than asked, so that an aligned block fits; the ends that
  // lie outside it go back at once.
  const size_t span = size + kPlatBlockStep;
  void *m = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(m);
  const uintptr_t aligned = (start + kPlatBlockStep - 1) & ~uintptr_t(kPlatBlockStep - 1);
  if (aligned > start) munmap(m, aligned - start);
  const size_t tail = start + span - (aligned + size);
  if (tail) munmap(reinterpret_cast<void *>(aligned + size), tail);
  void *block = reinterpret_cast<void *>(aligned);
#ifdef MADV_HUGEPAGE
  madvise(block, size, MADV_HUGEPAGE);
#endif
  return block;
}

void Plat_LargePageHeap(size_t bytes, size_t least) {
  constexpr size_t kMost = size_t(1) << 30;
  if (bytes < least || bytes < kPlatBlockStep) return;
  if (bytes > kMost) bytes = kMost;
  // large blocks (images, output buffers) stay in the heap, and memory given
  // back to it is kept for the next block instead of being returned
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, int(kMost));
  // one block more than any free room at the top makes the heap grow, by
  // the block and the padding
  mallopt(M_TOP_PAD, int(bytes));
  uintptr_t before = reinterpret_cast<uintptr_t>(sbrk(0));
  void *probe = std::malloc(kPlatBlockStep);
  uintptr_t after = reinterpret_cast<uintptr_t>(sbrk(0));
  mallopt(M_TOP_PAD, 128 << 10);
  if (probe && after != uintptr_t(-1) && before != uintptr_t(-1) && after > before) {
    uintptr_t lo = (before + kPlatBlockStep - 1) & ~uintptr_t(kPlatBlockStep - 1);
    uintptr_t hi = after & ~uintptr_t(kPlatBlockStep - 1);
#ifdef MADV_HUGEPAGE
    if (hi > lo) madvise(reinterpret_cast<void *>(lo), hi - lo, MADV_HUGEPAGE);
#endif
  }
  std::free(probe);
}

void Plat_ReleasePages(void *start, size_t size) {
#ifdef MADV_DONTNEED
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0 || !start) return;
  const uintptr_t step = static_cast<uintptr_t>(page);
  const uintptr_t first = (reinterpret_cast<uintptr_t>(start) + step - 1) & ~(step - 1);
  const uintptr_t last = (reinterpret_cast<uintptr_t>(start) + size) & ~(step - 1);
  if (first < last) madvise(reinterpret_cast<void *>(first), last - first, MADV_DONTNEED);
#else
  (void)start;
  (void)size;
#endif
}
