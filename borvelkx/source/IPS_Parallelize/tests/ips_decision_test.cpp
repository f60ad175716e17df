#include <gtest/gtest.h>

#include <string>

#include "IPS_Parallelize/ips_decision.h"
#include "ips_fixture.h"

namespace {

/* One procedure whose loop tree is a parallelizable nest a > b and a loop c
 * beside it, all worth running in parallel. */
struct IpsDecisionTest : IpsFixture {
    Loop *r = nullptr, *a = nullptr, *b = nullptr, *c = nullptr;
    IPS_ParLoop *ra = nullptr, *rb = nullptr, *rc = nullptr;

    void SetUp() override
    {
        IpsFixture::SetUp();
        r = root();
        a = cfs_loop(r, 1, 3);
        b = cfs_loop(a, 2, 4);
        c = cfs_loop(r, 3, 9);
        IPS_BuildLoopTables(r);
        ra = IPS_GetParLoop(a);
        rb = IPS_GetParLoop(b);
        rc = IPS_GetParLoop(c);
        for (Loop* l : {a, b, c}) {
            worth(l, 500.0, 10.0);
            IPS_GetParLoop(l)->flags |= IPS_IsParallelizable;
        }
        opt_par_min_loop_length = 4;
        opt_par_min_granularity_of_loop = 100.0;
    }
    static void worth(Loop* l, double granularity, double overhead)
    {
        Par_LoopInfo(l)->granularity = granularity;
        Par_LoopInfo(l)->overhead = overhead;
    }
    std::vector<CG_Node*> order() { return {&node}; }
    static bool parallel(const Loop* l) { return Par_LoopInfo(l)->flags & IntraParLoopInfo::is_parallel; }
};

/* Nothing to reconsider: one sweep and the final one.  The outer loop of the
 * nest runs in parallel, the inner one inside it stays serial. */
TEST_F(IpsDecisionTest, AQuietDecisionTakesTwoSweeps)
{
    EXPECT_EQ(IPS_RunDecisionSweeps(order()), 2);
    EXPECT_EQ(ra->IPS_ParallelizedLoopInfo, ra);
    EXPECT_TRUE(ra->flags & IPS_ParallelizeLoop);
    EXPECT_TRUE(parallel(a));
    EXPECT_TRUE(Par_LoopInfo(a)->flags & IntraParLoopInfo::is_effective);
    EXPECT_EQ(rb->IPS_ParallelizedLoopInfo, ra);
    EXPECT_EQ(rb->flags & (IPS_ParallelizeLoop | IPS_ParallelizeOuterLoop), (uint32_t)IPS_ParallelizeOuterLoop);
    EXPECT_FALSE(parallel(b));
    EXPECT_TRUE(Par_LoopInfo(b)->flags & IntraParLoopInfo::no_parallel);
    EXPECT_TRUE(parallel(c));
}

/* A sweep that has to serialize a loop (here: a private common member with
 * equivalence) is followed by another sweep before the final one. */
TEST_F(IpsDecisionTest, ASerializingCheckCostsAnotherSweep)
{
    DictSymbol block{}, group{}, member{};
    block.Ident = Dict_NewIdent("blk");
    for (DictSymbol* s : {&block, &group, &member})
        Sym_SetClass(s, CLASS_FORMAL_EXTERN);
    block.TypeInfo |= TI_IS_STRUCT;
    /* the member lies in the block's equivalence group */
    group.TypeInfo |= TI_IS_STRUCT_MEMBER | TI_IS_UNION;
    group.StructNestLevel = 1;
    group.Parent = &block;
    member.Ident = Dict_NewIdent("x");
    member.TypeInfo |= TI_IS_UNION_MEMBER;
    member.StructNestLevel = 2;
    member.Parent = &group;
    member.ByteOrBitSize = 4;
    member.Boundary = 4;
    Object object{};
    object.Symbol = &member;
    object.Kind = OBJ_SCALAR;
    IP_Object ip{};
    object.IP_Object = &ip;
    ParVarInfo v{};
    v.object = &object;
    v.var_type = PRIVATE;
    Par_LoopInfo(c)->variables = &v;
    IPS_AddParVarInfo(c, &v);
    IPS_CollectPrivComMembers(r);
    IPS_LinkPrivComMembers(r);
    EXPECT_EQ(IPS_RunDecisionSweeps(order()), 3);
    EXPECT_FALSE(rc->flags & IPS_IsParallelizable);
    EXPECT_TRUE(rc->flags & HasEquivalence);
    EXPECT_FALSE(parallel(c));
    EXPECT_TRUE(parallel(a)) << "the other nest is not affected";
}

/* The profitability rules, first match wins; equal figures parallelize. */
TEST_F(IpsDecisionTest, ProfitabilityRules)
{
    IntraParLoopInfo* I = Par_LoopInfo(c);
    const struct {
        const char* what;
        bool parallelizable;
        int32_t trip;  /* -1: unknown */
        double granularity, overhead;
        bool parallel;
        uint32_t set;
    } cases[] = {
        {"worth it", true, -1, 500, 10, true, IntraParLoopInfo::is_parallel_nest | IntraParLoopInfo::is_effective},
        {"three trips", true, 3, 500, 10, false, IntraParLoopInfo::no_parallel | IntraParLoopInfo::no_effective},
        {"four trips", true, 4, 500, 10, true, IntraParLoopInfo::is_effective},
        {"too fine", true, -1, 99, 10, false, IntraParLoopInfo::no_effective},
        {"granularity at the threshold", true, -1, 100, 10, true, IntraParLoopInfo::is_effective},
        {"overhead above the granularity", true, -1, 500, 501, false, IntraParLoopInfo::no_effective},
        {"overhead equal", true, -1, 500, 500, true, IntraParLoopInfo::is_effective},
        {"not parallelizable", false, -1, 500, 10, false, 0},
    };
    for (const auto& t : cases) {
        rc->flags = t.parallelizable ? (uint32_t)IPS_IsParallelizable : 0u;
        rc->IPS_ParallelizedLoopInfo = nullptr;
        I->flags = t.trip >= 0 ? (uint32_t)IntraParLoopInfo::trip_count_known : 0u;
        I->trip_count = t.trip;
        worth(c, t.granularity, t.overhead);
        IPS_SetLoopDecision(rc, I, nullptr, 0);
        EXPECT_EQ((rc->flags & IPS_ParallelizeLoop) != 0, t.parallel) << t.what;
        EXPECT_FALSE(I->flags & IntraParLoopInfo::is_parallel) << t.what << ": a non-final sweep writes no flag";
        IPS_SetLoopDecision(rc, I, nullptr, 1);
        EXPECT_EQ(parallel(c), t.parallel) << t.what;
        EXPECT_EQ(I->flags & t.set, t.set) << t.what;
        EXPECT_EQ(rc->IPS_ParallelizedLoopInfo, t.parallel ? rc : nullptr) << t.what;
    }
    EXPECT_EXIT(IPS_SetLoopDecision(rc, I, nullptr, 2), ::testing::ExitedWithCode(11), "");
}

/* A call under a loop that runs in parallel is recorded at the callee under
 * that loop, which then governs the callee; recording it decides nothing
 * (what the callee does to the variables is judged when the callee is
 * decided).  A call outside parallel loops is recorded once at the callee
 * without a loop. */
TEST_F(IpsDecisionTest, CallsAreRecordedUnderTheirGoverningLoop)
{
    CG_Node callee{};
    char callee_name[] = "callee";
    enter(&callee, callee_name);
    IPS_NewParLoop(nullptr, IPS_GetParProcTable(&callee), 1);
    IPD_Current_Proc = &node;
    IPS_ClearChangedFlags();
    IPS_RecordCall(&node, &callee, nullptr, 0);
    IPS_RecordCall(&node, &callee, rc, 0);
    EXPECT_FALSE(IPS_SweepChanged());
    const IPS_CallerLoop* list = IPS_GetParProcTable(&callee)->IPS_CallerLoopList;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->parallelized_loop, nullptr);
    EXPECT_EQ(list->next, nullptr) << "one element per governing loop";
    EXPECT_EQ(IPS_SelectCallerParLoop(&callee), nullptr);

    rc->IPS_ParallelizedLoopInfo = rc;
    rc->flags |= IPS_IsParallelizable;
    IPS_RecordCall(&node, &callee, rc, 0);
    EXPECT_FALSE(IPS_SweepChanged());
    EXPECT_TRUE(rc->flags & IPS_IsParallelizable);
    EXPECT_EQ(IPS_SelectCallerParLoop(&callee), rc);
    CG_Node stranger{};
    IPS_RecordCall(&node, &stranger, rc, 0); /* no ParProc: left alone */
    EXPECT_EQ(stranger.ParProcTable, nullptr);
    IPS_ReleaseCallerLoopTables();
    EXPECT_EQ(IPS_GetParProcTable(&callee)->IPS_CallerLoopList, nullptr);
}

/* A procedure run inside a caller's parallel loop: its procedure loop is
 * governed by that loop, its own loops stay serial, and in the final sweep
 * the variables the caller does not know become shared; a common one the
 * caller does not know serializes the caller's loop in a non-final sweep. */
TEST_F(IpsDecisionTest, ACalleeOfAParallelLoopFollowsIt)
{
    CG_Node callee{};
    char callee_name[] = "callee";
    enter(&callee, callee_name);
    callee.dfn = 2;
    node.dfn = 1;
    Loop* cr = root();
    Loop* cl = cfs_loop(cr, 1, 20);
    IPS_BuildLoopTables(cr);
    IPS_ParLoop* callee_loop = IPS_GetParLoop(cl);
    callee_loop->flags |= IPS_IsParallelizable;
    worth(cl, 500, 10);
    Object object{};
    IP_Object ip{};
    ip.Key.Scope = IPD_SCOPE_PROC; /* an automatic of the callee */
    ip.Key.Location = IPD_LOC_STACK;
    object.IP_Object = &ip;
    ParVarInfo v{};
    v.object = &object;
    v.var_type = SHARED;
    IPS_ParVarInfo* iv = IPS_AddParVarInfo(cr, &v);
    rc->IPS_ParallelizedLoopInfo = rc;
    rc->flags |= IPS_ParallelizeLoop;
    IPS_CallerLoop element{nullptr, rc, nullptr};
    IPS_GetParProcTable(&callee)->IPS_CallerLoopList = &element;

    IPS_ClearChangedFlags();
    IPS_DecisionSweepOver({&callee}, 0);
    const IPS_ParLoop* proc_loop = IPS_GetParProcTable(&callee)->IPS_ProcLoop;
    EXPECT_EQ(proc_loop->IPS_ParallelizedLoopInfo, rc);
    EXPECT_TRUE(proc_loop->flags & IPS_ParallelizeOuterLoop);
    EXPECT_EQ(callee_loop->IPS_ParallelizedLoopInfo, rc);
    EXPECT_TRUE(callee_loop->flags & IPS_ParallelizeOuterLoop);
    EXPECT_FALSE(IPS_SweepChanged());

    iv->flags |= IPS_ParVarInfo::IsCommon;
    IPS_DecisionSweepOver({&callee}, 0);
    EXPECT_TRUE(IPS_SweepChanged());
    EXPECT_FALSE(rc->flags & IPS_IsParallelizable);
    EXPECT_TRUE(rc->flags & IPS_CommonNotInCaller);
    EXPECT_TRUE(iv->flags & IPS_ParVarInfo::IPS_VarCommonNotInCaller);

    iv->flags &= ~IPS_ParVarInfo::IsCommon;
    IPS_DecisionSweepOver({&callee}, 1);
    EXPECT_TRUE(Par_LoopInfo(cr)->flags & IntraParLoopInfo::parallelize_in_caller);
    EXPECT_TRUE(Par_LoopInfo(cl)->flags & IntraParLoopInfo::parallelize_in_caller);
    EXPECT_FALSE(parallel(cl));
    const IPS_ParVarGroup* shared = proc_loop->IPS_ParObjectList;
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->var_type, SHARED);
    EXPECT_EQ(shared->first, iv) << "unknown to the caller: shared";
    EXPECT_EQ(callee_loop->IPS_ParObjectList, proc_loop->IPS_ParObjectList) << "the loop lists the governing variables";
}

/* A callee run inside the caller's parallel loop keeps a variable of its own
 * only when every call has its own copy of it; one location shared by every
 * processor (a global, a static, the heap, what a pointer reaches) keeps the
 * caller's loop serial.  So does a variable the loop has a copy per
 * processor of, when the callee reaches it by name: its references there
 * would still be to the one location.  A parameter is the callee's own. */
TEST_F(IpsDecisionTest, ACalleeRunsInTheLoopOnlyWithVariablesOfItsOwn)
{
    CG_Node callee{};
    char callee_name[] = "callee";
    enter(&callee, callee_name);
    callee.dfn = 2;
    node.dfn = 1;
    Loop* cr = root();
    IPS_BuildLoopTables(cr);
    Object object{};
    IP_Object ip{};
    object.IP_Object = &ip;
    ParVarInfo v{};
    v.object = &object;
    v.var_type = SHARED;
    IPS_AddParVarInfo(cr, &v);
    rc->IPS_ParallelizedLoopInfo = rc;
    rc->flags |= IPS_ParallelizeLoop;
    IPS_CallerLoop element{nullptr, rc, nullptr};
    IPS_GetParProcTable(&callee)->IPS_CallerLoopList = &element;

    const struct {
        const char* name;
        int32_t scope, location;
        uint32_t flags;
        bool serial;
    } unknown_to_caller[] = {
        {"automatic", IPD_SCOPE_PROC, IPD_LOC_STACK, 0, false},
        {"register of a block", IPD_SCOPE_BLOCK, IPD_LOC_REGISTER, 0, false},
        {"parameter by value", IPD_SCOPE_PROC, IPD_LOC_STACK, IPO_IsParameter, false},
        {"global", IPD_SCOPE_PROGRAM, IPD_LOC_STATIC, 0, true},
        {"file static", IPD_SCOPE_FILE, IPD_LOC_STATIC, 0, true},
        {"static of the procedure", IPD_SCOPE_PROC, IPD_LOC_STATIC, 0, true},
        {"heap", IPD_SCOPE_PROC, IPD_LOC_HEAP, 0, true},
        {"reached through a pointer", IPD_SCOPE_PROC, IPD_LOC_STACK, IPO_IsDeref, true},
        {"reference parameter", IPD_SCOPE_PROC, IPD_LOC_REF_PARAM, IPO_IsParameter, true},
    };
    for (const auto& k : unknown_to_caller) {
        ip.Key.Scope = k.scope;
        ip.Key.Location = k.location;
        ip.Flags = k.flags;
        rc->flags = IPS_IsParallelizable | IPS_ParallelizeLoop;
        IPS_ClearChangedFlags();
        IPS_DecisionSweepOver({&callee}, 0);
        EXPECT_EQ(IPS_SweepChanged(), k.serial) << k.name;
        EXPECT_EQ(!(rc->flags & IPS_IsParallelizable), k.serial) << k.name;
    }

    /* the caller's loop has the variable; the callee reaches it by the map */
    IP_Object caller_ip{};
    Object caller_object{};
    caller_object.IP_Object = &caller_ip;
    ParVarInfo cv{};
    cv.object = &caller_object;
    IPD_List* inter = IPD_New_List(IPS_InCoreSection());
    IPD_List* uni = IPD_New_List(IPS_InCoreSection());
    IPD_List_Insert_Sorted(inter, (uintptr_t)&ip);
    IPD_List_Insert_Sorted(uni, (uintptr_t)&ip);
    IPS_MappedObjectTable map{nullptr, &caller_ip, inter, uni, 0};
    IPS_CallSiteListTable site{nullptr, nullptr, &map};
    element.call_sites = &site;
    const struct {
        const char* name;
        int32_t caller_class;
        uint32_t callee_flags;
        bool serial;
    } reached[] = {
        {"shared in the caller", SHARED, 0, false},
        {"private in the caller", PRIVATE, 0, true},
        {"a reduction in the caller", REDUCTION_SUM, 0, true},
        {"private in the caller, a parameter of the callee", PRIVATE, IPO_IsParameter, false},
    };
    for (const auto& k : reached) {
        cv.var_type = k.caller_class;
        rc->IPS_ParObjectList = nullptr;
        IPS_AddParVarInfo(c, &cv);
        ip.Key.Scope = IPD_SCOPE_PROGRAM;
        ip.Key.Location = IPD_LOC_STATIC;
        ip.Flags = k.callee_flags;
        rc->flags = IPS_IsParallelizable | IPS_ParallelizeLoop;
        IPS_ClearChangedFlags();
        IPS_DecisionSweepOver({&callee}, 0);
        EXPECT_EQ(IPS_SweepChanged(), k.serial) << k.name;
        EXPECT_EQ(!(rc->flags & IPS_IsParallelizable), k.serial) << k.name;
    }
}

} // namespace
