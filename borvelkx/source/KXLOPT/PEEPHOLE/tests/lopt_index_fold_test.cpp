/* Index-register folding on allocated LIL built by hand: R0 := #k feeding the
 * index of r5 := LOAD(r4, R0) becomes r5 := LOAD(r4, #k) when k fits the
 * scaled displacement form of the access (the 12-bit form on the KX-M
 * models); byte and word loads take the value through R0 when R0 is free
 * after them. */
#include <string>
#include <vector>

#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_index_fold.h"
#include "Option/kx_option.h"

namespace {

constexpr int32_t R0 = 1, R4 = 5, R5 = 6, R6 = 7;

struct FoldCase {
    const char* name;
    bool disp12_pass; /* the second pass, else the 4-byte one */
    int32_t cpu;
    int32_t k, size;
    bool r0_read_after; /* R0's value is read after the load, else overwritten */
    bool sp_offset;     /* the constant is a frame offset */
    bool folded, disp12, through_r0;
};

struct IndexFold : AllocatedLilFixture, testing::WithParamInterface<FoldCase> {
    int32_t saved_cpu = 0;
    void SetUp() override
    {
        AllocatedLilFixture::SetUp();
        saved_cpu = opt_back_kx_cpu;
    }
    void TearDown() override
    {
        opt_back_kx_cpu = saved_cpu;
        AllocatedLilFixture::TearDown();
    }
    static ILNode* typed(ILNode* n)
    {
        lilSetNodeAttr(n, ATTR_SIGNED_INT_4);
        return n;
    }
};

TEST_P(IndexFold, OfR0IntoTheDisplacement)
{
    const FoldCase& c = GetParam();
    opt_back_kx_cpu = c.cpu;
    ILNode* k = imm(c.k);
    if (c.sp_offset)
        Lil_SetField(k, LF_ImmediateIsOffsetFromSP, 1);
    ILNode* set_r0 = binary(IL_LIL_ASSIGN, ref(true, R0), typed(unary(IL_LOAD_CONSTANT, k)));
    ILNode* m = IL_NewNode(IL_LOAD);
    ILNode* place = typed(Make_Ref_Node_Of_Object(Create_Temp_Object(IL_GetNodeType(ref(false, R4))), REF_USE));
    ILNode* ops[3] = {ref(false, R4), ref(false, R0), place};
    for (int i = 0; i < 3; ++i) {
        IL_SetOp(m, i + 1, ops[i]);
        IL_SetParent(ops[i], m);
    }
    typed(m);
    Lil_SetField(m, LF_LoadByteSize, c.size);
    Lil_SetField(m, LF_IsSignExtended, 1);
    ILNode* load = binary(IL_LIL_ASSIGN, ref(true, R5), m);
    ILNode* after = c.r0_read_after ? binary(IL_LIL_ASSIGN, ref(true, R6), typed(binary(IL_INT_ADD, ref(false, R0), ref(false, R5))))
                                    : binary(IL_LIL_ASSIGN, ref(true, R0), typed(binary(IL_INT_ADD, ref(false, R5), ref(false, R5))));
    statements({set_r0, load, after});
    if (c.disp12_pass)
        PatternMatchForIndexRegFoldingForDisp12();
    else
        LoptPatternMatchForIndexRegFolding();
    std::vector<ILNode*> left;
    for (ILNode* h = IL_ListFirst(block('A')->Stmt); h; h = IL_NextElement(h))
        left.push_back(IL_Op(h, 1));
    ILNode* index = IL_Op(m, 2);
    if (!c.folded) {
        EXPECT_EQ(left.front(), set_r0);
        EXPECT_EQ(IL_Kind(index), IL_OPT_REG);
        return;
    }
    EXPECT_EQ(left.front(), load) << "R0's constant went";
    ASSERT_EQ(IL_Kind(index), IL_IMMEDIATE);
    EXPECT_EQ(Lil_ImmediateValue(index), c.k);
    EXPECT_EQ(Lil_GetField(m, LF_LoadIsDisp12), c.disp12 ? 1 : 0);
    EXPECT_EQ(Lil_OptRegNo(IL_Op(load, 1)), c.through_r0 ? R0 : R5);
    if (c.through_r0) {
        ILNode* copy = left[1];
        ASSERT_EQ(IL_Kind(IL_Op(copy, 2)), IL_INT_COPY);
        EXPECT_EQ(Lil_OptRegNo(IL_Op(copy, 1)), R5);
        EXPECT_EQ(Lil_OptRegNo(IL_Op(IL_Op(copy, 2), 1)), R0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    MatchQueries, IndexFold,
    testing::Values(FoldCase{"Sixty", false, 1, 60, 4, false, false, true, false, false},
                    FoldCase{"SixtyFourDoesNotFit", false, 1, 64, 4, false, false, false, false, false},
                    FoldCase{"SixtyTwoIsNoMultiple", false, 1, 62, 4, false, false, false, false, false},
                    FoldCase{"AFrameOffsetStays", false, 1, 8, 4, false, true, false, false, false},
                    FoldCase{"ByteNotInTheWordPass", false, 1, 3, 1, false, false, false, false, false},
                    FoldCase{"ByteThroughR0", true, 1, 3, 1, false, false, true, false, true},
                    FoldCase{"ByteWhileR0IsReadAgain", true, 1, 3, 1, true, false, false, false, false},
                    FoldCase{"KxmTwelveBitForm", true, 14, 16380, 4, false, false, true, true, false},
                    FoldCase{"KxmBeyondTheTwelveBitForm", true, 14, 16384, 4, false, false, false, false, false},
                    FoldCase{"NotKxmBeyondTheShortForm", true, 1, 64, 4, false, false, false, false, false}),
    [](const testing::TestParamInfo<FoldCase>& i) { return std::string(i.param.name); });

} // namespace
