// Unpack, round and pack steps of the floating constant folder.
//
// A value is unpacked into sign, biased exponent and mantissa with the
// hidden bit explicit; the arithmetic works on that mantissa plus a guard
// word (half bit 31, next bit 30, sticky bit 29); packing normalises,
// denormalises, rounds and checks the range, applying the target's
// denormals-are-zero and round-toward-zero settings.  Doubles follow those
// settings only on the processors whose FPU computes doubles (KXE, KXMFPU).
#include "cmn/arith.h"

namespace {

bool floatFlushDenormals() { return Cns_GetTarget().fpu_type & 1; }
bool floatChop() { return Cns_GetTarget().fpu_type & 2; }
bool doubleFlushDenormals() { return Cns_DoubleFpuRule() && (Cns_GetTarget().fpu_type & 1); }
bool doubleChop() { return Cns_DoubleFpuRule() && (Cns_GetTarget().fpu_type & 2); }

constexpr uint32_t kHalf = 0x80000000u;
constexpr uint32_t kSticky = 0x20000000u;
constexpr uint32_t kBelowSticky = 0x1FFFFFFFu;

// Bits shifted to 28 and below only ever set the sticky bit.
uint32_t foldSticky(uint32_t guard) {
  if (guard & kBelowSticky) guard = (guard & ~kBelowSticky) | kSticky;
  return guard;
}

}  // namespace

bool Cns_DoubleFpuRule() {
  const Cns_TargetSettings t = Cns_GetTarget();
  return t.cpu_type == 4 || (t.cpu_type == 1 && (t.advance_mode & 2) && (t.fpu_type & 4));
}

const_status FP_UnpackFloat(const uint32_t* cell, uint32_t* sign, int16_t* exponent, uint32_t* mantissa,
                            int* value_class) {
  int32_t e;
  *value_class = Cns_UnpackFloat(cell, sign, &e, mantissa);
  *exponent = int16_t(e);
  return CNS_OK;
}

int Cns_UnpackFloat(const uint32_t* cell, uint32_t* sign, int32_t* exponent, uint32_t* mantissa) {
  uint32_t v = *cell;
  uint32_t e = (v >> 23) & 0xFF, f = v & 0x7FFFFF;
  *sign = v & 0x80000000u;
  *exponent = 0;
  *mantissa = 0;
  if (e == 0xFF) {
    *exponent = 0xFF;
    *mantissa = f;
    return f ? CNS_CLASS_NAN : CNS_CLASS_INF;
  }
  if (e != 0) {
    *exponent = int32_t(e);
    *mantissa = f | 0x800000u;
    return CNS_CLASS_FINITE;
  }
  if (f == 0 || floatFlushDenormals()) return CNS_CLASS_ZERO;
  int32_t x = 1;
  while (!(f & 0x800000u)) {
    f <<= 1;
    --x;
  }
  *exponent = x;
  *mantissa = f;
  return CNS_CLASS_FINITE;
}

const_status FP_UnpackDouble(const uint32_t* cell, uint32_t* sign, int16_t* exponent, uint32_t* mantissa,
                             int* value_class) {
  int64_t e;
  uint64_t m;
  *value_class = Cns_UnpackDouble(cell, sign, &e, &m);
  *exponent = int16_t(e);
  mantissa[0] = uint32_t(m >> 32);
  mantissa[1] = uint32_t(m);
  return CNS_OK;
}

int Cns_UnpackDouble(const uint32_t* cell, uint32_t* sign, int64_t* exponent, uint64_t* mantissa) {
  uint32_t hi = cell[0];
  uint32_t e = (hi >> 20) & 0x7FF;
  uint64_t f = (uint64_t(hi & 0xFFFFF) << 32) | cell[1];
  constexpr uint64_t hidden = uint64_t(1) << 52;
  *sign = hi & 0x80000000u;
  *exponent = 0;
  *mantissa = 0;
  if (e == 0x7FF) {
    *exponent = 0x7FF;
    *mantissa = f;
    return f ? CNS_CLASS_NAN : CNS_CLASS_INF;
  }
  if (e != 0) {
    *exponent = e;
    *mantissa = f | hidden;
    return CNS_CLASS_FINITE;
  }
  if (f == 0 || doubleFlushDenormals()) return CNS_CLASS_ZERO;
  int64_t x = 1;
  while (!(f & hidden)) {
    f <<= 1;
    --x;
  }
  *exponent = x;
  *mantissa = f;
  return CNS_CLASS_FINITE;
}

void FP_RoundFloat(int16_t* exponent, uint32_t* working) {
  if (floatChop()) return;
  uint32_t& m = working[0];
  uint32_t g = working[1];
  if (!(g & kHalf)) return;
  bool tie = (g & ~kHalf) == 0 && !(m & 1);
  if (tie) return;
  ++m;
  if (m & 0x1000000u) {
    m >>= 1;
    ++*exponent;
  } else if (*exponent == 0 && (m & 0x800000u)) {
    *exponent = 1;
  }
}

void FP_RoundDouble(int16_t* exponent, uint32_t* working) {
  if (doubleChop()) return;
  uint32_t g = working[2];
  if (!(g & kHalf)) return;
  bool tie = (g & ~kHalf) == 0 && !(working[1] & 1);
  if (tie) return;
  if (++working[1] == 0) ++working[0];
  if (working[0] & 0x200000u) {
    working[1] = (working[1] >> 1) | (working[0] << 31);
    working[0] >>= 1;
    ++*exponent;
  } else if (*exponent == 0 && (working[0] & 0x100000u)) {
    *exponent = 1;
  }
}

const_status FP_PackFloat(uint32_t sign, int16_t exponent, uint32_t* working, uint32_t* result) {
  uint32_t& m = working[0];
  uint32_t& g = working[1];
  int e = exponent;
  if (m == 0 && g == 0) {
    *result = 0;
    return CNS_OK;
  }
  // Callers deliver at most 24 significant mantissa bits; keep a wider
  // mantissa safe all the same by shifting it down into the guard word.
  while (m & 0xFF000000u) {
    g = foldSticky((g >> 1) | (m << 31));
    m >>= 1;
    ++e;
  }
  while (!(m & 0x800000u)) {
    m = (m << 1) | (g >> 31);
    g <<= 1;
    --e;
  }
  if (e < 1) {
    if (e < -24) {
      m = g = 0;
    } else {
      if (g & 0x3FFFFFFFu) g = (g & 0xC0000000u) | kSticky;
      for (int i = 0; i < 1 - e; ++i) {
        g = foldSticky((g >> 1) | (m << 31));
        m >>= 1;
      }
    }
    e = 0;
  }
  int16_t e16 = int16_t(e);
  FP_RoundFloat(&e16, working);
  e = e16;
  if (e >= 255) {
    *result = sign | 0x7F800000u;
    return CNS_OVERFLOW;
  }
  if (e == 0) {
    if (m == 0) {
      *result = sign;
      return CNS_UNDERFLOW;
    }
    if (floatFlushDenormals()) {
      m = 0;
      *result = sign;
      return CNS_OK;
    }
    *result = sign | m;
    return CNS_OK;
  }
  *result = sign | (uint32_t(e) << 23) | (m & 0x7FFFFFu);
  return CNS_OK;
}

const_status FP_PackDouble(uint32_t sign, int16_t exponent, uint32_t* working, uint32_t* result) {
  uint32_t& hi = working[0];
  uint32_t& lo = working[1];
  uint32_t& g = working[2];
  int e = exponent;
  if (hi == 0 && lo == 0 && g == 0) {
    result[0] = result[1] = 0;
    return CNS_OK;
  }
  auto shiftRight = [&] {
    g = foldSticky((g >> 1) | (lo << 31));
    lo = (lo >> 1) | (hi << 31);
    hi >>= 1;
  };
  while (hi & 0xFFE00000u) {
    shiftRight();
    ++e;
  }
  while (!(hi & 0x100000u)) {
    hi = (hi << 1) | (lo >> 31);
    lo = (lo << 1) | (g >> 31);
    g <<= 1;
    --e;
  }
  if (e < 1) {
    if (e < -53) {
      hi = lo = g = 0;
    } else {
      if (g & 0x3FFFFFFFu) g = (g & 0xC0000000u) | kSticky;
      for (int i = 0; i < 1 - e; ++i) shiftRight();
    }
    e = 0;
  }
  int16_t e16 = int16_t(e);
  FP_RoundDouble(&e16, working);
  e = e16;
  if (e >= 2047) {
    result[0] = sign | 0x7FF00000u;
    result[1] = 0;
    return CNS_OVERFLOW;
  }
  if (e == 0) {
    if (hi == 0 && lo == 0) {
      result[0] = sign;
      result[1] = 0;
      return CNS_UNDERFLOW;
    }
    if (doubleFlushDenormals()) {
      hi = lo = 0;
      result[0] = sign;
      result[1] = 0;
      return CNS_OK;
    }
    result[0] = sign | hi;
    result[1] = lo;
    return CNS_OK;
  }
  result[0] = sign | (uint32_t(e) << 20) | (hi & 0xFFFFFu);
  result[1] = lo;
  return CNS_OK;
}

int Cns_RoundUpFloat(uint64_t magnitude) {
  constexpr uint64_t first_dropped = uint64_t(1) << 39;
  return (magnitude & first_dropped) && (magnitude & ((first_dropped - 1) | (first_dropped << 1))) ? 1 : 0;
}

int Cns_RoundUpDouble(uint64_t magnitude) {
  constexpr uint64_t first_dropped = uint64_t(1) << 10;
  return (magnitude & first_dropped) && (magnitude & ((first_dropped - 1) | (first_dropped << 1))) ? 1 : 0;
}

const_status Cns_PackFloat(uint32_t sign, int32_t exponent, uint64_t magnitude, uint32_t* result) {
  if (magnitude == 0) {  // never passed by the conversions; give +0 all the same
    *result = 0;
    return CNS_OK;
  }
  while (!(magnitude >> 63)) {
    magnitude <<= 1;
    --exponent;
  }
  uint64_t kept = magnitude >> 40;
  bool dropped = magnitude & ((uint64_t(1) << 40) - 1);
  if (!floatChop() && Cns_RoundUpFloat(magnitude)) {
    if (++kept >> 24) {
      kept = uint64_t(1) << 23;
      ++exponent;
    }
  }
  *result = sign | (uint32_t(exponent) << 23) | (uint32_t(kept) & 0x7FFFFFu);
  return dropped ? CNS_INEXACT : CNS_OK;
}

const_status Cns_PackDouble(uint32_t low_bits, uint32_t sign, int64_t exponent, uint64_t magnitude,
                            uint32_t* result) {
  if (magnitude == 0) {
    result[0] = sign;
    result[1] = low_bits;
    return CNS_OK;
  }
  while (!(magnitude >> 63)) {
    magnitude <<= 1;
    --exponent;
  }
  uint64_t kept = magnitude >> 11;
  bool dropped = magnitude & ((uint64_t(1) << 11) - 1);
  if (!doubleChop() && Cns_RoundUpDouble(magnitude)) {
    if (++kept >> 53) {
      kept = uint64_t(1) << 52;
      ++exponent;
    }
  }
  result[0] = sign | (uint32_t(exponent) << 20) | (uint32_t(kept >> 32) & 0xFFFFFu);
  result[1] = low_bits | uint32_t(kept);
  return dropped ? CNS_INEXACT : CNS_OK;
}
