/* Add/load folding on hand-made LIL: r4 := r4 + 4 followed by loads through
 * r4 becomes the loads at the displacements plus 4 off the old r4, and the
 * addition goes, unless a displacement that fits the 4-bit form would stop
 * fitting, an addend would leave the 8-bit immediates, or another use
 * cannot take the addend.  The pass runs before allocation only. */
#include <string>
#include <vector>

#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "MD/md_neighbours.h"
#include "Option/kx_option.h"

namespace {

// Each case builds one block in which r4 is stepped by 4 and then used by loads and, in some
// cases, additions. AddLoadFolding runs on it once data flow is ready. The fixture remembers the
// load and addition nodes as they are built, so the test can read their immediates afterwards and
// see whether the 4 moved into them. The folding is all or nothing: one use that cannot take the 4
// leaves every use and the addition unchanged.
constexpr int32_t R0 = 1, R1 = 2, R2 = 3, R4 = 5, R5 = 6;

struct FoldCase {
    const char* name;
    std::vector<int32_t> loads; /* displacements of 4-byte loads through r4 */
    int32_t addend;             /* r5 := r4 + addend as well (0: none) */
    bool other_use;             /* r4 read by a register addition too */
    bool folded;
};

struct AddLoadFold : AllocatedLilFixture, testing::WithParamInterface<FoldCase> {
    // Filled in building order, so accesses[i] belongs to loads[i] of the case.
    std::vector<ILNode*> accesses, adds;
    // The pass reads these globals, so they go back to 0 before another test runs.
    void TearDown() override
    {
        opt_back_logical_message = 0;
        Lopt_AfterGRA = 0;
        AllocatedLilFixture::TearDown();
    }
    static ILNode* typed(ILNode* n)
    {
        lilSetNodeAttr(n, ATTR_SIGNED_INT_4);
        return n;
    }
    ILNode* load(int32_t dst, int32_t disp)
    {
        ILNode* m = IL_NewNode(IL_LOAD);
        ILNode* place = typed(Make_Ref_Node_Of_Object(Create_Temp_Object(IL_GetNodeType(ref(false, R4))), REF_USE));
        ILNode* ops[3] = {ref(false, R4), imm(disp), place};
        for (int i = 0; i < 3; ++i) {
            IL_SetOp(m, i + 1, ops[i]);
            IL_SetParent(ops[i], m);
        }
        typed(m);
        // The size decides the reach of the short form: four bits counted in 4-byte units end at
        // 15 * 4 = 60.
        Lil_SetField(m, LF_LoadByteSize, 4);
        accesses.push_back(m);
        return binary(IL_LIL_ASSIGN, ref(true, dst), m);
    }
    static ILNode* add(int32_t d, ILNode* a, ILNode* b)
    {
        return binary(IL_LIL_ASSIGN, ref(true, d), typed(binary(IL_INT_ADD, a, b)));
    }
    void build(const FoldCase& c, ILNode** step)
    {
        *step = add(R4, ref(false, R4), imm(4));
        std::vector<ILNode*> s{*step};
        int32_t dst = R1;
        for (int32_t d : c.loads) {
            s.push_back(load(dst, d));
            // Destinations alternate between R1 and R2, so with two loads the final addition reads
            // both results.
            dst = dst == R1 ? R2 : R1;
        }
        if (c.addend) {
            ILNode* a = add(R5, ref(false, R4), imm(c.addend));
            adds.push_back(IL_Op(a, 2));
            s.push_back(a);
        }
        // Both operands are registers, so there is no immediate to absorb the 4, and r4 must keep
        // its stepped value.
        if (c.other_use)
            s.push_back(add(R5, ref(false, R4), ref(false, R4)));
        s.push_back(add(R0, ref(false, R1), ref(false, R2)));
        ILNode* ret = IL_NewNode(IL_LIL_RETURN);
        IL_ListAppend(ret, ref(false, R0));
        s.push_back(ret);
        for (ILNode* x : s) {
            BBlock_InsertStmt(nullptr, x, block('A'), 0);
            Register_RefPoints_Of_Tree(x);
        }
        // Data flow is computed only after every statement is in the block and its references are
        // registered, since the pass needs to find the uses of r4.
        Init_Dflow_For_Scope_On_Low();
        Register_All_Objects_To_Reanalyze();
        Reanalyze_Registered_Objects();
    }
};

TEST_P(AddLoadFold, IntoTheUses)
{
    const FoldCase& c = GetParam();
    ILNode* step = nullptr;
    build(c, &step);
    Lopt_AfterGRA = 0;
    opt_back_logical_message = 1;
    testing::internal::CaptureStdout();
    AddLoadFolding();
    const std::string out = testing::internal::GetCapturedStdout();
    bool kept = false;
    // The addition is recognized by its node, not its shape, because the other additions in the
    // block look alike.
    for (ILNode* h = IL_ListFirst(block('A')->Stmt); h; h = IL_NextElement(h))
        kept = kept || IL_Op(h, 1) == step;
    EXPECT_EQ(kept, !c.folded) << "the addition";
    for (size_t i = 0; i < accesses.size(); ++i)
        EXPECT_EQ(Lil_ImmediateValue(IL_Op(accesses[i], 2)), c.loads[i] + (c.folded ? 4 : 0)) << i;
    // The immediate of r5 := r4 + addend grows by the same 4, for example from 120 to 124.
    for (ILNode* a : adds)
        EXPECT_EQ(Lil_ImmediateValue(IL_Op(a, 2)), c.addend + (c.folded ? 4 : 0));
    // The message must appear exactly when the folding happened, so a refused case has to stay
    // silent.
    EXPECT_EQ(out.find("ADDとLOAD(STORE)の畳み込み") != std::string::npos, c.folded) << out;
    if (c.folded) {
        EXPECT_NE(out.find("03.89"), std::string::npos) << out;
    }
}

// With 60, the sum 64 would leave the short form, so nothing folds; 64 is already outside it, and
// going to 68 loses nothing. For the addends, 120 + 4 = 124 is within the signed 8-bit limit of
// 127, while 124 + 4 = 128 is not.
INSTANTIATE_TEST_SUITE_P(MatchQueries, AddLoadFold,
                         testing::Values(FoldCase{"TwoLoads", {0, 8}, 0, false, true},
                                         FoldCase{"SixtyWouldLeaveTheShortForm", {0, 60}, 0, false, false},
                                         FoldCase{"SixtyFourIsOutsideItAlready", {0, 64}, 0, false, true},
                                         FoldCase{"AnAddendWithinEightBits", {0}, 120, false, true},
                                         FoldCase{"AnAddendBeyondEightBits", {0}, 124, false, false},
                                         FoldCase{"ARegisterAdditionCannotTakeIt", {0}, 0, true, false}),
                         [](const testing::TestParamInfo<FoldCase>& i) { return std::string(i.param.name); });

TEST_F(AllocatedLilFixture, AddLoadFoldingAfterAllocationIsAnInternalError)
{
    statements({});
    Lopt_AfterGRA = 1;
    // The exit takes place in the death test's child process, so the parent carries on and must
    // clear the flag itself; this test does not use the AddLoadFold fixture that would do so.
    EXPECT_EXIT(AddLoadFolding(), ::testing::ExitedWithCode(11), "");
    Lopt_AfterGRA = 0;
}

} // namespace
