// Byte order routines and 64-bit address values.
#include <gtest/gtest.h>

#include "CM/cm_endian.h"
#include "CM/tests/rb_test_util.h"

// Checks the byte order routines, the hex parsers and the 64-bit address values against fixed
// numbers. Order code 1 takes the lowest byte first and 2 the highest byte first. The 64-bit
// values keep a sign flag beside a magnitude split into a high and a low word, so tests look at
// these fields separately. Within a test, values carry over from step to step, so the order of the
// steps matters.
class CMEndianTest : public RBTest {};

TEST_F(CMEndianTest, GetAndSetInBothOrders) {
    const uint8_t bytes[4] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(cm_get4(bytes, 1), 0x78563412u);
    EXPECT_EQ(cm_get4(bytes, 2), 0x12345678u);
    EXPECT_EQ(cm_get3(bytes, 1), 0x563412u);
    EXPECT_EQ(cm_get3(bytes, 2), 0x123456u);
    EXPECT_EQ(cm_get2(bytes + 1, 1), 0x5634);
    EXPECT_EQ(cm_get2(bytes + 1, 2), 0x3456);
    uint8_t out[5] = {0, 0, 0, 0, 0};
    cm_set4(out + 1, 0xA1B2C3D4, 1);  // unaligned
    EXPECT_EQ(out[1], 0xD4);
    EXPECT_EQ(out[4], 0xA1);
    // Bytes 1 to 4 still hold D4 C3 B2 A1 here; the three-byte write replaces bytes 0 to 2 with 0A
    // BC DE.
    cm_set3(out, 0x0ABCDE, 2);
    EXPECT_EQ(out[0], 0x0A);
    EXPECT_EQ(out[2], 0xDE);
    cm_set2(out, 0x1234, 1);
    EXPECT_EQ(out[0], 0x34);
    EXPECT_EQ(cm_getDefaultEndian(), 2);
    EXPECT_EQ(cm_get4WithDefaultEndian(bytes), 0x12345678u);
}

TEST_F(CMEndianTest, IllegalOrderIsInternalError) {
    const uint8_t bytes[2] = {1, 2};
    testing::internal::CaptureStdout();
    // Stays -1 if nothing is thrown, so a missing exit fails the comparison with 1.
    int code = -1;
    try {
        cm_get2(bytes, 0);
    } catch (const RBExit& e) {
        code = e.m_code;
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 1);
    EXPECT_NE(out.find("** L4000 (-) Internal error : (1012)"), std::string::npos) << out;
    EXPECT_NE(out.find("(cm_get2)"), std::string::npos);
}

TEST_F(CMEndianTest, HexParsing) {
    struct Case { std::string text; int result; uint32_t low; uint8_t sign; };
    // The minus sign uses up one of the sixteen places: sixteen digits alone give 0, but "-" and
    // sixteen ones give -2. Leading zeros are free only without a sign. On -2 the low word still
    // holds the last eight digits.
    const Case cases[] = {
        {std::string(20, '0') + "1", 0, 1, 0},
        {"-" + std::string(16, '0') + "1", -2, 1, 1},
        {std::string(16, 'f'), 0, 0xFFFFFFFF, 0},
        {"1" + std::string(16, 'f'), -2, 0xFFFFFFFF, 0},
        {"12g", -1, 0, 0},
        {"-FF", 0, 0xFF, 1},
        {"-" + std::string(16, '1'), -2, 0x11111111, 1},
        {"", 0, 0, 0},
    };
    for (const Case& c : cases) {
        CMValue64 v;
        EXPECT_EQ(v.fromHexString(CMString(c.text.c_str())), c.result) << c.text;
        EXPECT_EQ(v.m_low, c.low) << c.text;
        EXPECT_EQ(v.m_sign, c.sign) << c.text;
    }
    uint32_t out = 9;
    EXPECT_EQ(cm_parseHexValue(CMString("ff"), out), 0);
    EXPECT_EQ(out, 0xFFu);
    EXPECT_EQ(cm_parseHexValue(CMString(""), out), 1);
    EXPECT_EQ(cm_parseHexValue(CMString("123456789"), out), 2);
    EXPECT_EQ(cm_parseHexValue(CMString("zz"), out), 3);
    EXPECT_EQ(cm_parseHexValue(CMString("-1"), out), 4);
    // The one successful call left 0xFF in out, so the 0 shows that a failing call clears it.
    EXPECT_EQ(out, 0u);
}

TEST_F(CMEndianTest, SignedArithmeticAndFormatting) {
    CMValue64 a(5);
    a -= CMValue64(7);
    EXPECT_EQ(a.m_sign, 1);
    EXPECT_EQ(a.m_low, 2u);
    CMValue64 b(-2);
    b += CMValue64(2);
    // -2 + 2 must drop the sign flag, as a zero with the flag set would be a second form of zero.
    EXPECT_EQ(b.m_sign, 0);
    EXPECT_EQ(b.m_low, 0u);
    EXPECT_STREQ(CMValue64(-255).toHexString().c_str(), "-ff");
    EXPECT_STREQ(CMValue64(0).toHexString().c_str(), "");
    CMValue64 big(0, 0, 0xFFFFFFFF);
    big += CMValue64(1);  // carry into the high word
    EXPECT_EQ(big.m_high, 1u);
    EXPECT_EQ(big.m_low, 0u);
    EXPECT_TRUE(big.isAbove32Bits());
    big -= CMValue64(1);  // borrow back
    EXPECT_EQ(big.m_high, 0u);
    EXPECT_EQ(big.m_low, 0xFFFFFFFFu);
    CMValue64 s(0, 0x1, 0x80000000);
    // A C++ shift by the full width of the operand is undefined, so counts of 32 and 64 need
    // results of their own.
    EXPECT_EQ((s >> 64).m_low, 0u);
    EXPECT_EQ((s >> 32).m_low, 1u);
    EXPECT_EQ((s >> 4).m_low, 0x18000000u);
    CMValue64 l(0, 0, 0x1234);
    l <<= 32;
    EXPECT_EQ(l.m_high, 0x1234u);
    EXPECT_EQ(l.m_low, 0u);
    // With equal negative signs the larger magnitude is the smaller value.
    EXPECT_TRUE(CMValue64(-3) < CMValue64(-2));
    EXPECT_TRUE(CMValue64(-3) < CMValue64(1));
    EXPECT_TRUE(CMValue64(4) > CMValue64(3));
    EXPECT_EQ(CMValue64(-7).toLong(), -7);
    CMUValue64 u(0xFFFFFFFF);
    u += CMUValue64(1);
    EXPECT_EQ(u.m_high, 1u);
    u -= CMUValue64(2);
    EXPECT_EQ(u, CMUValue64(0, 0xFFFFFFFE));
}
