// Integer and address-word constant folding: wrap-around, the division and
// shift rules and their statuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "cmn/arith.h"

namespace {

// Runs the constant folders on hand-picked operands and checks the result cell and, in the signed
// table and the zero-divisor test, the returned status. Binary signed 64-bit operations go through
// one table of function pointers; the rest have other signatures and are called directly. The
// direct tests reuse a few result cells, so each expectation has to follow its call before the
// next call overwrites the cell.
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// A shift count below zero shifts the other way, and a count of 64 or more leaves only the fill:
// -8 shifted right by -1 is -16, by 70 it is -1. The count kMin has no positive counterpart in 64
// bits, yet gives 0 here.
TEST(ArithInt, SignedArithmeticWrapsAndDivides) {
  typedef const_status (*Op)(const int64_t*, const int64_t*, int64_t*);
  struct Case {
    Op op;
    int64_t a, b, result;
    const_status status;
  } cases[] = {
      {Cns_AddInt64, kMax, 1, kMin, 0},
      {Cns_SubInt64, kMin, 1, kMax, 0},
      {Cns_MulInt64, kMax, 2, -2, 0},
      {Cns_MulInt64, int64_t(0x100000001), int64_t(0x100000001), int64_t(0x200000001), 0},
      {Cns_DivInt64, -7, 2, -3, 0},
      {Cns_DivInt64, 7, -2, -3, 0},
      {Cns_DivInt64, kMin, -1, kMin, 0},
      {Cns_DivInt64, 5, 0, 0, 6},
      {Cns_RemInt64, -7, 2, -1, 0},
      {Cns_RemInt64, 7, -2, 1, 0},
      {Cns_RemInt64, kMin, -1, 0, 0},
      {Cns_ShrInt64, -8, 70, -1, 0},
      {Cns_ShrInt64, -8, -1, -16, 0},
      {Cns_ShrInt64, -8, 1, -4, 0},
      {Cns_ShrInt64, 8, 64, 0, 0},
      {Cns_ShrInt64, 8, -64, 0, 0},
      {Cns_ShrInt64, -1, 63, -1, 0},
      {Cns_ShlInt64, 1, 63, kMin, 0},
      {Cns_ShlInt64, 1, 64, 0, 0},
      {Cns_ShlInt64, -16, -2, -4, 0},
      {Cns_ShlInt64, -16, -64, -1, 0},
      {Cns_ShlInt64, 16, kMin, 0, 0},
      {Cns_AndInt64, 0xF0F0, 0xFF00, 0xF000, 0},
      {Cns_OrInt64, 0xF0F0, 0xFF00, 0xFFF0, 0},
      {Cns_XorInt64, 0xF0F0, 0xFF00, 0x0FF0, 0},
      {Cns_LtInt64, -1, 0, 1, 0},
      {Cns_GeInt64, kMin, kMax, 0, 0},
      {Cns_EqInt64, 3, 3, 1, 0},
      {Cns_NeInt64, 3, 3, 0, 0},
      {Cns_LeInt64, 3, 3, 1, 0},
      {Cns_GtInt64, 4, 3, 1, 0},
  };
  for (const Case& c : cases) {
    // No row expects 12345, so a folder that leaves the cell unwritten fails. The 5 / 0 row thus
    // proves that division stores 0 along with status 6.
    int64_t r = 12345;
    EXPECT_EQ(c.op(&c.a, &c.b, &r), c.status) << c.a << " " << c.b;
    EXPECT_EQ(r, c.result) << c.a << " " << c.b;
  }
}

TEST(ArithInt, RemainderByZeroKeepsTheResultCell) {
  int64_t a = 9, z = 0, r = 42;
  EXPECT_EQ(Cns_RemInt64(&a, &z, &r), 6);
  EXPECT_EQ(r, 42);
  uint64_t ua = 9, uz = 0, ur = 43;
  EXPECT_EQ(Cns_RemUInt64(&ua, &uz, &ur), 6);
  EXPECT_EQ(ur, 43u);
  // The cell still holds 43 here, so reading 0 shows that division clears it where the remainder
  // did not.
  EXPECT_EQ(Cns_DivUInt64(&ua, &uz, &ur), 6);
  EXPECT_EQ(ur, 0u);
}

TEST(ArithInt, UnsignedOperations) {
  uint64_t a = ~uint64_t(0), b = 2, r;
  Cns_DivUInt64(&a, &b, &r);
  EXPECT_EQ(r, a / 2);
  Cns_RemUInt64(&a, &b, &r);
  EXPECT_EQ(r, 1u);
  int64_t t;
  // 2 is below the all-ones value only as unsigned; read as signed, that value is -1 and this
  // answer would be 0.
  Cns_LtUInt64(&b, &a, &t);
  EXPECT_EQ(t, 1);
  Cns_GtUInt64(&b, &a, &t);
  EXPECT_EQ(t, 0);
  Cns_LeUInt64(&a, &a, &t);
  EXPECT_EQ(t, 1);
  Cns_GeUInt64(&b, &a, &t);
  EXPECT_EQ(t, 0);
  struct Shift {
    int64_t count;
    uint64_t shr, shl;
  } shifts[] = {{0, a, a}, {1, a >> 1, a << 1}, {63, 1, uint64_t(1) << 63}, {64, 0, 0}, {-1, 0, 0}, {kMin, 0, 0}};
  // Unlike the signed shifts, a negative count gives 0 instead of shifting the other way.
  for (const Shift& s : shifts) {
    Cns_ShrUInt64(&a, &s.count, &r);
    EXPECT_EQ(r, s.shr) << s.count;
    Cns_ShlUInt64(&a, &s.count, &r);
    EXPECT_EQ(r, s.shl) << s.count;
  }
}

TEST(ArithInt, UnaryAndThirtyTwoBitOperations) {
  int64_t r, m = kMin, z = 0, five = 5;
  Cns_NegInt64(&m, &r);
  EXPECT_EQ(r, kMin);
  Cns_NegInt64(&five, &r);
  EXPECT_EQ(r, -5);
  Cns_ComplInt64(&z, &r);
  EXPECT_EQ(r, -1);
  Cns_NotInt64(&z, &r);
  EXPECT_EQ(r, 1);
  Cns_NotInt64(&m, &r);
  EXPECT_EQ(r, 0);
  uint32_t w0 = 0, w1 = 0x80000000;
  Cns_NotInt32(&w0, &r);
  EXPECT_EQ(r, 1);
  Cns_NotInt32(&w1, &r);
  EXPECT_EQ(r, 0);

  int32_t neg = int32_t(0x80000000), pos = 0x7FFF0000;  // __fixed -1.0 and the largest value
  Cns_LtInt32(&neg, &pos, &r);
  EXPECT_EQ(r, 1);
  Cns_GeInt32(&neg, &pos, &r);
  EXPECT_EQ(r, 0);
  Cns_EqInt32(&pos, &pos, &r);
  EXPECT_EQ(r, 1);
  Cns_NeInt32(&pos, &pos, &r);
  EXPECT_EQ(r, 0);
  Cns_LeInt32(&pos, &pos, &r);
  EXPECT_EQ(r, 1);
  Cns_GtInt32(&pos, &neg, &r);
  EXPECT_EQ(r, 1);

  // Address words are unsigned and wrap.
  uint32_t a = 0xFFFFFFF0, b = 0x20, w;
  // 0xFFFFFFF0 + 0x20 is 0x100000010, cut to 0x10; 0x20 - 0xFFFFFFF0 borrows and gives 0x30.
  Cns_AddWord(&a, &b, &w);
  EXPECT_EQ(w, 0x10u);
  Cns_SubWord(&b, &a, &w);
  EXPECT_EQ(w, 0x30u);
  Cns_LtWord(&b, &a, &w);
  EXPECT_EQ(w, 1u);
  Cns_GtWord(&b, &a, &w);
  EXPECT_EQ(w, 0u);
  Cns_LeWord(&a, &a, &w);
  EXPECT_EQ(w, 1u);
  Cns_GeWord(&b, &a, &w);
  EXPECT_EQ(w, 0u);
  Cns_EqWord(&a, &a, &w);
  EXPECT_EQ(w, 1u);
  Cns_NeWord(&a, &a, &w);
  EXPECT_EQ(w, 0u);
}

}  // namespace
