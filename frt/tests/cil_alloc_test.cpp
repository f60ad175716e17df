// The unit writer's record allocator: records of every size come zero-filled
// and aligned for their fields, also when they reuse a record given back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "frt/cil_io.h"

namespace {

TEST(CilAlloc, RecordsComeZeroFilledAndAlignedAfterReuse) {
  const size_t sizes[] = {1, 7, 8, 9, 264, 1024, 1025, 5000};
  for (int round = 0; round < 2; ++round) {
    std::vector<unsigned char*> got;
    for (size_t n : sizes) {
      auto* p = static_cast<unsigned char*>(cil_alloc(n, 1));
      for (size_t i = 0; i < n; ++i) ASSERT_EQ(p[i], 0) << "size " << n << " byte " << i << " round " << round;
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u) << n;
      std::memset(p, 0xA5, n);
      got.push_back(p);
    }
    // given back dirty: the second round takes them again
    for (unsigned char* p : got) cil_free(p);
  }
  // records of one class do not overlap
  auto* a = static_cast<uint32_t*>(cil_alloc(4, 4));
  auto* b = static_cast<uint32_t*>(cil_alloc(4, 4));
  EXPECT_GE(b > a ? b - a : a - b, 4);
  cil_free(a);
  cil_free(b);
}

}  // namespace
