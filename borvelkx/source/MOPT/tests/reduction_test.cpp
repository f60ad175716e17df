/* The constants the reduction builds, its register estimate's reference
 * weight and the index-form rewrites, on trees built by hand. */
#include "BBlock/tests/ir_fixture.h"
#include "ConstFold/calculate.h"
#include "MOPT/REDUC/reduction.h"
#include "MOPT/index_form.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/par_const.h"
#include "ANALYZE/LOOP/loop_dump.h"

namespace {

// Checks integer constant nodes, the reference-count threshold and the rewrites between index,
// merged and indirect forms of an element access. The builders hang an access under an assignment,
// because changeIndexToIndirect may put a different node in its place and the tests then read the
// result from operand 2 of the statement. The merge and unmerge tests share the global
// indexRewriteCount and set it to zero before they count. The fixture restores the one option that
// a test here changes through it.
struct IndexFormTest : IrFixture {
    int32_t saved_unmerge_const = 0;
    void SetUp() override
    {
        IrFixture::SetUp();
        saved_unmerge_const = opt_mopt_unmerge_scale_index_add_for_const;
    }
    void TearDown() override
    {
        opt_mopt_unmerge_scale_index_add_for_const = saved_unmerge_const;
        IrFixture::TearDown();
    }
    static ILNode* typed(int kind, int32_t code)
    {
        ILNode* n = IL_NewNode(kind);
        TypePair t{0, 0};
        t.TypeCode = (uint32_t)Attr_FromAttrCode(&t.Attribute, code);
        // The pointer flag is or-ed in here, so a node built for ATTR_POINTER carries it whatever
        // the conversion returned.
        if (code == ATTR_POINTER)
            t.TypeCode |= TYPECODE_IS_POINTER;
        IL_SetNodeType(n, t.Attribute, t.TypeCode);
        return n;
    }
    static ILNode* var(int number, int32_t code = ATTR_SIGNED_INT_4)
    {
        ILNode* n = typed(IL_TEMP, code);
        IL_SetWord32(n, IL_WORD_TEMP, number);
        return n;
    }
    // Links parent and child in both directions. A null child empties the operand and has no
    // parent link to set, which is how an access without an index is built.
    static void set(ILNode* n, int i, ILNode* c)
    {
        IL_SetOp(n, i, c);
        if (c)
            IL_SetParent(c, n);
    }
    /* An int element access kind(base, index) of scale and displacement,
     * hung under t99 = ... so that it can be replaced. */
    static ILNode* access(int kind, ILNode* base, ILNode* index, int32_t scale, int32_t displacement)
    {
        ILNode* x = typed(kind, ATTR_SIGNED_INT_4);
        set(x, 1, base);
        set(x, 2, index);
        // The scale argument counts for IL_SCALE_INDEX alone; any other kind gets 4 in this word,
        // so the 1 passed for a byte index has no effect.
        IL_SetWord32(x, 3, kind == IL_SCALE_INDEX ? scale : 4);
        IL_SetWord32(x, IL_WORD_BYTE, displacement);
        ILNode* s = IL_NewNode(IL_ASSIGN);
        set(s, 1, var(99));
        set(s, 2, x);
        return x;
    }
    static ILNode* pointer_sum(ILNode* base, ILNode* addend)
    {
        ILNode* n = typed(IL_ADD, ATTR_POINTER);
        set(n, 1, base);
        set(n, 2, addend);
        return n;
    }
    static ILNode* statement_value(ILNode* x)
    {
        ILNode* s = IL_Parent(x);
        return s ? s : x;
    }
};

TEST_F(IndexFormTest, IntConstantsTakeTheTypeAndWrapToItsWidth)
{
    // The value is cut to the width of the type and read back with a sign. 0x100000005 keeps its
    // low 32 bits and gives 5, 0xFFFFFFFF gives -1, and 300 in one byte gives 300 - 256 = 44. The
    // two-byte unsigned case reads back as 70000 - 65536 = 4464, and 1 << 40 fits in eight bytes
    // unchanged.
    struct Case {
        int64_t value;
        int32_t code;
        int64_t expected;
    } const cases[] = {
        {12, ATTR_SIGNED_INT_4, 12},
        {-20, ATTR_SIGNED_INT_4, -20},
        {(int64_t)0x100000005, ATTR_SIGNED_INT_4, 5},
        {0xFFFFFFFF, ATTR_SIGNED_INT_4, -1},
        {70000, ATTR_UNSIGNED_INT_2, 70000 - 65536},
        {300, ATTR_SIGNED_INT_1, 44},
        {(int64_t)1 << 40, ATTR_SIGNED_INT_8, (int64_t)1 << 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ILNode* k = Par_MakeIntConstNode(c.value, c.code);
        ASSERT_EQ(IL_Kind(k), IL_CONST);
        EXPECT_EQ(NodeAttrCode(k), c.code);
        EXPECT_EQ(GetInt8ValueOfConst(k), c.expected);
    }
}

using IndexFormDeathTest = IndexFormTest;

TEST_F(IndexFormDeathTest, AFloatingCodeIsAnInternalError)
{
    // EXPECT_DEATH runs the call in a child process, so the test program itself goes on. The empty
    // pattern accepts any message; what counts is that the call ends the process.
    EXPECT_DEATH(Par_MakeIntConstNode(1, ATTR_FLOAT_8), "");
}

TEST(ReductionEstimate, AVariableReadMoreThanTheWeightIsCounted)
{
    // This test has no fixture, so it saves the weight and restores it at its end.
    const double saved = opt_mopt_ref_weight;
    opt_mopt_ref_weight = 2.0;
    EXPECT_FALSE(IsCountedReferenceCount(1));
    // The comparison is strict: a count equal to the weight 2.0 is not counted, while 3 is.
    EXPECT_FALSE(IsCountedReferenceCount(2));
    EXPECT_TRUE(IsCountedReferenceCount(3));
    opt_mopt_ref_weight = 0.5;
    EXPECT_TRUE(IsCountedReferenceCount(1));
    opt_mopt_ref_weight = saved;
}

TEST_F(IndexFormTest, AConstantByteIndexBecomesTheDisplacementOfAnIndirect)
{
    ILNode* x = access(IL_BYTE_INDEX, var(1, ATTR_POINTER), Par_MakeIntConstNode(12, ATTR_SIGNED_INT_4), 1, 0);
    // The statement is fetched before the rewrite, while x is still linked to it; afterwards it
    // leads to the node that took the place of x.
    ILNode* s = statement_value(x);
    changeIndexToIndirect(x);
    ILNode* n = IL_Op(s, 2);
    ASSERT_EQ(IL_Kind(n), IL_INDIRECT);
    EXPECT_EQ(IL_Word32(n, IL_WORD_BYTE), 12);
    // The constant 12 has moved into the displacement, so the address is the bare temporary with
    // no sum around it.
    EXPECT_EQ(IL_Kind(IL_Op(n, 1)), IL_TEMP);
}

TEST_F(IndexFormTest, AScaledIndexBecomesAnIndirectThroughTheScaledSum)
{
    ILNode* x = access(IL_SCALE_INDEX, var(1, ATTR_POINTER), var(2), 4, 8);
    ILNode* s = statement_value(x);
    changeIndexToIndirect(x);
    ILNode* n = IL_Op(s, 2);
    ASSERT_EQ(IL_Kind(n), IL_INDIRECT);
    // The displacement stays on the access and is not folded into the sum: the address is t1 + t2
    // * 4, and 8 is added by the INDIRECT.
    EXPECT_EQ(IL_Word32(n, IL_WORD_BYTE), 8);
    ILNode* sum = IL_Op(n, 1);
    ASSERT_EQ(IL_Kind(sum), IL_ADD);
    EXPECT_NE(IL_GetNodeType(sum).TypeCode & TYPECODE_IS_POINTER, 0u);
    ILNode* mul = IL_Op(sum, 2);
    ASSERT_EQ(IL_Kind(mul), IL_MUL);
    EXPECT_EQ(GetIntValueOfConst(IL_Op(mul, 2)), 4);
}

TEST_F(IndexFormTest, AMergeAndAnUnmergeGiveBackTheIndexForm)
{
    for (int kind : {IL_SCALE_INDEX, IL_BYTE_INDEX}) {
        SCOPED_TRACE(kind);
        ILNode* index = var(2);
        ILNode* x = access(kind, var(1, ATTR_POINTER), index, 4, 0);
        indexRewriteCount = 0;
        mergeIndexOperands(x);
        EXPECT_EQ(IL_Op(x, 2), nullptr);
        ASSERT_EQ(IL_Kind(IL_Op(x, 1)), IL_ADD);
        unmergeIndexOperands(x);
        EXPECT_EQ(IL_Kind(IL_Op(x, 1)), IL_TEMP);
        // This compares node addresses: the unmerge must hand back the index node that was merged,
        // not an equal copy.
        EXPECT_EQ(IL_Op(x, 2), index);
        // One merge and one unmerge since the reset make two rewrites.
        EXPECT_EQ(indexRewriteCount, 2u);
    }
}

TEST_F(IndexFormTest, AConstantAddendIsUnmergedOnlyWhenTheScaleDividesIt)
{
    // With the option on, 8 under scale 4 gives index 2 and 6 under scale 2 gives index 3, while 6
    // under scale 4 leaves a remainder and stays. Scale 8 with 16 also stays although it divides
    // evenly, so divisibility alone is not enough. The last row repeats the first with the option
    // off.
    struct Case {
        int32_t scale;
        int64_t addend;
        bool option;
        int64_t index; /* -1: left alone */
    } const cases[] = {
        {4, 8, true, 2}, {4, 6, true, -1}, {8, 16, true, -1}, {2, 6, true, 3}, {4, 8, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.addend);
        opt_mopt_unmerge_scale_index_add_for_const = c.option;
        ILNode* x = access(IL_SCALE_INDEX, pointer_sum(var(1, ATTR_POINTER), Par_MakeIntConstNode(c.addend, ATTR_SIGNED_INT_4)),
                           nullptr, c.scale, 0);
        indexRewriteCount = 0;
        unmergeIndexOperands(x);
        if (c.index < 0) {
            EXPECT_EQ(IL_Op(x, 2), nullptr);
            EXPECT_EQ(IL_Kind(IL_Op(x, 1)), IL_ADD);
            EXPECT_EQ(indexRewriteCount, 0u);
        } else {
            // An ASSERT, because the next check reads the constant out of this operand.
            ASSERT_NE(IL_Op(x, 2), nullptr);
            EXPECT_EQ(GetIntValueOfConst(IL_Op(x, 2)), c.index);
            EXPECT_EQ(IL_Kind(IL_Op(x, 1)), IL_TEMP);
            EXPECT_EQ(indexRewriteCount, 1u);
        }
    }
}

} // namespace
