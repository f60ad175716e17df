/* Compares of T-bit values after allocation, on LIL built by hand. */
#include <algorithm>
#include <cctype>
#include <string>

#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"
#include "KXLOPT/PEEPHOLE/lopt_r0_immediate.h"
#include "KXLOPT/PEEPHOLE/tests/extension_lil.h"
#include "Option/kx_option.h"

namespace {

/* T := R4 == R5; R2 := MOVT; T := TST(R2, R2); branch on T set; and, with
 * a second use, R3 := R2 + 1; then R0 := R6. */
struct BranchCase {
    const char* name;
    int32_t cpu;
    bool second_use;
    bool movrt;
    // NONE leaves the code as built. NOTT keeps s0 but turns its source into a NOT of the T bit.
    // INVERTED drops the test and sets the branch's false flag instead.
    enum { NONE, NOTT, INVERTED } result;
};

// TST(R2, R2) sets T when R2 is zero, so after it T is the complement of the compare's T. With R4
// == R5 the MOVT gives 1, the test clears T and the branch is not taken; branching on the first T
// being clear decides the same. A NOT into the T bit leaves R2 unset, which is why a second reader
// of R2 rules that form out on cpu 14.
const BranchCase branch_cases[] = {
    {"the branch reads the movt's T inverted", 0, false, false, BranchCase::INVERTED},
    {"a second use keeps the movt", 0, true, false, BranchCase::INVERTED},
    {"nott on the kxm models", 14, false, false, BranchCase::NOTT},
    {"nott on the kxm fpu model", 15, false, false, BranchCase::NOTT},
    {"no nott for a value read again", 14, true, false, BranchCase::INVERTED},
    {"movrt starts nothing", 0, false, true, BranchCase::NONE},
};

struct TbitLil : ExtensionLil {
    std::vector<ILNode*> block_statements()
    {
        std::vector<ILNode*> v;
        for (ILNode* h = IL_ListFirst(block('A')->Stmt); h; h = IL_NextElement(h))
            v.push_back(IL_Op(h, 1));
        return v;
    }
    static bool holds(const std::vector<ILNode*>& v, const ILNode* s)
    {
        // Compares node addresses, so a statement rewritten in place still counts as held, while
        // an equal statement built anew would not.
        return std::find(v.begin(), v.end(), s) != v.end();
    }
};

struct TbitBranch : TbitLil, ::testing::WithParamInterface<BranchCase> {};

TEST_P(TbitBranch, MovtTestAndBranchBranchesOnTheMovedTBit)
{
    const BranchCase& c = GetParam();
    OptionSetting cpu(&opt_back_kx_cpu, c.cpu);
    ILNode* cmp = compare(2, use(R4), use(R5));
    ILNode* mc = typed(unary(IL_SPECIAL_COPY, ref(false, KXREG_SR, 0)));
    // With the field set the copy gives the inverse of T, so the branch sense worked out for a
    // plain MOVT would be wrong.
    Lil_SetField(mc, LF_SpecialCopyInvertsResult, c.movrt ? 1 : 0);
    ILNode* s0 = assign(def(R2), mc);
    ILNode* tst = compare(8, use(R2), use(R2));
    ILNode* br = unary(IL_CONDITIONAL, ref(false, KXREG_SR, 0));
    std::vector<ILNode*> stmts = {cmp, s0, tst, br};
    if (c.second_use)
        stmts.push_back(op(IL_INT_ADD, R3, use(R2), imm(1)));
    stmts.push_back(copy(R0, R6));
    run(stmts);
    LoptScanRegLeaves();
    makeGeneralRegisterTable();
    ILNode* next = nullptr;
    ASSERT_EQ(movtTestBranchToBranch(s0, &next), c.result == BranchCase::NONE ? 0 : 1);
    std::vector<ILNode*> all = block_statements();
    switch (c.result) {
    case BranchCase::NONE:
        EXPECT_EQ(next, tst);
        EXPECT_TRUE(holds(all, tst));
        EXPECT_EQ(Lil_GetField(br, LF_IsBranchFalse), 0);
        break;
    case BranchCase::NOTT:
        EXPECT_EQ(next, br);
        EXPECT_FALSE(holds(all, tst));
        ASSERT_TRUE(holds(all, s0));
        EXPECT_EQ(source_kind(s0), IL_NOT);
        EXPECT_TRUE(isTbitRegLeaf(IL_Op(s0, 1)));
        EXPECT_EQ(Lil_GetField(br, LF_IsBranchFalse), 0);
        // The rewrite changes which definition of T reaches the branch, so the data flow is
        // renewed before it is asked.
        Reanalyze_Registered_Objects();
        EXPECT_EQ(getUniqDefineRefPoint(IL_Op(br, 1)), IL_Op(s0, 1));
        break;
    case BranchCase::INVERTED:
        // The statement after the branch. Without the second use the block is compare, branch,
        // copy, return: 4 - 2 gives the copy. With it the block is compare, MOVT, branch, add,
        // copy, return: 6 - 3 gives the add.
        EXPECT_EQ(next, all[all.size() - (c.second_use ? 3 : 2)]);
        EXPECT_FALSE(holds(all, tst));
        // The MOVT may go only when the test was the sole reader of R2.
        EXPECT_EQ(holds(all, s0), c.second_use);
        EXPECT_EQ(Lil_GetField(br, LF_IsBranchFalse), 1);
        Reanalyze_Registered_Objects();
        EXPECT_EQ(getUniqDefineRefPoint(IL_Op(br, 1)), IL_Op(cmp, 1));
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TbitBranch, ::testing::ValuesIn(branch_cases),
                         [](const ::testing::TestParamInfo<BranchCase>& i) {
                             std::string n;
                             // Test names may hold only letters, digits and underscores, so
                             // "movt's T" becomes movt_s_T. The cast keeps a negative char out of
                             // isalnum, where it would be undefined.
                             for (const char* p = i.param.name; *p; ++p)
                                 n += isalnum((unsigned char)*p) ? *p : '_';
                             return n;
                         });

/* T := TST(R4); R1 := MOVT; T := TST(R5); R2 := MOVT; R1 := R1 + 5;
 * R2 := R2 + q; [zero extensions]; T := R1 == R2 */
struct AddendCase {
    const char* name;
    int32_t q;
    int32_t extensions; /* 0 none, 1 on the first side, 2 on both */
    bool rewritten;
};

// R1 + 5 == R2 + 5 holds exactly when R1 == R2, here two values of 0 or 1. With 6 on the right, R1
// = 1 and R2 = 0 would compare 6 with 6, and the bare registers would give the wrong answer.
const AddendCase addend_cases[] = {
    {"the same constant goes from both sides", 5, 0, true},
    {"two different constants stay", 6, 0, false},
    {"a zero extension on both sides goes too", 5, 2, true},
    {"a zero extension on one side refuses", 5, 1, false},
};

struct CommonAddend : TbitLil, ::testing::WithParamInterface<AddendCase> {};

TEST_P(CommonAddend, TheCompareOfTwoSumsComparesTheTBitValues)
{
    const AddendCase& c = GetParam();
    auto movt = [](int32_t to) { return assign(def(to), typed(unary(IL_SPECIAL_COPY, ref(false, KXREG_SR, 0)))); };
    ILNode* m1 = movt(R1);
    ILNode* m2 = movt(R2);
    ILNode* add1 = op(IL_INT_ADD, R1, use(R1), imm(5));
    ILNode* add2 = op(IL_INT_ADD, R2, use(R2), imm(c.q));
    // m1 has to stand before the second test, which overwrites the T it copies.
    std::vector<ILNode*> stmts = {compare(8, use(R4), use(R4)), m1, compare(8, use(R5), use(R5)), m2, add1, add2};
    ILNode* e1 = zext(R1, R1);
    ILNode* e2 = zext(R2, R2);
    if (c.extensions >= 1)
        stmts.push_back(e1);
    if (c.extensions == 2)
        stmts.push_back(e2);
    ILNode* s0 = compare(2, use(R1), use(R2));
    stmts.push_back(s0);
    stmts.push_back(copy(R0, R6));
    run(stmts);
    ILNode* next = nullptr;
    ASSERT_EQ(cancelCommonAddendInCompare(s0, &next), c.rewritten ? 1 : 0);
    std::vector<ILNode*> all = block_statements();
    EXPECT_EQ(holds(all, add1), !c.rewritten);
    EXPECT_EQ(holds(all, add2), !c.rewritten);
    if (c.extensions >= 1) {
        EXPECT_EQ(holds(all, e1), !c.rewritten);
    }
    if (!c.rewritten)
        return;
    // This count is also what shows that e2 is gone, as it is not looked up by itself.
    EXPECT_EQ(all.size(), 7u); /* the two tests, the MOVTs, the compare, the copy, the return */
    Reanalyze_Registered_Objects();
    EXPECT_EQ(getUniqDefineRefPoint(IL_Op(IL_Op(s0, 2), 1)), IL_Op(m1, 1));
    EXPECT_EQ(getUniqDefineRefPoint(IL_Op(IL_Op(s0, 2), 2)), IL_Op(m2, 1));
}

INSTANTIATE_TEST_SUITE_P(Cases, CommonAddend, ::testing::ValuesIn(addend_cases),
                         [](const ::testing::TestParamInfo<AddendCase>& i) {
                             std::string n;
                             for (const char* p = i.param.name; *p; ++p)
                                 n += isalnum((unsigned char)*p) ? *p : '_';
                             return n;
                         });

TEST_F(TbitLil, TheDriverTakesEachRuleUnderItsOwnOption)
{
    ILNode* s0 = assign(def(R2), typed(unary(IL_SPECIAL_COPY, ref(false, KXREG_SR, 0))));
    ILNode* tst = compare(8, use(R2), use(R2));
    ILNode* br = unary(IL_CONDITIONAL, ref(false, KXREG_SR, 0));
    run({compare(2, use(R4), use(R5)), s0, tst, br, copy(R0, R6)});
    {
        // The first call must leave the LIL as it was, because the second one runs on the same
        // block. The inner scope ends this setting before the branch option is set.
        OptionSetting comp(&opt_lopt_pattern_match_for_test_and_comp, 1);
        PatternMatchForComp();
        EXPECT_TRUE(holds(block_statements(), tst));
    }
    OptionSetting branch(&opt_lopt_pattern_match_for_test_and_branch, 1);
    PatternMatchForComp();
    EXPECT_FALSE(holds(block_statements(), tst));
    EXPECT_EQ(Lil_GetField(br, LF_IsBranchFalse), 1);
}

} // namespace
