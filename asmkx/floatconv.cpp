// Decimal floating-point constants to IEEE 754 bit patterns.  The C library's
// conversion is correctly rounded in the current rounding mode, so the
// conversion runs under the mode that the ROUND option (or the processor's
// default) selects; denormal results are kept or flushed as DENORMALIZE says.
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "expr.h"
#include "run.h"

namespace asmkx {

static bool fpuModel() { return A->cpu == KXE || A->cpu == KXBF || A->cpu == KXMFPU || A->cpu == KXG; }

bool Fl_convert(std::string_view digits, bool dbl, int64_t* bits, int, bool) {
  std::string s(digits);
  // only a plain decimal number is accepted: digits, one point, an exponent
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) i++;
  bool any = false;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') i++, any = true;
  if (i < s.size() && s[i] == '.') {
    i++;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') i++, any = true;
  }
  if (!any) return false;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    i++;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) i++;
    bool ed = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') i++, ed = true;
    if (!ed) {
      // an exponent letter without digits means exponent 0
      s.resize(i);
      s += '0';
    }
  }
  if (i != s.size() && !(i + 0 < s.size() && s.substr(i).empty())) {
    if (i < s.size()) return false;
  }
  bool nearest = A->opt.round == 2 || (A->opt.round == 0 && !fpuModel());
  bool flush = A->opt.denormalize == 2 || (A->opt.denormalize == 0 && fpuModel());
  int old = std::fegetround();
  std::fesetround(nearest ? FE_TONEAREST : FE_TOWARDZERO);
  errno = 0;
  bool isZero = true;
  for (char c : s) {
    if (c == 'e' || c == 'E') break;
    if (c >= '1' && c <= '9') isZero = false;
  }
  if (dbl) {
    double d = std::strtod(s.c_str(), nullptr);
    std::fesetround(old);
    if (std::isinf(d) || (errno == ERANGE && std::fabs(d) > 1.0)) {
      Er_err(840);
      d = std::copysign(INFINITY, d);
    } else if (!isZero && d == 0) {
      Er_err(841);
    } else if (std::fpclassify(d) == FP_SUBNORMAL) {
      if (flush) {
        Er_err(841);
        d = std::copysign(0.0, d);
      } else {
        Er_err(842);
      }
    }
    uint64_t b;
    std::memcpy(&b, &d, 8);
    *bits = int64_t(b);
  } else {
    float f = std::strtof(s.c_str(), nullptr);
    std::fesetround(old);
    if (std::isinf(f) || (errno == ERANGE && std::fabs(f) > 1.0f)) {
      Er_err(840);
      f = std::copysign(INFINITY, f);
    } else if (!isZero && f == 0) {
      Er_err(841);
    } else if (std::fpclassify(f) == FP_SUBNORMAL) {
      if (flush) {
        Er_err(841);
        f = std::copysign(0.0f, f);
      } else {
        Er_err(842);
      }
    }
    uint32_t b;
    std::memcpy(&b, &f, 4);
    *bits = int64_t(b);
  }
  return true;
}

}  // namespace asmkx
