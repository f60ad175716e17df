// Literal converters: floating literals against the host's correctly rounded
// conversion, the target's floating configurations, integer and fixed-point
// literals, and the overlap-safe byte copy.
#include <gtest/gtest.h>

#include <cerrno>
#include <cfenv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "frt/fe_cmn.h"
#include "frt/frt.h"
#include "frt/lit_float.h"
#include "frt/lit_int.h"

namespace {

class Lit : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = fe_cominf;
    fe_cominf = &rec_;
    lit_errno = 0;
  }
  void TearDown() override { fe_cominf = saved_; }

  // The converted double or single as bits, with the status word.
  uint64_t dbl(const char* text, int* status = nullptr) {
    lit_errno = 0;
    const uint32_t* w = lit_strtod(text, nullptr);
    if (status) *status = lit_errno;
    EXPECT_EQ(w[2], 0u);
    return ((uint64_t)w[0] << 32) | w[1];
  }
  uint32_t sgl(const char* text, int* status = nullptr) {
    lit_errno = 0;
    const uint32_t* w = lit_strtod(text, nullptr);
    if (status) *status = lit_errno;
    EXPECT_EQ(w[1], 0u) << text;
    return w[0];
  }

  FeCominf rec_;
  FeCominf* saved_ = nullptr;
};

uint64_t host_double(const std::string& s) {
  double d = strtod(s.c_str(), nullptr);
  uint64_t b;
  memcpy(&b, &d, 8);
  return b;
}

uint32_t host_single(const std::string& s) {
  float f = strtof(s.c_str(), nullptr);
  uint32_t b;
  memcpy(&b, &f, 4);
  return b;
}

// A random decimal literal of at most 17 significant digits, spread over the
// whole range of both formats and their denormals.
std::string random_literal(std::mt19937_64& rng, int lo, int hi) {
  int ndig = 1 + (int)(rng() % 17);
  std::string digits;
  for (int i = 0; i < ndig; ++i) digits += (char)('0' + rng() % 10);
  if (digits[0] == '0') digits[0] = '1' + (char)(rng() % 9);
  int e = lo + (int)(rng() % (uint64_t)(hi - lo + 1));
  std::string s;
  switch (rng() % 3) {
    case 0: s = digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(e); break;
    case 1: s = digits + "e" + std::to_string(e - ndig + 1); break;
    default: {
      // Plain positional form when the exponent is small.
      int point = (int)(rng() % (uint64_t)(ndig + 1));
      s = digits.substr(0, point) + "." + digits.substr(point);
      if (s[0] == '.') s = "0" + s;
      break;
    }
  }
  return s;
}

TEST_F(Lit, DoubleMatchesHostOnRandomLiterals) {
  std::mt19937_64 rng(20261215);
  for (int i = 0; i < 4000; ++i) {
    std::string s = random_literal(rng, -330, 310);
    int status = 0;
    uint64_t got = dbl(s.c_str(), &status);
    uint64_t want = host_double(s);
    ASSERT_EQ(got, want) << s;
    bool inf = (want & 0x7FFFFFFFFFFFFFFFull) == 0x7FF0000000000000ull;
    if (inf) EXPECT_EQ(status, 1230) << s;
    else if (want == 0) EXPECT_EQ(status, 1240) << s;
    else EXPECT_EQ(status, 0) << s;
  }
}

TEST_F(Lit, SingleMatchesHostOnRandomLiterals) {
  std::mt19937_64 rng(4711);
  for (int i = 0; i < 4000; ++i) {
    std::string s = random_literal(rng, -48, 40);
    int status = 0;
    uint32_t got = sgl((s + "f").c_str(), &status);
    uint32_t want = host_single(s);
    ASSERT_EQ(got, want) << s;
    if ((want & 0x7FFFFFFF) == 0x7F800000) EXPECT_EQ(status, 1230) << s;
    else if (want == 0) EXPECT_EQ(status, 1240) << s;
    else EXPECT_EQ(status, 0) << s;
  }
}

TEST_F(Lit, HalfwayAndBoundaryValues) {
  const char* cases[] = {
      "9007199254740993",        // halfway between two doubles: even one
      "9007199254740995",        // halfway: rounds up to even
      "2.2250738585072011e-308", "2.2250738585072014e-308", "4.9406564584124654e-324",
      "2.4703282292062328e-324", "2.4703282292062327e-324", "1.7976931348623157e308",
      "1.7976931348623158e308",  "1e23", "8.988465674311579e307", "5e-324", "123456789012345678e-20",
  };
  for (const char* s : cases) EXPECT_EQ(dbl(s), host_double(s)) << s;
  const char* singles[] = {"16777217", "16777219", "1.17549435e-38", "1.40129846e-45", "7.0064923e-46",
                           "7.006492e-46", "3.4028235e38", "3.4028236e38", "9e-46"};
  for (const char* s : singles) EXPECT_EQ(sgl((std::string(s) + "F").c_str()), host_single(s)) << s;
}

TEST_F(Lit, PrecisionBySuffixAndConfiguration) {
  EXPECT_EQ(dbl("1.5"), 0x3FF8000000000000ull);
  EXPECT_EQ(dbl("0.1"), 0x3FB999999999999Aull);
  EXPECT_EQ(dbl("1.5L"), 0x3FF8000000000000ull);
  EXPECT_EQ(sgl("1.5f"), 0x3FC00000u);
  EXPECT_EQ(dbl("-2.0"), 0xC000000000000000ull);
  rec_.double_float = 1;
  EXPECT_EQ(sgl("1.5"), 0x3FC00000u);
  EXPECT_EQ(dbl("1.5l"), 0x3FF8000000000000ull);
  rec_.double_float = 0;
  rec_.fpu = 1;  // single precision only
  EXPECT_EQ(sgl("1.5L"), 0x3FC00000u);
  rec_.fpu = 2;  // float is held as double
  EXPECT_EQ(dbl("1.5f"), 0x3FF8000000000000ull);
  const char* end = nullptr;
  const char* text = "  2.5e+1fx";
  lit_strtod(text, &end);
  EXPECT_EQ(end, text + 9);
}

TEST_F(Lit, StatusesOfOverflowUnderflowAndDigits) {
  struct Case {
    const char* text;
    uint64_t bits;
    int status;
  } cases[] = {
      {"1e1000", 0x7FF0000000000000ull, 1100},       // four exponent digits
      {"1e-1000", 0, 1240},
      {"1e999", 0x7FF0000000000000ull, 1230},        // passes the exponent, overflows the range
      {"10e999", 0x7FF0000000000000ull, 1206},       // decimal exponent of 1000
      {"0.001e-998", 0, 1240},
      {"1.8e308", 0x7FF0000000000000ull, 1230},      // overflows while packing
      {"0.0", 0, 0},
      {"0e5", 0, 0},
      {"000.000e9999", 0, 0},
      {"1e0005", 0x40F86A0000000000ull, 0},          // leading exponent zeros do not count
      {"12345678901234567890", 0x43E56A95319D63E1ull, 1202},
      {"1.00000000000000015", 0x3FF0000000000001ull, 1202},  // 18th digit rounds the 17 up
      {"1.000000000000000149", 0x3FF0000000000000ull, 1202}, // only the 18th digit counts
  };
  for (const Case& c : cases) {
    int status = -1;
    EXPECT_EQ(dbl(c.text, &status), c.bits) << c.text;
    EXPECT_EQ(status, c.status) << c.text;
  }
  int status = 0;
  EXPECT_EQ(sgl("1e-50f", &status), 0u);
  EXPECT_EQ(status, 1240);
  EXPECT_EQ(sgl("3.5e38f", &status), 0x7F800000u);
  EXPECT_EQ(status, 1230);
  EXPECT_EQ(sgl("-1e39f", &status), 0xFF800000u);
  EXPECT_EQ(status, 1230);
  EXPECT_EQ(sgl("1e-40f", &status), host_single("1e-40"));
  EXPECT_EQ(status, 0);
}

// The host converts under the rounding mode the target's unit uses; glibc's
// strtof and strtod honour the current mode.
[[gnu::noinline]] uint32_t host_single_in(const std::string& s, bool chop) {
  std::fesetround(chop ? FE_TOWARDZERO : FE_TONEAREST);
  uint32_t b = host_single(s);
  std::fesetround(FE_TONEAREST);
  return b;
}
[[gnu::noinline]] uint64_t host_double_in(const std::string& s, bool chop) {
  std::fesetround(chop ? FE_TOWARDZERO : FE_TONEAREST);
  uint64_t b = host_double(s);
  std::fesetround(FE_TONEAREST);
  return b;
}

// The models' floating configurations as the option resolution leaves them.
struct Model {
  const char* name;
  int16_t cpu;
  uint8_t advance;
  int8_t fpu;
  bool single_chop, single_flush, double_chop, double_flush;
};
const Model kModels[] = {
    {"kxb", 1, 0, 0, false, false, false, false},
    {"kxmfpu -round=nearest", 1, 2, 4, false, false, false, false},
    {"kxmfpu -round=zero", 1, 2, 4 | 2, true, false, true, false},
    {"kxmfpu -round=zero -denormalize=off", 1, 2, 4 | 2 | 1, true, true, true, true},
    // the single-precision unit: doubles are the runtime's, to nearest with denormals
    {"kxbf", 1, 0, 4 | 2 | 1, true, true, false, false},
};

// Each literal is converted with and without a minus sign, as float and as
// double, on every model, and must give the host's pattern under the model's
// rounding (a denormal becomes a zero of the same sign where denormals are
// zero).  Overflow is not here: it is the next test's.
TEST_F(Lit, EveryModelRoundsAsTheHostInItsMode) {
  const char* cases[] = {
      "0.1", "123456.789", "2.5e-3", "1e10", "3.25", "0.3333333333333333",
      "16777217", "16777219", "33554434", "33554438",  // single halfway: to even
      "9007199254740993", "9007199254740995",          // double halfway: to even
      "16777216.5", "9007199254740992.5",              // just above the halfway after it
      "1.17549435e-38", "1.1754942e-38", "1.40129846e-45", "7.0064923e-46", "7.006492e-46", "1e-40",
      "2.2250738585072014e-308", "2.2250738585072011e-308", "4.9406564584124654e-324",
      "2.4703282292062328e-324", "2.4703282292062327e-324", "1e-310",
      "3.4028234e38", "1.7976931348623157e308", "8.988465674311579e307", "1e23", "5e-324",
      "1e-7", "3.14159265358979",
  };
  for (const Model& m : kModels) {
    rec_.cpu_type = m.cpu;
    rec_.advance_mode = m.advance;
    rec_.fpu_type = m.fpu;
    for (const char* c : cases) {
      for (const std::string& text : {std::string(c), "-" + std::string(c)}) {
        uint32_t neg32 = text[0] == '-' ? 0x80000000u : 0;
        uint64_t neg64 = (uint64_t)neg32 << 32;
        int status = 0;
        uint32_t s = host_single_in(text, m.single_chop);
        bool s_denormal = (s & 0x7F800000u) == 0 && (s & 0x7FFFFFu) != 0;
        if (m.single_flush && s_denormal) s = neg32;
        if ((host_single_in(text, false) & 0x7FFFFFFFu) != 0x7F800000u) {  // the larger doubles overflow a float
          ASSERT_EQ(sgl((text + "f").c_str(), &status), s) << text << "f on " << m.name;
          EXPECT_EQ(status, (s & 0x7FFFFFFFu) == 0 ? 1240 : 0) << text << "f on " << m.name;
        }
        uint64_t d = host_double_in(text, m.double_chop);
        bool d_denormal = (d & 0x7FF0000000000000ull) == 0 && (d & 0xFFFFFFFFFFFFFull) != 0;
        if (m.double_flush && d_denormal) d = neg64;
        ASSERT_EQ(dbl(text.c_str(), &status), d) << text << " on " << m.name;
        EXPECT_EQ(status, (d & 0x7FFFFFFFFFFFFFFFull) == 0 ? 1240 : 0) << text << " on " << m.name;
      }
    }
  }
}

// Round to nearest overflows from half a unit above the largest finite value;
// toward zero only a value of 2^128 (2^1024) or more becomes infinity, smaller
// ones are cut to the largest finite value, as the host cuts them.
TEST_F(Lit, OverflowToInfinityInBothModes) {
  struct Case {
    const char* text;
    uint64_t nearest, zero;  // float cases in the high word
    int nearest_status, zero_status;
  } cases[] = {
      {"3.4028235e38f", 0x7F7FFFFFull << 32, 0x7F7FFFFFull << 32, 0, 0},
      {"3.4028236e38f", 0x7F800000ull << 32, 0x7F7FFFFFull << 32, 1230, 0},
      {"-3.4028236e38f", 0xFF800000ull << 32, 0xFF7FFFFFull << 32, 1230, 0},
      {"3.5e38f", 0x7F800000ull << 32, 0x7F800000ull << 32, 1230, 1230},
      {"-1e39f", 0xFF800000ull << 32, 0xFF800000ull << 32, 1230, 1230},
      {"1.7976931348623158e308", 0x7FEFFFFFFFFFFFFFull, 0x7FEFFFFFFFFFFFFFull, 0, 0},
      {"1.7976931348623159e308", 0x7FF0000000000000ull, 0x7FEFFFFFFFFFFFFFull, 1230, 0},
      {"-1.7976931348623159e308", 0xFFF0000000000000ull, 0xFFEFFFFFFFFFFFFFull, 1230, 0},
      {"1.8e308", 0x7FF0000000000000ull, 0x7FF0000000000000ull, 1230, 1230},
  };
  rec_.cpu_type = 1;
  rec_.advance_mode = 2;
  for (bool chop : {false, true}) {
    rec_.fpu_type = chop ? 4 | 2 : 4;
    for (const Case& c : cases) {
      int status = 0;
      std::string text = c.text;
      bool single = text.back() == 'f';
      uint64_t got = dbl(c.text, &status);
      EXPECT_EQ(got, chop ? c.zero : c.nearest) << text << (chop ? " toward zero" : " to nearest");
      EXPECT_EQ(status, chop ? c.zero_status : c.nearest_status) << text;
      // wherever the result is finite the host agrees
      if (single ? (got >> 32 & 0x7FFFFFFFu) != 0x7F800000u : (got & 0x7FFFFFFFFFFFFFFFull) != 0x7FF0000000000000ull) {
        std::string bare = single ? text.substr(0, text.size() - 1) : text;
        if (single) EXPECT_EQ(got >> 32, host_single_in(bare, chop)) << text;
        else EXPECT_EQ(got, host_double_in(bare, chop)) << text;
      }
    }
  }
}

TEST_F(Lit, DenormalsAsZeroAndRoundTowardZero) {
  int status = 0;
  rec_.fpu_type = 1;  // denormals treated as zero
  EXPECT_EQ(sgl("1e-40f", &status), 0u);
  EXPECT_EQ(status, 1240);
  EXPECT_EQ(dbl("1e-310", &status), 0u);
  EXPECT_EQ(status, 1240);
  EXPECT_EQ(dbl("2.2250738585072014e-308", &status), 0x0010000000000000ull);
  EXPECT_EQ(status, 0);
  rec_.fpu_type = 1 | 4;  // with the unit on cpu type 2 double denormals stay
  rec_.cpu_type = 2;
  EXPECT_EQ(dbl("1e-310", &status), host_double("1e-310"));
  EXPECT_EQ(status, 0);
  rec_.cpu_type = 1;
  rec_.advance_mode = 2;
  EXPECT_EQ(dbl("1e-310", &status), 0u);
  EXPECT_EQ(status, 1240);

  rec_.fpu_type = 2;  // round toward zero
  rec_.cpu_type = 0;
  rec_.advance_mode = 0;
  EXPECT_EQ(dbl("0.1"), 0x3FB9999999999999ull);
  EXPECT_EQ(sgl("0.1f"), 0x3DCCCCCCu);
  EXPECT_EQ(dbl("1.00000000000000009"), 0x3FF0000000000000ull);  // the 18th digit does not round
  rec_.fpu_type = 2 | 4;  // the unit on cpu type 2 rounds doubles to nearest anyway
  rec_.cpu_type = 2;
  EXPECT_EQ(dbl("0.1"), 0x3FB999999999999Aull);
  EXPECT_EQ(sgl("0.1f"), 0x3DCCCCCCu);
}

TEST_F(Lit, SingleAndDoubleEntries) {
  EXPECT_EQ(lit_double(false, "15000000000000000", 0), 0x3FF8000000000000ull);
  EXPECT_EQ(lit_double(true, "10000000000000000", 2), 0xC059000000000000ull);
  EXPECT_EQ(lit_single(false, "15000000000000000", 0), 0x3FC00000u);
  EXPECT_EQ(lit_single(true, "25000000000000000", -1), 0xBE800000u);
}

TEST_F(Lit, IntegerLiterals) {
  struct Case {
    const char* text;
    int base;
    uint64_t value;
    int used;
    int status;
  } cases[] = {
      {"0x1F", 0, 31, 4, 0},
      {"0X1fUL", 0, 31, 6, 0},
      {"017", 0, 15, 3, 0},
      {"09", 0, 0, 1, 0},  // octal: stops at the 9
      {"0x1F", 16, 31, 4, 0},
      {"zz", 36, 1295, 2, 0},
      {"101", 2, 5, 3, 0},
      {"  -42", 10, (uint64_t)-42, 5, 0},
      {"+7", 10, 7, 2, 0},
      {"12u", 10, 12, 3, 0},
      {"12ull", 10, 12, 5, 0},
      {"12LLu", 10, 12, 5, 0},
      {"12lU", 10, 12, 4, 0},
      {"12uLx", 10, 12, 4, 0},
      {"18446744073709551615", 10, UINT64_MAX, 20, 0},
      {"18446744073709551616", 10, 0, 20, 1100},  // 2^64 wraps to 0
      {"18446744073709551617", 10, 1, 20, 1100},
      {"0xFFFFFFFFFFFFFFFF", 0, UINT64_MAX, 18, 0},
      {"0x10000000000000000", 0, 0, 19, 1100},
      {"-18446744073709551615", 10, 1, 21, 0},
      {"-18446744073709551616", 10, 0x8000000000000000ull, 21, 1100},  // would wrap to 0
      {"-18446744073709551617", 10, 0x8000000000000000ull, 21, 1100},
      {"-0x10000000000000000", 0, 0x8000000000000000ull, 20, 1100},
      {"12", 1, 0, 0, 1200},
      {"12", 37, 0, 0, 1200},
  };
  for (const Case& c : cases) {
    lit_errno = 0;
    const char* end = nullptr;
    EXPECT_EQ(lit_strtoll(c.text, &end, c.base), c.value) << c.text;
    EXPECT_EQ(end - c.text, c.used) << c.text;
    EXPECT_EQ(lit_errno, c.status) << c.text;
  }
}

TEST_F(Lit, FixedPointLiterals) {
  struct Case {
    const char* text;
    uint8_t dsp;
    int16_t code;
    uint32_t fix32;
    uint64_t fix64;
    int status;
  } cases[] = {
      {"0.5r", 0, 0x34, 0x40000000u, 0, 0},
      {".5r", 0, 0x34, 0x40000000u, 0, 0},
      {"0.5R", 0, 0x36, 0x40000000u, 0, 0},
      {"0.1r", 0, 0x34, 0x0CCCu << 16, 0, 0},
      {"0.1R", 0, 0x36, 0x0CCCCCCCu, 0, 0},
      {"0.99999r", 0, 0x34, 0x7FFFu << 16, 0, 0},
      {"1.0r", 0, 0x44, 0, 0x0080000000000000ull, 0},
      {"1.0r", 4, 0x34, 0x7FFF0000u, 0, 0},
      {"1.0R", 4, 0x36, 0x7FFFFFFFu, 0, 0},
      {"1.5r", 4, 0x44, 0, (uint64_t)((1u << 15 | 0x4000u) << 8) << 32, 0},
      {"1.0R", 0, 0x46, 0, (uint64_t)1 << 55, 0},
      {"0.5a", 0, 0x44, 0, (uint64_t)(0x4000u << 8) << 32, 0},
      {"2.25a", 0, 0x44, 0, (uint64_t)((2u << 15 | 0x2000u) << 8) << 32, 0},
      {"0.5A", 0, 0x46, 0, (uint64_t)0x40000000u << 24, 0},
      {"3A", 0, 0x46, 0, (uint64_t)3 << 55, 0},
      {"255.0a", 0, 0x44, 0, (uint64_t)((255u << 15) << 8) << 32, 0},
      {"300.0a", 0, 0x44, 0, (uint64_t)(uint32_t)((300u << 15) << 8) << 32, 1100},
      {"0.12345678901234567890r", 0, 0x34, 0x0FCDu << 16, 0, 1202},
      {"0.123456789012345r", 0, 0x34, 0x0FCDu << 16, 0, 0},
  };
  for (const Case& c : cases) {
    Token t{};
    Token* saved = wd;
    wd = &t;
    rec_.dsp_option = c.dsp;
    lit_errno = 0;
    lit_fixed(c.text);
    wd = saved;
    EXPECT_EQ(t.codc, c.code) << c.text;
    EXPECT_EQ(t.wdfix32, c.fix32) << c.text;
    EXPECT_EQ((uint64_t)t.wdfix64, c.fix64) << c.text;
    EXPECT_EQ(lit_errno, c.status) << c.text;
  }
  Token t{};
  t.codc = 7;
  Token* saved = wd;
  wd = &t;
  lit_fixed("0.5q");  // not a fixed-point suffix: the token stays as it is
  wd = saved;
  EXPECT_EQ(t.codc, 7);
}

TEST(ByteMove, OverlapInEitherDirection) {
  for (int shift : {-3, -1, 0, 1, 3}) {
    unsigned char buf[16], want[16];
    for (int i = 0; i < 16; ++i) buf[i] = want[i] = (unsigned char)(i + 1);
    memmove(want + 4 + shift, want + 4, 8);
    byte_move(buf + 4 + shift, buf + 4, 8);
    EXPECT_EQ(memcmp(buf, want, 16), 0) << shift;
  }
}

}  // namespace
