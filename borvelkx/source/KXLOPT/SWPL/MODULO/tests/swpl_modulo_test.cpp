// The modulo scheduler on small hand-made DAGs whose II is known: the
// search step and placement budget, resource- and recurrence-bound loops,
// the bounds that stop the search, the stage adjustments and the component
// variant.  A small resource model stands in for the machine description.
#include "KXLOPT/SWPL/MODULO/swpl_dag.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_modulo.h"
#include "KXLOPT/SWPL/MODULO/swpl_schedule.h"
#include "KXLOPT/SWPL/MODULO/swpl_stats.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "Option/kx_option.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

/* per node number: the resource (3 to 10) whose A word it holds for one cycle, 0 for none */
std::map<int32_t, int32_t> resourceOf;

int32_t testCycles(DAGNode*) { return 1; }
int32_t testEntries(DAGNode*, int32_t, int32_t*, int32_t*, int32_t) { return 0; }
int32_t testUnits(int32_t) { return 1; }
int32_t testGenericUse(DAGNode* n, int32_t k, int32_t r)
{
    return k == 0 && resourceOf[n->number] == r ? (1 << 16) | 1 : 0;
}
const ScheduleResourceModel testModel = {testCycles, testEntries, testUnits, testGenericUse};

int32_t testRows(DAGNode*) { return 1; }
int32_t testUse(DAGNode* n, int32_t, int32_t r) { return testGenericUse(n, 0, r); }
const ModuloResourceQuery testQuery = {testRows, testUse, testUnits};

struct SwplModuloTest : ::testing::Test {
    DAG* dag = nullptr;
    void SetUp() override
    {
        resourceOf.clear();
        CmdLine_ResetAllOptions();
        opt_md_ppc = opt_md_kx = 0;
        Schedule_SetResourceModel(&testModel);
        Modulo_SetResourceQuery(&testQuery);
        Swpl_ClearLoopRecord();
        dag = DAG_New();
    }
    void TearDown() override
    {
        Schedule_SetResourceModel(nullptr);
        Modulo_SetResourceQuery(nullptr);
        CmdLine_ResetAllOptions();
        SwplMem_ReleaseAll();
    }
    DAGNode* node(int32_t resource = 0)
    {
        DAGNode* n = DAG_NewNode(dag, nullptr, 0, 0, 0);
        resourceOf[n->number] = resource;
        return n;
    }
    /* every node's cycle honours every intra-iteration edge */
    void expectEdgesHonoured()
    {
        DAGNode* n = dag->first;
        do {
            ASSERT_TRUE(n->flags & DN_PLACED) << "DN" << n->number;
            for (DAGEdge* e = n->succEdges; e; e = e->next)
                EXPECT_GE(e->node->cycle, n->cycle + DAGEdge_Latency(e)) << n->number << "->" << e->node->number;
            n = n->next;
        } while (n != dag->first);
    }
};

TEST_F(SwplModuloTest, SearchStepAndBudget)
{
    const struct { int32_t MII, maxII, step; } steps[] = {{4, 100, 4}, {4, 30, 1}, {4, 4, 1}, {3, 34, 2}};
    for (const auto& c : steps) EXPECT_EQ(Modulo_SearchStep(c.MII, c.maxII), c.step) << c.MII << "/" << c.maxII;
    const struct { int32_t nodes, budget; } budgets[] = {{10, 40}, {60, 200}, {300, 300}, {1, 4}};
    for (const auto& c : budgets) EXPECT_EQ(Modulo_PlaceBudget(c.nodes), c.budget) << c.nodes;
}

TEST_F(SwplModuloTest, PrimeStageTargets)
{
    const struct { int32_t K, T; } cases[] = {{5, 6},  {7, 8}, {10, 12}, {14, 16}, {25, 27}, {4, 4},
                                              {6, 6},  {8, 8}, {9, 9},   {1, 1},   {211, 211}};
    for (const auto& c : cases) EXPECT_EQ(Modulo_PrimeStageTarget(c.K), c.T) << c.K;
    for (int32_t k : {5, 7, 10, 11, 14, 15, 398}) EXPECT_TRUE(Modulo_IsPrimeStageCount(k)) << k;
    for (int32_t k : {1, 2, 3, 4, 6, 8, 9, 12, 16, 18, 211}) EXPECT_FALSE(Modulo_IsPrimeStageCount(k)) << k;
}

// Four nodes on one resource: II 4, whatever the chain's latencies; the
// third node cannot share row 0 with the first and moves to cycle 5.
TEST_F(SwplModuloTest, ResourceBoundLoop)
{
    DAGNode* a = node(3);
    DAGNode* b = node(3);
    DAGNode* c = node(3);
    DAGNode* d = node(3);
    DAG_AddEdge(dag, a, b, 2, 0, DEP_FLOW);
    DAG_AddEdge(dag, b, c, 2, 0, DEP_FLOW);
    DAG_AddEdge(dag, c, d, 2, 0, DEP_FLOW);
    EXPECT_EQ(Modulo_ResMII(dag), 4);
    EXPECT_EQ(Modulo_RecMII(dag), 0);
    Schedule* s = Modulo_Schedule(dag, nullptr, 'D', 0, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Schedule_GetII(s), 4);
    EXPECT_EQ(Swpl_LoopRecord.MII, 4);
    EXPECT_EQ(Swpl_LoopRecord.maxII, 7);
    EXPECT_EQ(Swpl_LoopRecord.II, 4);
    EXPECT_EQ(Modulo_Bounds.resourceII, 4);
    EXPECT_EQ(Modulo_Bounds.maxII, 4);
    const int32_t want[] = {0, 2, 5, 7};
    int32_t i = 0;
    for (DAGNode* n : {a, b, c, d}) EXPECT_EQ(n->cycle, want[i++]) << "DN" << n->number;
    expectEdgesHonoured();
    // the rows hold one node each
    for (int32_t r = 0; r < 4; ++r) EXPECT_EQ(ScheduleEntry_NodeCount(Schedule_GetCycleEntries(s, r)), 1) << r;
}

// a -> b (3), b -> a one iteration later (2): the recurrence bound is 5; the
// table wants the value strictly before the next iteration's use, so II 6.
TEST_F(SwplModuloTest, RecurrenceBoundLoop)
{
    DAGNode* a = node(3);
    DAGNode* b = node(4);
    DAGNode* x = node(5);
    DAGNode* y = node(6);
    DAG_AddEdge(dag, a, b, 3, 0, DEP_FLOW);
    DAG_AddEdge(dag, b, a, 2, 1, DEP_FLOW);
    DAG_AddEdge(dag, x, y, 9, 0, DEP_FLOW);
    EXPECT_EQ(Modulo_ResMII(dag), 1);
    EXPECT_EQ(Modulo_RecMII(dag), 5);
    Schedule* s = Modulo_Schedule(dag, nullptr, 'D', 0, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Swpl_LoopRecord.MII, 5);
    EXPECT_EQ(Schedule_GetII(s), 6);
    EXPECT_EQ(Swpl_LoopRecord.failedII, 1);
    expectEdgesHonoured();
    EXPECT_LT(b->cycle + 2, a->cycle + 6);
}

TEST_F(SwplModuloTest, SearchStops)
{
    // the list schedule is no longer than MII: no attempt, unless forced
    DAGNode* a = node(3);
    DAGNode* b = node(3);
    DAG_AddEdge(dag, a, b, 1, 0, DEP_FLOW);
    EXPECT_EQ(Modulo_Schedule(dag, nullptr, 'D', 0, nullptr), nullptr);
    EXPECT_EQ(Swpl_LoopRecord.MII, 2);
    EXPECT_EQ(Swpl_LoopRecord.maxII, 2);
    // a retry II raises MII to retry + STEP and stops at MAX II at once
    EXPECT_EQ(Modulo_Schedule(dag, nullptr, 'D', 5, nullptr), nullptr);
    // no resource and no recurrence: MII 0 gives no schedule
    DAG* free = DAG_New();
    DAGNode* p = DAG_NewNode(free, nullptr, 0, 0, 0);
    DAGNode* q = DAG_NewNode(free, nullptr, 0, 0, 0);
    resourceOf[p->number] = resourceOf[q->number] = 0;
    DAG_AddEdge(free, p, q, 5, 0, DEP_FLOW);
    EXPECT_EQ(Modulo_Schedule(free, nullptr, 'U', 0, nullptr), nullptr);
}

// Everything within one II: the schedule is dropped as flat.
TEST_F(SwplModuloTest, FlatScheduleIsDropped)
{
    opt_lopt_force_modulo_schedule = 1;
    node(3);
    node(4);
    EXPECT_EQ(Modulo_Schedule(dag, nullptr, 'D', 0, nullptr), nullptr);
    Schedule* s = Schedule_Create('D', 0);
    Schedule_SetII(s, 2);
    EXPECT_TRUE(Modulo_IsFlatSchedule(s, 2));
    EXPECT_FALSE(Modulo_IsFlatSchedule(s, 1));
}

TEST_F(SwplModuloTest, GapsAndSpheres)
{
    const struct { int32_t cycle, start, length, II, in; } spheres[] = {
        {1, 0, 2, 4, 1}, {2, 0, 2, 4, 0}, {3, 3, 2, 4, 1}, {0, 3, 2, 4, 1}, {1, 3, 2, 4, 0}, {9, 0, 2, 4, 1}};
    for (const auto& c : spheres)
        EXPECT_EQ(Modulo_InSphere(c.cycle, c.start, c.length, c.II), c.in) << c.cycle << "/" << c.start;
    Schedule* s = Schedule_Create('D', 0);
    Schedule_SetII(s, 4);
    EXPECT_FALSE(Modulo_AccessInGap(s, 3, 0, 1));
    EXPECT_FALSE(Modulo_AccessInGap(s, 3, 2, 1));
}

// Issue-stage adjustment moves a node later by whole IIs up to its successor.
TEST_F(SwplModuloTest, IssueStageAdjustment)
{
    DAGNode* a = node(3);
    DAGNode* b = node(4);
    DAGNode* c = node(5);
    DAG_AddEdge(dag, a, c, 1, 0, DEP_FLOW);
    DAG_AddEdge(dag, b, c, 1, 0, DEP_FLOW);
    Schedule* s = Schedule_Create('D', 0);
    Schedule_SetII(s, 2);
    DAG_ResetPlacement(dag);
    ASSERT_TRUE(Schedule_AddNode(s, 0, a));
    ASSERT_TRUE(Schedule_AddNode(s, 1, b));
    ASSERT_TRUE(Schedule_AddNode(s, 7, c));
    Modulo_AdjustIssueStage(s, 2);
    // a moves by (7 - 1 - 0) / 2 = 3 stages; b is then alone in stage 0 and stays
    EXPECT_EQ(a->cycle, 6);
    EXPECT_EQ(b->cycle, 1);
    EXPECT_EQ(c->cycle, 7);
}

TEST_F(SwplModuloTest, SccVariantFindsTheSameII)
{
    DAGNode* a = node(3);
    DAGNode* b = node(3);
    DAGNode* c = node(3);
    DAGNode* d = node(3);
    DAG_AddEdge(dag, a, b, 2, 0, DEP_FLOW);
    DAG_AddEdge(dag, b, c, 2, 0, DEP_FLOW);
    DAG_AddEdge(dag, c, d, 2, 0, DEP_FLOW);
    Schedule* s = Modulo_ScheduleBySCC(dag, nullptr, 'D', 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Schedule_GetII(s), 4);
    expectEdgesHonoured();
    const struct { int32_t size, tries; } tries[] = {{5, 10}, {15, 300}, {1, 2}};
    for (const auto& t : tries) EXPECT_EQ(Modulo_SCCTries(t.size), t.tries) << t.size;
}

TEST_F(SwplModuloTest, SccVariantRecurrence)
{
    DAGNode* a = node(3);
    DAGNode* b = node(4);
    DAGNode* x = node(5);
    DAGNode* y = node(6);
    DAG_AddEdge(dag, a, b, 3, 0, DEP_FLOW);
    DAG_AddEdge(dag, b, a, 2, 1, DEP_FLOW);
    DAG_AddEdge(dag, x, y, 9, 0, DEP_FLOW);
    Schedule* s = Modulo_ScheduleBySCC(dag, nullptr, 'D', 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Schedule_GetII(s), 6);
    expectEdgesHonoured();
}

} // namespace

#include "KXLOPT/SWPL/MODULO/tests/swpl_loop_fixture.h"

namespace {

// Multiply-add pairing on real statements: m = x * y and s = s + m.
struct SwplPairTest : SwplLoopFixture {
    DAG* dag = nullptr;
    void SetUp() override
    {
        SwplLoopFixture::SetUp();
        Schedule_SetResourceModel(&testModel);
        resourceOf.clear();
        dag = DAG_New();
    }
    void TearDown() override
    {
        Schedule_SetResourceModel(nullptr);
        SwplLoopFixture::TearDown();
    }
    ILNode* fvar(char c)
    {
        auto it = vars.find(c);
        if (it == vars.end()) it = vars.emplace(c, SwplLil_NewFloatTemp(1)).first;
        return it->second;
    }
    ILNode* fref(char c, int32_t kind)
    {
        ILNode* n = IL_CopyTree(fvar(c));
        Set_RefPoint_Kind_Only(n, kind);
        return n;
    }
    DAGNode* op(int32_t kind, char d, char a, char b)
    {
        ILNode* s = binary(IL_LIL_ASSIGN, fref(d, REF_DEFINE), typed(binary(kind, fref(a, REF_USE), fref(b, REF_USE)), ATTR_FLOAT_8));
        return DAG_NewNode(dag, SwplLil_MakeStmtHead(s), 0, 0, 0);
    }
};

TEST_F(SwplPairTest, MultiplyPairsWithSelfAdd)
{
    DAGNode* mpy = op(IL_FLOAT_MPY, 'm', 'x', 'y');
    DAGNode* add = op(IL_FLOAT_ADD, 's', 's', 'm');
    DAGNode* other = op(IL_FLOAT_ADD, 't', 'x', 'm');
    EXPECT_TRUE(Modulo_IsMpy(mpy));
    EXPECT_FALSE(Modulo_IsMpy(add));
    EXPECT_TRUE(Modulo_IsSelfAddSub(add));
    EXPECT_FALSE(Modulo_IsSelfAddSub(other));
    EXPECT_TRUE(Modulo_SameDestType(mpy, add));
    Schedule* s = Schedule_Create('D', 0);
    Schedule_SetII(s, 4);
    DAG_ResetPlacement(dag);
    ASSERT_TRUE(Schedule_AddNode(s, 9, mpy));
    // the add's earliest start is 10: the first cycle from 10 in the multiply's slot (1) is 13
    ASSERT_TRUE(Modulo_TryMpyXxx(dag, s, mpy, add, 10, 1, 4));
    EXPECT_EQ(mpy->cycle, 9);
    EXPECT_EQ(add->cycle, 13);
    EXPECT_TRUE(add->flags & DN_PLACED);
    ScheduleEntry* row = Schedule_GetCycleEntries(s, 1);
    ASSERT_EQ(ScheduleEntry_NodeCount(row), 1);
    DAGNode* pair = ScheduleEntry_GetNode(row, 0);
    EXPECT_EQ(pair->kind, '+');
    EXPECT_EQ(pair->member1, mpy);
    EXPECT_EQ(pair->member2, add);
    EXPECT_EQ(s->maxIssueCycle, 13);
}

TEST_F(SwplPairTest, PairStepFindsThePartnerOfItsSlot)
{
    DAGNode* mpy = op(IL_FLOAT_MPY, 'm', 'x', 'y');
    DAGNode* add = op(IL_FLOAT_ADD, 's', 's', 'm');
    Schedule* s = Schedule_Create('D', 0);
    Schedule_SetII(s, 4);
    DAG_ResetPlacement(dag);
    DAGNodeList* mpys = DAGNodeList_New();
    DAGNodeList* xxxs = DAGNodeList_New();
    DAGNodeList* join = nullptr;
    int32_t pairs = 0;
    // the multiply finds no add to pair with: it joins the MPY list once placed
    EXPECT_FALSE(Modulo_PairStep(dag, s, mpy, 2, 1, 4, mpys, xxxs, &join, &pairs));
    EXPECT_EQ(join, mpys);
    ASSERT_TRUE(Schedule_AddNode(s, 2, mpy));
    Modulo_InsertByCycle(mpys, mpy, 1);
    EXPECT_TRUE(Modulo_PairStep(dag, s, add, 5, 1, 4, mpys, xxxs, &join, &pairs));
    EXPECT_EQ(pairs, 1);
    EXPECT_EQ(add->cycle, 6);
    EXPECT_EQ(mpys->count, 0);
    // a partner driven out meanwhile leaves the list when met
    DAGNode* mpy2 = op(IL_FLOAT_MPY, 'k', 'x', 'y');
    DAGNode* add2 = op(IL_FLOAT_ADD, 'u', 'u', 'k');
    ASSERT_TRUE(Schedule_AddNode(s, 3, mpy2));
    Modulo_InsertByCycle(mpys, mpy2, 1);
    Schedule_DriveOut(s, mpy2);
    EXPECT_FALSE(Modulo_PairStep(dag, s, add2, 7, 1, 4, mpys, xxxs, &join, &pairs));
    EXPECT_EQ(join, xxxs);
    EXPECT_EQ(mpys->count, 0);
}

} // namespace
