/* Indirect indexed register addressing on allocated LIL built by hand:
 * three 4-byte loads R0 := #100/#104/#108; @(R0,R4) with R5 free in the block
 * become R5 := #100; R5 := R5 + R4 and @(0,R5), @(4,R5), @(8,R5); two such
 * loads, offsets too far apart, or an R0 constant that also feeds something
 * else keep the code. */
#include <string>
#include <vector>

#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "Option/kx_option.h"

namespace {

constexpr int32_t R0 = 1, R1 = 2, R2 = 3, R3 = 4, R4 = 5, R5 = 6, R6 = 7, R8 = 9;

struct RunCase {
    const char* name;
    std::vector<int32_t> offsets;
    bool r0_read_again; /* the last constant also feeds an addition */
    bool folded;
    std::vector<int32_t> displacements; /* when folded */
    bool free_register_unnamed = false;  /* no reference names R5 before the fold */
    bool reanalyze = false;              /* the touched Objects' records redone whole */
};

struct IndexedBase : AllocatedLilFixture, testing::WithParamInterface<RunCase> {
    const char* edges() const override { return "A>B B>X"; }
    std::vector<ILNode*> loads;
    static ILNode* typed(ILNode* n)
    {
        lilSetNodeAttr(n, ATTR_SIGNED_INT_4);
        return n;
    }
    ILNode* load(int32_t dst)
    {
        ILNode* m = IL_NewNode(IL_LOAD);
        ILNode* place = typed(Make_Ref_Node_Of_Object(Create_Temp_Object(IL_GetNodeType(ref(false, R4))), REF_USE));
        ILNode* ops[3] = {ref(false, R4), ref(false, R0), place};
        for (int i = 0; i < 3; ++i) {
            IL_SetOp(m, i + 1, ops[i]);
            IL_SetParent(ops[i], m);
        }
        typed(m);
        Lil_SetField(m, LF_LoadByteSize, 4);
        loads.push_back(m);
        return binary(IL_LIL_ASSIGN, ref(true, dst), m);
    }
    static ILNode* set_r0(int32_t k)
    {
        return binary(IL_LIL_ASSIGN, ref(true, R0), typed(unary(IL_LOAD_CONSTANT, lilMakeImmediate((uint32_t)k, 0))));
    }
    static ILNode* add(int32_t d, int32_t a, int32_t b)
    {
        return binary(IL_LIL_ASSIGN, ref(true, d), typed(binary(IL_INT_ADD, ref(false, a), ref(false, b))));
    }
    void code(const std::vector<ILNode*>& a, const std::vector<ILNode*>& b)
    {
        std::vector<ILNode*> bb(b);
        ILNode* ret = IL_NewNode(IL_LIL_RETURN);
        IL_ListAppend(ret, ref(false, R0));
        bb.push_back(ret);
        for (auto [name, stmts] : {std::pair{'A', a}, std::pair{'B', bb}})
            for (ILNode* s : stmts) {
                BBlock_InsertStmt(nullptr, s, block(name), 0);
                Register_RefPoints_Of_Tree(s);
            }
        Init_Dflow_For_Scope_On_Low();
        Register_All_Objects_To_Reanalyze();
        Reanalyze_Registered_Objects();
    }
};

TEST_P(IndexedBase, OneBaseForTheRun)
{
    const RunCase& c = GetParam();
    std::vector<ILNode*> a{add(R4, R6, R6)};
    const int32_t dst[3] = {R1, R2, R3};
    for (size_t i = 0; i < c.offsets.size(); ++i) {
        a.push_back(set_r0(c.offsets[i]));
        a.push_back(load(dst[i % 3]));
    }
    if (c.r0_read_again)
        a.push_back(add(R6, R0, R1));
    a.push_back(add(R0, R1, R2));
    a.push_back(add(R0, R0, R3));
    if (c.free_register_unnamed)
        code(a, {add(R8, R0, R0), add(R0, R8, R8)});
    else
        code(a, {add(R5, R0, R0), add(R0, R5, R5)});
    const int32_t keep = opt_lopt_reanalyze_obj_for_indirect_indexed_reg_addressing;
    opt_lopt_reanalyze_obj_for_indirect_indexed_reg_addressing = c.reanalyze;
    PatternMatchForIndirectIndexedRegAddressing();
    opt_lopt_reanalyze_obj_for_indirect_indexed_reg_addressing = keep;
    std::vector<ILNode*> left;
    for (ILNode* h = IL_ListFirst(block('A')->Stmt); h; h = IL_NextElement(h))
        left.push_back(IL_Op(h, 1));
    if (!c.folded) {
        EXPECT_EQ(left.size(), a.size());
        for (ILNode* m : loads)
            EXPECT_EQ(IL_Kind(IL_Op(m, 2)), IL_OPT_REG);
        return;
    }
    /* r4 := ..; R5 := #B; R5 := R5 + R4; the loads; the sums */
    ASSERT_GE(left.size(), 3u);
    EXPECT_EQ(IL_Kind(IL_Op(left[1], 2)), IL_LOAD_CONSTANT);
    EXPECT_EQ(Lil_OptRegNo(IL_Op(left[1], 1)), R5);
    EXPECT_EQ(Lil_ImmediateValue(IL_Op(IL_Op(left[1], 2), 1)), c.offsets[0]);
    EXPECT_EQ(IL_Kind(IL_Op(left[2], 2)), IL_INT_ADD);
    if (c.free_register_unnamed) {
        EXPECT_TRUE(Obj_Is(Lil_OptObject(IL_Op(left[1], 1)), OF_IsGlobalObject))
            << "the register taken is defined at every side-effect reference";
    }
    EXPECT_EQ(left.size(), 3 + c.offsets.size() + 2 + (c.r0_read_again ? 1 : 0)) << "the R0 constants went";
    for (size_t i = 0; i < loads.size(); ++i) {
        EXPECT_EQ(Lil_OptRegNo(IL_Op(loads[i], 1)), R5) << i;
        ASSERT_EQ(IL_Kind(IL_Op(loads[i], 2)), IL_IMMEDIATE) << i;
        EXPECT_EQ(Lil_ImmediateValue(IL_Op(loads[i], 2)), c.displacements[i]) << i;
        /* each loaded value still reaches its sum */
        ILNode* use = nullptr;
        EXPECT_GE(Get_Flow_Dep_Chain_Rev(IL_Op(IL_ParentThroughLinks(loads[i]), 1), &use), 1) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(MatchQueries, IndexedBase,
                         testing::Values(RunCase{"ThreeLoads", {100, 104, 108}, false, true, {0, 4, 8}},
                                         RunCase{"TwoLoads", {100, 104}, false, false, {}},
                                         RunCase{"TooFarApart", {100, 200, 300}, false, false, {}},
                                         RunCase{"AConstantReadElsewhere", {100, 104, 108}, true, false, {}},
                                         RunCase{"IntoARegisterNoReferenceNamed", {100, 104, 108}, false, true,
                                                 {0, 4, 8}, true},
                                         RunCase{"ThreeLoadsReanalysed", {100, 104, 108}, false, true, {0, 4, 8},
                                                 false, true}),
                         [](const testing::TestParamInfo<RunCase>& i) { return std::string(i.param.name); });

} // namespace
