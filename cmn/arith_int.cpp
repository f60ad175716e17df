// Integer constant arithmetic: 64-bit signed and unsigned integers, 32-bit
// signed comparisons and 32-bit address words.
//
// All arithmetic is done on unsigned host integers so that wrap-around is
// defined; shifts take a signed 64-bit count whose out-of-range and negative
// values are given a meaning instead of being left to the host.
#include "cmn/arith.h"


namespace {
uint64_t u(int64_t v) { return uint64_t(v); }
int64_t s(uint64_t v) { return int64_t(v); }
// Arithmetic right shift by 0..63 without relying on the host's behaviour.
int64_t sar(int64_t v, unsigned n) {
  uint64_t x = u(v) >> n;
  if (v < 0 && n) x |= ~uint64_t(0) << (64 - n);
  return s(x);
}
const_status put(int64_t* r, bool v) {
  *r = v ? 1 : 0;
  return CNS_OK;
}
const_status putWord(uint32_t* r, bool v) {
  *r = v ? 1 : 0;
  return CNS_OK;
}
}  // namespace

const_status Cns_AddInt64(const int64_t* a, const int64_t* b, int64_t* r) { *r = s(u(*a) + u(*b)); return CNS_OK; }
const_status Cns_SubInt64(const int64_t* a, const int64_t* b, int64_t* r) { *r = s(u(*a) - u(*b)); return CNS_OK; }
const_status Cns_MulInt64(const int64_t* a, const int64_t* b, int64_t* r) { *r = s(u(*a) * u(*b)); return CNS_OK; }

const_status Cns_DivInt64(const int64_t* a, const int64_t* b, int64_t* r) {
  if (*b == 0) {
    *r = 0;
    return CNS_DIVZERO_INT;
  }
  if (*b == -1) {  // the most negative value divided by -1 stays itself
    *r = s(uint64_t(0) - u(*a));
    return CNS_OK;
  }
  *r = *a / *b;
  return CNS_OK;
}

const_status Cns_RemInt64(const int64_t* a, const int64_t* b, int64_t* r) {
  if (*b == 0) return CNS_DIVZERO_INT;  // the result cell is left as it was
  if (*b == -1) {
    *r = 0;
    return CNS_OK;
  }
  *r = *a % *b;
  return CNS_OK;
}

const_status Cns_DivUInt64(const uint64_t* a, const uint64_t* b, uint64_t* r) {
  if (*b == 0) {
    *r = 0;
    return CNS_DIVZERO_INT;
  }
  *r = *a / *b;
  return CNS_OK;
}

const_status Cns_RemUInt64(const uint64_t* a, const uint64_t* b, uint64_t* r) {
  if (*b == 0) return CNS_DIVZERO_INT;
  *r = *a % *b;
  return CNS_OK;
}

const_status Cns_OrInt64(const int64_t* a, const int64_t* b, int64_t* r) { *r = *a | *b; return CNS_OK; }
const_status Cns_XorInt64(const int64_t* a, const int64_t* b, int64_t* r) { *r = *a ^ *b; return CNS_OK; }
const_status Cns_AndInt64(const int64_t* a, const int64_t* b, int64_t* r) { *r = *a & *b; return CNS_OK; }

const_status Cns_ShrInt64(const int64_t* a, const int64_t* count, int64_t* r) {
  int64_t c = *count, v = *a;
  if (c >= 64) *r = v < 0 ? -1 : 0;
  else if (c >= 0) *r = sar(v, unsigned(c));
  else if (c <= -64) *r = 0;
  else *r = s(u(v) << unsigned(-c));
  return CNS_OK;
}

const_status Cns_ShlInt64(const int64_t* a, const int64_t* count, int64_t* r) {
  int64_t c = *count, v = *a;
  if (c >= 64) *r = 0;
  else if (c >= 0) *r = s(u(v) << unsigned(c));
  else if (c <= -64) *r = v < 0 ? -1 : 0;
  else *r = sar(v, unsigned(-c));
  return CNS_OK;
}

const_status Cns_ShrUInt64(const uint64_t* a, const int64_t* count, uint64_t* r) {
  *r = (*count >= 0 && *count < 64) ? *a >> unsigned(*count) : 0;
  return CNS_OK;
}

const_status Cns_ShlUInt64(const uint64_t* a, const int64_t* count, uint64_t* r) {
  *r = (*count >= 0 && *count < 64) ? *a << unsigned(*count) : 0;
  return CNS_OK;
}

const_status Cns_NegInt64(const int64_t* a, int64_t* r) { *r = s(uint64_t(0) - u(*a)); return CNS_OK; }
const_status Cns_ComplInt64(const int64_t* a, int64_t* r) { *r = ~*a; return CNS_OK; }
const_status Cns_NotInt64(const int64_t* a, int64_t* r) { return put(r, *a == 0); }
const_status Cns_NotInt32(const uint32_t* a, int64_t* r) { return put(r, *a == 0); }

const_status Cns_EqInt64(const int64_t* a, const int64_t* b, int64_t* r) { return put(r, *a == *b); }
const_status Cns_NeInt64(const int64_t* a, const int64_t* b, int64_t* r) { return put(r, *a != *b); }
const_status Cns_LtInt64(const int64_t* a, const int64_t* b, int64_t* r) { return put(r, *a < *b); }
const_status Cns_LeInt64(const int64_t* a, const int64_t* b, int64_t* r) { return put(r, *a <= *b); }
const_status Cns_GtInt64(const int64_t* a, const int64_t* b, int64_t* r) { return put(r, *a > *b); }
const_status Cns_GeInt64(const int64_t* a, const int64_t* b, int64_t* r) { return put(r, *a >= *b); }
const_status Cns_LtUInt64(const uint64_t* a, const uint64_t* b, int64_t* r) { return put(r, *a < *b); }
const_status Cns_LeUInt64(const uint64_t* a, const uint64_t* b, int64_t* r) { return put(r, *a <= *b); }
const_status Cns_GtUInt64(const uint64_t* a, const uint64_t* b, int64_t* r) { return put(r, *a > *b); }
const_status Cns_GeUInt64(const uint64_t* a, const uint64_t* b, int64_t* r) { return put(r, *a >= *b); }

const_status Cns_EqInt32(const int32_t* a, const int32_t* b, int64_t* r) { return put(r, *a == *b); }
const_status Cns_NeInt32(const int32_t* a, const int32_t* b, int64_t* r) { return put(r, *a != *b); }
const_status Cns_LtInt32(const int32_t* a, const int32_t* b, int64_t* r) { return put(r, *a < *b); }
const_status Cns_LeInt32(const int32_t* a, const int32_t* b, int64_t* r) { return put(r, *a <= *b); }
const_status Cns_GtInt32(const int32_t* a, const int32_t* b, int64_t* r) { return put(r, *a > *b); }
const_status Cns_GeInt32(const int32_t* a, const int32_t* b, int64_t* r) { return put(r, *a >= *b); }

const_status Cns_AddWord(const uint32_t* a, const uint32_t* b, uint32_t* r) { *r = *a + *b; return CNS_OK; }
const_status Cns_SubWord(const uint32_t* a, const uint32_t* b, uint32_t* r) { *r = *a - *b; return CNS_OK; }
const_status Cns_EqWord(const uint32_t* a, const uint32_t* b, uint32_t* r) { return putWord(r, *a == *b); }
const_status Cns_NeWord(const uint32_t* a, const uint32_t* b, uint32_t* r) { return putWord(r, *a != *b); }
const_status Cns_LtWord(const uint32_t* a, const uint32_t* b, uint32_t* r) { return putWord(r, *a < *b); }
const_status Cns_LeWord(const uint32_t* a, const uint32_t* b, uint32_t* r) { return putWord(r, *a <= *b); }
const_status Cns_GtWord(const uint32_t* a, const uint32_t* b, uint32_t* r) { return putWord(r, *a > *b); }
const_status Cns_GeWord(const uint32_t* a, const uint32_t* b, uint32_t* r) { return putWord(r, *a >= *b); }
