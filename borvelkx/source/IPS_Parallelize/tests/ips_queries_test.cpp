#include <gtest/gtest.h>

#include "../../BBlock/tests/ir_fixture.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "IPS_Parallelize/ips_queries.h"

namespace {

struct IpsQueriesTest : IrFixture {
    DictSymbol routine{};
    RefPoint point{};
    Object object{};

    /* kind (callee, argument): the argument a dummy reference of the object */
    ILNode* call(int32_t kind, const char* name, ILNode** argument)
    {
        routine.Ident = Dict_NewIdent(name);
        ILNode* callee = IL_NewNode(IL_ID);
        IL_SetWord(callee, IL_WORD_SYMBOL, (uintptr_t)&routine);
        ILNode* c = IL_NewNode(kind);
        IL_SetOp(c, 2, callee);
        IL_SetParent(callee, c);
        *argument = IL_NewNode(IL_OPT_ID);
        point.Object = &object;
        point.RefFlagWord = REF_DEFINE | (DUMMY_REF << RF_TypeShift);
        IL_SetWord(*argument, IL_WORD_REFPOINT, (uintptr_t)&point);
        IL_SetOp(c, 1, *argument);
        IL_SetParent(*argument, c);
        return c;
    }
};

/* A library routine: only the file routines may write what they are passed,
 * and only they may not read it; manners 0 and 1 hold for all. */
TEST_F(IpsQueriesTest, LibraryCallsReferenceByTheRoutinesName)
{
    const struct {
        const char* routine;
        int32_t manner;
        bool may;
    } cases[] = {
        {"_tk_fio", 2, true},  {"_tk_fio", 4, false}, {"_tk_ufi", 3, true}, {"_tk_ufi", 5, false},
        {"_tk_sqrt", 2, false}, {"_tk_sqrt", 4, true}, {"_tk_sqrt", 0, true}, {"_tk_fio", 1, true},
        {"_tk_sqrt", 6, true},  {"_tk_sqrt", 7, false}, /* the reference defines the argument */
    };
    for (const auto& t : cases) {
        ILNode* argument = nullptr;
        ILNode* c = call(IL_LIB_CALL, t.routine, &argument);
        EXPECT_EQ(IPS_LibCallMayReference(t.manner, argument, c), t.may) << t.routine << " manner " << t.manner;
        EXPECT_EQ(IPS_CallMayReference(&object, t.manner, argument), t.may) << t.routine << " manner " << t.manner;
    }
}

/* Without callee summaries a user call may reference the object in every
 * manner, its callee counts as not optimizable, no reference counts as an
 * argument only and no call gives a reduction kind. */
TEST_F(IpsQueriesTest, UserCallsGiveTheCautiousAnswers)
{
    ILNode* argument = nullptr;
    ILNode* c = call(IL_CALL, "f", &argument);
    for (int32_t manner : {0, 2, 4, 6})
        EXPECT_TRUE(IPS_CallMayReference(&object, manner, argument)) << manner;
    EXPECT_FALSE(IPS_CalleeIsOptimizable(c));
    Loop loop{};
    EXPECT_FALSE(IPS_RefsOnlyAsArguments(&loop, &object));
    EXPECT_EQ(IPS_CallReductionKind(&object, &loop), 0);
}

/* Bad questions are internal errors (status 11). */
TEST_F(IpsQueriesTest, BadQuestionsAreInternalErrors)
{
    ILNode* argument = nullptr;
    call(IL_CALL, "f", &argument);
    ILNode* loose = IL_NewNode(IL_OPT_ID);
    EXPECT_EXIT(IPS_CallMayReference(nullptr, 2, argument), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(IPS_CallMayReference(&object, 2, nullptr), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(IPS_CallMayReference(&object, 2, loose), ::testing::ExitedWithCode(11), "") << "under no call";
    EXPECT_EXIT(IPS_CalleeIsOptimizable(loose), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(IPS_RefsOnlyAsArguments(nullptr, &object), ::testing::ExitedWithCode(11), "");
    ILNode* lib = call(IL_LIB_CALL, "_tk_fio", &argument);
    EXPECT_EXIT(IPS_LibCallMayReference(12, argument, lib), ::testing::ExitedWithCode(11), "") << "manner";
}

} // namespace
