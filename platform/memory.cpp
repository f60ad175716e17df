// Zero-filled blocks straight from the host's virtual memory: an anonymous
// private mapping, trimmed to a step boundary, with the advice that huge
// pages suit it (a host without them simply ignores the advice).
#include "platform/memory.h"

#include <sys/mman.h>

#include <cstdint>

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
