// Section subscripts: each runs over the index of a dummy loop of its
// own, the first under the reference's loop and the next under the first,
// with the section's bounds and stride; deleting the nest's subscript
// information takes the dummy loops out of the loop tree again.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_dep.h"
#include "ANALYZE/AFLOW/aflow_entry.h"
#include "ANALYZE/AFLOW/aflow_snf.h"
#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "BackMain/hash_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "Option/kx_option.h"

namespace {

// The enclosing loop is built by hand rather than found by the analysis: SetUp readies the
// data-flow facts of a one-statement function, starts the array analysis on it and then describes
// outer as a loop at nest level 1. TearDown ends the array analysis before the fixture beneath it
// goes.
struct AflowTripletLoopTest : DflowFixture {
    void SetUp() override
    {
        DflowFixture::SetUp();
        graph("A>X");
        code('A', "x=a");
        analyse();
        Init_Aflow_For_Function();
        outer.NestLevelInScope = 1;
        outer.LoopNumber = 1;
        outer.LoopFlags = 1u << 4;
        Set_Loop_Info(&outer, Create_Default_Loop_Info());
    }
    void TearDown() override
    {
        Terminate_Aflow_For_Function();
        DflowFixture::TearDown();
    }
    /* low : high : stride, a missing high as -1 */
    static ILNode* section(int32_t low, int32_t high, int32_t stride)
    {
        // Operands sit in slots 1 to 3 as low, high and stride. An absent high leaves slot 2 unset
        // instead of storing a constant, so a section with a real negative upper bound can't be
        // written with this helper.
        ILNode* t = IL_NewNode(IL_TRIPLET);
        ILNode* ops[] = { Make_Const_Node(low), high < 0 ? nullptr : Make_Const_Node(high), Make_Const_Node(stride) };
        for (int32_t k = 0; k < 3; ++k)
            if (ops[k]) {
                IL_SetOp(t, k + 1, ops[k]);
                IL_SetParent(ops[k], t);
            }
        return t;
    }
    static std::string bound(const Loop_Bound_Exp* b)
    {
        // The stream gets one byte less than the zeroed buffer, so the text stays terminated even
        // when it fills the stream. Closing the stream flushes the text into buf, so it has to
        // come before the return.
        char buf[128] = {};
        FILE* f = fmemopen(buf, sizeof buf - 1, "w");
        Print_Loop_Bound_Exp(f, b);
        std::fclose(f);
        return buf;
    }
    Loop outer {};
};

TEST_F(AflowTripletLoopTest, EachSectionGetsADummyLoop)
{
    ILNode* reference = Make_Const_Node(0);
    // Both sections are converted under the same reference, so their dummy loops land in one chain
    // under that reference's address. The order of the two calls decides the nesting.
    SNF_Work.Current_Loop = &outer;
    SNF_Work.Current_Ref = reference;
    ENF* first = ENF_Of_Expression(section(0, 9, 2), 1);
    ENF* second = ENF_Of_Expression(section(3, -1, 1), 1);
    SNF_Work.Current_Ref = nullptr;

    auto* chain = reinterpret_cast<Triplet_Cell*>(HashLookup(AFLOW_Hash_Table, reinterpret_cast<HashWord>(reference)));
    // Exactly two cells, one per section. This is an assertion because the next lines dereference
    // both.
    ASSERT_TRUE(chain && chain->Next && !chain->Next->Next);
    Loop* d1 = chain->Dummy_Loop;
    Loop* d2 = chain->Next->Dummy_Loop;
    EXPECT_TRUE(CflowIsDummyLoop(d1) && CflowIsDummyLoop(d2));
    EXPECT_EQ(d1->ParentLoop, &outer);
    EXPECT_EQ(outer.FirstChildLoop, d1);
    EXPECT_EQ(d2->ParentLoop, d1);
    // outer is at level 1, d1 at 2 and d2 at 3; the coefficient checks below ask for the loop
    // variables of these levels.
    EXPECT_EQ(CflowNestLevelInScope(d2), 3);
    /* the subscripts are the dummy indices */
    EXPECT_EQ(ENF_Coeff_Of_Loop_Var(first, 2), 1);
    EXPECT_EQ(ENF_Coeff_Of_Loop_Var(second, 3), 1);
    // The lower bound 3 stays in the loop's bounds and is not added to the subscript.
    EXPECT_EQ(ENF_Constant_Part(second), 0);

    const struct {
        Loop* loop;
        const char *lower, *upper;
        int32_t step;
    } cases[] = { { d1, "0", "9", 2 }, { d2, "3", "515", 1 } };
    for (const auto& c : cases) {
        const Loop_Info_Of_AFLOW* li = Loop_Info_Of(c.loop);
        ASSERT_TRUE(li) << c.upper;
        EXPECT_TRUE(li->Control_Variable) << c.upper;
        EXPECT_EQ(bound(li->Lower_Bound), c.lower);
        EXPECT_EQ(bound(li->Upper_Bound), c.upper);
        EXPECT_TRUE(ENF_Is_Constant(li->Increment) && li->Increment->Constant == c.step) << c.upper;
        EXPECT_TRUE(LI_Is(li, LI_Increment_Is_Const) && LI_Is(li, LI_Increment_Is_Positive)) << c.upper;
        EXPECT_TRUE(LI_Is(li, LI_Loop_Length_Is_Positive) && LI_Is(li, LI_SNF_Vectors_Created)) << c.upper;
        // The stride stays in the loop: the first section still runs from 0 to 9 by 2 and is not
        // rescaled to a step of 1.
        EXPECT_FALSE(LI_Is(li, LI_Will_Be_Normalized)) << c.upper;
        EXPECT_EQ(li->Lower_Bound_Condition, INDEX_IS_GE_THAN);
        EXPECT_EQ(li->Upper_Bound_Condition, INDEX_IS_LE_THAN);
    }

    Free_Triplet_Dummy_Loops(&outer);
    EXPECT_FALSE(HashLookup(AFLOW_Hash_Table, reinterpret_cast<HashWord>(reference)));
    EXPECT_EQ(outer.FirstChildLoop, nullptr);
    EXPECT_EQ(outer.LastChildLoop, nullptr);
    // Removing the dummy loops must leave the flag bit that SetUp gave the real loop.
    EXPECT_TRUE(outer.LoopFlags & (1u << 4));
}

} // namespace
