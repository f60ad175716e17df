/* The 4-byte instruction pattern on hand-made allocated LIL: on the KX-M
 * models BLD.B #3,@(5,R4); MOVT R1 becomes a signed byte load into R0,
 * TST #8,R0 and MOVRT R1; on other models, with displacement 16, or while R0
 * is still needed, nothing changes. */
#include <string>
#include <vector>

#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "Option/kx_option.h"

namespace {

// Each case builds a bit load into T and a copy of T into R1, runs PatternMatchFor4byteInstruction
// over them, and then inspects the same nodes. The rewrite is expected to happen in place: s0 and
// mv stay, their contents change, and a new load appears before s0. The fixture sets the global
// processor and option values that the pass depends on, and the case then overrides the processor.
constexpr int32_t R0 = 1, R1 = 2, R4 = 5;

struct BldCase {
    const char* name;
    int32_t cpu, disp;
    bool r0_read_later; /* the return reads R0's old value */
    bool rewritten;
};

struct BldbMovt : AllocatedLilFixture, testing::WithParamInterface<BldCase> {
    int32_t saved_cpu = 0;
    void SetUp() override
    {
        AllocatedLilFixture::SetUp();
        // Saved here because the test body overwrites the processor with the case's own; TearDown
        // puts it back for later tests.
        saved_cpu = opt_back_kx_cpu;
        opt_lopt_pattern_match_for_bldb_movt = 1;
    }
    void TearDown() override
    {
        opt_back_kx_cpu = saved_cpu;
        opt_lopt_pattern_match_for_bldb_movt = 0;
        AllocatedLilFixture::TearDown();
    }
    static ILNode* typed(ILNode* n, int32_t attr = ATTR_SIGNED_INT_1)
    {
        lilSetNodeAttr(n, attr);
        return n;
    }
};

TEST_P(BldbMovt, BecomesLoadTstMovrt)
{
    const BldCase& c = GetParam();
    opt_back_kx_cpu = c.cpu;
    ILNode* mem = IL_NewNode(IL_LIL_MEM);
    ILNode* place = typed(Make_Ref_Node_Of_Object(Create_Temp_Object(IL_GetNodeType(typed(ref(false, R4)))), REF_USE));
    // Operand order is base register, displacement, place; index 0 to 2 fills operand 1 to 3.
    ILNode* ops[3] = {ref(false, R4), lilMakeImmediate((uint32_t)c.disp, 0), place};
    for (int i = 0; i < 3; ++i) {
        IL_SetOp(mem, i + 1, ops[i]);
        IL_SetParent(ops[i], mem);
    }
    typed(mem);
    ILNode* bld = typed(binary(IL_BIT_OP, mem, lilMakeImmediate(3, 0)));
    Lil_SetField(bld, LF_BitOpCode, 7);
    ILNode* s0 = binary(IL_LIL_ASSIGN, ref(true, KXREG_SR, 0), bld);
    ILNode* mv = typed(unary(IL_SPECIAL_COPY, ref(false, KXREG_SR, 0)), ATTR_SIGNED_INT_4);
    ILNode* s1 = binary(IL_LIL_ASSIGN, ref(true, R1), mv);
    ILNode* sum = typed(binary(IL_INT_ADD, ref(false, R1), ref(false, R1)), ATTR_SIGNED_INT_4);
    // Here R0 gets a value before the bit load and the sum goes to R4, so R0 must survive to the
    // return and cannot hold the loaded byte. In the other branch the sum overwrites R0, which
    // leaves it free in between.
    if (c.r0_read_later)
        statements({binary(IL_LIL_ASSIGN, ref(true, R0), typed(binary(IL_INT_ADD, ref(false, R4), ref(false, R4)), ATTR_SIGNED_INT_4)),
                    s0, s1, binary(IL_LIL_ASSIGN, ref(true, R4), sum)});
    else
        statements({s0, s1, binary(IL_LIL_ASSIGN, ref(true, R0), sum)});
    PatternMatchFor4byteInstruction();
    ILNode* op = IL_Op(s0, 2);
    // An untouched case must keep both halves: the bit operation in s0 and a copy of T that does
    // not invert.
    if (!c.rewritten) {
        EXPECT_EQ(IL_Kind(op), IL_BIT_OP);
        EXPECT_EQ(Lil_GetField(mv, LF_SpecialCopyInvertsResult), 0);
        return;
    }
    ASSERT_EQ(IL_Kind(op), IL_INT_COMP);
    EXPECT_EQ(Lil_GetField(op, LF_IntCompType), COND_TST);
    EXPECT_EQ(Lil_OptRegNo(IL_Op(op, 1)), R0);
    // Bit number 3 becomes the mask 1 << 3 = 8.
    EXPECT_EQ(Lil_ImmediateValue(IL_Op(op, 2)), 8);
    // The test sets T when the masked bit is zero, the opposite of the bit load. For a byte of 8,
    // T becomes 0 and the inverting copy still gives R1 = 1.
    EXPECT_EQ(Lil_GetField(mv, LF_SpecialCopyInvertsResult), 1) << "MOVRT";
    // The load has to stand directly before the test that reads R0, so it is looked up as the list
    // element preceding s0.
    ILNode* ld = IL_Op(IL_PrevElement(IL_GetStmtHead(s0)), 1);
    ASSERT_EQ(IL_Kind(IL_Op(ld, 2)), IL_LOAD);
    EXPECT_EQ(Lil_OptRegNo(IL_Op(ld, 1)), R0);
    EXPECT_EQ(Lil_GetField(IL_Op(ld, 2), LF_LoadByteSize), 1);
    EXPECT_EQ(Lil_GetField(IL_Op(ld, 2), LF_IsSignExtended), 1);
    EXPECT_EQ(Lil_ImmediateValue(IL_Op(IL_Op(ld, 2), 2)), c.disp);
}

// The first case meets every condition. The second changes only the processor and the third only
// the displacement, 16 being the first value that does not fit in four bits. The last keeps
// displacement 5 but has R0 in use.
INSTANTIATE_TEST_SUITE_P(MatchQueries, BldbMovt,
                         testing::Values(BldCase{"OnKxm", 14, 5, false, true},
                                         BldCase{"NotOnKxb", 1, 5, false, false},
                                         BldCase{"DisplacementSixteen", 14, 16, false, false},
                                         BldCase{"R0StillNeeded", 15, 5, true, false}),
                         [](const testing::TestParamInfo<BldCase>& i) { return std::string(i.param.name); });

} // namespace
