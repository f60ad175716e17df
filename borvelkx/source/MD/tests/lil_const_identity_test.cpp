/* LIL constant identity: values that a split constant's low part absorbs are
 * the same, and the hashing key of an IMMEDIATE. */
#include <gtest/gtest.h>

#include "BBlock/tests/ir_fixture.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"

namespace {

struct LilConstIdentity : IrFixture {
    ILNode* imm(int64_t v, int32_t t, bool wide)
    {
        ILNode* n = lilMakeImmediate((uint32_t)(uint64_t)v, (uint32_t)((uint64_t)v >> 32));
        IL_SetHeader(n, (IL_Header(n) & ~(0x7FFu << 10)) | ((uint32_t)t << 10) | ((wide ? 3u : 0u) << 16));
        return n;
    }
};

TEST_F(LilConstIdentity, WideValuesRoundToTheirHighPart)
{
    struct Case {
        int32_t t;
        bool wide;
        int64_t a, b;
        bool same;
    } cases[] = {
        {0, true, 16384, 24575, true},   {0, true, 16384, 24576, false}, {0, false, 16384, 24575, false},
        {0, false, -5, -5, true},        {3, true, 4096, 12287, true},   {3, true, 4096, 12288, false},
        {3, true, 4095, 4096, false},    {3, false, 4096, 12287, false}, {0, true, -16384, -16384, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isSameLilNode(imm(c.a, c.t, c.wide), imm(c.b, c.t, c.wide)), c.same)
            << "t " << c.t << (c.wide ? " wide " : " ") << c.a << " and " << c.b;
}

TEST_F(LilConstIdentity, HeadersAndKindsDecide)
{
    /* a different t or width is another value, whatever the words say */
    EXPECT_FALSE(isSameLilNode(imm(8, 0, false), imm(8, 3, false)));
    EXPECT_FALSE(isSameLilNode(imm(8, 0, true), imm(8, 0, false)));
    /* the node kinds are not compared: a LIL_TEMP with an IMMEDIATE's header
     * bits and words is the same value */
    ILNode* a = imm(77, 0, false);
    ILNode* b = IL_NewNode(IL_LIL_TEMP);
    IL_SetHeader(b, (IL_Header(a) & ~0x3FFu) | IL_LIL_TEMP);
    IL_SetWord(b, LIL_WORD_IMMEDIATE_VALUE, IL_Word(a, LIL_WORD_IMMEDIATE_VALUE));
    IL_SetWord(b, LIL_WORD_IMMEDIATE_FLAGS, IL_Word(a, LIL_WORD_IMMEDIATE_FLAGS));
    EXPECT_TRUE(isSameLilNode(a, b));
    /* t 8: only the word after the value counts */
    ILNode* c = imm(1, 8, false);
    ILNode* d = imm(2, 8, false);
    EXPECT_TRUE(isSameLilNode(c, d));
    IL_SetWord(d, LIL_WORD_IMMEDIATE_FLAGS, IL_Word(c, LIL_WORD_IMMEDIATE_FLAGS) ^ 0x100);
    EXPECT_FALSE(isSameLilNode(c, d));
}

TEST_F(LilConstIdentity, ImmediateKeys)
{
    EXPECT_EQ(ImmediateKey(imm(16384, 0, true)), 8u);
    EXPECT_EQ(ImmediateKey(imm(24575, 0, true)), 8u);
    EXPECT_EQ(ImmediateKey(imm(24576, 0, true)), 16u);
    EXPECT_EQ(ImmediateKey(imm(1234, 0, false)), 1234u);
    EXPECT_EQ(ImmediateKey(imm(4096, 3, true)), 8192u);
    EXPECT_EQ(ImmediateKey(imm(12287, 3, true)), 8192u);
    EXPECT_EQ(ImmediateKey(imm(-1, 3, false)), 0xFFFFFFFFu);
}

} // namespace
