/* The pattern match before allocation on hand-made LIL: a compare sets T, the
 * lowering takes it out (MOVT x), reshapes x and tests it again before the
 * branch; the chain goes and the branch tests the compare's T, inverted when
 * the chain inverted the value.  And an address of the frame used by one
 * access becomes that access's displacement from the stack pointer. */
#include <string>
#include <vector>

#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_match_before_gra.h"
#include "Option/kx_option.h"

namespace {

constexpr int32_t R0 = 1, R1 = 2, R2 = 3, R3 = 4, R4 = 5, R5 = 6, R15 = 16;

struct BeforeGra : AllocatedLilFixture {
    void TearDown() override
    {
        opt_lopt_pattern_match_for_add_of_sp_offset = 0;
        AllocatedLilFixture::TearDown();
    }
    static ILNode* typed(ILNode* n)
    {
        lilSetNodeAttr(n, ATTR_SIGNED_INT_4);
        return n;
    }
    static ILNode* t_def() { return ref(true, KXREG_SR, 0); }
    static ILNode* t_use() { return ref(false, KXREG_SR, 0); }
    static ILNode* compare(int32_t cond, ILNode* a, ILNode* b)
    {
        ILNode* c = typed(binary(IL_INT_COMP, a, b));
        Lil_SetField(c, LF_IntCompType, cond);
        return binary(IL_LIL_ASSIGN, t_def(), c);
    }
    static ILNode* movt(int32_t x) { return binary(IL_LIL_ASSIGN, ref(true, x), typed(unary(IL_SPECIAL_COPY, t_use()))); }
    static ILNode* xor1(int32_t d, int32_t x)
    {
        return binary(IL_LIL_ASSIGN, ref(true, d), typed(binary(IL_EXCLUSIVE_OR, ref(false, x), imm(1))));
    }
    static ILNode* not_(int32_t d, int32_t x)
    {
        return binary(IL_LIL_ASSIGN, ref(true, d), typed(unary(IL_NOT, ref(false, x))));
    }
    static ILNode* copy(int32_t d, int32_t x)
    {
        return binary(IL_LIL_ASSIGN, ref(true, d), typed(unary(IL_INT_COPY, ref(false, x))));
    }
    static ILNode* branch()
    {
        ILNode* c = IL_NewNode(IL_CONDITIONAL);
        ILNode* t = t_use();
        IL_SetOp(c, 1, t);
        IL_SetParent(t, c);
        return c;
    }
    /* block A's statements by what they do */
    std::vector<std::string> listing()
    {
        std::vector<std::string> v;
        for (ILNode* h = IL_ListFirst(block('A')->Stmt); h; h = IL_NextElement(h)) {
            ILNode* s = IL_Op(h, 1);
            switch (IL_Kind(s)) {
            case IL_CONDITIONAL:
                v.push_back(Lil_GetField(s, LF_IsBranchFalse) ? "bf" : "bt");
                break;
            case IL_LIL_RETURN:
                break;
            case IL_LIL_ASSIGN:
                switch (IL_Kind(IL_Op(s, 2))) {
                case IL_SPECIAL_COPY: v.push_back("movt"); break;
                case IL_INT_COMP: v.push_back(Lil_GetField(IL_Op(s, 2), LF_IntCompType) == COND_TST ? "tst" : "cmp"); break;
                case IL_EXCLUSIVE_OR: v.push_back("xor"); break;
                case IL_NOT: v.push_back("not"); break;
                case IL_INT_COPY: v.push_back("copy"); break;
                case IL_LOAD: v.push_back("load"); break;
                default: v.push_back("op"); break;
                }
                break;
            default:
                v.push_back("?");
            }
        }
        return v;
    }
};

struct ChainCase {
    const char* name;
    std::vector<const char*> chain; /* after MOVT r1, before the branch */
    std::vector<std::string> after;
};

struct TbitChain : BeforeGra, testing::WithParamInterface<ChainCase> {};

TEST_P(TbitChain, Collapses)
{
    const ChainCase& c = GetParam();
    /* cmp/eq r2,r3; movt r1; <chain>; bt */
    std::vector<ILNode*> s{compare(COND_EQ, ref(false, R2), ref(false, R3)), movt(R1)};
    for (const char* step : c.chain) {
        const std::string k = step;
        if (k == "tst")
            s.push_back(compare(COND_TST, ref(false, R1), ref(false, R1)));
        else if (k == "eq1")
            s.push_back(compare(COND_EQ, ref(false, R1), imm(1)));
        else if (k == "xor")
            s.push_back(xor1(R1, R1));
        else if (k == "not")
            s.push_back(not_(R1, R1));
        else if (k == "copy")
            s.push_back(copy(R1, R1));
        else if (k == "movt") /* a read of T in the way */
            s.push_back(movt(R4));
    }
    s.push_back(branch());
    statements(s);
    PatternMatchBeforeGRA();
    EXPECT_EQ(listing(), c.after);
    if (c.after.size() == 2) {
        /* the branch reads the T bit the compare set */
        ILNode* v = IL_Op(s.back(), 1);
        ILNode* d = nullptr;
        EXPECT_TRUE(Get_Flow_Dep_Chain(v, &d));
        EXPECT_EQ(d, IL_Op(s[0], 1));
    }
}

INSTANTIATE_TEST_SUITE_P(
    BeforeGra, TbitChain,
    testing::Values(
        ChainCase{"TestOfTheValueInvertsTheBranch", {"tst"}, {"cmp", "bf"}},
        ChainCase{"XorOneThenTestKeepsTheSense", {"xor", "tst"}, {"cmp", "bt"}},
        ChainCase{"EqualsOneKeepsTheSense", {"eq1"}, {"cmp", "bt"}},
        ChainCase{"ThroughCopies", {"copy", "copy", "tst"}, {"cmp", "bf"}},
        ChainCase{"NotOfTheValueIsLeftAlone", {"not", "tst"}, {"cmp", "movt", "not", "tst", "bt"}},
        ChainCase{"ATbitReadInTheWayIsLeftAlone", {"movt", "tst"}, {"cmp", "movt", "movt", "tst", "bt"}},
        ChainCase{"MoreThanTenStepsAreLeftAlone",
                  {"copy", "copy", "copy", "copy", "copy", "copy", "copy", "copy", "copy", "copy", "tst"},
                  {"cmp", "movt", "copy", "copy", "copy", "copy", "copy", "copy", "copy", "copy", "copy", "copy",
                   "tst", "bt"}}),
    [](const testing::TestParamInfo<ChainCase>& i) { return std::string(i.param.name); });

struct SpCase {
    const char* name;
    int32_t offset, disp; /* r1 := sp + offset; r2 := LOAD(r1, disp) */
    bool folded;
};

struct StackOffset : BeforeGra, testing::WithParamInterface<SpCase> {};

TEST_P(StackOffset, FoldsIntoTheAccess)
{
    const SpCase& c = GetParam();
    opt_lopt_pattern_match_for_add_of_sp_offset = 1;
    ILNode* off = imm(c.offset);
    Lil_SetField(off, LF_ImmediateIsOffsetFromSP, 1);
    ILNode* add = binary(IL_LIL_ASSIGN, ref(true, R1), typed(binary(IL_INT_ADD, ref(false, R15), off)));
    ILNode* m = IL_NewNode(IL_LOAD);
    ILNode* place = Make_Ref_Node_Of_Object(Create_Temp_Object(IL_GetNodeType(ref(false, R1))), REF_USE);
    typed(place);
    ILNode* ops[3] = {ref(false, R1), imm(c.disp), place};
    for (int i = 0; i < 3; ++i) {
        IL_SetOp(m, i + 1, ops[i]);
        IL_SetParent(ops[i], m);
    }
    typed(m);
    Lil_SetField(m, LF_LoadByteSize, 4);
    ILNode* load = binary(IL_LIL_ASSIGN, ref(true, R2), m);
    statements({add, load, binary(IL_LIL_ASSIGN, ref(true, R0), typed(binary(IL_INT_ADD, ref(false, R2), imm(1))))});
    func.MaxSP = 0;
    PatternMatchBeforeGRA();
    if (c.folded) {
        EXPECT_EQ(listing(), (std::vector<std::string>{"load", "op"}));
        EXPECT_EQ(Lil_OptRegNo(IL_Op(m, 1)), R15);
        EXPECT_EQ(Lil_ImmediateValue(IL_Op(m, 2)), c.offset + c.disp);
    } else {
        EXPECT_EQ(listing(), (std::vector<std::string>{"op", "load", "op"}));
        EXPECT_EQ(Lil_OptRegNo(IL_Op(m, 1)), R1);
    }
}

INSTANTIATE_TEST_SUITE_P(BeforeGra, StackOffset,
                         testing::Values(SpCase{"Sixty", 56, 4, true}, SpCase{"SixtyFour", 60, 4, false},
                                         SpCase{"NotAMultipleOfTheSize", 54, 4, false},
                                         SpCase{"ZeroDisplacement", 8, 0, false}),
                         [](const testing::TestParamInfo<SpCase>& i) { return std::string(i.param.name); });

} // namespace
