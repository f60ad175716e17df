/* Backward global copy propagation and its pattern 2 on allocated LIL built
 * by hand over a diamond A>B A>C B>D C>D: the definitions that feed a copy
 * compute its register directly, the copy is left as a copy of a register
 * into itself.  A register still read after a rewritten definition, a
 * predecessor without a feeding definition and more tied two-address
 * definitions than plain ones keep the code. */
#include <functional>
#include <string>
#include <vector>

#include "BackMain/logical_message.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "Option/kx_option.h"

namespace {

constexpr int32_t R0 = 1, R1 = 2, R2 = 3, R4 = 5, R5 = 6, R6 = 7, R7 = 8;

struct BackwardCopy : AllocatedLilFixture {
    const char* edges() const override { return "A>B A>C B>D C>D D>X"; }
    static ILNode* add(int32_t reg, int32_t a, int32_t b)
    {
        ILNode* op = binary(IL_INT_ADD, ref(false, a), ref(false, b));
        lilSetNodeAttr(op, ATTR_SIGNED_INT_4);
        return binary(IL_LIL_ASSIGN, ref(true, reg), op);
    }
    static ILNode* copy(int32_t dst, int32_t src)
    {
        ILNode* c = unary(IL_INT_COPY, ref(false, src));
        lilSetNodeAttr(c, ATTR_SIGNED_INT_4);
        return binary(IL_LIL_ASSIGN, ref(true, dst), c);
    }
    /* blocks and their statements; D ends with the return that reads R0 */
    void code(std::initializer_list<std::pair<char, std::vector<ILNode*>>> blocks)
    {
        for (auto& [b, stmts] : blocks)
            for (ILNode* s : stmts)
                BBlock_InsertStmt(nullptr, s, block(b), 0);
        ILNode* ret = IL_NewNode(IL_LIL_RETURN);
        IL_ListAppend(ret, ref(false, R0));
        BBlock_InsertStmt(nullptr, ret, block('D'), 0);
        Init_Dflow_For_Scope_On_Low();
        Register_All_Objects_To_Reanalyze();
        Reanalyze_Registered_Objects();
    }
    static std::string r(const ILNode* n) { return "r" + std::to_string(Lil_OptRegNo(n) - 1); }
    /* a block's assignments as "r5=r1+r4" or "r5=r2" */
    std::vector<std::string> listing(char c)
    {
        std::vector<std::string> v;
        BBlock* b = block(c);
        for (ILNode* h = b->Stmt ? IL_ListFirst(b->Stmt) : nullptr; h; h = IL_NextElement(h)) {
            ILNode* s = IL_Op(h, 1);
            if (!s || IL_Kind(s) != IL_LIL_ASSIGN)
                continue;
            ILNode* src = IL_Op(s, 2);
            v.push_back(r(IL_Op(s, 1)) + "=" +
                        (IL_Kind(src) == IL_INT_COPY ? r(IL_Op(src, 1)) : r(IL_Op(src, 1)) + "+" + r(IL_Op(src, 2))));
        }
        return v;
    }
    using L = std::vector<std::string>;
};

TEST_F(BackwardCopy, EveryDefinitionReachingTheSingleUseComputesTheCopysSource)
{
    /* B copies r6 into r7, C computes r7, D reads it */
    code({{'B', {add(R6, R1, R4), copy(R7, R6)}}, {'C', {add(R7, R1, R2)}}, {'D', {add(R0, R7, R1)}}});
    LoptAggressiveGlobalCopyBackward();
    EXPECT_EQ(listing('B'), (L{"r6=r1+r4", "r6=r6"}));
    EXPECT_EQ(listing('C'), (L{"r6=r1+r2"}));
    EXPECT_EQ(listing('D'), (L{"r0=r6+r1"}));
}

TEST_F(BackwardCopy, WhatChangesTheSourceOnTheWayOrAnArgumentSourceKeepsTheCode)
{
    using Code = std::function<std::vector<ILNode*>()>;
    struct Case {
        const char* name;
        Code d;
        L want;
    };
    /* B: r6 := r1 + r4; r7 := r6 and C: r7 := r1 + r2, then what D holds */
    const std::vector<Case> cases = {
        {"r6 redefined in D before the use", [] { return std::vector<ILNode*>{add(R6, R1, R1), add(R0, R7, R6)}; },
         {"r6=r1+r1", "r0=r7+r6"}},
        {"r7 read twice", [] { return std::vector<ILNode*>{add(R1, R7, R1), add(R0, R7, R1)}; },
         {"r1=r7+r1", "r0=r7+r1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        named.clear();
        SetUp();
        code({{'B', {add(R6, R1, R4), copy(R7, R6)}}, {'C', {add(R7, R1, R2)}}, {'D', c.d()}});
        LoptAggressiveGlobalCopyBackward();
        EXPECT_EQ(listing('B'), (L{"r6=r1+r4", "r7=r6"}));
        EXPECT_EQ(listing('C'), (L{"r7=r1+r2"}));
        EXPECT_EQ(listing('D'), c.want);
    }
    /* through C, D reads the r7 the function was entered with: no definition
     * inside to rewrite on that path */
    TearDown();
    named.clear();
    SetUp();
    code({{'B', {add(R6, R1, R4), copy(R7, R6)}}, {'C', {add(R5, R1, R2)}}, {'D', {add(R0, R7, R5)}}});
    LoptAggressiveGlobalCopyBackward();
    EXPECT_EQ(listing('B'), (L{"r6=r1+r4", "r7=r6"}));
    EXPECT_EQ(listing('D'), (L{"r0=r7+r5"}));
    /* r6 still read after C's definition would be overwritten */
    TearDown();
    named.clear();
    SetUp();
    code({{'B', {add(R6, R1, R4), copy(R7, R6)}}, {'C', {add(R7, R1, R2), add(R5, R6, R1)}}, {'D', {add(R0, R7, R5)}}});
    LoptAggressiveGlobalCopyBackward();
    EXPECT_EQ(listing('C'), (L{"r7=r1+r2", "r5=r6+r1"}));
    EXPECT_EQ(listing('D'), (L{"r0=r7+r5"}));
}

TEST_F(BackwardCopy, PatternTwoMovesTheCopyIntoThePredecessors)
{
    code({{'B', {add(R2, R1, R4)}}, {'C', {add(R2, R4, R1)}}, {'D', {copy(R5, R2), add(R0, R5, R1)}}});
    opt_back_logical_message = 1;
    testing::internal::CaptureStdout();
    LoptAggressiveGlobalCopyBackwardPattern2();
    const std::string out = testing::internal::GetCapturedStdout();
    opt_back_logical_message = 0;
    EXPECT_EQ(listing('B'), (L{"r5=r1+r4"}));
    EXPECT_EQ(listing('C'), (L{"r5=r4+r1"}));
    EXPECT_EQ(listing('D'), (L{"r5=r5", "r0=r5+r1"}));
    EXPECT_NE(out.find("Aggressive Global Copy Propagation(Pattern 2)"), std::string::npos) << out;
}

TEST_F(BackwardCopy, PatternTwoFollowsATiedDefinitionWithACopy)
{
    code({{'B', {add(R2, R1, R4)}}, {'C', {add(R2, R2, R4)}}, {'D', {copy(R5, R2), add(R0, R5, R1)}}});
    LoptAggressiveGlobalCopyBackwardPattern2();
    EXPECT_EQ(listing('B'), (L{"r5=r1+r4"}));
    EXPECT_EQ(listing('C'), (L{"r2=r2+r4", "r5=r2"}));
    EXPECT_EQ(listing('D'), (L{"r5=r5", "r0=r5+r1"}));
}

TEST_F(BackwardCopy, PatternTwoNeedsAFeedingDefinitionInEveryPredecessor)
{
    using Code = std::function<std::vector<ILNode*>()>;
    struct Case {
        const char* name;
        Code b, c;
        L want_b, want_c;
    };
    const std::vector<Case> cases = {
        {"C has no definition of r2", [] { return std::vector<ILNode*>{add(R2, R1, R4)}; },
         [] { return std::vector<ILNode*>{add(R4, R4, R1)}; }, {"r2=r1+r4"}, {"r4=r4+r1"}},
        {"both definitions tied", [] { return std::vector<ILNode*>{add(R2, R2, R4)}; },
         [] { return std::vector<ILNode*>{add(R2, R2, R1)}; }, {"r2=r2+r4"}, {"r2=r2+r1"}},
        {"r5 read between the definition and the copy",
         [] { return std::vector<ILNode*>{add(R2, R1, R4), add(R4, R5, R1)}; },
         [] { return std::vector<ILNode*>{add(R2, R4, R1)}; }, {"r2=r1+r4", "r4=r5+r1"}, {"r2=r4+r1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        named.clear();
        SetUp();
        code({{'B', c.b()}, {'C', c.c()}, {'D', {copy(R5, R2), add(R0, R5, R4)}}});
        LoptAggressiveGlobalCopyBackwardPattern2();
        EXPECT_EQ(listing('B'), c.want_b);
        EXPECT_EQ(listing('C'), c.want_c);
        EXPECT_EQ(listing('D'), (L{"r5=r2", "r0=r5+r4"}));
    }
}

} // namespace
