// Fixed-point and accumulator constants: the worked conversion and
// arithmetic cases, and floating conversions checked against an exact
// model of the grid, range and fix_round rules.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

#include "cmn/fixed.h"
#include "test_arith_target.h"

namespace {

// The conversions take target values as 32-bit words, so a float is handed over as its bit
// pattern.
uint32_t fbits(float f) { return std::bit_cast<uint32_t>(f); }
// A double as two target words, high word first whatever the host's order: 1.0 is {0x3FF00000, 0}.
struct D {
  uint32_t w[2];
};
D dcell(double d) {
  uint64_t u = std::bit_cast<uint64_t>(d);
  return D{{uint32_t(u >> 32), uint32_t(u)}};
}
// The inverse of dcell, for reading results back.
double dval(const uint32_t* w) { return std::bit_cast<double>((uint64_t(w[0]) << 32) | w[1]); }

// Installs a whole new settings record instead of altering one field. A later call therefore also
// drops other settings made in between, which ToFloatingTypes relies on to get rid of its
// fpu_type.
void setRound(int fix_round, uint8_t dsp = 0) {
  Cns_TargetSettings t;
  t.fix_round = uint8_t(fix_round);
  t.dsp_option = dsp;
  setTarget(t);
}

class Fixed : public TargetRecordTest {};

// An accumulator container is 64 bits with 55 fraction bits, so 1.0 is 2^55 and -256.0 is the
// lowest int64_t. The argument must stay below 256.0, which would not fit. One grid unit is 2^40
// for __accum and 2^24 for long __accum.
int64_t accum(double v) { return int64_t(std::ldexp(v, 55)); }
// A fixed container is 32 bits with 31 fraction bits: 0.5 is 0x40000000 and -1.0 is 0x80000000,
// while 1.0 does not fit. __fixed uses the upper half of the word, so its grid unit is 0x00010000.
uint32_t fixed(double v) { return uint32_t(int32_t(std::ldexp(v, 31))); }

// Status 0 is success, 1 an infinity or NaN, 2 a value outside the range, for which a wrapped word
// is still stored. The range is judged after rounding: -1.0 - 2^-16 is -32768.5 grid units, which
// rounds up to -32768 and fits with fix_round 1, but is cut to -32769 without it and gives
// 0x7FFF0000 with status 2.
TEST_F(Fixed, FloatingToFixedWorkedCases) {
  // One signature serves float and double sources; it does not tell whether one or two words are
  // read through the first pointer.
  typedef const_status (*ToWord)(const uint32_t*, uint32_t*);
  struct Case {
    ToWord op;
    double value;
    int fix_round;
    uint32_t result;
    const_status status;
  } cases[] = {
      {Cns_DoubleToFixed, 0.5, 0, 0x40000000, 0},
      {Cns_DoubleToFixed, -1.0, 0, 0x80000000, 0},
      {Cns_DoubleToFixed, -1.0, 1, 0x80000000, 0},
      {Cns_DoubleToFixed, 1.0, 0, 0x80000000, 2},
      {Cns_DoubleToFixed, -1.0 - 0x1p-16, 1, 0x80000000, 0},
      {Cns_DoubleToFixed, -1.0 - 0x1p-16, 0, 0x7FFF0000, 2},
      {Cns_DoubleToFixed, -0x1p-16, 0, 0xFFFF0000, 0},
      {Cns_DoubleToFixed, -0x1p-16, 1, 0x00000000, 0},
      {Cns_DoubleToFixed, 0x1p-16, 0, 0x00000000, 0},
      {Cns_DoubleToFixed, 0x1p-16, 1, 0x00010000, 0},
      {Cns_DoubleToFixed, -0x1p-17, 0, 0, 0},
      {Cns_DoubleToFixed, 0x1.fffp-17, 1, 0, 0},
      {Cns_DoubleToFixed, 1.0 - 0x1p-16, 1, 0x80000000, 2},  // rounding overflow
      {Cns_DoubleToFixed, 1.0 - 0x1p-16, 0, 0x7FFF0000, 0},
      {Cns_FloatToFixed, 0.5, 0, 0x40000000, 0},
      {Cns_FloatToFixed, -1.0 - 0x1p-16, 1, 0x80000000, 0},
      {Cns_FloatToFixed, -0x1p-16, 0, 0xFFFF0000, 0},
      {Cns_FloatToFixed, INFINITY, 0, 0, 1},
      {Cns_FloatToFixed, NAN, 0, 0, 1},
      {Cns_FloatToFixed, 0.0, 0, 0, 0},
      {Cns_FloatToFixed, -0.0, 0, 0, 0},
      {Cns_DoubleToLongFixed, 0.25, 0, 0x20000000, 0},
      {Cns_DoubleToLongFixed, 1.0 - 0x1p-32, 1, 0x80000000, 2},
      {Cns_DoubleToLongFixed, 1.0 - 0x1p-32, 0, 0x7FFFFFFF, 0},
      {Cns_DoubleToLongFixed, 0x1p-32, 1, 1, 0},
      {Cns_DoubleToLongFixed, -1.0 - 0x1p-32, 1, 0x80000000, 0},
      {Cns_LongDoubleToLongFixed, -0x1p-32, 0, 0xFFFFFFFF, 0},
      {Cns_FloatToLongFixed, 0x1p-32, 1, 1, 0},
      {Cns_FloatToLongFixed, NAN, 1, 0, 1},
  };
  for (const Case& c : cases) {
    setRound(c.fix_round);
    // A start value that no case expects, so a conversion that stores nothing is noticed.
    uint32_t r = 0xDEAD;
    const_status st;
    // The float conversions get one word and the others two, so the source cell has to be chosen
    // by the operation. Narrowing to float loses nothing for the finite values in this table.
    if (c.op == Cns_FloatToFixed || c.op == Cns_FloatToLongFixed) {
      uint32_t f = fbits(float(c.value));
      st = c.op(&f, &r);
    } else {
      D d = dcell(c.value);
      st = c.op(d.w, &r);
    }
    EXPECT_EQ(r, c.result) << c.value << " round " << c.fix_round;
    EXPECT_EQ(st, c.status) << c.value << " round " << c.fix_round;
  }
}

// Exact model: n grid units, rounded half up or toward minus infinity;
// magnitudes below half a grid unit give 0; status 2 outside the range.
struct Format {
  int grid_bits;     // fraction bits
  int limit_log2;    // range [-2^limit, 2^limit)
  int container_shift;  // container = n << shift
};
// Fraction bits and shift add up to the container's fraction bits: 15 + 16 and 31 + 0 make 31 for
// the fixed types, 15 + 40 and 31 + 24 make 55 for the accumulators.
constexpr Format kFixedF{15, 0, 16}, kLongFixedF{31, 0, 0}, kAccumF{15, 8, 40}, kLongAccumF{31, 8, 24};

// Returns false where the conversion should report status 2, and then leaves *container unset, so
// callers compare values only after true.
bool model(double x, const Format& f, bool round, int64_t* container) {
  // This test must come before the floor: -2^-17 is -0.25 units of a 15-bit grid and would be
  // floored to -1, but the rule gives 0. The comparison is strict, so exactly half a unit goes on
  // to be rounded.
  if (std::fabs(x) < std::ldexp(1.0, -f.grid_bits - 1)) {
    *container = 0;
    return true;
  }
  double scaled = std::ldexp(x, f.grid_bits);
  // Adding a half before the floor rounds ties upward for both signs: 2.5 becomes 3 and -2.5
  // becomes -2.
  double n = round ? std::floor(scaled + 0.5) : std::floor(scaled);
  // The limit is in grid units and is applied to the rounded n. For __fixed it is 32768, so 1.0 -
  // 2^-16, which is 32767.5 units, passes when cut and fails when rounded; -32768 itself is in
  // range.
  double lim = std::ldexp(1.0, f.limit_log2 + f.grid_bits);
  if (n >= lim || n < -lim) return false;
  *container = int64_t(n) * (int64_t(1) << f.container_shift);
  return true;
}

TEST_F(Fixed, FloatingToFixedAgreesWithExactModel) {
  // A fixed seed makes a failure repeatable.
  std::mt19937_64 rng(42);
  for (int round = 0; round <= 1; ++round) {
    setRound(round);
    for (int i = 0; i < 4000; ++i) {
      // Values around the grid, the range limits and below the grid's reach.
      int e = int(rng() % 50) - 40;
      // A 53-bit fraction below 1 is scaled by a power of two from 2^-39 to 2^10, which covers
      // values under half a grid unit as well as ones beyond 256.
      double x = std::ldexp(double(rng() >> 11) / double(uint64_t(1) << 53), e + 1);
      if (rng() & 1) x = -x;
      // Random values would seldom land next to a range limit, so every seventh is placed within a
      // few small steps of 1.0 or -1.0, and every eleventh near 256 or -256 by the next line,
      // which wins when both apply.
      if (i % 7 == 0) x = (rng() & 1 ? -1.0 : 1.0) * (1.0 + std::ldexp(double(int(rng() % 9) - 4), -16 - int(rng() % 20)));
      if (i % 11 == 0) x = (rng() & 1 ? -256.0 : 256.0) + std::ldexp(double(int(rng() % 9) - 4), -8 - int(rng() % 28));
      // Narrowing can move a value onto or across a limit, for instance from just under 1.0 to
      // 1.0. The float checks below therefore call the model again with xf instead of reusing the
      // double's answer.
      float xf = float(x);
      D d = dcell(x);
      uint32_t fw = fbits(xf);
      int64_t expect, got;
      uint32_t word;
      // double sources
      bool ok = model(x, kFixedF, round, &expect);
      const_status st = Cns_DoubleToFixed(d.w, &word);
      ASSERT_EQ(st, ok ? 0 : 2) << x;
      if (ok) {
        // The cast to int32_t makes the word signed, so that it widens correctly for the
        // comparison with the 64-bit expectation.
        ASSERT_EQ(int32_t(word), expect) << x;
      }
      ok = model(x, kLongFixedF, round, &expect);
      st = Cns_DoubleToLongFixed(d.w, &word);
      ASSERT_EQ(st, ok ? 0 : 2) << x;
      if (ok) {
        ASSERT_EQ(int32_t(word), expect) << x;
      }
      ok = model(x, kAccumF, round, &expect);
      st = Cns_DoubleToAccum(d.w, &got);
      ASSERT_EQ(st, ok ? 0 : 2) << x;
      if (ok) {
        ASSERT_EQ(got, expect) << x;
      }
      ok = model(x, kLongAccumF, round, &expect);
      st = Cns_DoubleToLongAccum(d.w, &got);
      ASSERT_EQ(st, ok ? 0 : 2) << x;
      if (ok) {
        ASSERT_EQ(got, expect) << x;
      }
      // float sources
      ok = model(xf, kFixedF, round, &expect);
      st = Cns_FloatToFixed(&fw, &word);
      ASSERT_EQ(st, ok ? 0 : 2) << xf;
      if (ok) {
        ASSERT_EQ(int32_t(word), expect) << xf;
      }
      ok = model(xf, kLongFixedF, round, &expect);
      st = Cns_FloatToLongFixed(&fw, &word);
      ASSERT_EQ(st, ok ? 0 : 2) << xf;
      if (ok) {
        ASSERT_EQ(int32_t(word), expect) << xf;
      }
      ok = model(xf, kAccumF, round, &expect);
      st = Cns_FloatToAccum(&fw, &got);
      ASSERT_EQ(st, ok ? 0 : 2) << xf;
      if (ok) {
        ASSERT_EQ(got, expect) << xf;
      }
      ok = model(xf, kLongAccumF, round, &expect);
      st = Cns_FloatToLongAccum(&fw, &got);
      ASSERT_EQ(st, ok ? 0 : 2) << xf;
      if (ok) {
        ASSERT_EQ(got, expect) << xf;
      }
    }
  }
}

// Narrowing follows fix_round as the floating conversions do, while widening is exact. The first
// check runs before a call of setRound and relies on the fixture starting without rounding.
TEST_F(Fixed, BetweenFixedTypes) {
  uint32_t w;
  int64_t v;
  uint32_t lf = fixed(1.0 - 0x1p-17);  // 0x7FFFC000
  EXPECT_EQ(Cns_LongFixedToFixed(&lf, &w), 0);
  EXPECT_EQ(w, 0x7FFF0000u);
  setRound(1);
  // Rounding adds half a grid unit: 0x7FFFC000 + 0x8000 carries into the sign bit, which leaves
  // 0x80000000 and status 2. The saturating form stores the largest __fixed instead and reports 0.
  EXPECT_EQ(Cns_LongFixedToFixed(&lf, &w), 2);
  EXPECT_EQ(w, 0x80000000u);
  EXPECT_EQ(Cns_LongFixedToFixedSat(&lf, &w), 0);
  EXPECT_EQ(w, 0x7FFF0000u);
  uint32_t small = 0x00018000;  // rounds up at bit 15
  Cns_LongFixedToFixed(&small, &w);
  EXPECT_EQ(w, 0x00020000u);
  uint32_t lneg = 0xFFFF8000;  // -2^-16 rounds up onto 0
  // 0xFFFF8000 + 0x8000 wraps to 0, which is the right answer and no overflow; the value was just
  // below zero.
  Cns_LongFixedToFixed(&lneg, &w);
  EXPECT_EQ(w, 0u);
  setRound(0);
  Cns_LongFixedToFixed(&lneg, &w);
  EXPECT_EQ(w, 0xFFFF0000u);

  uint32_t f = 0xC0000000;  // -0.5
  EXPECT_EQ(Cns_FixedToAccum(&f, &v), 0);
  EXPECT_EQ(v, accum(-0.5));
  EXPECT_EQ(Cns_FixedToLongFixed(&f, &w), 0);
  EXPECT_EQ(w, f);
  uint32_t lf2 = 0x00008001;  // long __fixed with bits below the __accum grid
  // In units of 2^-31, 0x8001 is slightly more than half of the __accum unit 0x10000, so it is cut
  // to 0 here and becomes one whole unit when rounded below.
  Cns_LongFixedToAccum(&lf2, &v);
  EXPECT_EQ(v, 0);
  setRound(1);
  Cns_LongFixedToAccum(&lf2, &v);
  EXPECT_EQ(v, int64_t(1) << 40);
  setRound(0);

  int64_t a = accum(255.5);
  EXPECT_EQ(Cns_AccumToFixed(&a, &w), 2);
  EXPECT_EQ(Cns_AccumToFixedSat(&a, &w), 0);
  // The two saturating forms stop at different words, as __fixed has no bits in the lower half:
  // 0x7FFF0000 against 0x7FFFFFFF.
  EXPECT_EQ(w, 0x7FFF0000u);
  EXPECT_EQ(Cns_AccumToLongFixedSat(&a, &w), 0);
  EXPECT_EQ(w, 0x7FFFFFFFu);
  int64_t an = accum(-3.5);
  EXPECT_EQ(Cns_AccumToFixedSat(&an, &w), 0);
  EXPECT_EQ(w, 0x80000000u);
  int64_t ah = accum(-0.75);
  EXPECT_EQ(Cns_AccumToFixed(&ah, &w), 0);
  EXPECT_EQ(w, 0xA0000000u);
  int64_t am1 = accum(-1.0);
  EXPECT_EQ(Cns_AccumToFixed(&am1, &w), 0);
  EXPECT_EQ(w, 0x80000000u);

  int64_t lmax = CNS_LONG_ACCUM_MAX;
  EXPECT_EQ(Cns_LongAccumToAccum(&lmax, &v), 0);
  EXPECT_EQ(v, CNS_ACCUM_MAX);
  setRound(1);
  // The largest long __accum is more than half an __accum unit above CNS_ACCUM_MAX, so rounding
  // carries it to 256.0, out of range.
  EXPECT_EQ(Cns_LongAccumToAccum(&lmax, &v), 2);
  int64_t la = accum(1.0) + (int64_t(1) << 39);  // half a grid unit above 1.0
  EXPECT_EQ(Cns_LongAccumToAccum(&la, &v), 0);
  EXPECT_EQ(v, accum(1.0) + (int64_t(1) << 40));
  setRound(0);

  // long __accum to __fixed: the window just below -1.0 exists only with fix_round.
  int64_t below = accum(-1.0) - (int64_t(1) << 39);  // -1 - 2^-16
  // The value is -32768.5 grid units. Cutting gives -32769, one below the range, and rounding
  // gives -32768, which fits.
  EXPECT_EQ(Cns_LongAccumToFixed(&below, &w), 2);
  EXPECT_EQ(Cns_LongAccumToFixedSat(&below, &w), 0);
  EXPECT_EQ(w, 0x80000000u);
  setRound(1);
  EXPECT_EQ(Cns_LongAccumToFixed(&below, &w), 0);
  EXPECT_EQ(w, 0x80000000u);
  int64_t further = accum(-1.0) - (int64_t(1) << 40);
  // Exactly -32769 units, with nothing left to round, so fix_round cannot bring it into range.
  EXPECT_EQ(Cns_LongAccumToFixed(&further, &w), 2);
  int64_t nearOne = accum(1.0) - (int64_t(1) << 39);
  EXPECT_EQ(Cns_LongAccumToFixed(&nearOne, &w), 2);
  EXPECT_EQ(Cns_LongAccumToFixedSat(&nearOne, &w), 0);
  EXPECT_EQ(w, 0x7FFF0000u);
  // The mask clears the 24 bits below the long __accum grid so that the operand is a proper value
  // of that type. One third is 10922.67 __fixed units: 0x2AAB when rounded, 0x2AAA when cut.
  int64_t third = accum(1.0 / 3.0) & ~((int64_t(1) << 24) - 1);
  EXPECT_EQ(Cns_LongAccumToFixed(&third, &w), 0);
  EXPECT_EQ(w, 0x2AAB0000u);
  setRound(0);
  EXPECT_EQ(Cns_LongAccumToFixed(&third, &w), 0);
  EXPECT_EQ(w, 0x2AAA0000u);
}

// Conversion to an integer drops the fraction toward zero, unlike the cut between fixed types:
// -0.5 gives 0 and -3.5 gives -3.
TEST_F(Fixed, IntegerConversions) {
  int64_t r;
  uint32_t w;
  uint32_t m1 = 0x80000000, mhalf = 0xC0000000;
  Cns_FixedToInt(&m1, &r);
  EXPECT_EQ(r, -1);
  Cns_LongFixedToInt(&mhalf, &r);
  EXPECT_EQ(r, 0);
  int64_t a = accum(-3.5), amin = CNS_ACCUM_MIN, a2 = accum(2.75);
  Cns_AccumToInt(&a, &r);
  EXPECT_EQ(r, -3);
  Cns_LongAccumToInt(&amin, &r);
  EXPECT_EQ(r, -256);
  uint64_t u;
  Cns_AccumToUInt(&a2, &u);
  EXPECT_EQ(u, 2u);
  int64_t m5 = -5, p5 = 5, p3 = 3;
  // The result is not the integer's low bits shifted into place: 5 shifted by 31 and cut to 32
  // bits would be 0x80000000, yet 5 must give 0. Of the integers tried, the negative one gives
  // -1.0 and the positive ones 0.
  Cns_IntToFixed(&m5, &w);
  EXPECT_EQ(w, 0x80000000u);
  Cns_IntToLongFixed(&p5, &w);
  EXPECT_EQ(w, 0u);
  uint64_t big = ~uint64_t(0);
  Cns_UIntToFixed(&big, &w);
  EXPECT_EQ(w, 0u);
  Cns_IntToAccum(&p3, &r);
  // 3 times 2^55 is 0x0180000000000000, checked here as two halves.
  EXPECT_EQ(uint32_t(uint64_t(r) >> 32), 0x01800000u);
  EXPECT_EQ(uint32_t(r), 0u);
  Cns_IntToLongAccum(&m5, &r);
  EXPECT_EQ(r, accum(-5.0));
}

TEST_F(Fixed, ToFloatingTypes) {
  uint32_t f;
  D d;
  uint32_t lmax = 0x7FFFFFFF;
  // 0x7FFFFFFF has 31 significant bits and a float holds 24, so the value rounds up to 1.0 and
  // status 5 reports an inexact result. A double holds it exactly.
  EXPECT_EQ(Cns_LongFixedToFloat(&lmax, &f), 5);
  EXPECT_EQ(f, 0x3F800000u);
  EXPECT_EQ(Cns_LongFixedToDouble(&lmax, d.w), 0);
  EXPECT_EQ(dval(d.w), 1.0 - 0x1p-31);
  uint32_t zero = 0, m1 = 0x80000000;
  EXPECT_EQ(Cns_FixedToFloat(&zero, &f), 0);
  EXPECT_EQ(f, 0u);
  EXPECT_EQ(Cns_FixedToDouble(&m1, d.w), 0);
  EXPECT_EQ(dval(d.w), -1.0);
  int64_t amin = CNS_ACCUM_MIN, az = 0, lmaxa = CNS_LONG_ACCUM_MAX;
  EXPECT_EQ(Cns_AccumToFloat(&amin, &f), 0);
  EXPECT_EQ(f, fbits(-256.0f));
  EXPECT_EQ(Cns_LongAccumToLongDouble(&az, d.w), 0);
  // Zero must give an all-zero cell, so a negative zero would fail.
  EXPECT_EQ(d.w[0] | d.w[1], 0u);
  EXPECT_EQ(Cns_LongAccumToDouble(&lmaxa, d.w), 0);
  EXPECT_EQ(dval(d.w), 256.0 - 0x1p-31);
  EXPECT_EQ(Cns_LongAccumToFloat(&lmaxa, &f), 5);
  EXPECT_EQ(f, fbits(256.0f));
  // Round toward zero under the FPU setting.
  Cns_TargetSettings t;
  t.fpu_type = 2;
  setTarget(t);
  EXPECT_EQ(Cns_LongFixedToFloat(&lmax, &f), 5);
  // With this fpu_type the excess bits are dropped, which leaves the largest float below 1.0 in
  // place of 1.0; the status stays 5.
  EXPECT_EQ(f, 0x3F7FFFFFu);
  std::mt19937_64 rng(11);
  // Also puts fpu_type back to its default. The loop compares with the host's conversions, which
  // round to nearest, and would fail under rounding toward zero.
  setRound(0);
  for (int i = 0; i < 2000; ++i) {
    // The varying shift spreads the magnitudes from full width down to about 24 bits and keeps the
    // sign.
    int64_t v = int64_t(rng()) >> (rng() % 40);
    // Works out whether a double can hold v. The magnitude is shifted until its top bit is bit 63;
    // a double keeps the upper 53 bits, so a bit set among the lower 11 means status 5. For 2^53 +
    // 1 the shift is 10 and the last one lands on bit 10, hence inexact.
    ASSERT_EQ(Cns_AccumToDouble(&v, d.w), (v == 0 || ((uint64_t(v < 0 ? -v : v) << std::countl_zero(uint64_t(v < 0 ? -v : v))) & 0x7FF)) ? (v ? 5 : 0) : 0);
    ASSERT_EQ(dval(d.w), std::ldexp(double(v), -55));
    ASSERT_EQ(Cns_AccumToFloat(&v, &f) <= 5, true);
    // float(v) rounds the integer once. Going through double first could round twice and give a
    // different last bit.
    ASSERT_EQ(std::bit_cast<float>(f), std::ldexp(float(v), -55));
    uint32_t word = uint32_t(rng());
    Cns_LongFixedToDouble(&word, d.w);
    ASSERT_EQ(dval(d.w), std::ldexp(double(int32_t(word)), -31));
    Cns_LongFixedToFloat(&word, &f);
    ASSERT_EQ(std::bit_cast<float>(f), std::ldexp(float(int32_t(word)), -31));
  }
}

// ---- arithmetic ----

typedef const_status (*WordOp)(const uint32_t*, const uint32_t*, uint32_t*);
// Accumulator operands are single 64-bit integers, so they cannot share the signature of the word
// operations.
typedef const_status (*AccumOp)(const int64_t*, const int64_t*, int64_t*);

// Status 2 is overflow and 6 a zero divisor. On overflow the plain operations keep the wrapped
// bits: -0.5 - 0.75 is -1.25 and stores 0.75. The saturating ones store the nearer limit and
// report 0, but still give 6 for a zero divisor.
TEST_F(Fixed, FixedArithmeticCases) {
  struct Case {
    WordOp op;
    uint32_t a, b;
    int fix_round;
    // With the value 8, Cns_MulFixed keeps product bits below the __fixed grid: 0.5 times
    // 0x00010000 gives 0x00008000, where the default cuts it to 0.
    uint8_t dsp;
    uint32_t result;
    const_status status;
  } cases[] = {
      {Cns_AddFixed, 0x40000000, 0x40000000, 0, 0, 0x80000000, 2},
      {Cns_AddFixedSat, 0x40000000, 0x40000000, 0, 0, 0x7FFF0000, 0},
      {Cns_AddFixedSat, fixed(-0.5), fixed(-0.75), 0, 0, 0x80000000, 0},
      {Cns_AddLongFixedSat, 0x40000000, 0x40000000, 0, 0, 0x7FFFFFFF, 0},
      {Cns_AddFixed, fixed(0.25), fixed(-0.5), 0, 0, fixed(-0.25), 0},
      {Cns_SubFixed, fixed(-0.5), fixed(0.75), 0, 0, fixed(0.75), 2},
      {Cns_SubFixedSat, fixed(-0.5), fixed(0.75), 0, 0, 0x80000000, 0},
      {Cns_SubFixedSat, fixed(0.5), fixed(-0.75), 0, 0, 0x7FFF0000, 0},
      {Cns_SubLongFixedSat, fixed(0.5), fixed(-0.75), 0, 0, 0x7FFFFFFF, 0},
      {Cns_SubLongFixed, fixed(0.5), fixed(0.75), 0, 0, fixed(-0.25), 0},
      {Cns_MulFixed, 0x80000000, 0x80000000, 0, 0, 0x80000000, 2},
      {Cns_MulFixedSat, 0x80000000, 0x80000000, 0, 0, 0x7FFF0000, 0},
      {Cns_MulFixed, 0x80000000, 0x40000000, 0, 0, 0xC0000000, 0},
      {Cns_MulFixed, 0x40000000, 0x80000000, 0, 0, 0xC0000000, 0},
      {Cns_MulFixed, 0, 0x80000000, 0, 0, 0, 0},
      {Cns_MulFixed, 0x40000000, 0x00010000, 0, 0, 0x00000000, 0},
      {Cns_MulFixed, 0x40000000, 0x00010000, 1, 0, 0x00010000, 0},
      {Cns_MulFixed, 0x40000000, 0x00010000, 0, 8, 0x00008000, 0},
      {Cns_MulFixed, 0xFFFF0000, 0x40000000, 0, 0, 0xFFFF0000, 0},
      {Cns_MulFixed, 0xFFFF0000, 0x40000000, 1, 0, 0x00000000, 0},
      {Cns_MulLongFixed, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0, 0x7FFFFFFE, 0},
      {Cns_MulLongFixed, 0x80000000, 0x80000000, 0, 0, 0x80000000, 2},
      {Cns_MulLongFixedSat, 0x80000000, 0x80000000, 0, 0, 0x7FFFFFFF, 0},
      {Cns_MulLongFixed, 0x00000003, 0x40000000, 0, 0, 0x00000001, 0},  // 1.5 units cut
      {Cns_MulLongFixed, 0x00000003, 0x40000000, 1, 0, 0x00000002, 0},  // ... rounded
      {Cns_DivFixed, fixed(0.25), fixed(0.75), 0, 0, 0x2AAA0000, 0},
      {Cns_DivFixed, fixed(0.25), fixed(0.75), 1, 0, 0x2AAB0000, 0},
      {Cns_DivFixed, 0x80000000, 0x80000000, 0, 0, 0x80000000, 2},
      {Cns_DivFixedSat, 0x80000000, 0x80000000, 0, 0, 0x7FFF0000, 0},
      {Cns_DivFixed, fixed(0.5), fixed(0.25), 0, 0, 0, 2},
      {Cns_DivFixedSat, fixed(-0.5), fixed(0.25), 0, 0, 0x80000000, 0},
      {Cns_DivFixed, fixed(0.5), 0, 0, 0, 0, 6},
      {Cns_DivFixedSat, fixed(0.5), 0, 0, 0, 0, 6},
      {Cns_DivFixed, 0, fixed(0.5), 0, 0, 0, 0},
      {Cns_DivFixed, fixed(-0.25), fixed(0.5), 0, 0, fixed(-0.5), 0},
      {Cns_DivFixed, fixed(0.5), fixed(-0.5), 0, 0, 0x80000000, 0},  // exactly -1.0
      {Cns_DivLongFixed, fixed(0.25), fixed(0.75), 0, 0, 0x2AAAAAAA, 0},
      {Cns_DivLongFixed, fixed(0.25), fixed(0.75), 1, 0, 0x2AAAAAAB, 0},
      {Cns_DivLongFixed, fixed(-0.25), fixed(0.75), 0, 0, 0xD5555555, 0},
      {Cns_DivLongFixedSat, fixed(0.75), fixed(0.25), 0, 0, 0x7FFFFFFF, 0},
      {Cns_DivLongFixedSat, fixed(0.75), fixed(-0.25), 0, 0, 0x80000000, 0},
  };
  for (const Case& c : cases) {
    setRound(c.fix_round, c.dsp);
    // Differs from every expected result, so the zero expected for a zero divisor has to be stored
    // by the operation.
    uint32_t r = 0x1234;
    EXPECT_EQ(c.op(&c.a, &c.b, &r), c.status) << std::hex << c.a << " " << c.b;
    EXPECT_EQ(r, c.result) << std::hex << c.a << " " << c.b << " round " << c.fix_round;
  }
}

// 1.0 is outside the range, so negating -1.0 overflows. The plain form returns the same word with
// status 2, and the saturating forms return the largest value of their own type.
TEST_F(Fixed, NegationCases) {
  uint32_t r, m1 = 0x80000000, h = 0x40000000;
  EXPECT_EQ(Cns_NegFixed(&m1, &r), 2);
  EXPECT_EQ(r, 0x80000000u);
  EXPECT_EQ(Cns_NegLongFixedSat(&m1, &r), 0);
  EXPECT_EQ(r, 0x7FFFFFFFu);
  EXPECT_EQ(Cns_NegFixedSat(&m1, &r), 0);
  EXPECT_EQ(r, 0x7FFF0000u);
  EXPECT_EQ(Cns_NegFixedSat(&h, &r), 0);
  EXPECT_EQ(r, 0xC0000000u);
}

// The range is [-256, 256), so it matters which sign a product has: -16 times 16 is the lowest
// value and succeeds, while 16 times 16 overflows. Results off the grid are cut toward minus
// infinity or rounded half up.
TEST_F(Fixed, AccumulatorArithmeticCases) {
  const int64_t g = int64_t(1) << 40;  // one __accum grid unit
  struct Case {
    AccumOp op;
    int64_t a, b;
    int fix_round;
    int64_t result;
    const_status status;
    // False in the overflow rows, where the status alone is promised; the zero-divisor row does
    // check its result of 0.
    bool check_result;
  } cases[] = {
      {Cns_AddAccum, accum(200.0), accum(100.0), 0, 0, 2, false},
      {Cns_AddAccum, accum(200.0), accum(-100.0), 0, accum(100.0), 0, true},
      {Cns_AddLongAccum, CNS_ACCUM_MIN, accum(-1.0), 0, 0, 2, false},
      {Cns_SubAccum, accum(-200.0), accum(100.0), 0, 0, 2, false},
      {Cns_SubLongAccum, accum(-200.0), accum(-100.0), 0, accum(-100.0), 0, true},
      {Cns_MulAccum, accum(16.0), accum(16.0), 0, 0, 2, false},
      {Cns_MulAccum, accum(-16.0), accum(16.0), 0, CNS_ACCUM_MIN, 0, true},
      {Cns_MulAccum, accum(1.5), accum(-2.5), 0, accum(-3.75), 0, true},
      {Cns_MulAccum, accum(0.5), g, 0, 0, 0, true},                 // half a grid unit: cut
      {Cns_MulAccum, accum(0.5), g, 1, g, 0, true},                 // ... rounded up
      {Cns_MulAccum, accum(-0.5), g, 0, -g, 0, true},               // toward minus infinity
      {Cns_MulAccum, accum(-0.5), g, 1, 0, 0, true},
      {Cns_MulAccum, 0, accum(3.0), 0, 0, 0, true},
      {Cns_MulLongAccum, accum(16.0), accum(16.0), 0, 0, 2, false},
      {Cns_MulLongAccum, accum(-16.0), accum(16.0), 0, CNS_ACCUM_MIN, 0, true},
      {Cns_MulLongAccum, accum(0.5), int64_t(1) << 24, 1, int64_t(1) << 24, 0, true},
      {Cns_MulLongAccum, accum(0.5), int64_t(1) << 24, 0, 0, 0, true},
      {Cns_DivAccum, accum(1.0), accum(3.0), 0, accum(1.0 / 3.0) & ~(g - 1), 0, true},
      {Cns_DivAccum, accum(1.0), accum(3.0), 1, (accum(1.0 / 3.0) & ~(g - 1)) + g, 0, true},
      {Cns_DivAccum, accum(1.0), 0, 0, 0, 6, true},
      {Cns_DivAccum, 0, accum(2.0), 0, 0, 0, true},
      {Cns_DivAccum, accum(128.0), accum(0.25), 0, 0, 2, false},
      {Cns_DivAccum, accum(64.0), accum(-0.25), 0, CNS_ACCUM_MIN, 0, true},
      {Cns_DivAccum, accum(-7.5), accum(2.5), 0, accum(-3.0), 0, true},
      {Cns_DivAccum, CNS_ACCUM_MIN, accum(2.0), 0, accum(-128.0), 0, true},
      {Cns_DivAccum, accum(3.0), CNS_ACCUM_MIN, 0, -(accum(3.0 / 256.0)), 0, true},
      {Cns_DivLongAccum, accum(1.0), accum(3.0), 0, accum(1.0 / 3.0) & ~((int64_t(1) << 24) - 1), 0, true},
      {Cns_DivLongAccum, accum(1.0), accum(3.0), 1, (accum(1.0 / 3.0) & ~((int64_t(1) << 24) - 1)) + (int64_t(1) << 24), 0, true},
  };
  for (const Case& c : cases) {
    setRound(c.fix_round);
    int64_t r = 99;
    EXPECT_EQ(c.op(&c.a, &c.b, &r), c.status) << std::hex << c.a << " " << c.b;
    if (c.check_result) {
      EXPECT_EQ(r, c.result) << std::hex << c.a << " " << c.b << " round " << c.fix_round;
    }
  }
}

// Products and quotients against double arithmetic where double is exact
// enough: operands with few significant bits.
TEST_F(Fixed, AccumulatorProductsAndQuotientsMatchDoubles) {
  std::mt19937_64 rng(1234);
  for (int i = 0; i < 3000; ++i) {
    // At most 12 significant bits and 15 fraction bits, so x and y lie exactly on the __accum grid
    // and accum loses nothing. Their product needs no more than 24 bits and is exact as a double.
    double x = std::ldexp(double(int64_t(rng() % 4096) - 2048), -4 - int(rng() % 12));
    double y = std::ldexp(double(int64_t(rng() % 4096) - 2048), -4 - int(rng() % 12));
    int64_t a = accum(x), b = accum(y), r;
    const_status st = Cns_MulAccum(&a, &b, &r);
    double p = x * y;
    double cut = std::ldexp(std::floor(std::ldexp(std::fabs(p), 46)), -46);
    // The sign is put back before the floor, so a negative product goes toward minus infinity.
    // From here on cut counts grid units of 2^-15.
    cut = std::floor(std::ldexp(p < 0 ? -cut : cut, 15));
    // 256 * 32768 is the range limit in grid units; the lower limit itself is allowed.
    if (cut >= 256 * 32768.0 || cut < -256 * 32768.0) {
      ASSERT_EQ(st, 2) << x << "*" << y;
    } else {
      ASSERT_EQ(st, 0) << x << "*" << y;
      ASSERT_EQ(double(r), std::ldexp(cut, 40)) << x << "*" << y;
    }
    // A zero divisor has its own row in the case table above.
    if (b == 0) continue;
    st = Cns_DivAccum(&a, &b, &r);
    double q = x / y;  // within the range used here the quotient truncation below is exact enough
    if (std::fabs(q) >= 256) {
      // A quotient of exactly -256 is in range, so it is exempt from the overflow check. The loop
      // moves on in both cases without comparing a value.
      if (q != -256) {
        ASSERT_EQ(st, 2) << x << "/" << y;
      }
      continue;
    }
    ASSERT_EQ(st, 0) << x << "/" << y;
    double mag = std::floor(std::ldexp(std::fabs(q), 55));  // quotient magnitude truncated
    // Restores the sign first, then goes down to the grid: for -1/3 that is -10922.67 units and so
    // -10923, where cutting the magnitude would give -10922.
    double grid = std::floor(std::ldexp((q < 0 ? -mag : mag), -40));
    ASSERT_EQ(double(r), std::ldexp(grid, 40)) << x << "/" << y;
  }
}

}  // namespace
