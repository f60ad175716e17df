#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <unistd.h>

#include "../../BBlock/tests/ir_fixture.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "IPS_Parallelize/ips_queries.h"
#include "Parallelize/par_records.h"
#include "IPS_Parallelize/ips_records.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_string.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_FRAME/fw_common.h"
#include "Option/kx_option.h"
#include "ips_info_store.h"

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

/* Without the callee's reference summary a user call may modify and use
 * the object but never counts as killing it, a call with no call-graph
 * callee is not optimizable, an object without references in the loop has
 * none but arguments, and no call gives a reduction kind. */
TEST_F(IpsQueriesTest, UserCallsGiveTheCautiousAnswers)
{
    ILNode* argument = nullptr;
    ILNode* c = call(IL_CALL, "f", &argument);
    for (int32_t manner : {0, 2, 4, 7})
        EXPECT_TRUE(IPS_CallMayReference(&object, manner, argument)) << manner;
    EXPECT_FALSE(IPS_CallMayReference(&object, 6, argument)) << "a kill must be known, not assumed";
    EXPECT_FALSE(IPS_CalleeIsOptimizable(c));
    Loop loop{};
    EXPECT_TRUE(IPS_RefsOnlyAsArguments(&loop, &object)) << "no reference at all";
    ParVarInfo var{};
    var.object = &object;
    int32_t kind = REDUCTION_SUM;
    EXPECT_EQ(IPS_CallReductionKind(&var, &loop, &kind), 0) << "outside the analysis pass";
}

/* A user call with a call-site record to an analysed callee answers from
 * the callee's global summary as the caller sees it: f writes and kills g
 * and never reads it, writes m on some paths only and reads it first, and
 * leaves t alone. */
TEST_F(IpsQueriesTest, UserCallsAnswerFromTheCalleesSummary)
{
    const std::string dir = ips_open_info_store("/tmp/ipsqXXXXXX");
    CIF_INFO unit{};
    char unit_name[] = "u/a.cif";
    unit.cif_name = unit_name;
    CG_Node* caller = FW_CreateCGNode(nullptr, "main", nullptr);
    CG_Node* callee = FW_CreateCGNode(nullptr, "f", nullptr);
    for (CG_Node* n : {caller, callee}) {
        n->type = OPT_PROC;
        n->DflowInfo = IPD_New_Node_Info();
        IPD_Dflow_Info(n)->File = &unit;
    }
    IPD_Current_Unit = &unit;
    IPD_Current_Pass = IPD_PASS_IPP;
    IPD_Current_Proc = caller;
    const auto global = [](const char* name) {
        IPD_ObjectKey k{};
        k.Location = IPD_LOC_STATIC;
        k.Scope = IPD_SCOPE_PROGRAM;
        k.NameClass = IPD_NAME_ID;
        k.Name = reinterpret_cast<uintptr_t>(IPD_Intern_String(name, static_cast<int32_t>(std::strlen(name))));
        k.Attr = 5;
        k.Size = 4;
        return IPD_Lookup_IP_Object(&k, 1);
    };
    IP_Object* g = global("g");
    IP_Object* t = global("t");
    IP_Object* m = global("m");
    const auto put = [](IPD_List* l, std::initializer_list<IP_Object*> objects) {
        for (IP_Object* o : objects) IPD_List_Insert_Sorted(l, reinterpret_cast<uintptr_t>(o));
    };
    IPD_Create_GS(caller);
    put(IPD_Dflow_Info(caller)->GlobalSummary->Affect, {g, t, m});
    IPD_Close_GS(caller);
    IPD_Create_GS(callee);
    IPD_GS* gs = IPD_Dflow_Info(callee)->GlobalSummary;
    put(gs->Affect, {g, t, m});
    put(gs->VMod, {g, m});
    put(gs->VKill, {g});
    put(gs->VUse, {m});
    put(gs->VEUse, {m});
    IPD_Close_GS(callee);

    ILNode* argument = nullptr;
    ILNode* c = call(IL_CALL, "f", &argument);
    IPD_CallSiteInfo info{};
    CGEdge edge{};
    edge.caller = caller;
    edge.callee = callee;
    CGCallSite site{};
    site.edge = &edge;
    site.Mil = c;
    site.DflowInfo = &info;
    FW_Hash_Enter_CallSite(&site);

    Object other{};
    const struct {
        const char* name;
        IP_Object* record;
        int32_t manner;
        bool may;
    } cases[] = {
        {"g", g, 0, true},  {"g", g, 2, true},  {"g", g, 4, false}, {"g", g, 6, true}, {"g", g, 7, false},
        {"m", m, 2, true},  {"m", m, 4, true},  {"m", m, 6, false}, {"m", m, 7, true},
        {"t", t, 0, false}, {"t", t, 2, false}, {"t", t, 6, false},
    };
    for (const auto& q : cases) {
        other.IP_Object = q.record;
        EXPECT_EQ(IPS_CallMayReference(&other, q.manner, argument), q.may) << q.name << " manner " << q.manner;
    }
    callee->type = NO_OPT_PROC;
    other.IP_Object = t;
    EXPECT_TRUE(IPS_CallMayReference(&other, 2, argument)) << "a callee outside the analysis may write";
    EXPECT_FALSE(IPS_CallMayReference(&other, 6, argument)) << "but never kills";
    callee->type = OPT_PROC;

    FW_Hash_Remove_CallSite(&site);
    IPD_Current_Proc = nullptr;
    IPD_Current_Pass = 0;
    IPD_Current_Unit = nullptr;
    ips_close_info_store(dir);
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


/* The records of the interprocedural side: a variable's record is found in
 * whichever class of the loop holds it, a procedure's record is made once
 * per node, and the lookups refuse what they cannot answer. */
TEST(IpsRecordsTest, VariableAndProcedureRecords)
{
    IP_Object* a = reinterpret_cast<IP_Object*>(0x1000);
    IP_Object* b = reinterpret_cast<IP_Object*>(0x2000);
    IP_Object* missing = reinterpret_cast<IP_Object*>(0x3000);
    IPS_ParVarInfo va{}, vb{}, vb2{};
    va.IPObject = a;
    vb.IPObject = reinterpret_cast<IP_Object*>(0x2008);
    vb2.IPObject = b;
    vb.IPS_NextParVarOfSameType = &vb2;
    IPS_ParVarGroup shared{}, priv{};
    shared.var_type = 1;
    shared.first = &va;
    priv.var_type = 2;
    priv.first = &vb;
    shared.next = &priv;
    IPS_ParLoop parloop{};
    EXPECT_EQ(IPS_FindParVarInfo(&parloop, a), nullptr) << "no classes";
    parloop.IPS_ParObjectList = &shared;
    EXPECT_EQ(IPS_FindParVarInfo(&parloop, a), &va);
    EXPECT_EQ(IPS_FindParVarInfo(&parloop, b), &vb2) << "second of the second class";
    EXPECT_EQ(IPS_FindParVarInfo(&parloop, missing), nullptr);

    CG_Node node{};
    ParProc* made = IPS_GetParProcTable(&node);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->IPS_SavedExposedObjects, nullptr);
    EXPECT_EQ(IPS_GetParProcTable(&node), made) << "made once";

    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(IPS_FindParVarInfo(nullptr, a), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(IPS_FindParVarInfo(&parloop, nullptr), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(IPS_GetParProcTable(nullptr), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(IPS_GetParallelizedLoopInfo(nullptr), ::testing::ExitedWithCode(11), "");
}

} // namespace

/* The reduction classes are sum (4) to max-min-loc (12); two kinds are the
 * same reduction only when both are that class; a missing region is empty. */
TEST(IpsQueriesClassesTest, ReductionClassesAndEmptyRegions)
{
    const struct {
        int32_t var_type;
        bool reduction;
    } types[] = {{-1, false}, {SERIAL, false}, {SHARED, false}, {PRIVATE, false}, {3, false},
                 {REDUCTION_SUM, true}, {8, true}, {REDUCTION_MAX_MIN_LOC, true}, {13, false}};
    for (const auto& t : types) {
        EXPECT_EQ(IPS_IsReductionType(t.var_type), t.reduction) << "class " << t.var_type;
        ParVarInfo v{};
        v.var_type = t.var_type;
        EXPECT_EQ(IPS_IsReductionVar(&v), t.reduction) << "variable of class " << t.var_type;
        IPS_ParVarGroup g{};
        g.var_type = t.var_type;
        EXPECT_EQ(IPS_IsReductionGroup(&g), t.reduction) << "group of class " << t.var_type;
    }
    const struct {
        int32_t a, b;
        bool same;
    } pairs[] = {{REDUCTION_SUM, REDUCTION_SUM, true},   {REDUCTION_SUM, REDUCTION_MAX_MIN_LOC, false},
                 {PRIVATE, PRIVATE, false},              {REDUCTION_MAX_MIN_LOC, REDUCTION_MAX_MIN_LOC, true},
                 {13, 13, false},                        {0, REDUCTION_SUM, false}};
    for (const auto& t : pairs)
        EXPECT_EQ(IPS_SameReductionKind(t.a, t.b), t.same) << t.a << " and " << t.b;
    EXPECT_TRUE(IPS_RegionIsEmpty(nullptr));
    const int saved = opt_ips_ppc;
    opt_ips_ppc = 0;
    EXPECT_FALSE(IPS_IsPPC());
    opt_ips_ppc = 1;
    EXPECT_TRUE(IPS_IsPPC());
    opt_ips_ppc = saved;
}
