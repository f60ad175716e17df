// A record arena for the front end's pools of fixed-size records (IL nodes,
// type blocks): records are carved from 2 MB zero-filled large-page blocks
// instead of one heap allocation each, so that filling tens of megabytes of
// them costs a page fault per large page instead of one per 4 KiB page.
// Records are never given back one by one; `reset` makes every block
// reusable (a record handed out again from a reused block is zeroed).
#pragma once
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/memory.h"

template <size_t Size, size_t Align>
class FeArena {
  static_assert(Size > 0 && Align > 0 && (Align & (Align - 1)) == 0);
  static constexpr size_t kStride = (Size + Align - 1) & ~(Align - 1);
  static constexpr size_t kPerBlock = kPlatBlockStep / kStride;

 public:
  // A zeroed record of `Size` bytes; nullptr when the host has no memory.
  void* take() {
    if (used_ == kPerBlock || blocks_.empty()) {
      if (current_ + 1 < blocks_.size() && !blocks_.empty()) {
        ++current_;
      } else {
        void* b = Plat_ZeroedBlock(kPlatBlockStep);
        if (!b) return nullptr;
        blocks_.push_back(static_cast<unsigned char*>(b));
        current_ = blocks_.size() - 1;
      }
      used_ = 0;
    }
    unsigned char* p = blocks_[current_] + used_ * kStride;
    ++used_;
    if (current_ < dirty_) std::memset(p, 0, Size);
    return p;
  }
  // Every record goes back at once; the blocks stay for the next records.
  void reset() {
    if (blocks_.empty()) return;
    // blocks up to the current one have been written to
    if (current_ + 1 > dirty_) dirty_ = current_ + 1;
    current_ = 0;
    used_ = 0;
  }

 private:
  std::vector<unsigned char*> blocks_;
  size_t current_ = 0;
  size_t used_ = 0;
  size_t dirty_ = 0;  // blocks below this index may hold old records
};
