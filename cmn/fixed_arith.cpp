// Arithmetic on fixed-point and accumulator constants.
//
// Sums and differences wrap in the container and report signed overflow.
// Products and quotients are formed exactly on magnitudes (128-bit products
// for the accumulators, restoring division on normalised magnitudes), then
// signed and cut to the grid by the fix_round rule; a result that lands just
// below the negative limit is admitted when rounding carries it onto it.
#include "cmn/fixed.h"
#include "cmn/fixed_grid.h"

namespace {

typedef unsigned __int128 u128;

bool fixRound() { return Cns_GetTarget().fix_round == 1; }
bool fixedNoRound() { return Cns_GetTarget().dsp_option & 8; }

bool neg32(uint32_t w) { return w & 0x80000000u; }
uint64_t mag32(uint32_t w) { return neg32(w) ? uint64_t(uint32_t(0) - w) : w; }
uint64_t mag64(int64_t v) { return v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v); }
int64_t sar(int64_t v, int n) { return v >> n; }  // arithmetic on every host this builds on (C++20)

const_status saturate(const_status st, uint32_t* r, uint32_t pattern) {
  if (st != CNS_OVERFLOW) return st;
  *r = pattern;
  return CNS_OK;
}

const_status addFixed(uint32_t a, uint32_t b, uint32_t* r) {
  uint32_t s = a + b;
  *r = s;
  return (neg32(a) == neg32(b) && neg32(s) != neg32(a)) ? CNS_OVERFLOW : CNS_OK;
}

const_status subFixed(uint32_t a, uint32_t b, uint32_t* r) {
  uint32_t d = a - b;
  *r = d;
  return (neg32(a) != neg32(b) && neg32(d) != neg32(a)) ? CNS_OVERFLOW : CNS_OK;
}

const_status addAccum(int64_t a, int64_t b, int64_t* r) {
  int64_t s = int64_t(uint64_t(a) + uint64_t(b));
  *r = s;
  return ((a < 0) == (b < 0) && (s < 0) != (a < 0)) ? CNS_OVERFLOW : CNS_OK;
}

const_status subAccum(int64_t a, int64_t b, int64_t* r) {
  int64_t d = int64_t(uint64_t(a) - uint64_t(b));
  *r = d;
  return ((a < 0) != (b < 0) && (d < 0) != (a < 0)) ? CNS_OVERFLOW : CNS_OK;
}

// Steps 1 to 3 of both fixed multiplications: zeros and the -1.0 operand.
bool mulSpecial(uint32_t a, uint32_t b, uint32_t* r, const_status* st) {
  *st = CNS_OK;
  if (a == 0 || b == 0) {
    *r = 0;
    return true;
  }
  if (a == CNS_FIXED_MIN) {
    if (b == CNS_FIXED_MIN) {
      *r = CNS_FIXED_MIN;
      *st = CNS_OVERFLOW;
    } else {
      *r = uint32_t(0) - b;
    }
    return true;
  }
  if (b == CNS_FIXED_MIN) {
    *r = uint32_t(0) - a;
    return true;
  }
  return false;
}

int64_t signedProduct32(uint32_t a, uint32_t b) {
  int64_t p = int64_t(mag32(a) * mag32(b));
  return neg32(a) != neg32(b) ? -p : p;
}

// Restoring division of normalised magnitudes: floor(A * 2^(steps-1) / B).
uint64_t restoringDivide(uint64_t A, uint64_t B, int steps) {
  uint64_t q = 0;
  u128 rem = A;
  for (int i = 0; i < steps; ++i) {
    q <<= 1;
    if (rem >= B) {
      rem -= B;
      ++q;
    }
    rem <<= 1;
  }
  return q;
}

// Normalises a magnitude so that bit `top` is its highest set bit; each left
// shift adds `step` to s, a magnitude above bit `top` is shifted right once.
uint64_t normalise(uint64_t m, int top, int step, int* s) {
  if (m >> (top + 1)) {
    *s -= step;
    return m >> 1;
  }
  while (!(m >> top)) {
    m <<= 1;
    *s += step;
  }
  return m;
}

const_status divFixed(uint32_t a, uint32_t b, bool long_fixed, uint32_t* r) {
  if (b == 0) {
    *r = 0;
    return CNS_DIVZERO_INT;
  }
  if (a == 0) {
    *r = 0;
    return CNS_OK;
  }
  int s = 0;
  uint64_t A = normalise(mag32(a), 30, -1, &s);
  uint64_t B = normalise(mag32(b), 30, 1, &s);
  uint64_t q = restoringDivide(A, B, long_fixed ? 33 : 32);
  const_status st = CNS_OK;
  if (s <= 0) {
    q = -s >= 64 ? 0 : q >> -s;
  } else {
    q = s >= 64 ? 0 : q << s;
    st = CNS_OVERFLOW;
  }
  int64_t v = int64_t(q);
  if (neg32(a) != neg32(b)) v = int64_t(uint64_t(0) - q);
  bool round = fixRound();
  if (s <= 0) {
    if (!long_fixed) {
      constexpr int64_t lim = int64_t(1) << 31;
      if (v >= lim || (v < -lim && !(round && v >= -lim - (int64_t(1) << 15)))) st = CNS_OVERFLOW;
    } else {
      constexpr int64_t lim = int64_t(1) << 32;
      if (v >= lim || (v < -lim && !(round && v == -lim - 1))) st = CNS_OVERFLOW;
    }
  }
  if (!long_fixed) {
    uint32_t w = uint32_t(v);
    if (round) Cns_Round32(&w, 0x8000u, 0x10000u);
    *r = w & 0xFFFF0000u;
  } else {
    if (round && (v & 1)) v += 2;
    *r = uint32_t(sar(v, 1));
  }
  return st;
}

const_status divAccum(int64_t a, int64_t b, FixedKind kind, int64_t* r) {
  if (b == 0) {
    *r = 0;
    return CNS_DIVZERO_INT;
  }
  if (a == 0) {
    *r = 0;
    return CNS_OK;
  }
  int s = -8;
  uint64_t A = normalise(mag64(a), 62, -1, &s);
  uint64_t B = normalise(mag64(b), 62, 1, &s);
  uint64_t q = restoringDivide(A, B, 64);
  const_status st = CNS_OK;
  if (s <= 0) {
    q = -s >= 64 ? 0 : q >> -s;
  } else {
    q = s >= 64 ? 0 : q << s;
    st = CNS_OVERFLOW;
  }
  bool differ = (a < 0) != (b < 0);
  bool round = fixRound();
  if (s <= 0) {
    constexpr uint64_t lim = uint64_t(1) << 63;
    uint64_t margin = kind == ACCUM_SHORT ? uint64_t(1) << 39 : uint64_t(1) << 23;
    if (!differ) {
      if (q >= lim) st = CNS_OVERFLOW;
    } else if (q > lim && !(round && q <= lim + margin)) {
      st = CNS_OVERFLOW;
    }
  }
  int64_t v = differ ? int64_t(uint64_t(0) - q) : int64_t(q);
  st = Fixed_CutToGrid(kind, &v, st, !differ);
  *r = v;
  return st;
}

}  // namespace

const_status Cns_AddFixed(const uint32_t* a, const uint32_t* b, uint32_t* r) { return addFixed(*a, *b, r); }
const_status Cns_AddLongFixed(const uint32_t* a, const uint32_t* b, uint32_t* r) { return addFixed(*a, *b, r); }
const_status Cns_AddFixedSat(const uint32_t* a, const uint32_t* b, uint32_t* r) {
  bool both_negative = neg32(*a) && neg32(*b);
  return saturate(addFixed(*a, *b, r), r, both_negative ? CNS_FIXED_MIN : CNS_FIXED_MAX);
}
const_status Cns_AddLongFixedSat(const uint32_t* a, const uint32_t* b, uint32_t* r) {
  bool both_negative = neg32(*a) && neg32(*b);
  return saturate(addFixed(*a, *b, r), r, both_negative ? CNS_FIXED_MIN : CNS_LONG_FIXED_MAX);
}
const_status Cns_AddAccum(const int64_t* a, const int64_t* b, int64_t* r) { return addAccum(*a, *b, r); }
const_status Cns_AddLongAccum(const int64_t* a, const int64_t* b, int64_t* r) { return addAccum(*a, *b, r); }

const_status Cns_SubFixed(const uint32_t* a, const uint32_t* b, uint32_t* r) { return subFixed(*a, *b, r); }
const_status Cns_SubLongFixed(const uint32_t* a, const uint32_t* b, uint32_t* r) { return subFixed(*a, *b, r); }
const_status Cns_SubFixedSat(const uint32_t* a, const uint32_t* b, uint32_t* r) {
  bool down = neg32(*a) && !neg32(*b);
  return saturate(subFixed(*a, *b, r), r, down ? CNS_FIXED_MIN : CNS_FIXED_MAX);
}
const_status Cns_SubLongFixedSat(const uint32_t* a, const uint32_t* b, uint32_t* r) {
  bool down = neg32(*a) && !neg32(*b);
  return saturate(subFixed(*a, *b, r), r, down ? CNS_FIXED_MIN : CNS_LONG_FIXED_MAX);
}
const_status Cns_SubAccum(const int64_t* a, const int64_t* b, int64_t* r) { return subAccum(*a, *b, r); }
const_status Cns_SubLongAccum(const int64_t* a, const int64_t* b, int64_t* r) { return subAccum(*a, *b, r); }

const_status Cns_MulFixed(const uint32_t* a, const uint32_t* b, uint32_t* r) {
  const_status st;
  if (mulSpecial(*a, *b, r, &st)) return st;
  uint32_t w = uint32_t(sar(signedProduct32(*a, *b), 31));
  if (fixRound()) Cns_Round32(&w, 0x8000u, 0x10000u);
  if (!fixedNoRound()) w &= 0xFFFF0000u;
  *r = w;
  return CNS_OK;
}

const_status Cns_MulLongFixed(const uint32_t* a, const uint32_t* b, uint32_t* r) {
  const_status st;
  if (mulSpecial(*a, *b, r, &st)) return st;
  int64_t v = sar(signedProduct32(*a, *b), 30);
  if (fixRound() && (v & 1)) v += 2;
  *r = uint32_t(sar(v, 1));
  return CNS_OK;
}

const_status Cns_MulFixedSat(const uint32_t* a, const uint32_t* b, uint32_t* r) {
  return saturate(Cns_MulFixed(a, b, r), r, CNS_FIXED_MAX);
}
const_status Cns_MulLongFixedSat(const uint32_t* a, const uint32_t* b, uint32_t* r) {
  return saturate(Cns_MulLongFixed(a, b, r), r, CNS_LONG_FIXED_MAX);
}

const_status Cns_MulAccum(const int64_t* a, const int64_t* b, int64_t* r) {
  if (*a == 0 || *b == 0) {
    *r = 0;
    return CNS_OK;
  }
  bool differ = (*a < 0) != (*b < 0);
  // Upper half of the magnitude product, in units of 2^-46, truncated.
  uint64_t t = uint64_t(((u128)mag64(*a) * mag64(*b)) >> 64);
  int64_t T = differ ? int64_t(uint64_t(0) - t) : int64_t(t);
  constexpr int64_t lim = int64_t(1) << 54;
  const_status st = CNS_OK;
  if (T >= lim || (T < -lim && !(fixRound() && T >= -lim - (int64_t(1) << 30)))) st = CNS_OVERFLOW;
  int64_t v = int64_t(uint64_t(T) << 9);
  st = Fixed_CutToGrid(ACCUM_SHORT, &v, st, !differ);
  *r = v;
  return st;
}

const_status Cns_MulLongAccum(const int64_t* a, const int64_t* b, int64_t* r) {
  if (*a == 0 || *b == 0) {
    *r = 0;
    return CNS_OK;
  }
  bool differ = (*a < 0) != (*b < 0);
  u128 p = (u128)mag64(*a) * mag64(*b);
  if (differ) p = u128(0) - p;
  int64_t U = int64_t(uint64_t(p >> 64));
  constexpr int64_t lim = int64_t(1) << 54;
  const_status st = CNS_OK;
  if (U >= lim || (U < -lim && !(fixRound() && U >= -lim - (int64_t(1) << 14)))) st = CNS_OVERFLOW;
  int64_t v = int64_t(uint64_t(p >> 55));
  st = Fixed_CutToGrid(ACCUM_LONG, &v, st, !differ);
  *r = v;
  return st;
}

const_status Cns_DivFixed(const uint32_t* a, const uint32_t* b, uint32_t* r) { return divFixed(*a, *b, false, r); }
const_status Cns_DivLongFixed(const uint32_t* a, const uint32_t* b, uint32_t* r) { return divFixed(*a, *b, true, r); }
const_status Cns_DivFixedSat(const uint32_t* a, const uint32_t* b, uint32_t* r) {
  bool one_negative = neg32(*a) != neg32(*b);
  return saturate(Cns_DivFixed(a, b, r), r, one_negative ? CNS_FIXED_MIN : CNS_FIXED_MAX);
}
const_status Cns_DivLongFixedSat(const uint32_t* a, const uint32_t* b, uint32_t* r) {
  bool one_negative = neg32(*a) != neg32(*b);
  return saturate(Cns_DivLongFixed(a, b, r), r, one_negative ? CNS_FIXED_MIN : CNS_LONG_FIXED_MAX);
}
const_status Cns_DivAccum(const int64_t* a, const int64_t* b, int64_t* r) { return divAccum(*a, *b, ACCUM_SHORT, r); }
const_status Cns_DivLongAccum(const int64_t* a, const int64_t* b, int64_t* r) { return divAccum(*a, *b, ACCUM_LONG, r); }

const_status Cns_NegFixed(const uint32_t* a, uint32_t* r) {
  uint32_t v = *a;
  *r = uint32_t(0) - v;
  return v == CNS_FIXED_MIN ? CNS_OVERFLOW : CNS_OK;
}
const_status Cns_NegFixedSat(const uint32_t* a, uint32_t* r) { return saturate(Cns_NegFixed(a, r), r, CNS_FIXED_MAX); }
const_status Cns_NegLongFixedSat(const uint32_t* a, uint32_t* r) {
  return saturate(Cns_NegFixed(a, r), r, CNS_LONG_FIXED_MAX);
}
