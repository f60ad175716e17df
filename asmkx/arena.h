// asmkx: bump storage for the records kept from pass 1 to pass 2.
//
// A run keeps its packed work file, its symbols (and, in the extended mode,
// whole statement records and their operands) until pass 2 has replayed
// them; none is freed before the run ends.  Taking
// them from a few large mappings instead of the general heap saves the
// per-allocation overhead and, where the system grants large pages for them,
// most of the page faults of filling memory that size.  Memory is only
// touched as records are taken, so it grows with the source as before.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace asmkx {

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() {
    for (auto& c : m_chunks) {
      if (c.mapped)
        ::munmap(c.base, c.size);
      else
        ::operator delete(c.base);
    }
  }

  void* take(size_t bytes, size_t align) {
    uintptr_t p = (reinterpret_cast<uintptr_t>(m_cur) + (align - 1)) & ~uintptr_t(align - 1);
    if (!m_cur || p + bytes > reinterpret_cast<uintptr_t>(m_end)) {
      grow(bytes + align);
      p = (reinterpret_cast<uintptr_t>(m_cur) + (align - 1)) & ~uintptr_t(align - 1);
    }
    m_cur = reinterpret_cast<char*>(p + bytes);
    return reinterpret_cast<void*>(p);
  }

 private:
  static constexpr size_t kLarge = size_t(2) << 20;   // large-page size and alignment
  static constexpr size_t kChunk = size_t(32) << 20;  // address space reserved per chunk

  struct Chunk {
    char* base;
    size_t size;
    bool mapped;
  };

  void grow(size_t need) {
    size_t size = need > kChunk ? (need + kLarge - 1) / kLarge * kLarge : kChunk;
    // reserve one large page more, so that the chunk can start on a large-page boundary
    void* m = ::mmap(nullptr, size + kLarge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                     -1, 0);
    if (m == MAP_FAILED) {
      char* b = static_cast<char*>(::operator new(need));
      m_chunks.push_back(Chunk{b, need, false});
      m_cur = b;
      m_end = b + need;
      return;
    }
    char* raw = static_cast<char*>(m);
    char* base = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(raw) + kLarge - 1) & ~uintptr_t(kLarge - 1));
    if (base > raw) ::munmap(raw, size_t(base - raw));
    size_t tail = size_t((raw + size + kLarge) - (base + size));
    if (tail) ::munmap(base + size, tail);
#ifdef MADV_HUGEPAGE
    // the first two megabytes of a run come in small pages, so that a small
    // source does not pay for zeroing a large page it barely uses
    size_t small = m_chunks.empty() ? std::min(size, kLarge) : 0;
    if (small) ::madvise(base, small, MADV_NOHUGEPAGE);
    if (size > small) ::madvise(base + small, size - small, MADV_HUGEPAGE);
#endif
    m_chunks.push_back(Chunk{base, size, true});
    m_cur = base;
    m_end = base + size;
  }

  std::vector<Chunk> m_chunks;
  char* m_cur = nullptr;
  char* m_end = nullptr;
};

// Standard-container allocator over an arena; storage comes back with the arena.
template <class T>
struct ArenaAlloc {
  using value_type = T;
  Arena* arena;
  explicit ArenaAlloc(Arena* a) : arena(a) {}
  template <class U>
  ArenaAlloc(const ArenaAlloc<U>& o) : arena(o.arena) {}
  T* allocate(size_t n) { return static_cast<T*>(arena->take(n * sizeof(T), alignof(T))); }
  void deallocate(T*, size_t) {}
  template <class U>
  bool operator==(const ArenaAlloc<U>& o) const { return arena == o.arena; }
  template <class U>
  bool operator!=(const ArenaAlloc<U>& o) const { return arena != o.arena; }
};

}  // namespace asmkx
