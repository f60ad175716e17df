// Multi-word numbers, byte swapping, substring search, and the target
// settings of the constant folder taken from the common parameter record.
//
// The multi-word routines treat an array of 32-bit words, most significant
// word first, as one two's-complement number; the floating folder uses them
// for its working mantissas.
#include "cmn/arith.h"
#include "cmn/cominf.h"

#include <cstring>

Cns_TargetSettings Cns_GetTarget() {
  Cns_TargetSettings t;
  if (const COMINF* c = Cominf_GetCurrent()) {
    t.cpu_type = c->cpu_type;
    t.fpu_type = uint8_t(c->fpu_type);
    t.advance_mode = c->advance_mode;
    t.dsp_option = c->dsp_option;
    t.fix_round = c->fix_round;
  }
  return t;
}

void MP_Add(uint32_t* a, const uint32_t* b, int n) {
  uint32_t carry = 0;
  for (int i = n - 1; i >= 0; --i) {
    if (b[i] == 0 && carry == 0) continue;
    uint64_t sum = uint64_t(a[i]) + b[i] + carry;
    a[i] = uint32_t(sum);
    carry = uint32_t(sum >> 32);
  }
}

void MP_Sub(uint32_t* a, const uint32_t* b, int n) {
  uint32_t borrow = 0;
  for (int i = n - 1; i >= 0; --i) {
    if (b[i] == 0 && borrow == 0) continue;
    uint64_t diff = uint64_t(a[i]) - b[i] - borrow;
    a[i] = uint32_t(diff);
    borrow = (diff >> 32) ? 1 : 0;
  }
}

void MP_Neg(uint32_t* a, int n) {
  uint32_t borrow = 0;
  for (int i = n - 1; i >= 0; --i) {
    uint64_t diff = uint64_t(0) - a[i] - borrow;
    a[i] = uint32_t(diff);
    borrow = (diff >> 32) ? 1 : 0;
  }
}

namespace {
// Word 0 signed (when asked), the rest unsigned; first difference decides.
int compareWords(const uint32_t* a, const uint32_t* b, int n, bool first_signed) {
  for (int i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    if (i == 0 && first_signed) return int32_t(a[0]) < int32_t(b[0]) ? -1 : 1;
    return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}
}  // namespace

int MP_Compare(const uint32_t* a, const uint32_t* b, int n) {
  if (n <= 0) return 0;
  if ((a[0] & 0x80000000u) && (b[0] & 0x80000000u)) {
    // Both are sign-magnitude negatives: clearing the sign bits and negating
    // both magnitudes orders them in reverse, so compare the magnitudes the
    // other way round (this also leaves the operands untouched).
    uint32_t ha = a[0] & 0x7FFFFFFFu, hb = b[0] & 0x7FFFFFFFu;
    if (ha != hb) return ha > hb ? -1 : 1;
    int c = compareWords(a + 1, b + 1, n - 1, false);
    return -c;
  }
  return compareWords(a, b, n, true);
}

int Swap32(const uint32_t* source, uint32_t* result) {
  uint32_t v = *source;
  *result = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
  return 0;
}

int Swap16(const uint16_t* source, uint16_t* result) {
  uint16_t v = *source;
  *result = uint16_t((v >> 8) | (v << 8));
  return 0;
}

const char* Str_Find(const char* text, const char* pattern) {
  size_t plen = std::strlen(pattern);
  size_t tlen = std::strlen(text);
  if (plen == 0 || plen > tlen) return nullptr;
  for (size_t i = 0; i + plen <= tlen; ++i)
    if (std::memcmp(text + i, pattern, plen) == 0) return text + i;
  return nullptr;
}
