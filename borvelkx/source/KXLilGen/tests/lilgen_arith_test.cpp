/* The arithmetic of the LIL utilities checked against independent answers:
 * division magic numbers against host division, bit ranges and exponent tests
 * against their definitions, bit-field keep masks against masks written out. */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "KXLilGen/lil_gen.h"

namespace {

// Divides by multiplying with m, keeping the high word, correcting, shifting and rounding toward
// zero. For n = 100, d = 7, m = 0x92492493 and s = 2, the high word is -43, adding n gives 57, and
// 57 >> 2 is 14.
int32_t signed_quotient(int32_t n, int32_t d, int32_t m, int32_t s)
{
    int32_t q = (int32_t)(((int64_t)m * n) >> 32);
    // A multiplier whose sign differs from the divisor's has wrapped by 2^32, which costs the high
    // word one n; this puts it back. The high word and the correction pull in opposite directions,
    // so the result stays within 32 bits.
    if (d > 0 && m < 0)
        q += n;
    if (d < 0 && m > 0)
        q -= n;
    q >>= s;
    // The shift rounds down while C++ division truncates, so a negative quotient needs one more.
    // For -100 / 7 the shift gives -15 and this makes it -14.
    q += (int32_t)((uint32_t)q >> 31);
    return q;
}

// With add set, the real multiplier is 2^32 + m, one bit too wide for a word. For n = 100 and d =
// 7 the high word is 14, t is 57, and 57 >> 2 is 14.
uint32_t unsigned_quotient(uint32_t n, uint32_t m, int32_t s, int32_t add)
{
    uint32_t q = (uint32_t)(((uint64_t)m * n) >> 32);
    if (!add)
        return q >> s;
    // Computes (n + q) / 2 without the carry that n + q could lose. One shift is already spent
    // here, so s must be at least 1 when add is set.
    const uint32_t t = ((n - q) >> 1) + q;
    return t >> (s - 1);
}

// Collects dividends where a wrong multiplier shows first: around d and 2d, at the sign boundary
// and near the top of the range. Sums that wrap for a large d are still valid dividends, but d
// itself must not be 0.
std::vector<uint32_t> dividends(uint32_t d, std::mt19937& rng)
{
    std::vector<uint32_t> v = {0u, 1u, 2u, d - 1, d, d + 1, 2 * d - 1, 2 * d, 0x7FFFFFFFu, 0x80000000u,
                               0x80000001u, 0xFFFFFFFFu, 0xFFFFFFFEu, 0x7FFFFFFFu - d, 0xFFFFFFFFu - d};
    // k * d is the largest multiple that fits, and the value just below it must give k - 1. For d
    // = 7 these are 4294967292 and 4294967291.
    const uint32_t k = 0xFFFFFFFFu / d;
    v.push_back(k * d);
    v.push_back(k * d - 1);
    v.push_back((k / 2) * d - 1);
    for (int i = 0; i < 8; i++)
        v.push_back(rng());
    return v;
}

// A failing ASSERT leaves only this helper, so callers have to check HasFatalFailure to stop their
// own loops.
void check_signed(int32_t d, std::mt19937& rng)
{
    int32_t m = 0, s = 0;
    ASSERT_TRUE(lilSignedDivMagic(d, &m, &s)) << d;
    ASSERT_GE(s, 0) << d;
    // Widening to 64 bits before negating lets the magnitude of a negative divisor be formed
    // without overflow.
    for (uint32_t bits : dividends((uint32_t)(d < 0 ? -(int64_t)d : d), rng)) {
        const int32_t n = (int32_t)bits;
        // This quotient does not fit in int32_t, so the host division would be undefined.
        if (n == INT32_MIN && d == -1)
            continue;
        ASSERT_EQ(signed_quotient(n, d, m, s), n / d) << n << " / " << d;
    }
}

void check_unsigned(uint32_t d, std::mt19937& rng)
{
    uint32_t m = 0;
    int32_t s = 0, add = 0;
    ASSERT_TRUE(lilUnsignedDivMagic(d, &m, &s, &add)) << d;
    for (uint32_t n : dividends(d, rng))
        ASSERT_EQ(unsigned_quotient(n, m, s, add), n / d) << n << " / " << d;
}

} // namespace

TEST(LilGenDivMagic, KnownValues)
{
    struct Case {
        int32_t d;
        uint32_t m;
        int32_t s;
    };
    // For 3 the multiplier times the divisor is 2^32 + 2, so no shift is needed. The multiplier
    // for -7 is the negation of the one for 7.
    const Case signed_cases[] = {{7, 0x92492493u, 2}, {3, 0x55555556u, 0}, {-7, 0x6DB6DB6Du, 2}};
    for (const Case& c : signed_cases) {
        // Starting s at -1 exposes a call that reports success without storing a shift, since 0 is
        // a real answer for 3.
        int32_t m = 0, s = -1;
        ASSERT_TRUE(lilSignedDivMagic(c.d, &m, &s));
        EXPECT_EQ((uint32_t)m, c.m) << c.d;
        EXPECT_EQ(s, c.s) << c.d;
    }
    struct UCase {
        uint32_t d, m;
        int32_t s, add;
    };
    const UCase unsigned_cases[] = {{7, 0x24924925u, 3, 1}, {10, 0xCCCCCCCDu, 3, 0}};
    for (const UCase& c : unsigned_cases) {
        uint32_t m = 0;
        int32_t s = -1, add = -1;
        ASSERT_TRUE(lilUnsignedDivMagic(c.d, &m, &s, &add));
        EXPECT_EQ(m, c.m) << c.d;
        EXPECT_EQ(s, c.s) << c.d;
        EXPECT_EQ(add, c.add) << c.d;
    }
}

TEST(LilGenDivMagic, RefusesDivisorsWithoutMagic)
{
    int32_t m = 0, s = 0, add = 0;
    uint32_t um = 0;
    for (int32_t d : {-1, 0, 1})
        EXPECT_FALSE(lilSignedDivMagic(d, &m, &s)) << d;
    EXPECT_FALSE(lilSignedDivMagic(7, nullptr, &s));
    EXPECT_FALSE(lilSignedDivMagic(7, &m, nullptr));
    EXPECT_FALSE(lilUnsignedDivMagic(0, &um, &s, &add));
    EXPECT_FALSE(lilUnsignedDivMagic(7, &um, &s, nullptr));
}

TEST(LilGenDivMagic, MatchesHostDivisionForEverySmallDivisor)
{
    // A fixed seed makes the random dividends, and so any failure, repeatable.
    std::mt19937 rng(37);
    for (int32_t d = 2; d <= 65536; d++) {
        check_signed(d, rng);
        check_signed(-d, rng);
        check_unsigned((uint32_t)d, rng);
        if (testing::Test::HasFatalFailure())
            return;
    }
}

TEST(LilGenDivMagic, MatchesHostDivisionForSampledWordDivisors)
{
    std::mt19937 rng(3701);
    std::vector<uint32_t> divisors = {0x7FFFFFFFu, 0x80000000u, 0x80000001u, 0xFFFFFFFFu, 0xFFFFFFFEu,
                                      0x10000u * 3, 1000000007u, 0x40000000u, 0x55555555u, 0xAAAAAAABu};
    // Setting bit 17 keeps each sampled divisor at 131072 or more, beyond the range covered by the
    // exhaustive test.
    for (int i = 0; i < 3000; i++)
        divisors.push_back(rng() | 0x20000u);
    for (uint32_t d : divisors) {
        check_unsigned(d, rng);
        const int32_t sd = (int32_t)d;
        // The same bits are tried as a signed divisor, leaving out -1, 0 and 1, which have no
        // magic number, and INT32_MIN.
        if (sd != -1 && sd != 0 && sd != 1 && sd != INT32_MIN)
            check_signed(sd, rng);
        if (sd > 1)
            check_signed(-sd, rng);
        if (testing::Test::HasFatalFailure())
            return;
    }
}

TEST(LilGenRanges, BitRange)
{
    struct Case {
        int32_t value, bits;
        bool is_unsigned, expected;
    };
    // Widths outside 1 to 32 give false for whatever value. One signed bit holds just -1 and 0,
    // and 31 signed bits reach down to -1073741824. A negative value never fits an unsigned range,
    // even at 32 bits.
    const Case cases[] = {
        {-1, 32, true, false},      {2147483647, 32, true, true}, {-128, 8, false, true}, {128, 8, false, false},
        {127, 8, false, true},      {-129, 8, false, false},      {255, 8, true, true},   {256, 8, true, false},
        {0, 1, true, true},         {1, 1, true, true},           {2, 1, true, false},    {-1, 1, false, true},
        {0, 1, false, true},        {1, 1, false, false},         {5, 0, true, false},    {5, 33, false, false},
        {0, 0, false, false},       {INT32_MIN, 32, false, true}, {INT32_MAX, 32, false, true},
        {INT32_MIN, 31, false, false}, {-1073741824, 31, false, true}, {4095, 12, true, true}, {4096, 12, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lilIsInBitRange(c.value, c.bits, c.is_unsigned), c.expected)
            << c.value << " in " << c.bits << (c.is_unsigned ? " unsigned" : " signed");
    EXPECT_TRUE(lilIsImm8(-128, false));
    EXPECT_FALSE(lilIsImm8(-1, true));
    EXPECT_TRUE(lilIsImm8(255, true));
    EXPECT_FALSE(lilIsImm8(128, false));
}

TEST(LilGenRanges, ExponentTests)
{
    for (int32_t k = 0; k <= 30; k++)
        EXPECT_EQ(lilLog2OfPow2(1 << k), k);
    for (int32_t v : {0, -1, 3, 12, 1000, INT32_MIN, INT32_MAX})
        EXPECT_EQ(lilLog2OfPow2(v), -1) << v;
    EXPECT_EQ(lilLog2OfPow2(1024), 10);
    // The 64-bit shift lets k reach 31, where the mask is INT32_MAX.
    for (int32_t k = 1; k <= 31; k++)
        EXPECT_EQ(lilGetMaskBits((int32_t)((1ull << k) - 1)), k);
    for (int32_t v : {0, 2, 6, 254, -1 - 0x40000000})
        EXPECT_EQ(lilGetMaskBits(v), -1) << v;
    EXPECT_EQ(lilGetMaskBits(255), 8);
    for (int32_t k = 1; k <= 30; k++)
        EXPECT_EQ(lilGetPow2Plus1Bits((1 << k) + 1), k);
    // 2 equals 2^0 + 1 but is refused, since the exponent starts at 1; 0x80000001 is refused as a
    // negative value.
    for (int32_t v : {0, 1, 2, 4, 10, -3, (int32_t)0x80000001u})
        EXPECT_EQ(lilGetPow2Plus1Bits(v), -1) << v;
    EXPECT_EQ(lilGetPow2Plus1Bits(9), 3);
}

TEST(LilGenBitField, KeepMasks)
{
    /* bit 0 of the position is the unit's most significant bit */
    struct Case {
        int32_t position, width, attr;
        uint32_t mask;
    };
    // Attributes 1 and 2 select an 8-bit unit, 3 and 4 a 16-bit one, 5 and 6 a 32-bit one. The
    // position counts within the unit, so 10 in a byte acts as 2 and gives 0xC7 again. Position 4
    // with width 4 in 16 bits clears 0x0F00, leaving 0xF0FF.
    const Case cases[] = {
        {2, 3, 1, 0xC7u},       /* 11000111: two high and three low bits kept */
        {0, 8, 2, 0x00u},       {0, 1, 2, 0x7Fu},        {7, 1, 1, 0xFEu},       {10, 3, 2, 0xC7u},
        {0, 16, 4, 0x0000u},    {4, 4, 3, 0xF0FFu},      {15, 1, 4, 0xFFFEu},    {0, 1, 3, 0x7FFFu},
        {0, 32, 6, 0x00000000u}, {0, 1, 5, 0x7FFFFFFFu}, {31, 1, 6, 0xFFFFFFFEu}, {8, 8, 5, 0xFF00FFFFu},
        {3, 5, 6, 0xE0FFFFFFu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lilBitFieldKeepMask(c.position, c.width, c.attr), c.mask)
            << c.position << "," << c.width << " attr " << c.attr;
}
