// Checked arithmetic: the overflow flags of the integer and floating folds,
// the constant-pattern tests, the two-word conversion and the quicksort.
#include "BackMain/checked_arith.h"

#include "cmn/cominf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

TEST(CheckedArith, Int32Operations) {
    struct Case { const char* what; void (*op)(int32_t*, int32_t*, int32_t, int32_t); int32_t a, b; int flag; int32_t result; };
    const Case cases[] = {
        {"add max+1", Ovf_AddInt, INT32_MAX, 1, 1, INT32_MIN},
        {"add", Ovf_AddInt, -5, 3, 0, -2},
        {"sub min-1", Ovf_SubInt, INT32_MIN, 1, 1, INT32_MAX},
        {"sub 0-min", Ovf_SubInt, 0, INT32_MIN, 1, INT32_MIN},
        {"mul 65536*32768", Ovf_MulInt, 65536, 32768, 1, INT32_MIN},
        {"mul 46341*-46340", Ovf_MulInt, 46341, -46340, 0, -2147441940},
        {"div", Ovf_DivInt, -7, 2, 0, -3},
        {"mod", Ovf_ModInt, -7, 2, 0, -1},
        {"shl 1,30", Ovf_ShlInt, 1, 30, 0, 1 << 30},
        {"shl 0,40", Ovf_ShlInt, 0, 40, 0, 0},
        {"shr", Ovf_ShrInt, -8, 33, 0, -4},
    };
    for (const Case& c : cases) {
        int32_t flag = 7, result = 0;
        c.op(&flag, &result, c.a, c.b);
        EXPECT_EQ(flag, c.flag) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
    }
    int32_t flag = 0, result = 99;
    Ovf_DivInt(&flag, &result, INT32_MIN, -1);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(result, 99);  // not written
    Ovf_ModInt(&flag, &result, 5, 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(result, 99);
    Ovf_ShlInt(&flag, &result, 1, 31);
    EXPECT_EQ(flag, 1);
    Ovf_NegInt(&flag, &result, INT32_MIN);
    EXPECT_EQ(flag, 1);
    Ovf_CubeInt(&flag, &result, 1290);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(result, 1290 * 1290 * 1290);
    Ovf_CubeInt(&flag, &result, 1291);
    EXPECT_EQ(flag, 1);
}

TEST(CheckedArith, Powers) {
    struct Case { int32_t a, n; int flag; int32_t result; };
    const Case cases[] = {{2, 31, 1, 0}, {-2, 31, 0, INT32_MIN}, {3, -1, 1, 0}, {1, -5, 0, 1},
                          {0, 3, 0, 0},  {0, -1, 1, 0},          {7, 0, 0, 1},  {3, 19, 0, 1162261467}};
    for (const Case& c : cases) {
        int32_t flag = 0, result = 0;
        Ovf_PowInt(c.a, c.n, &flag, nullptr, &result);
        EXPECT_EQ(flag, c.flag) << c.a << "^" << c.n;
        if (!c.flag) {
            EXPECT_EQ(result, c.result) << c.a << "^" << c.n;
        }
    }
    int32_t flag = 0;
    int64_t r64 = 0;
    Ovf_PowInt64(2, 62, &flag, nullptr, &r64);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(r64, int64_t(1) << 62);
    Ovf_PowInt64(3, 40, &flag, nullptr, &r64);
    EXPECT_EQ(flag, 1);
    double d = 1;
    flag = 0;
    Ovf_PowLong(2.0, INT32_MIN, &flag, nullptr, &d);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(d, 0.0);
    Ovf_PowDoubleInt(2.0, INT64_MIN, &flag, nullptr, &d);
    EXPECT_EQ(d, 0.0);
    Ovf_PowLong(0.0, -1, &flag, nullptr, &d);
    EXPECT_EQ(flag, 1);
    flag = 0;
    Ovf_PowDouble(10.0, 400, &flag, nullptr, &d);
    EXPECT_EQ(flag, 1);
    flag = 0;
    float f = 0;
    Ovf_PowFloat(10.0f, 39, &flag, nullptr, &f);
    EXPECT_EQ(flag, 1);
}

TEST(CheckedArith, RootsAndComplex) {
    int32_t flag = 0;
    double d = 0;
    Ovf_SqrtDouble(-1.0, &flag, nullptr, &d);
    EXPECT_EQ(flag, 1);
    flag = 0;
    Ovf_SqrtLong(4e12, &flag, nullptr, &d);
    EXPECT_EQ(flag, 0);
    EXPECT_DOUBLE_EQ(d, 2e6);
    const double one_i[2] = {1, 1}, zero[2] = {0, 0};
    double r[2];
    Ovf_DivComplexDouble(one_i, zero, &flag, nullptr, r);
    EXPECT_EQ(flag, 1);
    flag = 0;
    const double z[2] = {0, 1};  // i^2 = -1, i^-1 = -i
    Ovf_PowComplexDouble(z, 2, &flag, nullptr, r);
    EXPECT_DOUBLE_EQ(r[0], -1);
    EXPECT_DOUBLE_EQ(r[1], 0);
    Ovf_PowComplexDouble(z, -1, &flag, nullptr, r);
    EXPECT_EQ(flag, 0);
    EXPECT_DOUBLE_EQ(r[0], 0);
    EXPECT_DOUBLE_EQ(r[1], -1);
    Ovf_PowComplexDouble(zero, -1, &flag, nullptr, r);
    EXPECT_EQ(flag, 1);
    flag = 0;
    const double three_four[2] = {3, 4};
    Ovf_AbsComplexDouble(three_four, &flag, nullptr, &d);
    EXPECT_DOUBLE_EQ(d, 5);
}

TEST(CheckedArith, PatternsAndConversion) {
    EXPECT_EQ(IsInfFloat(0xFF800000u), -1);
    EXPECT_EQ(IsInfFloat(0x7F800000u), 1);
    EXPECT_EQ(IsNaNFloat(0x7FC00000u), 1);
    EXPECT_EQ(IsNaNDouble(1, 0x7FF00000u), 1);
    EXPECT_EQ(IsInfDouble(0, 0xFFF00000u), -1);
    EXPECT_EQ(IsNaNDouble(0, 0x7FF00000u), 0);
    auto convert = [](uint64_t v) {
        uint32_t w[2] = {static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v)};
        return Int64ToDouble(w);
    };
    EXPECT_EQ(convert(1), 1.0);
    EXPECT_EQ(convert(0), 0.0);
    EXPECT_EQ(convert((1ull << 54) + 2), std::ldexp(1.0, 54));
    EXPECT_EQ(convert((1ull << 54) + 3), std::ldexp(1.0, 54) + 4);
    EXPECT_EQ(convert(1ull << 63), -std::ldexp(1.0, 63));
    EXPECT_EQ(convert(static_cast<uint64_t>(-12345)), -12345.0);
    EXPECT_EQ(convert(UINT64_C(0x1FFFFFFFFFFFFF)), 9007199254740991.0);
}

TEST(CheckedArith, QuickSortOrdersAnyInput) {
    auto less = [](const void* p, const void* q) {
        int a = *static_cast<const int*>(p), b = *static_cast<const int*>(q);
        return a < b ? -1 : a > b;
    };
    std::mt19937 random(3);
    for (size_t n : {0u, 1u, 2u, 3u, 10u, 1000u}) {
        for (int round = 0; round < 20; ++round) {
            std::vector<int> v(n);
            for (int& x : v) x = static_cast<int>(random() % (round % 2 ? 5 : 1000));
            std::vector<int> expected = v;
            std::sort(expected.begin(), expected.end());
            QuickSort(v.data(), v.size(), sizeof(int), less);
            EXPECT_EQ(v, expected);
        }
    }
}

TEST(CheckedArith, FullPath) {
    char buffer[260];
    ASSERT_NE(File_FullPath252("a/b.c", buffer), nullptr);
    EXPECT_EQ(buffer[0], '/');
    std::string long_name(300, 'x');
    EXPECT_EQ(File_FullPath252(long_name.c_str(), buffer), nullptr);
}

/* Host models of the target conversions: the host converts with round to
 * nearest even, as the target does by default (no COMINF record loaded). */
uint32_t FloatBits(float f) { uint32_t w; std::memcpy(&w, &f, 4); return w; }
void DoubleCell(double d, uint32_t cell[2]) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    cell[0] = uint32_t(b >> 32);
    cell[1] = uint32_t(b);
}
/* The low 32 bits of the truncated value, 0 below 1 or past the window. */
int32_t HostToInt(double x, double window) {
    double t = std::trunc(std::fabs(x));
    if (t < 1.0 || t >= window) return 0;
    uint32_t bits = uint32_t(std::fmod(t, 4294967296.0));
    return int32_t(x < 0 ? 0u - bits : bits);
}

TEST(CheckedArith, IntegerToFloatingAgainstTheHost) {
    std::vector<uint32_t> values = {0u, 1u, 2u, 3u, 255u, 256u, 0x7FFFFFu, 0xFFFFFFu, 0x1000000u, 0x1000001u,
                                    0x1000002u, 0x1000003u, 0x7FFFFFBFu, 0x7FFFFFC0u, 0x7FFFFFFFu, 0x80000000u,
                                    0x80000001u, 0xFFFFFF7Fu, 0xFFFFFF80u, 0xFFFFFFFFu};
    std::mt19937 gen(7);
    for (int i = 0; i < 2000; ++i) values.push_back(uint32_t(gen()) >> (i % 32));
    for (uint32_t u : values) {
        uint32_t f = 1, d[2] = {1, 1}, want_d[2];
        EXPECT_EQ(FP_UIntToFloat(&u, &f), float(u) == double(u) ? CNS_OK : CNS_INEXACT) << u;
        EXPECT_EQ(f, FloatBits(float(u))) << u;
        EXPECT_EQ(FP_UIntToDouble(&u, d), CNS_OK);
        DoubleCell(double(u), want_d);
        EXPECT_TRUE(d[0] == want_d[0] && d[1] == want_d[1]) << u;
        const int32_t v = int32_t(u);
        EXPECT_EQ(FP_IntToFloat(&v, &f), float(v) == double(v) ? CNS_OK : CNS_INEXACT) << v;
        EXPECT_EQ(f, FloatBits(float(v))) << v;
        EXPECT_EQ(FP_IntToDouble(&v, d), CNS_OK);
        DoubleCell(double(v), want_d);
        EXPECT_TRUE(d[0] == want_d[0] && d[1] == want_d[1]) << v;
    }
}

TEST(CheckedArith, FloatingToIntegerAgainstTheHost) {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> values = {0.0, -0.0, 0.5, -0.999, 1.0, -1.5, 2.75, 16777215.0, 2147483647.0,
                                  2147483648.0, -2147483648.0, 4294967295.0, 4294967296.0 + 7.0,
                                  -6442450944.0, 1e15 + 3.0, 0x1p54 + 0x1p33, 0x1p55, 0x1p63 + 0x1p40,
                                  0x1p83 + 0x1p31, 0x1p84, 1e300, 1e-310, 1e-40};
    std::mt19937 gen(11);
    for (int i = 0; i < 2000; ++i)
        values.push_back(std::ldexp(double(int32_t(gen())) * 4294967296.0 + gen(), int(gen() % 80) - 60));
    for (double x : values) {
        uint32_t cell[2];
        DoubleCell(x, cell);
        int32_t r = 99;
        EXPECT_EQ(FP_DoubleToInt(cell, &r), CNS_OK);
        EXPECT_EQ(r, HostToInt(x, 0x1p84)) << x;
        const float f = float(x);
        if (std::isinf(f)) continue;
        const uint32_t w = FloatBits(f);
        r = 99;
        EXPECT_EQ(FP_FloatToInt(&w, &r), CNS_OK);
        EXPECT_EQ(r, HostToInt(f, 0x1p55)) << f;
        uint32_t u = 0;
        FP_FloatToUInt(&w, &u);
        EXPECT_EQ(u, uint32_t(r));
    }
    /* infinity and NaN cannot become integers */
    struct Special { uint32_t hi, lo; } specials[] = {{0x7FF00000u, 0}, {0xFFF00000u, 0}, {0x7FF00000u, 1}};
    for (const Special& s : specials) {
        uint32_t cell[2] = {s.hi, s.lo}, u = 5;
        int32_t r = 5;
        EXPECT_EQ(FP_DoubleToInt(cell, &r), CNS_INVALID);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(FP_DoubleToUInt(cell, &u), CNS_INVALID);
        EXPECT_EQ(u, 0u);
    }
    const uint32_t float_specials[] = {FloatBits(float(inf)), FloatBits(float(-inf)), 0x7F800001u};
    for (uint32_t w : float_specials) {
        int32_t r = 5;
        EXPECT_EQ(FP_FloatToInt(&w, &r), CNS_INVALID);
        EXPECT_EQ(r, 0);
    }
}

TEST(CheckedArith, ConversionsFollowTheTargetRounding) {
    COMINF* record = Cominf_New();
    record->fpu_type = 2; /* round toward zero */
    const uint32_t u = 0x1000003u;
    uint32_t f = 0;
    EXPECT_EQ(FP_UIntToFloat(&u, &f), CNS_INEXACT);
    EXPECT_EQ(f, FloatBits(16777218.0f));
    const int32_t v = -0x1000003;
    EXPECT_EQ(FP_IntToFloat(&v, &f), CNS_INEXACT);
    EXPECT_EQ(f, FloatBits(-16777218.0f));
    Cominf_Free(record);
    EXPECT_EQ(FP_UIntToFloat(&u, &f), CNS_INEXACT);
    EXPECT_EQ(f, FloatBits(16777220.0f));
}

TEST(CheckedArith, PowersOfTwoAreTheValuesOfOneBit) {
  struct Case {
    uint64_t v;
    bool power;
  } const cases[] = {
      {0, false}, {1, true}, {2, true}, {3, false}, {6, false}, {256, true}, {257, false},
      {0x80000000u, true}, {0xFFFFFFFFu, false}, {uint64_t(1) << 63, true}, {~uint64_t(0), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPowerOfTwo(c.v), c.power) << c.v;
  /* the same as counting the bits of each small value */
  for (uint64_t v = 0; v < 4096; ++v) EXPECT_EQ(IsPowerOfTwo(v), __builtin_popcountll(v) == 1) << v;
}

}  // namespace
