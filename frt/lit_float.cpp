// Decimal floating literals to IEEE bit patterns.  The digits are kept as a
// 17-digit decimal string (the 18th rounds it), turned into an integer D and
// scaled exactly by the power of ten in big-integer arithmetic; the quotient
// keeps 64 significant bits and a sticky bit, so the final rounding to 24 or
// 53 bits is the correct one for the 17-digit value.
#include "frt/lit_float.h"

#include <cstdio>
#include <vector>

#include "frt/fe_cmn.h"
#include "frt/frt.h"

namespace {

// Floating-point configuration bits of the fpu type.
constexpr int kDenormZero = 1;  // denormals are treated as zero
constexpr int kRoundZero = 2;   // rounding toward zero
constexpr int kFpuPresent = 4;  // a floating-point unit is present

int fpu_type() { return fe_cominf ? fe_cominf->fpu_type : 0; }

// The configurations whose double arithmetic always rounds to nearest and
// keeps denormals: the unit on cpu type 2, or on cpu type 1 without bit 1 of
// the advance mode.
bool hw_double() {
  if (!fe_cominf || !(fpu_type() & kFpuPresent)) return false;
  return fe_cominf->cpu_type == 2 || (fe_cominf->cpu_type == 1 && !(fe_cominf->advance_mode & 2));
}

// Unsigned big integer, 32-bit limbs, least significant first.
using Big = std::vector<uint32_t>;

void trim(Big& a) {
  while (!a.empty() && a.back() == 0) a.pop_back();
}

Big from_u64(uint64_t v) {
  Big a{(uint32_t)v, (uint32_t)(v >> 32)};
  trim(a);
  return a;
}

void mul_small(Big& a, uint32_t m) {
  uint64_t carry = 0;
  for (uint32_t& limb : a) {
    uint64_t t = (uint64_t)limb * m + carry;
    limb = (uint32_t)t;
    carry = t >> 32;
  }
  if (carry) a.push_back((uint32_t)carry);
}

int bit_length(const Big& a) {
  if (a.empty()) return 0;
  int n = (int)(a.size() - 1) * 32;
  for (uint32_t top = a.back(); top; top >>= 1) ++n;
  return n;
}

void shl(Big& a, int bits) {
  if (a.empty() || bits <= 0) return;
  int words = bits / 32, rest = bits % 32;
  Big r(a.size() + (size_t)words + 1, 0);
  for (size_t i = 0; i < a.size(); ++i) {
    uint64_t v = (uint64_t)a[i] << rest;
    r[i + (size_t)words] |= (uint32_t)v;
    r[i + (size_t)words + 1] |= (uint32_t)(v >> 32);
  }
  trim(r);
  a.swap(r);
}

void shr1(Big& a) {
  for (size_t i = 0; i < a.size(); ++i) {
    a[i] >>= 1;
    if (i + 1 < a.size()) a[i] |= a[i + 1] << 31;
  }
  trim(a);
}

int compare(const Big& a, const Big& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = a.size(); i-- > 0;)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

// a -= b, with a >= b.
void subtract(Big& a, const Big& b) {
  int64_t borrow = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    int64_t t = (int64_t)a[i] - borrow - (i < b.size() ? (int64_t)b[i] : 0);
    borrow = t < 0;
    a[i] = (uint32_t)(t + (borrow << 32));
  }
  trim(a);
}

// D x 10^n as q x 2^e plus a sticky bit: q has its top bit set and the sticky
// bit tells whether anything below q's last bit is non-zero.
struct Scaled {
  uint64_t q;
  bool sticky;
  int e;
};

Scaled scale(uint64_t d, int n) {
  Big num = from_u64(d), den{1};
  for (int i = 0; i < (n < 0 ? -n : n); ++i) mul_small(n < 0 ? den : num, 10);
  // Shift so that the quotient lies in (2^63, 2^65).
  int s = 64 - (bit_length(num) - bit_length(den));
  if (s > 0) shl(num, s);
  else shl(den, -s);
  Big part = den;
  shl(part, 64);
  bool hi = false;
  if (compare(num, part) >= 0) {
    subtract(num, part);
    hi = true;
  }
  uint64_t q = 0;
  for (int i = 63; i >= 0; --i) {
    shr1(part);
    if (compare(num, part) >= 0) {
      subtract(num, part);
      q |= (uint64_t)1 << i;
    }
  }
  Scaled r{q, !num.empty(), -s};
  if (hi) {
    r.sticky |= (q & 1) != 0;
    r.q = ((uint64_t)1 << 63) | (q >> 1);
    ++r.e;
  }
  return r;
}

// Packs q x 2^e (+ sticky) into an IEEE pattern with p significant bits and
// the given bias; sets 1230 on overflow and 1240 when the value becomes zero.
uint64_t pack(Scaled v, int p, int bias, int max_b, bool round, bool flush) {
  int b = v.e + 63 + bias;
  int drop = 64 - p;
  bool denormal = b <= 0;
  if (denormal) {
    drop += 1 - b;
    b = 0;
  }
  uint64_t mant = 0;
  bool half = false, rest = v.sticky;
  if (drop > 64) {
    rest = true;
  } else if (drop == 64) {
    half = (v.q >> 63) != 0;
    rest |= (v.q << 1) != 0;
  } else {
    mant = v.q >> drop;
    half = (v.q >> (drop - 1)) & 1;
    rest |= (v.q & (((uint64_t)1 << (drop - 1)) - 1)) != 0;
  }
  if (round && half && (rest || (mant & 1))) ++mant;
  uint64_t hidden = (uint64_t)1 << (p - 1);
  if (!denormal && mant == hidden << 1) {
    mant >>= 1;
    ++b;
  }
  if (denormal) {
    if (mant & hidden) {
      b = 1;  // rounded up into the normal range
    } else if (mant == 0 || flush) {
      lit_errno = 1240;
      mant = 0;
    }
  }
  if (b >= max_b) {
    lit_errno = 1230;
    return (uint64_t)max_b << (p - 1);
  }
  return ((uint64_t)b << (p - 1)) | (mant & (hidden - 1));
}

// The 17 digits without their trailing zeros as an integer, and the power of
// ten that scales it to the value.
uint64_t digits_value(const char* digits, int exp10, int* n) {
  int len = 17;
  while (len > 0 && digits[len - 1] == '0') --len;
  uint64_t d = 0;
  for (int i = 0; i < len; ++i) d = d * 10 + (uint64_t)(digits[i] - '0');
  *n = exp10 - 16 + (17 - len);
  return d;
}

constexpr uint32_t kSingleInf = 0x7F800000u;
constexpr uint64_t kDoubleInf = 0x7FF0000000000000ull;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

uint32_t lit_single(bool neg, const char* digits, int exp10) {
  uint32_t sign = neg ? 0x80000000u : 0;
  bool daz = fpu_type() & kDenormZero;
  if (exp10 >= 39) {
    lit_errno = 1230;
    return sign | kSingleInf;
  }
  int n = 0;
  uint64_t d = digits_value(digits, exp10, &n);
  // Below 10^-46 even the smallest denormal is more than twice the value.
  if (exp10 < (daz ? -39 : -46) || d == 0) {
    lit_errno = 1240;
    return sign;
  }
  uint64_t bits = pack(scale(d, n), 24, 127, 255, !(fpu_type() & kRoundZero), daz);
  return sign | (uint32_t)bits;
}

uint64_t lit_double(bool neg, const char* digits, int exp10) {
  uint64_t sign = neg ? (uint64_t)1 << 63 : 0;
  bool hw = hw_double();
  bool daz = (fpu_type() & kDenormZero) && !hw;
  if (exp10 >= 309) {
    lit_errno = 1230;
    return sign | kDoubleInf;
  }
  int n = 0;
  uint64_t d = digits_value(digits, exp10, &n);
  if (exp10 < (daz ? -309 : -324) || d == 0) {
    lit_errno = 1240;
    return sign;
  }
  uint64_t bits = pack(scale(d, n), 53, 1023, 2047, hw || !(fpu_type() & kRoundZero), daz);
  return sign | bits;
}

const uint32_t* lit_strtod(const char* text, const char** end) {
  static uint32_t words[3];
  words[0] = words[1] = words[2] = 0;
  bool trace = frt_trace != 0;
  if (trace) printf("----- strtod start<%s\n", text);
  bool rtz = fpu_type() & kRoundZero;
  const char* p = text;
  while (is_space(*p)) ++p;
  bool neg = false;
  if (*p == '+' || *p == '-') neg = *p++ == '-';
  bool seen = false;
  while (*p == '0') {
    ++p;
    seen = true;
  }
  char digits[18] = {};
  int ndig = 0, exp10 = -1;
  // The first digit beyond the 17th rounds the 17 kept ones (half up),
  // except when the target rounds toward zero.
  char dropped = '0';
  bool any_dropped = false;
  auto store = [&](char c) {
    if (ndig < 17) {
      digits[ndig++] = c;
      return;
    }
    if (!any_dropped && !rtz) dropped = c;
    any_dropped = true;
    lit_errno = 1202;
  };
  for (; is_digit(*p); ++p) {
    seen = true;
    ++exp10;
    store(*p);
  }
  if (*p == '.') {
    ++p;
    if (ndig == 0) {
      while (*p == '0') {
        ++p;
        --exp10;
        seen = true;
      }
    }
    for (; is_digit(*p); ++p) {
      seen = true;
      store(*p);
    }
  }
  // The exponent part: up to three digits after the leading zeros.
  auto exponent_start = [&](const char* q) {
    if (*q != 'e' && *q != 'E') return false;
    ++q;
    if (*q == '+' || *q == '-') ++q;
    return is_digit(*q);
  };
  char precision = 0;  // 's' single, 'd' double
  auto choose = [&](char suffix) {
    int mode = fe_cominf ? fe_cominf->fpu : 0;
    if (mode == 1) return 's';
    if (mode == 2) return 'd';
    if (suffix == 'f' || suffix == 'F') return 's';
    if (suffix == 'l' || suffix == 'L') return 'd';
    return fe_cominf && fe_cominf->double_float ? 's' : 'd';
  };
  auto suffix = [&]() -> char {
    char c = *p;
    if (c == 'f' || c == 'F' || c == 'l' || c == 'L') {
      ++p;
      return c;
    }
    return 0;
  };
  enum { kValue, kZero, kInf } outcome = kValue;
  int expval = 0;
  if (!seen) {
    if (end) *end = text;
    if (trace) printf("----- strtod return<00000000\n----- _errno=%d\n", lit_errno);
    return words;
  }
  if (exponent_start(p)) {
    ++p;
    bool eneg = false;
    if (*p == '+' || *p == '-') eneg = *p++ == '-';
    while (*p == '0') ++p;
    int count = 0;
    for (; is_digit(*p); ++p, ++count)
      if (count < 3) expval = expval * 10 + (*p - '0');
    if (count > 3 && ndig > 0) {
      lit_errno = eneg ? 1240 : 1100;
      outcome = eneg ? kZero : kInf;
    }
    if (eneg) expval = -expval;
  }
  precision = choose(suffix());
  if (ndig == 0) outcome = kZero;
  if (outcome == kValue) {
    while (ndig < 17) digits[ndig++] = '0';
    if (dropped >= '5') {
      int i = 16;
      for (; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
      if (i >= 0) {
        ++digits[i];
      } else {
        digits[0] = '1';
        ++exp10;
      }
    }
    exp10 += expval;
    if (trace) printf("----- strtod exponent=%d digits=%s\n", exp10, digits);
    if (exp10 >= 1000) {
      lit_errno = 1206;
      outcome = kInf;
    } else if (exp10 < -999) {
      lit_errno = 1240;
      outcome = kZero;
    }
  }
  uint64_t bits = 0;
  if (precision == 's') {
    uint32_t s = outcome == kInf ? kSingleInf : 0;
    if (outcome == kValue) s = lit_single(false, digits, exp10);
    words[0] = s | (neg ? 0x80000000u : 0);
    bits = (uint64_t)words[0] << 32;
  } else {
    bits = outcome == kInf ? kDoubleInf : 0;
    if (outcome == kValue) bits = lit_double(false, digits, exp10);
    if (neg) bits |= (uint64_t)1 << 63;
    words[0] = (uint32_t)(bits >> 32);
    words[1] = (uint32_t)bits;
  }
  if (end) *end = p;
  if (trace) {
    printf("----- strtod return<");
    for (int i = 0; i < (precision == 's' ? 4 : 8); ++i) printf("%02x", (unsigned)(bits >> (56 - 8 * i)) & 0xFF);
    printf("\n----- _errno=%d\n", lit_errno);
  }
  return words;
}
