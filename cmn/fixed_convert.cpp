// Conversions of fixed-point and accumulator constants between the four
// DSP formats and to and from the integer and floating types.
//
// A floating source is unpacked into an exact signed mantissa and exponent,
// range-checked, shifted onto the destination's scale and then cut to the
// destination's grid; the per-destination constants of those steps (limit
// exponent, shift offset, usable shift window, rounding margin below -1.0
// or -256.0) are one table row per format.
#include "cmn/fixed.h"
#include "cmn/fixed_grid.h"

namespace {

// The values index the two-element arrays of FloatingToFixedRule, so 0 must stay the double column
// and 1 the float column.
enum Source { FROM_DOUBLE = 0, FROM_FLOAT = 1 };

struct FloatingToFixedRule {
  FixedKind kind;
  int limit_exponent[2];   // biased exponent of the destination limit (1 or 256)
  int64_t round_margin[2]; // with fix_round, how far below the negative limit still rounds onto it (0: no margin)
  int shift_offset[2];     // k = exponent - offset puts the mantissa on the container's scale
  int shift_min[2];        // below this shift the value is below the grid's reach: result 0
  int shift_max;           // above this shift nothing of the value stays in the container
};

// A double 0.5 has biased exponent 1022, so k = 1022 - 1044 = -22 and the mantissa 2^52 becomes
// 2^30 = 0x40000000, which is 0.5 where 2^31 stands for 1.0. The margin 2^36 weighs 2^-16 at
// exponent 1023, half the grid step of 2^-15.
constexpr FloatingToFixedRule kToFixed{FIXED_SHORT, {1023, 127}, {int64_t(1) << 36, int64_t(1) << 7}, {1044, 119}, {-37, -8}, 31};
// Floats just below -1.0 are 2^-23 apart, far more than the half step of 2^-32 that could still
// round back, hence the float margin of 0.
constexpr FloatingToFixedRule kToLongFixed{FIXED_LONG, {1023, 127}, {int64_t(1) << 20, 0}, {1044, 119}, {-53, -24}, 31};
// Accumulators hold 1.0 as 2^55: a double 1.0 has k = 1023 - 1020 = 3, and 2^52 << 3 = 2^55. At
// the lowest shift, -13, the leading bit lands on bit 39, the rounding bit.
constexpr FloatingToFixedRule kToAccum{ACCUM_SHORT, {1031, 135}, {int64_t(1) << 28, 0}, {1020, 95}, {-13, 16}, 63};
constexpr FloatingToFixedRule kToLongAccum{ACCUM_LONG, {1031, 135}, {int64_t(1) << 12, 0}, {1020, 95}, {-29, 0}, 63};

bool fixRound() { return Cns_GetTarget().fix_round == 1; }

// Common steps once the source is a signed mantissa m and biased exponent e.
const_status floatingToFixed(int64_t m, int64_t e, Source src, const FloatingToFixedRule& rule, int64_t* out) {
  const_status st = CNS_OK;
  int64_t hidden = src == FROM_DOUBLE ? int64_t(1) << 52 : int64_t(1) << 23;
  int64_t limit_e = rule.limit_exponent[src];
  // From this exponent on, the magnitude is at least the limit. A positive value is then out of
  // range, while a negative one still fits if it is exactly the limit or, with rounding, at most
  // half a grid step below it.
  if (e >= limit_e) {
    bool in_range = false;
    if (e == limit_e && m < 0) {
      in_range = m >= -hidden;
      int64_t margin = rule.round_margin[src];
      if (!in_range && fixRound() && margin) in_range = m >= -(hidden + margin);
    }
    // The overflow is only noted here. The steps below still run, so the caller gets the wrapped
    // bits together with the status.
    if (!in_range) st = CNS_OVERFLOW;
  }
  int64_t k = e - rule.shift_offset[src];
  // Besides settling values too small or too large for the container, this test keeps the shift
  // counts below 64, where C++ defines them.
  if (k < rule.shift_min[src] || k > rule.shift_max) {
    *out = 0;
    return st;
  }
  if (rule.kind == FIXED_LONG) {
    if (k >= 0) {
      *out = int64_t(uint64_t(m) << k);
      return st;
    }
    // Keep one place more than the grid so that it can be rounded.
    int64_t v = m >> (-k - 1);
    // v counts half grid steps, so an odd v is a tie or above. Adding 2 before the final shift
    // rounds up: 5 gives 7 >> 1 = 3, and -5 gives -3 >> 1 = -2.
    if (fixRound()) {
      // 0xFFFFFFFF is the last half step below 1.0 and would round up to 1.0, which the word
      // cannot hold. A float has too few mantissa bits to reach this pattern.
      if (src == FROM_DOUBLE && v == 0xFFFFFFFF && st < CNS_OVERFLOW) st = CNS_OVERFLOW;
      if (v & 1) v += 2;
    }
    *out = v >> 1;
    return st;
  }
  // The left shift is done unsigned because bits may be pushed past the sign. The right shift
  // rounds towards minus infinity, which the half-up rule of the grid cut relies on for negative
  // values.
  int64_t v = k >= 0 ? int64_t(uint64_t(m) << k) : m >> -k;
  bool check = !(rule.kind == ACCUM_LONG && src == FROM_FLOAT);  // a float cannot come that close
  // The overflow test looks at the source's sign: a value just below the
  // negative limit has wrapped to a positive container.
  st = Fixed_CutToGrid(rule.kind, &v, st, m >= 0 && check);
  *out = v;
  return st;
}

// The result is set to 0 before the class is looked at, so zero and non-finite sources both leave
// a defined value; the latter also return CNS_INVALID.
const_status doubleTo(const uint32_t* a, const FloatingToFixedRule& rule, int64_t* out) {
  uint32_t sign;
  int64_t e;
  uint64_t mant;
  int cls = Cns_UnpackDouble(a, &sign, &e, &mant);
  *out = 0;
  if (cls == CNS_CLASS_ZERO) return CNS_OK;
  if (cls != CNS_CLASS_FINITE) return CNS_INVALID;
  int64_t m = sign ? -int64_t(mant) : int64_t(mant);
  return floatingToFixed(m, e, FROM_DOUBLE, rule, out);
}

const_status floatTo(const uint32_t* a, const FloatingToFixedRule& rule, int64_t* out) {
  uint32_t sign, mant;
  int32_t e;
  int cls = Cns_UnpackFloat(a, &sign, &e, &mant);
  *out = 0;
  if (cls == CNS_CLASS_ZERO) return CNS_OK;
  if (cls != CNS_CLASS_FINITE) return CNS_INVALID;
  // The mantissa is widened before it is negated; negating the 32-bit unsigned value first would
  // give a large positive number.
  int64_t m = sign ? -int64_t(mant) : int64_t(mant);
  return floatingToFixed(m, e, FROM_FLOAT, rule, out);
}

const_status toWord(const_status st, int64_t v, uint32_t* r) {
  *r = uint32_t(v);
  return st;
}

// Magnitude and sign of a container, the most negative pattern included.
uint64_t magnitude32(uint32_t w) { return (w & 0x80000000u) ? uint64_t(uint32_t(0) - w) : w; }
// The subtraction is unsigned because negating the most negative int64_t would overflow; here that
// pattern yields 2^63.
uint64_t magnitude64(int64_t v) { return v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v); }

// Bit 63 of the magnitude weighs 2^32 (fixed types) or 2^8 (accumulators).
constexpr int32_t kFixedFloatExponent = 159, kFixedDoubleExponent = 1055;
constexpr int32_t kAccumFloatExponent = 135, kAccumDoubleExponent = 1031;

const_status packFloat(uint32_t sign, uint64_t mag, int32_t exponent, uint32_t* r) {
  // Zero has no leading bit to place an exponent by, so it is answered here, as plus zero whatever
  // the sign argument.
  if (mag == 0) {
    *r = 0;
    return CNS_OK;
  }
  return Cns_PackFloat(sign, exponent, mag, r);
}

const_status packDouble(uint32_t sign, uint64_t mag, int32_t exponent, uint32_t* r) {
  if (mag == 0) {
    r[0] = r[1] = 0;
    return CNS_OK;
  }
  return Cns_PackDouble(0, sign, exponent, mag, r);
}

}  // namespace

// ---- rounding helpers ----

int Cns_Round32(uint32_t* cell, uint32_t mask, uint32_t addend) {
  // The addend is a whole grid step, twice the tested bit, and the caller clears the rest:
  // 0x12348000 becomes 0x12358000 and then 0x12350000. The sum may wrap, which takes 0xFFFF8000 to
  // zero after the cut.
  if (*cell & mask) *cell += addend;
  return 0;
}

// The mask is split over the two halves of the cell, and a hit in either half adds the addend
// once.
int Cns_Round64(int64_t* cell, uint32_t lower_mask, uint32_t upper_mask, int64_t addend) {
  uint64_t v = uint64_t(*cell);
  if ((uint32_t(v) & lower_mask) || (uint32_t(v >> 32) & upper_mask)) *cell = int64_t(v + uint64_t(addend));
  return 0;
}

// Must run before rounding. With a clear sign bit and every limit bit set, the round-up would
// carry into the sign: 0x7FFF8000 overflows, whereas 0x7FFF7FFF is cut to 0x7FFF0000.
const_status Cns_CheckSat32(const uint32_t* cell, uint32_t sign_mask, uint32_t limit_mask) {
  if (*cell & sign_mask) return CNS_OK;
  return (*cell & limit_mask) == limit_mask ? CNS_OVERFLOW : CNS_OK;
}

// A zero mask takes its half out of the test: a zero sign mask never hits, and a zero limit mask
// always matches.
const_status Cns_CheckSat64(const int64_t* cell, uint32_t lower_sign_mask, uint32_t upper_sign_mask,
                            uint32_t lower_limit_mask, uint32_t upper_limit_mask) {
  uint32_t lo = uint32_t(uint64_t(*cell)), hi = uint32_t(uint64_t(*cell) >> 32);
  if ((lo & lower_sign_mask) || (hi & upper_sign_mask)) return CNS_OK;
  return ((lo & lower_limit_mask) == lower_limit_mask && (hi & upper_limit_mask) == upper_limit_mask) ? CNS_OVERFLOW
                                                                                                      : CNS_OK;
}

const_status Fixed_CutToGrid(FixedKind kind, int64_t* v, const_status st, bool check_overflow) {
  bool round = fixRound();
  switch (kind) {
    // Only the low 32 bits take part, and the result is sign-extended again. On overflow the word
    // is still rounded, so 0x7FFF8000 comes back as 0x80000000 and the status alone tells the
    // caller.
    case FIXED_SHORT: {
      uint32_t w = uint32_t(*v);
      if (round) {
        if (st < CNS_OVERFLOW && check_overflow) st = Cns_CheckSat32(&w, 0x80000000u, 0x7FFF8000u);
        Cns_Round32(&w, 0x8000u, 0x10000u);
      }
      *v = int64_t(int32_t(w & 0xFFFF0000u));
      return st;
    }
    case FIXED_LONG:
      *v = int64_t(int32_t(uint32_t(*v)));
      return st;
    // Bit 39, 0x80 in the upper half, is the rounding bit and 2^40 the grid step; the lower half
    // has no say in either test.
    case ACCUM_SHORT:
      if (round) {
        if (st < CNS_OVERFLOW && check_overflow) st = Cns_CheckSat64(v, 0, 0x80000000u, 0, 0x7FFFFF80u);
        Cns_Round64(v, 0, 0x80u, int64_t(1) << 40);
      }
      *v = int64_t(uint64_t(*v) & 0xFFFFFF0000000000u);
      return st;
    // The grid step is 2^24 and the rounding bit is bit 23, so the limit test spans both halves,
    // from bit 23 to bit 62.
    case ACCUM_LONG:
      if (round) {
        if (st < CNS_OVERFLOW && check_overflow) st = Cns_CheckSat64(v, 0, 0x80000000u, 0xFF800000u, 0x7FFFFFFFu);
        Cns_Round64(v, 0x800000u, 0, int64_t(1) << 24);
      }
      *v = int64_t(uint64_t(*v) & 0xFFFFFFFFFF000000u);
      return st;
  }
  return st;
}

// ---- between the fixed-point types ----

const_status Cns_FixedToLongFixed(const uint32_t* a, uint32_t* r) {
  *r = *a;
  return CNS_OK;
}

const_status Cns_LongFixedToFixed(const uint32_t* a, uint32_t* r) {
  int64_t v = int32_t(*a);
  const_status st = Fixed_CutToGrid(FIXED_SHORT, &v, CNS_OK, true);
  *r = uint32_t(v);
  return st;
}

// Rounding can only overflow at the positive end, so one limit is enough. The status is cleared
// once the limit is stored.
const_status Cns_LongFixedToFixedSat(const uint32_t* a, uint32_t* r) {
  const_status st = Cns_LongFixedToFixed(a, r);
  if (st == CNS_OVERFLOW) {
    *r = CNS_FIXED_MAX;
    return CNS_OK;
  }
  return st;
}

const_status Cns_FixedToAccum(const uint32_t* a, int64_t* r) {
  *r = int64_t(uint64_t(int64_t(int32_t(*a))) << 24);
  return CNS_OK;
}

// The shift moves 1.0 from 2^31 to 2^55. The bits below the coarser grid are cut, and since the
// word lies within -1.0 to 1.0, rounding cannot reach the accumulator's limit and the test is left
// out.
const_status Cns_LongFixedToAccum(const uint32_t* a, int64_t* r) {
  int64_t v = int64_t(uint64_t(int64_t(int32_t(*a))) << 24);
  Fixed_CutToGrid(ACCUM_SHORT, &v, CNS_OK, false);
  *r = v;
  return CNS_OK;
}

// The low 24 bits are dropped without rounding. The upper half counts 1.0 as 2^23, so the range
// test is -2^23 <= upper < 2^23; an accumulator of 1.0 returns 0x80000000 with CNS_OVERFLOW.
const_status Cns_AccumToFixed(const int64_t* a, uint32_t* r) {
  int32_t upper = int32_t(uint64_t(*a) >> 32);
  *r = uint32_t(*a >> 24);
  return (upper < -(1 << 23) || upper >= (1 << 23)) ? CNS_OVERFLOW : CNS_OK;
}

const_status Cns_AccumToFixedSat(const int64_t* a, uint32_t* r) {
  const_status st = Cns_AccumToFixed(a, r);
  if (st == CNS_OVERFLOW) {
    *r = *a < 0 ? CNS_FIXED_MIN : CNS_FIXED_MAX;
    return CNS_OK;
  }
  return st;
}

const_status Cns_AccumToLongFixedSat(const int64_t* a, uint32_t* r) {
  const_status st = Cns_AccumToFixed(a, r);
  if (st == CNS_OVERFLOW) {
    *r = *a < 0 ? CNS_FIXED_MIN : CNS_LONG_FIXED_MAX;
    return CNS_OK;
  }
  return st;
}

const_status Cns_LongAccumToAccum(const int64_t* a, int64_t* r) {
  int64_t v = *a;
  const_status st = Fixed_CutToGrid(ACCUM_SHORT, &v, CNS_OK, true);
  *r = v;
  return st;
}

const_status Cns_LongAccumToFixed(const int64_t* a, uint32_t* r) {
  int32_t upper = int32_t(uint64_t(*a) >> 32);
  const_status st = CNS_OK;
  // 128 in the upper half is 2^-16, half a grid step. With rounding, -1.0 - 2^-16 has upper =
  // -(2^23 + 128) and passes; its word 0x7FFF8000 then rounds to 0x80000000, which is -1.0.
  if (upper >= (1 << 23)) st = CNS_OVERFLOW;
  else if (upper < -(1 << 23) && (!fixRound() || upper < -((1 << 23) + 128))) st = CNS_OVERFLOW;
  int64_t v = int32_t(uint32_t(*a >> 24));
  // Values just below -1.0 wrap to large positive words whose round-up
  // carries them onto 0x80000000.
  st = Fixed_CutToGrid(FIXED_SHORT, &v, st, *a >= 0);
  *r = uint32_t(v);
  return st;
}

const_status Cns_LongAccumToFixedSat(const int64_t* a, uint32_t* r) {
  const_status st = Cns_LongAccumToFixed(a, r);
  if (st == CNS_OVERFLOW) {
    *r = *a < 0 ? CNS_FIXED_MIN : CNS_FIXED_MAX;
    return CNS_OK;
  }
  return st;
}

// ---- from floating types ----

const_status Cns_FloatToFixed(const uint32_t* a, uint32_t* r) {
  int64_t v;
  // The status is taken in a statement of its own because v must be written before it is passed
  // on, and C++ does not fix the order in which arguments are evaluated.
  const_status st = floatTo(a, kToFixed, &v);
  return toWord(st, v, r);
}
const_status Cns_DoubleToFixed(const uint32_t* a, uint32_t* r) {
  int64_t v;
  const_status st = doubleTo(a, kToFixed, &v);
  return toWord(st, v, r);
}
const_status Cns_LongDoubleToFixed(const uint32_t* a, uint32_t* r) { return Cns_DoubleToFixed(a, r); }
const_status Cns_FloatToLongFixed(const uint32_t* a, uint32_t* r) {
  int64_t v;
  const_status st = floatTo(a, kToLongFixed, &v);
  return toWord(st, v, r);
}
const_status Cns_DoubleToLongFixed(const uint32_t* a, uint32_t* r) {
  int64_t v;
  const_status st = doubleTo(a, kToLongFixed, &v);
  return toWord(st, v, r);
}
const_status Cns_LongDoubleToLongFixed(const uint32_t* a, uint32_t* r) { return Cns_DoubleToLongFixed(a, r); }
const_status Cns_FloatToAccum(const uint32_t* a, int64_t* r) { return floatTo(a, kToAccum, r); }
const_status Cns_DoubleToAccum(const uint32_t* a, int64_t* r) { return doubleTo(a, kToAccum, r); }
const_status Cns_LongDoubleToAccum(const uint32_t* a, int64_t* r) { return doubleTo(a, kToAccum, r); }
const_status Cns_FloatToLongAccum(const uint32_t* a, int64_t* r) { return floatTo(a, kToLongAccum, r); }
const_status Cns_DoubleToLongAccum(const uint32_t* a, int64_t* r) { return doubleTo(a, kToLongAccum, r); }
const_status Cns_LongDoubleToLongAccum(const uint32_t* a, int64_t* r) { return doubleTo(a, kToLongAccum, r); }

// ---- to floating types ----

const_status Cns_FixedToFloat(const uint32_t* a, uint32_t* r) {
  return packFloat(*a & 0x80000000u, magnitude32(*a), kFixedFloatExponent, r);
}
const_status Cns_LongFixedToFloat(const uint32_t* a, uint32_t* r) { return Cns_FixedToFloat(a, r); }
// A word has at most 32 significant bits, which a double's 53 hold exactly; a float's 24 may not
// hold a long fixed word.
const_status Cns_FixedToDouble(const uint32_t* a, uint32_t* r) {
  return packDouble(*a & 0x80000000u, magnitude32(*a), kFixedDoubleExponent, r);
}
const_status Cns_LongFixedToDouble(const uint32_t* a, uint32_t* r) { return Cns_FixedToDouble(a, r); }
const_status Cns_LongFixedToLongDouble(const uint32_t* a, uint32_t* r) { return Cns_FixedToDouble(a, r); }
const_status Cns_AccumToFloat(const int64_t* a, uint32_t* r) {
  return packFloat(*a < 0 ? 0x80000000u : 0, magnitude64(*a), kAccumFloatExponent, r);
}
const_status Cns_LongAccumToFloat(const int64_t* a, uint32_t* r) { return Cns_AccumToFloat(a, r); }
const_status Cns_AccumToDouble(const int64_t* a, uint32_t* r) {
  return packDouble(*a < 0 ? 0x80000000u : 0, magnitude64(*a), kAccumDoubleExponent, r);
}
const_status Cns_LongAccumToDouble(const int64_t* a, uint32_t* r) { return Cns_AccumToDouble(a, r); }
const_status Cns_LongAccumToLongDouble(const int64_t* a, uint32_t* r) { return Cns_AccumToDouble(a, r); }

// ---- between fixed-point and integer types ----

const_status Cns_FixedToInt(const uint32_t* a, int64_t* r) {
  *r = *a == CNS_FIXED_MIN ? -1 : 0;
  // Values lie from -1.0 to just below 1.0, so truncation towards zero gives 0 for everything but
  // -1.0 itself.
  return CNS_OK;
}
const_status Cns_LongFixedToInt(const uint32_t* a, int64_t* r) { return Cns_FixedToInt(a, r); }

// Shifting the magnitude truncates towards zero: -1.5 gives 1 and then -1, where shifting the
// signed value would give -2.
const_status Cns_AccumToInt(const int64_t* a, int64_t* r) {
  uint64_t whole = magnitude64(*a) >> 55;
  *r = *a < 0 ? -int64_t(whole) : int64_t(whole);
  return CNS_OK;
}
const_status Cns_LongAccumToInt(const int64_t* a, int64_t* r) { return Cns_AccumToInt(a, r); }
// A negative whole part wraps modulo 2^64, so -1.5 yields the largest uint64_t.
const_status Cns_AccumToUInt(const int64_t* a, uint64_t* r) {
  int64_t v;
  Cns_AccumToInt(a, &v);
  *r = uint64_t(v);
  return CNS_OK;
}
const_status Cns_LongAccumToUInt(const int64_t* a, uint64_t* r) { return Cns_AccumToUInt(a, r); }

// Negative integers become -1.0 and the others 0, so 1 gives 0 and not the largest fixed value.
const_status Cns_IntToFixed(const int64_t* a, uint32_t* r) {
  *r = *a < 0 ? CNS_FIXED_MIN : 0;
  return CNS_OK;
}
const_status Cns_IntToLongFixed(const int64_t* a, uint32_t* r) { return Cns_IntToFixed(a, r); }
const_status Cns_UIntToFixed(const uint64_t*, uint32_t* r) {
  *r = 0;
  return CNS_OK;
}
const_status Cns_UIntToLongFixed(const uint64_t* a, uint32_t* r) { return Cns_UIntToFixed(a, r); }
// Only the low nine bits of the integer survive the shift: 255 stays 255, 256 turns into -256 and
// 512 into 0, each with CNS_OK.
const_status Cns_IntToAccum(const int64_t* a, int64_t* r) {
  *r = int64_t(uint64_t(*a) << 55);
  return CNS_OK;
}
const_status Cns_IntToLongAccum(const int64_t* a, int64_t* r) { return Cns_IntToAccum(a, r); }
