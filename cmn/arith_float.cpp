// Floating constant arithmetic: add, subtract, multiply, divide, negate,
// logical not, comparisons and the float/double/integer conversions.
//
// Special operands (zeros, infinities, NaNs) are settled by three small
// tables indexed by the operands' classes; only finite nonzero pairs reach
// the integer algorithms, which produce an exact mantissa plus guard bits
// and leave rounding and range checks to the pack step.
#include "cmn/arith.h"

#include <utility>

namespace {

// Folds floating constants by splitting each bit pattern into sign, biased exponent, mantissa and
// class, then working on integers alone. The arithmetic entries first look up a rule for the pair
// of classes: either a special result is stored at once, or the mantissas are combined and handed
// to the pack step with a matching exponent. Subtraction is addition with b's sign bit flipped.
// Conversions mostly reuse the same unpack and pack steps and only move the mantissa and rebase
// the exponent. Comparisons reduce to one four-way code, from which the truth entries derive their
// 0 or 1.
struct ClassRule {
  int rule;
  // Where the result's sign comes from.
  enum Sign { NONE, SIGN_A, SIGN_B, SIGN_AND, SIGN_XOR } sign;
};

// Needs no sign, because the stored NaN is one fixed pattern.
constexpr ClassRule kNan{CNS_RULE_NAN, ClassRule::NONE};

// Rows: class of a (finite, zero, infinity, NaN); columns: class of b.
// The infinity+infinity entry is settled by the signs (see Cns_FloatAddClass).
constexpr ClassRule kAddRules[4][4] = {
    {{CNS_RULE_COMPUTE, ClassRule::NONE}, {CNS_RULE_A, ClassRule::NONE}, {CNS_RULE_INF, ClassRule::SIGN_B}, kNan},
    {{CNS_RULE_B, ClassRule::NONE}, {CNS_RULE_ZERO, ClassRule::SIGN_AND}, {CNS_RULE_INF, ClassRule::SIGN_B}, kNan},
    {{CNS_RULE_INF, ClassRule::SIGN_A}, {CNS_RULE_INF, ClassRule::SIGN_A}, {CNS_RULE_INF, ClassRule::SIGN_A}, kNan},
    {kNan, kNan, kNan, kNan},
};

// Zero times infinity, in either order, is NaN; all other results without a NaN operand take the
// exclusive or of the signs, so -2 * 0 gives -0.
constexpr ClassRule kMulRules[4][4] = {
    {{CNS_RULE_COMPUTE, ClassRule::SIGN_XOR}, {CNS_RULE_ZERO, ClassRule::SIGN_XOR}, {CNS_RULE_INF, ClassRule::SIGN_XOR}, kNan},
    {{CNS_RULE_ZERO, ClassRule::SIGN_XOR}, {CNS_RULE_ZERO, ClassRule::SIGN_XOR}, kNan, kNan},
    {{CNS_RULE_INF, ClassRule::SIGN_XOR}, kNan, {CNS_RULE_INF, ClassRule::SIGN_XOR}, kNan},
    {kNan, kNan, kNan, kNan},
};

// Only a finite nonzero value over zero reports a division by zero. Infinity over zero is an
// ordinary infinity, while 0/0 and infinity/infinity are NaN.
constexpr ClassRule kDivRules[4][4] = {
    {{CNS_RULE_COMPUTE, ClassRule::SIGN_XOR}, {CNS_RULE_INF_DIV0, ClassRule::SIGN_XOR}, {CNS_RULE_ZERO, ClassRule::SIGN_XOR}, kNan},
    {{CNS_RULE_ZERO, ClassRule::SIGN_XOR}, kNan, {CNS_RULE_ZERO, ClassRule::SIGN_XOR}, kNan},
    {{CNS_RULE_INF, ClassRule::SIGN_XOR}, {CNS_RULE_INF, ClassRule::SIGN_XOR}, kNan, kNan},
    {kNan, kNan, kNan, kNan},
};

// Returns the rule and writes the result's sign. The sign is written for each rule, as 0 where the
// table names no source, so callers may read it without checking the rule first.
int applyRule(const ClassRule (&table)[4][4], uint32_t sa, int ca, uint32_t sb, int cb, uint32_t* sign) {
  const ClassRule& r = table[ca & 3][cb & 3];
  switch (r.sign) {
    case ClassRule::SIGN_A: *sign = sa; break;
    case ClassRule::SIGN_B: *sign = sb; break;
    // Both zeros must be negative for a negative sum: -0 + -0 is -0, but -0 + +0 is +0.
    case ClassRule::SIGN_AND: *sign = sa & sb; break;
    case ClassRule::SIGN_XOR: *sign = sa ^ sb; break;
    case ClassRule::NONE:
    default: *sign = 0; break;
  }
  return r.rule;
}

// Bit 29 of the guard word, below the half bit and the next bit. It records that something nonzero
// was lost further down, which separates an exact tie from a value just above it.
constexpr uint32_t kSticky = 0x20000000u;

// Shifts a working mantissa right by one, folding lost bits into the sticky bit.
void shiftRightSticky(uint32_t* w, int n) {
  // Runs from the last word to the first so that each word takes in the low bit of its neighbour
  // before that neighbour is shifted.
  for (int i = n - 1; i > 0; --i) w[i] = (w[i] >> 1) | (w[i - 1] << 31);
  w[0] >>= 1;
  // A sticky bit that was already set has just moved to bit 28, so it is caught by this mask and
  // put back; once set it survives any number of shifts.
  if (w[n - 1] & 0x1FFFFFFFu) w[n - 1] = (w[n - 1] & 0xE0000000u) | kSticky;
}

// The sign is a mask, 0 or 0x80000000, and can be combined with a pattern directly. Rules A and B
// copy the operand whole, its own sign included, and ignore the sign argument.
void storeFloatSpecial(int rule, uint32_t sign, uint32_t a, uint32_t b, uint32_t* r) {
  switch (rule) {
    case CNS_RULE_A: *r = a; break;
    case CNS_RULE_B: *r = b; break;
    case CNS_RULE_ZERO: *r = sign; break;
    case CNS_RULE_INF:
    case CNS_RULE_INF_DIV0: *r = sign | 0x7F800000u; break;
    default: *r = CNS_FLOAT_NAN; break;
  }
}

void storeDoubleSpecial(int rule, uint32_t sign, const uint32_t* a, const uint32_t* b, uint32_t* r) {
  switch (rule) {
    case CNS_RULE_A: r[0] = a[0]; r[1] = a[1]; break;
    case CNS_RULE_B: r[0] = b[0]; r[1] = b[1]; break;
    case CNS_RULE_ZERO: r[0] = sign; r[1] = 0; break;
    case CNS_RULE_INF:
    case CNS_RULE_INF_DIV0: r[0] = sign | 0x7FF00000u; r[1] = 0; break;
    default: r[0] = CNS_DOUBLE_NAN_HI; r[1] = CNS_DOUBLE_NAN_LO; break;
  }
}

const_status specialStatus(int rule) {
  if (rule == CNS_RULE_NAN) return CNS_INVALID;
  if (rule == CNS_RULE_INF_DIV0) return CNS_DIVZERO_FP;
  return CNS_OK;
}

// An all-ones exponent with a zero fraction is infinity, so the fraction must be tested as well.
bool isFloatNan(uint32_t v) { return (v & 0x7F800000u) == 0x7F800000u && (v & 0x7FFFFFu); }
bool isDoubleNan(const uint32_t* v) {
  return (v[0] & 0x7FF00000u) == 0x7FF00000u && ((v[0] & 0xFFFFFu) || v[1]);
}

// Adds two patterns passed by value: settle special classes, align the smaller exponent to the
// larger, add or subtract the mantissas by sign, then pack. Since the operands are copies, the
// result cell may be one of the operand cells.
const_status addFloat(uint32_t av, uint32_t bv, uint32_t* r) {
  uint32_t sa, sb, ma, mb;
  int16_t ea, eb;
  int ca, cb;
  FP_UnpackFloat(&av, &sa, &ea, &ma, &ca);
  FP_UnpackFloat(&bv, &sb, &eb, &mb, &cb);
  uint32_t sign;
  int rule = Cns_FloatAddClass(sa, ca, sb, cb, &sign);
  if (rule != CNS_RULE_COMPUTE) {
    storeFloatSpecial(rule, sign, av, bv, r);
    return specialStatus(rule);
  }
  // From here on a has the larger exponent, so only b is shifted and d is never negative.
  if (ea < eb) {
    std::swap(sa, sb);
    std::swap(ea, eb);
    std::swap(ma, mb);
  }
  uint32_t wa[2] = {ma, 0}, wb[2] = {mb, 0};
  int d = ea - eb;
  // The top mantissa bit is bit 23. After 26 shifts it would sit exactly on the sticky bit, so
  // from there on b, being nonzero, is nothing but sticky information and the loop can be skipped.
  if (d >= 26) {
    wb[0] = 0;
    wb[1] = kSticky;
  } else {
    for (int i = 0; i < d; ++i) shiftRightSticky(wb, 2);
  }
  int16_t e = ea;
  sign = sa;
  if (sa == sb) {
    MP_Add(wa, wb, 2);
    // A carry out of the 24 mantissa bits: 1.5 + 1.5 adds 0xC00000 twice to 0x1800000, and one
    // shift brings back 0xC00000 with the exponent raised by one, which is 3.0.
    if (wa[0] & 0x1000000u) {
      shiftRightSticky(wa, 2);
      ++e;
    }
  } else {
    MP_Sub(wa, wb, 2);
    // With equal exponents b's mantissa may be the larger one. For 1.0 - 1.5 the difference is
    // -0x400000; it is negated and takes b's sign, giving -0.5.
    if (wa[0] & 0x80000000u) {
      sign = sb;
      MP_Neg(wa, 2);
    }
  }
  return FP_PackFloat(sign, e, wa, r);
}

// bflip is 0 for addition and the sign bit for subtraction. It is applied to a copy of b, and that
// copy is also what the special results use, so 0 - b yields b with its sign changed.
const_status addDouble(const uint32_t* a, const uint32_t* b, uint32_t bflip, uint32_t* r) {
  uint32_t bv[2] = {b[0] ^ bflip, b[1]};
  uint32_t sa, sb, ma[2], mb[2];
  int16_t ea, eb;
  int ca, cb;
  FP_UnpackDouble(a, &sa, &ea, ma, &ca);
  FP_UnpackDouble(bv, &sb, &eb, mb, &cb);
  uint32_t sign;
  int rule = Cns_FloatAddClass(sa, ca, sb, cb, &sign);
  if (rule != CNS_RULE_COMPUTE) {
    storeDoubleSpecial(rule, sign, a, bv, r);
    return specialStatus(rule);
  }
  if (ea < eb) {
    std::swap(sa, sb);
    std::swap(ea, eb);
    std::swap(ma[0], mb[0]);
    std::swap(ma[1], mb[1]);
  }
  uint32_t wa[3] = {ma[0], ma[1], 0}, wb[3] = {mb[0], mb[1], 0};
  int d = ea - eb;
  // The same limit as for floats with the top bit at 52: 55 shifts bring it down to the sticky
  // bit.
  if (d >= 55) {
    wb[0] = wb[1] = 0;
    wb[2] = kSticky;
  } else {
    for (int i = 0; i < d; ++i) shiftRightSticky(wb, 3);
  }
  int16_t e = ea;
  sign = sa;
  if (sa == sb) {
    MP_Add(wa, wb, 3);
    // Bit 21 of the high word is the carry, since the mantissa's upper part fills bits 20..0.
    if (wa[0] & 0x200000u) {
      shiftRightSticky(wa, 3);
      ++e;
    }
  } else {
    MP_Sub(wa, wb, 3);
    if (wa[0] & 0x80000000u) {
      sign = sb;
      MP_Neg(wa, 3);
    }
  }
  return FP_PackDouble(sign, e, wa, r);
}

// Four-way result to truth value: equal and not-equal never fail; the
// ordered relations give 0 with status 1 on an unordered pair.
enum Relation { EQ, NE, LT, LE, GT, GE };

// Expects the compare codes: -1 unordered, 0 less, 1 equal, 2 greater.
const_status truth(int cmp, Relation rel, int64_t* r) {
  if (cmp < 0) {
    *r = rel == NE ? 1 : 0;
    return (rel == EQ || rel == NE) ? CNS_OK : CNS_INVALID;
  }
  bool v = false;
  switch (rel) {
    case EQ: v = cmp == 1; break;
    case NE: v = cmp != 1; break;
    case LT: v = cmp == 0; break;
    // Testing for at most 1 is enough, because the unordered code -1 has already returned above.
    case LE: v = cmp <= 1; break;
    case GT: v = cmp == 2; break;
    case GE: v = cmp >= 1; break;
  }
  *r = v ? 1 : 0;
  return CNS_OK;
}

}  // namespace

int Cns_FloatAddClass(uint32_t sign_a, int class_a, uint32_t sign_b, int class_b, uint32_t* sign) {
  // The table cannot tell the two infinity pairs apart, as it sees classes only: opposite signs
  // give NaN, equal signs fall through to infinity with a's sign.
  if (class_a == CNS_CLASS_INF && class_b == CNS_CLASS_INF && sign_a != sign_b) {
    *sign = 0;
    return CNS_RULE_NAN;
  }
  return applyRule(kAddRules, sign_a, class_a, sign_b, class_b, sign);
}

int Cns_MulClass(uint32_t sign_a, int class_a, uint32_t sign_b, int class_b, uint32_t* sign) {
  return applyRule(kMulRules, sign_a, class_a, sign_b, class_b, sign);
}

int Cns_DivClass(uint32_t sign_a, int class_a, uint32_t sign_b, int class_b, uint32_t* sign) {
  return applyRule(kDivRules, sign_a, class_a, sign_b, class_b, sign);
}

const_status Cns_AddFloat(const uint32_t* a, const uint32_t* b, uint32_t* r) { return addFloat(*a, *b, r); }

const_status Cns_SubFloat(const uint32_t* a, const uint32_t* b, uint32_t* r) {
  return addFloat(*a, *b ^ 0x80000000u, r);
}

const_status Cns_AddDouble(const uint32_t* a, const uint32_t* b, uint32_t* r) { return addDouble(a, b, 0, r); }

const_status Cns_SubDouble(const uint32_t* a, const uint32_t* b, uint32_t* r) {
  return addDouble(a, b, 0x80000000u, r);
}

const_status Cns_MulFloat(const uint32_t* a, const uint32_t* b, uint32_t* r) {
  uint32_t sa, sb, ma, mb, sign;
  int16_t ea, eb;
  int ca, cb;
  FP_UnpackFloat(a, &sa, &ea, &ma, &ca);
  FP_UnpackFloat(b, &sb, &eb, &mb, &cb);
  int rule = Cns_MulClass(sa, ca, sb, cb, &sign);
  if (rule != CNS_RULE_COMPUTE) {
    storeFloatSpecial(rule, sign, *a, *b, r);
    return specialStatus(rule);
  }
  // Shift-and-add over a's 24 mantissa bits: the accumulator ends with the
  // product's upper 24 bits, the guard word with the lower 24 in bits 31..8.
  uint32_t acc = 0, guard = 0;
  for (int i = 0; i < 24; ++i) {
    // acc stays below 2^25 here, as it is under 2^24 before mb is added, so the word cannot
    // overflow.
    if (ma & (1u << i)) acc += mb;
    guard = (guard >> 1) | (acc << 31);
    acc >>= 1;
  }
  uint32_t w[2] = {acc, guard};
  // A mantissa m with exponent e stands for m * 2^(e-150). The product has ea + eb - 300, and
  // dropping 24 bits adds 24, so e is ea + eb - 126. For 1.0 * 1.0 the mantissa is 0x400000 with
  // exponent 128, left for the pack step to normalize.
  return FP_PackFloat(sign, int16_t(ea + eb - 126), w, r);
}

const_status Cns_MulDouble(const uint32_t* a, const uint32_t* b, uint32_t* r) {
  uint32_t sa, sb, ma[2], mb[2], sign;
  int16_t ea, eb;
  int ca, cb;
  FP_UnpackDouble(a, &sa, &ea, ma, &ca);
  FP_UnpackDouble(b, &sb, &eb, mb, &cb);
  int rule = Cns_MulClass(sa, ca, sb, cb, &sign);
  if (rule != CNS_RULE_COMPUTE) {
    storeDoubleSpecial(rule, sign, a, b, r);
    return specialStatus(rule);
  }
  // The 106-bit product: its upper 53 bits form the mantissa, the lower 53
  // bits fill guard and extra words from the top; a nonzero extra word only
  // matters as sticky information.
  uint64_t xa = (uint64_t(ma[0]) << 32) | ma[1], xb = (uint64_t(mb[0]) << 32) | mb[1];
  unsigned __int128 p = (unsigned __int128)xa * xb;
  uint64_t upper = uint64_t(p >> 53);
  // Moves the lower 53 bits to the top of the 64-bit word, so that the first dropped bit becomes
  // bit 31 of the guard word, the half bit.
  uint64_t lower = (uint64_t(p) & ((uint64_t(1) << 53) - 1)) << 11;
  uint32_t guard = uint32_t(lower >> 32), extra = uint32_t(lower);
  // Any nonzero bit will do here; it keeps a product just above a tie from looking like an exact
  // one.
  if (extra) guard |= 1;
  uint32_t w[3] = {uint32_t(upper >> 32), uint32_t(upper), guard};
  return FP_PackDouble(sign, int16_t(ea + eb - 1022), w, r);
}

const_status Cns_DivFloat(const uint32_t* a, const uint32_t* b, uint32_t* r) {
  uint32_t sa, sb, ma, mb, sign;
  int16_t ea, eb;
  int ca, cb;
  FP_UnpackFloat(a, &sa, &ea, &ma, &ca);
  FP_UnpackFloat(b, &sb, &eb, &mb, &cb);
  int rule = Cns_DivClass(sa, ca, sb, cb, &sign);
  if (rule != CNS_RULE_COMPUTE) {
    storeFloatSpecial(rule, sign, *a, *b, r);
    return specialStatus(rule);
  }
  // Restoring division, one quotient bit per step: 24 for the mantissa and two for the guard word.
  // The remainder stays below twice mb, so it fits the word.
  uint32_t rem = ma, q = 0;
  for (int i = 0; i < 26; ++i) {
    q <<= 1;
    if (rem >= mb) {
      rem -= mb;
      ++q;
    }
    rem <<= 1;
  }
  // Quotient bit 1 becomes the half bit and bit 0 the next one; a remainder left over means the
  // quotient goes on, hence the sticky bit.
  uint32_t guard = ((q & 2) << 30) | ((q & 1) << 30);
  if (rem) guard |= kSticky;
  uint32_t w[2] = {q >> 2, guard};
  // The biases cancel in the difference, so 127 is added back. 1.0 / 1.0 gives q = 2^25, mantissa
  // 0x800000 and exponent 127. When ma is below mb the mantissa comes out one bit short.
  return FP_PackFloat(sign, int16_t(ea - eb + 127), w, r);
}

const_status Cns_DivDouble(const uint32_t* a, const uint32_t* b, uint32_t* r) {
  uint32_t sa, sb, ma[2], mb[2], sign;
  int16_t ea, eb;
  int ca, cb;
  FP_UnpackDouble(a, &sa, &ea, ma, &ca);
  FP_UnpackDouble(b, &sb, &eb, mb, &cb);
  int rule = Cns_DivClass(sa, ca, sb, cb, &sign);
  if (rule != CNS_RULE_COMPUTE) {
    storeDoubleSpecial(rule, sign, a, b, r);
    return specialStatus(rule);
  }
  uint64_t rem = (uint64_t(ma[0]) << 32) | ma[1], d = (uint64_t(mb[0]) << 32) | mb[1], q = 0;
  // 53 mantissa bits and two guard bits, by the same scheme as for floats.
  for (int i = 0; i < 55; ++i) {
    q <<= 1;
    if (rem >= d) {
      rem -= d;
      ++q;
    }
    rem <<= 1;
  }
  uint32_t guard = (uint32_t(q & 2) << 30) | (uint32_t(q & 1) << 30);
  if (rem) guard |= kSticky;
  q >>= 2;
  uint32_t w[3] = {uint32_t(q >> 32), uint32_t(q), guard};
  return FP_PackDouble(sign, int16_t(ea - eb + 1023), w, r);
}

const_status Cns_NegFloat(const uint32_t* a, uint32_t* r) {
  // A NaN is replaced by the one folder pattern instead of having its sign flipped; zeros and
  // infinities simply change sign.
  if (isFloatNan(*a)) {
    *r = CNS_FLOAT_NAN;
    return CNS_INVALID;
  }
  *r = *a ^ 0x80000000u;
  return CNS_OK;
}

const_status Cns_NegDouble(const uint32_t* a, uint32_t* r) {
  if (isDoubleNan(a)) {
    r[0] = CNS_DOUBLE_NAN_HI;
    r[1] = CNS_DOUBLE_NAN_LO;
    return CNS_INVALID;
  }
  r[0] = a[0] ^ 0x80000000u;
  r[1] = a[1];
  return CNS_OK;
}

// Works on the raw pattern: both zeros give 1, while a denormal or a NaN gives 0 and the status
// stays ordinary.
const_status Cns_NotFloat(const uint32_t* a, int64_t* r) {
  *r = (*a & 0x7FFFFFFFu) == 0 ? 1 : 0;
  return CNS_OK;
}

const_status Cns_NotDouble(const uint32_t* a, int64_t* r) {
  *r = ((a[0] & 0x7FFFFFFFu) == 0 && a[1] == 0) ? 1 : 0;
  return CNS_OK;
}

// ---- conversions ----

const_status Cns_IntToFloat(const int64_t* a, uint32_t* r) {
  if (*a == 0) {
    *r = 0;
    return CNS_OK;
  }
  // Negating as unsigned is defined even for the most negative integer, whose magnitude 2^63 has
  // no signed counterpart.
  uint64_t mag = *a < 0 ? uint64_t(0) - uint64_t(*a) : uint64_t(*a);
  // 190 is 127 + 63, the exponent belonging to bit 63 of the magnitude; the value 1 therefore goes
  // in as 1 with exponent 190 and must come out as 1.0. The sign is added after packing.
  const_status st = Cns_PackFloat(0, 190, mag, r);
  if (*a < 0) *r |= 0x80000000u;
  return st;
}

const_status Cns_UIntToFloat(const uint64_t* a, uint32_t* r) {
  if (*a == 0) {
    *r = 0;
    return CNS_OK;
  }
  return Cns_PackFloat(0, 190, *a, r);
}

const_status Cns_IntToDouble(const int64_t* a, uint32_t* r) {
  if (*a == 0) {
    r[0] = r[1] = 0;
    return CNS_OK;
  }
  uint64_t mag = *a < 0 ? uint64_t(0) - uint64_t(*a) : uint64_t(*a);
  // 1086 is 1023 + 63, again the exponent of the magnitude's bit 63.
  const_status st = Cns_PackDouble(0, 0, 1086, mag, r);
  if (*a < 0) r[0] |= 0x80000000u;
  return st;
}

const_status Cns_UIntToDouble(const uint64_t* a, uint32_t* r) {
  if (*a == 0) {
    r[0] = r[1] = 0;
    return CNS_OK;
  }
  return Cns_PackDouble(0, 0, 1086, *a, r);
}

const_status Cns_IntToLongDouble(const int64_t* a, uint32_t* r) { return Cns_IntToDouble(a, r); }
const_status Cns_UIntToLongDouble(const uint64_t* a, uint32_t* r) { return Cns_UIntToDouble(a, r); }

namespace {
// Truncation toward zero of m * 2^k; magnitudes beyond 2^64 keep their low bits.
uint64_t shiftedMagnitude(uint64_t m, int64_t k) { return k >= 0 ? m << k : m >> -k; }
}  // namespace

const_status Cns_FloatToInt(const uint32_t* a, int64_t* r) {
  uint32_t sign, m;
  int32_t e;
  int cls = Cns_UnpackFloat(a, &sign, &e, &m);
  *r = 0;
  if (cls == CNS_CLASS_ZERO) return CNS_OK;
  if (cls != CNS_CLASS_FINITE) return CNS_INVALID;
  // The mantissa is an integer scaled by 2^(e-150), 150 being the bias 127 plus 23 fraction bits.
  // For 2.5, e is 128 and k is -22, and 0xA00000 >> 22 is 2.
  int32_t k = e - 150;
  // Below -23 the value is less than one and truncates to 0. Above 63 each mantissa bit lies
  // beyond the 64 kept, so the low word is 0 too; the limit also keeps the shift count valid.
  if (k < -23 || k > 63) return CNS_OK;
  uint64_t v = shiftedMagnitude(m, k);
  *r = int64_t(sign ? uint64_t(0) - v : v);
  return CNS_OK;
}

// Goes through the signed conversion without loss, since that one keeps the low 64 bits: 2^63
// comes back as 2^63, and -1.0 becomes 2^64 - 1. NaN and infinity give 0 with the invalid status.
const_status Cns_FloatToUInt(const uint32_t* a, uint64_t* r) {
  int64_t v;
  const_status st = Cns_FloatToInt(a, &v);
  *r = uint64_t(v);
  return st;
}

const_status Cns_DoubleToInt(const uint32_t* a, int64_t* r) {
  uint32_t sign;
  int64_t e;
  uint64_t m;
  int cls = Cns_UnpackDouble(a, &sign, &e, &m);
  *r = 0;
  if (cls == CNS_CLASS_ZERO) return CNS_OK;
  if (cls != CNS_CLASS_FINITE) return CNS_INVALID;
  // 1075 is the bias 1023 plus 52 fraction bits.
  int64_t k = e - 1075;
  if (k < -52 || k > 63) return CNS_OK;
  uint64_t v = shiftedMagnitude(m, k);
  *r = int64_t(sign ? uint64_t(0) - v : v);
  return CNS_OK;
}

const_status Cns_LongDoubleToInt(const uint32_t* a, int64_t* r) { return Cns_DoubleToInt(a, r); }

const_status Cns_LongDoubleToUInt(const uint32_t* a, uint64_t* r) {
  int64_t v;
  const_status st = Cns_DoubleToInt(a, &v);
  *r = uint64_t(v);
  return st;
}

const_status Cns_FloatToDouble(const uint32_t* a, uint32_t* r) {
  uint32_t sign, m;
  int16_t e;
  int cls;
  FP_UnpackFloat(a, &sign, &e, &m, &cls);
  switch (cls) {
    case CNS_CLASS_FINITE: {
      // Moves the top bit from 23 to 52, a left shift by 29 across two words, so no mantissa bit
      // is lost.
      uint32_t w[3] = {m >> 3, m << 29, 0};
      // 896 is 1023 - 127, the difference of the two biases.
      return FP_PackDouble(sign, int16_t(e + 896), w, r);
    }
    case CNS_CLASS_ZERO: r[0] = sign; r[1] = 0; return CNS_OK;
    case CNS_CLASS_INF: r[0] = sign | 0x7FF00000u; r[1] = 0; return CNS_OK;
    default: r[0] = CNS_DOUBLE_NAN_HI; r[1] = CNS_DOUBLE_NAN_LO; return CNS_INVALID;
  }
}

const_status Cns_DoubleToFloat(const uint32_t* a, uint32_t* r) {
  uint32_t sign, m[2];
  int16_t e;
  int cls;
  FP_UnpackDouble(a, &sign, &e, m, &cls);
  switch (cls) {
    case CNS_CLASS_FINITE: {
      // The upper 24 of the 53 bits become the mantissa; the 29 dropped bits start at the half bit
      // of the guard word, so the pack step can round them.
      uint32_t w[2] = {(m[0] << 3) | (m[1] >> 29), m[1] << 3};
      return FP_PackFloat(sign, int16_t(e - 896), w, r);
    }
    case CNS_CLASS_ZERO: *r = sign; return CNS_OK;
    case CNS_CLASS_INF: *r = sign | 0x7F800000u; return CNS_OK;
    default: *r = CNS_FLOAT_NAN; return CNS_INVALID;
  }
}

const_status Cns_Copy8(const void* a, void* r) {
  const uint32_t* s = static_cast<const uint32_t*>(a);
  uint32_t* d = static_cast<uint32_t*>(r);
  // Both words are read before either is written, so the two cells may overlap.
  uint32_t w0 = s[0], w1 = s[1];
  d[0] = w0;
  d[1] = w1;
  return CNS_OK;
}

// ---- comparisons ----

int Cns_CompareFloat(const uint32_t* a, const uint32_t* b) {
  if (isFloatNan(*a) || isFloatNan(*b)) return -1;
  // Negative zero is turned into positive zero, since the two must compare equal although their
  // patterns differ.
  uint32_t x = *a == 0x80000000u ? 0 : *a;
  uint32_t y = *b == 0x80000000u ? 0 : *b;
  // Adding one turns the three-way -1, 0, 1 into the codes 0, 1, 2 and leaves -1 free for
  // unordered.
  return MP_Compare(&x, &y, 1) + 1;
}

int Cns_CompareDouble(const uint32_t* a, const uint32_t* b) {
  if (isDoubleNan(a) || isDoubleNan(b)) return -1;
  uint32_t x[2] = {a[0], a[1]}, y[2] = {b[0], b[1]};
  if (x[0] == 0x80000000u && x[1] == 0) x[0] = 0;
  if (y[0] == 0x80000000u && y[1] == 0) y[0] = 0;
  return MP_Compare(x, y, 2) + 1;
}

// Compares by class first, unlike the double entry, which looks at raw patterns. A denormal that
// the unpack step treats as zero thus equals zero here.
int Cns_CompareLongDouble(const uint32_t* a, const uint32_t* b) {
  uint32_t sa, sb, ma[2], mb[2];
  int16_t ea, eb;
  int ca, cb;
  FP_UnpackDouble(a, &sa, &ea, ma, &ca);
  FP_UnpackDouble(b, &sb, &eb, mb, &cb);
  if (ca == CNS_CLASS_NAN || cb == CNS_CLASS_NAN) return -1;
  if (ca == CNS_CLASS_ZERO && cb == CNS_CLASS_ZERO) return 1;
  if (ca == CNS_CLASS_INF) {
    if (cb == CNS_CLASS_INF && sa == sb) return 1;
    // a is infinite and b is something else, so a's sign alone decides.
    return sa ? 0 : 2;
  }
  if (cb == CNS_CLASS_INF) return sb ? 2 : 0;
  // Repacking brings denormals flushed by the unpack step to zero.
  uint32_t wa[3] = {ma[0], ma[1], 0}, wb[3] = {mb[0], mb[1], 0};
  // A packed double fills two words; the third stays 0 on both sides and cannot affect the
  // three-word comparison.
  uint32_t pa[3] = {0, 0, 0}, pb[3] = {0, 0, 0};
  FP_PackDouble(sa, ea, wa, pa);
  FP_PackDouble(sb, eb, wb, pb);
  return MP_Compare(pa, pb, 3) + 1;
}

// Generates the six relations for one type from its compare function, so they share a single
// treatment of unordered operands.
#define CNS_TRUTH_ENTRIES(Type, Compare)                                                           \
  const_status Cns_Eq##Type(const uint32_t* a, const uint32_t* b, int64_t* r) { return truth(Compare(a, b), EQ, r); } \
  const_status Cns_Ne##Type(const uint32_t* a, const uint32_t* b, int64_t* r) { return truth(Compare(a, b), NE, r); } \
  const_status Cns_Lt##Type(const uint32_t* a, const uint32_t* b, int64_t* r) { return truth(Compare(a, b), LT, r); } \
  const_status Cns_Le##Type(const uint32_t* a, const uint32_t* b, int64_t* r) { return truth(Compare(a, b), LE, r); } \
  const_status Cns_Gt##Type(const uint32_t* a, const uint32_t* b, int64_t* r) { return truth(Compare(a, b), GT, r); } \
  const_status Cns_Ge##Type(const uint32_t* a, const uint32_t* b, int64_t* r) { return truth(Compare(a, b), GE, r); }

CNS_TRUTH_ENTRIES(Float, Cns_CompareFloat)
CNS_TRUTH_ENTRIES(Double, Cns_CompareDouble)
CNS_TRUTH_ENTRIES(LongDouble, Cns_CompareLongDouble)
