// Integer and fixed-point literals: the value of the digits in 64 bits, the
// suffix letters, and the Q15/Q31 fraction by exact decimal doubling.
#include "frt/lit_int.h"

#include <cstring>

#include "frt/fe_cmn.h"
#include "frt/frt.h"

int lit_errno = 0;

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Value of a digit character in any base up to 36, or 99 for none.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

bool is_l(char c) { return c == 'l' || c == 'L'; }
bool is_u(char c) { return c == 'u' || c == 'U'; }

// DSP option bit: a fixed-point literal of exactly 1.0 saturates to the
// largest fraction instead of becoming an accumulator.
constexpr uint8_t kFixedMax = 4;

}  // namespace

uint64_t lit_strtoll(const char* text, const char** end, int base) {
  const char* p = text;
  while (is_space(*p)) ++p;
  bool neg = false;
  if (*p == '+' || *p == '-') neg = *p++ == '-';
  if (base == 0) {
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
      base = 16;
      p += 2;
    } else if (p[0] == '0') {
      base = 8;
      ++p;
    } else {
      base = 10;
    }
  } else if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
  }
  if (base < 2 || base > 36) {
    lit_errno = 1200;
    if (end) *end = p;
    return 0;
  }
  while (*p == '0') ++p;
  uint64_t v = 0;
  bool over = false;
  for (int d; (d = digit_value(*p)) < base; ++p) {
    uint64_t ud = (uint64_t)d;
    // Largest value that may still take this digit.  A negative literal has
    // the same limit: a magnitude of 2^64 would wrap to 0 unnoticed.
    uint64_t limit = (UINT64_MAX - ud) / (uint64_t)base;
    if (v > limit) over = true;
    v = v * (uint64_t)base + ud;  // wraps modulo 2^64 after an overflow
  }
  if (over) {
    lit_errno = 1100;
    if (neg) v = (uint64_t)1 << 63;
  } else if (neg) {
    v = (uint64_t)0 - v;
  }
  if (is_u(*p)) {
    ++p;
    for (int i = 0; i < 2 && is_l(*p); ++i) ++p;
  } else if (is_l(*p)) {
    ++p;
    if (is_l(*p)) ++p;
    if (is_u(*p)) ++p;
  }
  if (end) *end = p;
  return v;
}

void lit_fixed(const char* text) {
  const char* p = text;
  while (*p == '0') ++p;
  uint64_t ipart = 0;
  bool int_over = false;
  bool has_int = false;
  for (; *p >= '0' && *p <= '9'; ++p) {
    has_int = true;
    ipart = ipart * 10 + (uint64_t)(*p - '0');
    if (ipart > 255) int_over = true;
  }
  // The first 32 fraction digits are kept; the rest are consumed.
  char frac[32];
  int nfrac = 0, seen = 0;
  if (*p == '.') {
    ++p;
    for (; *p >= '0' && *p <= '9'; ++p, ++seen)
      if (nfrac < 32) frac[nfrac++] = (char)(*p - '0');
  }
  char sfx = *p;
  if (sfx != 'r' && sfx != 'R' && sfx != 'a' && sfx != 'A') return;
  int fbits = (sfx == 'r' || sfx == 'a') ? 15 : 31;
  bool ignored = seen > fbits;
  if (nfrac > fbits) nfrac = fbits;
  // Binary fraction: double the decimal fraction and take the carry out of
  // its first digit, F + 1 times; the last binary digit is dropped, which
  // truncates the fraction to F bits.
  int last = nfrac;
  while (last > 0 && frac[last - 1] == 0) --last;
  bool all_zero = last == 0;
  uint64_t bin = 0;
  for (int step = 0; step < fbits + 1; ++step) {
    int carry = 0;
    for (int i = last - 1; i >= 0; --i) {
      int d = frac[i] * 2 + carry;
      frac[i] = (char)(d % 10);
      carry = d / 10;
    }
    bin = (bin << 1) | (uint64_t)carry;
    while (last > 0 && frac[last - 1] == 0) --last;
  }
  uint64_t fraction = bin >> 1;
  bool exactly_one = ipart == 1 && !int_over && all_zero;
  bool fixed_max = fe_cominf && (fe_cominf->dsp_option & kFixedMax);
  Token* t = wd;
  auto accum15 = [&] {
    t->codc = 0x44;
    uint32_t high = (uint32_t)((((uint32_t)ipart << 15) | (uint32_t)fraction) << 8);
    t->wdfix64 = (int64_t)((uint64_t)high << 32);
  };
  auto accum31 = [&] {
    t->codc = 0x46;
    t->wdfix64 = (int64_t)(((ipart << 31) | fraction) << 24);
  };
  switch (sfx) {
    case 'r':
      if (!has_int) {
        t->codc = 0x34;
        t->wdfix32 = (uint32_t)(fraction << 16);
      } else if (fixed_max && exactly_one) {
        t->codc = 0x34;
        t->wdfix32 = 0x7FFF0000u;
      } else {
        accum15();
      }
      break;
    case 'R':
      if (!has_int) {
        t->codc = 0x36;
        t->wdfix32 = (uint32_t)fraction;
      } else if (fixed_max && exactly_one) {
        t->codc = 0x36;
        t->wdfix32 = 0x7FFFFFFFu;
      } else {
        accum31();
      }
      break;
    case 'a': accum15(); break;
    default: accum31(); break;
  }
  if (int_over) lit_errno = 1100;
  else if (ignored) lit_errno = 1202;
}

void byte_move(void* dst, const void* src, size_t n) {
  unsigned char* d = static_cast<unsigned char*>(dst);
  const unsigned char* s = static_cast<const unsigned char*>(src);
  if (d == s || n == 0) return;
  if (d < s) {
    for (size_t i = 0; i < n; ++i) d[i] = s[i];
  } else {
    for (size_t i = n; i-- > 0;) d[i] = s[i];
  }
}
