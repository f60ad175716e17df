// The entry points the loop optimizer calls for forms and dependence sets:
// the normal form of an expression of a loop, and the checks that come
// before a nest's dependence vector set is built.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_dep.h"
#include "ANALYZE/AFLOW/aflow_entry.h"
#include "ANALYZE/AFLOW/aflow_snf.h"
#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_builders.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"

namespace {

/* B is a loop of its own (B>B); its statements are "x=i+i z=i+a". */
struct AflowEntryTest : DflowFixture {
    void SetUp() override
    {
        DflowFixture::SetUp();
        graph("A>B B>B B>X");
        code('A', "y=a");
        code('B', "x=i+i z=i+a");
        analyse();
        Init_Aflow_For_Function();
        loop = block('B')->Ext ? block('B')->Ext->BelongingLoop : nullptr;
    }
    void TearDown() override
    {
        Terminate_Aflow_For_Function();
        DflowFixture::TearDown();
    }
    /* The loop's information, with i its control variable. */
    Loop_Info_Of_AFLOW* give_loop_info()
    {
        Loop_Info_Of_AFLOW* li = Create_Default_Loop_Info();
        li->Control_Variable = obj('i');
        li->ENF_Of_RefPoint = ENF_Of_Loop_Index(loop);
        Set_Loop_Info(loop, li);
        return li;
    }
    /* The right side of the block's statement, typed as a 4-byte int. */
    ILNode* value_of(char b, int32_t nth = 0)
    {
        ILNode* head = IL_ListFirst(block(b)->Stmt);
        for (; nth > 0; --nth)
            head = IL_NextElement(head);
        ILNode* value = IL_Op(IL_Op(head, 1), 2);
        const TypePair t = PE_TypeOfCode(ATTR_SIGNED_INT_4);
        IL_VisitPostOrder(value, [&](ILNode* n) { IL_SetNodeType(n, t.Attribute, t.TypeCode); });
        return value;
    }
    static std::string text(const ENF* e)
    {
        char buf[256] = {};
        FILE* f = fmemopen(buf, sizeof buf - 1, "w");
        Print_ENF_To_File(f, e);
        std::fclose(f);
        return buf;
    }
    Loop* loop = nullptr;
};

TEST_F(AflowEntryTest, FormOfAnExpressionOfTheLoop)
{
    ASSERT_TRUE(loop && loop != current_scope->RootLoop);
    const int32_t level = CflowNestLevelInScope(loop);
    ASSERT_EQ(level, 1);
    /* the expression's own loop has no information yet: nothing is known */
    EXPECT_EQ(Make_ENF_Of_Node(value_of('B'), loop), ENF_Unknown);

    give_loop_info();
    AFLOW_Context.HOPT_Mode = 0;
    SNF_Work.Current_Loop = nullptr;
    ENF* got = Make_ENF_Of_Node(value_of('B'), loop);
    /* i + i is twice the index of the loop at its level */
    ENF* want = Create_ENF();
    want->Linear_Part = Create_ENF_Linear_Part(level, level);
    want->Linear_Part->Entry[0].Loop = loop;
    want->Linear_Part->Entry[0].Coefficient = 2;
    ASSERT_NE(got, ENF_Unknown);
    EXPECT_EQ(text(got), text(want));
    EXPECT_EQ(ENF_Coeff_Of_Loop_Var(got, level), 2);
    EXPECT_EQ(AFLOW_Context.Top_Loop, loop);
    EXPECT_EQ(AFLOW_Context.HOPT_Mode, 1);
    EXPECT_EQ(SNF_Work.Current_Loop, loop);
    /* a variable that is not the loop's index stays a symbolic term */
    ENF* symbolic = Make_ENF_Of_Node(value_of('B', 1), loop);
    ASSERT_NE(symbolic, ENF_Unknown);
    EXPECT_EQ(ENF_Coeff_Of_Loop_Var(symbolic, level), 1);
    EXPECT_FALSE(ENF_Is_Linear(symbolic) && ENF_Is_Constant(symbolic));
    EXPECT_NE(text(symbolic), text(got));
}

TEST_F(AflowEntryTest, FormWithoutRootLoopIsAnInternalError)
{
    EXPECT_EXIT(Make_ENF_Of_Node(value_of('B'), nullptr), ::testing::ExitedWithCode(11), "root_loop == NULL");
}

TEST_F(AflowEntryTest, VectorSetNeedsTheSubscriptsAnalysedFirst)
{
    ASSERT_TRUE(loop);
    /* without loop information the set of a loop inside the levels is an
     * internal error; with it but no analysed subscripts too, and the entry
     * itself reports it before it sets up the test */
    EXPECT_EXIT(DEP_Vector_Set_Of_Loop(loop), ::testing::ExitedWithCode(11), "");
    give_loop_info();
    setenv("ORVEL_PRINT_ERROR", "1", 1);
    EXPECT_EXIT(DEP_Vector_Set_Of_Loop(loop), ::testing::ExitedWithCode(11), "FILE: ANALYZE/AFLOW/aflow_dep_edge\n");
    unsetenv("ORVEL_PRINT_ERROR");
    AFLOW_Context.Wanted_Kinds = 0;
    Loop_Info_Of(loop)->Flags |= LI_SNF_Vectors_Created;
    DEP_Vector_Set* set = DEP_Vector_Set_Of_Loop(loop);
    EXPECT_TRUE(set);
    EXPECT_EQ(AFLOW_Context.Wanted_Kinds, DEP_FLOW | DEP_ANTI | DEP_OUTPUT);
}

} // namespace
