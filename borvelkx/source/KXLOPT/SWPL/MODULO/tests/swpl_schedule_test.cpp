// Reservation table and reorder-buffer model: row folding, node slots,
// generic and table resource forms, recurrences, drive-out and the buffer's
// refusals.  A small resource model stands in for the machine description.
#include "KXLOPT/SWPL/MODULO/swpl_dag.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_schedule.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "Option/kx_option.h"

#include <gtest/gtest.h>

#include <map>

namespace {

/* per node number: total cycles and, for every offset, one resource use */
struct Pattern {
    int32_t cycles = 1;
    int32_t resource = 0;
    int32_t use = 0;
};
std::map<int32_t, Pattern> patterns;

int32_t testCycles(DAGNode* n) { return patterns[n->number].cycles; }
int32_t testEntries(DAGNode* n, int32_t, int32_t* r, int32_t* u, int32_t)
{
    const Pattern& p = patterns[n->number];
    if (!p.resource) return 0;
    r[0] = p.resource;
    u[0] = p.use;
    return 1;
}
int32_t testUnits(int32_t r) { return r == 5 ? 2 : 1; }
int32_t testGenericUse(DAGNode* n, int32_t, int32_t r)
{
    const Pattern& p = patterns[n->number];
    return p.resource == r ? (1 << 16) | p.use : 0;
}
const ScheduleResourceModel testModel = {testCycles, testEntries, testUnits, testGenericUse};

struct SwplScheduleTest : ::testing::Test {
    DAG* dag = nullptr;
    void SetUp() override
    {
        patterns.clear();
        opt_md_ppc = opt_md_kx = 0;
        opt_lopt_schedule_consider_reorder_buffer = 0;
        Schedule_SetResourceModel(&testModel);
        dag = DAG_New();
    }
    void TearDown() override
    {
        opt_md_ppc = opt_md_kx = 0;
        opt_lopt_schedule_consider_reorder_buffer = 0;
        Schedule_SetResourceModel(nullptr);
        SwplMem_ReleaseAll();
    }
    DAGNode* node(Pattern p = {})
    {
        DAGNode* n = DAG_NewNode(dag, nullptr, 0, 0, 0);
        patterns[n->number] = p;
        return n;
    }
};

TEST_F(SwplScheduleTest, RowsFoldModuloII)
{
    Schedule* s = Schedule_Create('D', 0);
    Schedule_SetII(s, 4);
    const struct { int32_t cycle, row; } cases[] = {{-1, 3}, {9, 1}, {-4, 0}, {-5, 3}, {0, 0}, {7, 3}};
    for (const auto& c : cases) EXPECT_EQ(Schedule_RowIndex(s, c.cycle), c.row) << c.cycle;
    DAGNode* a = node();
    DAGNode* b = node();
    ASSERT_EQ(Schedule_AddNode(s, -1, a), 1);
    ASSERT_EQ(Schedule_AddNode(s, 9, b), 1);
    EXPECT_EQ(ScheduleEntry_GetNode(Schedule_GetCycleEntries(s, 3), 0), a);
    EXPECT_EQ(ScheduleEntry_GetNode(Schedule_GetCycleEntries(s, 1), 0), b);
    EXPECT_EQ(a->cycle, -1);
    // II 0: the cycle is the row, negative rows in the second vector
    Schedule* list = Schedule_Create('D', 0);
    DAGNode* c = node();
    DAGNode* d = node();
    Schedule_AddNode(list, -2, c);
    Schedule_AddNode(list, 5, d);
    EXPECT_EQ(Schedule_GetMinIndex(list), -2);
    EXPECT_EQ(Schedule_GetMaxIndex(list), 5);
    EXPECT_EQ(Vector_Size(list->negativeRows), 2);
    ScheduleNodeIterator it;
    Schedule_NodeIterator_Init(&it, list);
    EXPECT_EQ(Schedule_NodeIterator_Next(&it), c);
    EXPECT_EQ(Schedule_NodeIterator_Next(&it), d);
    EXPECT_EQ(Schedule_NodeIterator_Next(&it), nullptr);
}

// Without resources (no machine model) nothing but the four node slots
// limits a row: a full row refuses a fifth node, and forcing it in drives
// out the row's last node.
TEST_F(SwplScheduleTest, AFullRowRefusesAFifthNode)
{
    Schedule* s = Schedule_Create('D', 0);
    DAGNode* nodes[4];
    for (DAGNode*& n : nodes) {
        n = node();
        ASSERT_EQ(Schedule_AddNode(s, 2, n), 1);
    }
    DAGNode* fifth = node();
    EXPECT_EQ(Schedule_CanAdd(s, 2, fifth), 0);
    EXPECT_EQ(Schedule_AddNode(s, 2, fifth), 0);
    EXPECT_EQ(Schedule_AddNode(s, 3, fifth), 1);
    DAGNode* sixth = node();
    Schedule_SetII(s, 0);
    EXPECT_EQ(Schedule_ForceAdd(s, 2, sixth), 1);
    EXPECT_FALSE(nodes[3]->flags & DN_PLACED);
    EXPECT_EQ(ScheduleEntry_NodeCount(Schedule_GetCycleEntries(s, 2)), 4);
}

TEST_F(SwplScheduleTest, GenericKindsTwoAndThreeBlockEachOther)
{
    const struct { int32_t first, second, accepted; } cases[] = {{2, 3, 0}, {3, 2, 0}, {2, 2, 1}, {3, 3, 1}, {1, 1, 0}, {0, 1, 0}, {1, 2, 1}};
    for (const auto& c : cases) {
        Schedule* s = Schedule_Create('D', 0);
        ASSERT_EQ(Schedule_AddNode(s, 0, node({1, 4, c.first})), 1);
        DAGNode* n = node({1, 4, c.second});
        EXPECT_EQ(Schedule_CanAdd(s, 0, n), c.accepted) << c.first << "/" << c.second;
        EXPECT_EQ(Schedule_AddNode(s, 1, n), 1);
    }
}

TEST_F(SwplScheduleTest, TableFormExclusiveUnits)
{
    opt_md_kx = 1;
    Schedule* s = Schedule_Create('D', 0);
    // resource 5 has two units, resource 7 one
    EXPECT_EQ(Schedule_AddNode(s, 0, node({1, 5, 1})), 1);
    EXPECT_EQ(Schedule_AddNode(s, 0, node({1, 5, 1})), 1);
    DAGNode* third = node({1, 5, 1});
    EXPECT_EQ(Schedule_CanAdd(s, 0, third), 0);
    EXPECT_EQ(Schedule_AddNode(s, 0, third), 0);
    EXPECT_EQ(s->N, 2);
    // shared users share a unit; an exclusive use needs a free one
    EXPECT_EQ(Schedule_AddNode(s, 1, node({1, 7, 2})), 1);
    EXPECT_EQ(Schedule_AddNode(s, 1, node({1, 7, 2})), 1);
    EXPECT_EQ(Schedule_CanAdd(s, 1, node({1, 7, 1})), 0);
    EXPECT_EQ(Schedule_AddNode(s, 2, node({1, 7, 1})), 1);
    EXPECT_EQ(Schedule_CanAdd(s, 2, node({1, 7, 2})), 0);
    // a pattern of three cycles with II 2 wraps onto its own first row
    Schedule* m = Schedule_Create('D', 0);
    Schedule_SetII(m, 2);
    EXPECT_EQ(Schedule_AddNode(m, 0, node({3, 7, 1})), 0);
}

TEST_F(SwplScheduleTest, RecurrenceLimit)
{
    Schedule* s = Schedule_Create('D', 0);
    Schedule_SetII(s, 4);
    DAGNode* succ = node();
    DAGNode* n = node();
    DAG_AddEdge(dag, n, succ, 3, 1, DEP_FLOW);
    ASSERT_EQ(Schedule_AddNode(s, 6, succ), 1);
    EXPECT_EQ(Schedule_CheckRecurrence(s, 7, n), 0); // limit 6 + 4 - 3 = 7
    EXPECT_EQ(Schedule_CheckRecurrence(s, 6, n), 1);
    EXPECT_EQ(Schedule_AddNode(s, 7, n), 0);
    EXPECT_EQ(Schedule_AddNode(s, 6, n), 1);
}

TEST_F(SwplScheduleTest, DriveOutLowersNByTwoAndRemoveByOne)
{
    Schedule* s = Schedule_Create('D', 0);
    DAGNode* a = node({1, 3, 1});
    DAGNode* b = node({1, 3, 1});
    DAGNode* c = node();
    Schedule_AddNode(s, 0, a);
    Schedule_AddNode(s, 1, c);
    EXPECT_EQ(s->N, 2);
    EXPECT_EQ(Schedule_CanAdd(s, 0, b), 0);
    EXPECT_EQ(ScheduleEntry_NodeCount(Schedule_GetCycleEntries(s, 0)), 1);
    EXPECT_EQ(Schedule_ForceAdd(s, 0, b), 1);
    EXPECT_EQ(a->flags & DN_PLACED, 0u);
    EXPECT_EQ(a->cycle, -1);
    EXPECT_EQ(b->cycle, 0);
    EXPECT_EQ(s->N, 1); // 2 - 2 + 1
    Schedule_RemoveNode(s, c);
    EXPECT_EQ(s->N, 0);
}

TEST_F(SwplScheduleTest, CombinedFlagJoinsTheRowsCombinedNode)
{
    Schedule* s = Schedule_Create('D', 0);
    DAGNode* a = node({1, 3, 1});
    DAGNode* b = node({1, 3, 1});
    a->flags |= DN_COMBINED;
    b->flags |= DN_COMBINED;
    ASSERT_EQ(Schedule_AddNode(s, 0, a), 1);
    ASSERT_EQ(Schedule_AddNode(s, 0, b), 1);
    ScheduleEntry* row = Schedule_GetCycleEntries(s, 0);
    ASSERT_EQ(ScheduleEntry_NodeCount(row), 1);
    DAGNode* c = ScheduleEntry_GetNode(row, 0);
    EXPECT_EQ(c->kind, '+');
    EXPECT_EQ(c->combineCount, 2);
    EXPECT_EQ(c->member2, b);
    EXPECT_EQ(row->resource[3].unit[0].user[0], nullptr); // members take no resources
}

TEST_F(SwplScheduleTest, ListScheduleFollowsLatencies)
{
    DAGNode* a = node({1, 3, 1});
    DAGNode* b = node({1, 3, 1});
    DAGNode* c = node({1, 3, 1});
    DAG_AddEdge(dag, a, c, 3, 0, DEP_FLOW);
    Schedule* s = Schedule_ListSchedule(dag, 'D');
    EXPECT_EQ(a->cycle, 0);
    EXPECT_EQ(b->cycle, 1); // resource 3 is taken at 0
    EXPECT_EQ(c->cycle, 3);
    EXPECT_EQ(s->maxIssueCycle, 3);
    EXPECT_EQ(s->maxCycle, 4);
}

TEST_F(SwplScheduleTest, ReorderBufferRefusesALongResidency)
{
    opt_lopt_schedule_consider_reorder_buffer = 1;
    const struct { int32_t D, accepted; } cases[] = {{9, 0}, {8, 1}};
    for (const auto& c : cases) {
        Schedule* s = Schedule_Create('D', 0);
        for (int32_t row = 1; row <= 8; ++row)
            for (int i = 0; i < 4; ++i) {
                DAGNode* n = node();
                n->robResidency = 1;
                ASSERT_EQ(Schedule_AddNode(s, row, n), 1);
            }
        DAGNode* n = node();
        n->robResidency = c.D;
        EXPECT_EQ(Schedule_AddNode(s, 0, n), c.accepted) << c.D;
        // a residency of 0 never changes occupancy
        DAGNode* z = node();
        z->robResidency = 0;
        EXPECT_EQ(Schedule_AddNode(s, 0, z), 1);
        EXPECT_EQ(Schedule_GetCycleEntries(s, 0)->robOccupancy, c.accepted ? c.D : 0);
    }
}

TEST_F(SwplScheduleTest, RemovalRecalculatesTheBuffer)
{
    opt_lopt_schedule_consider_reorder_buffer = 1;
    Schedule* s = Schedule_Create('D', 0);
    DAGNode* a = node();
    a->robResidency = 5;
    DAGNode* b = node();
    b->robResidency = 2;
    Schedule_AddNode(s, 0, a);
    Schedule_AddNode(s, 3, b);
    EXPECT_EQ(Schedule_GetCycleEntries(s, 4)->robOccupancy, 1);
    Schedule_RemoveNode(s, a);
    DAGNode_Unplace(a);
    EXPECT_EQ(Schedule_GetCycleEntries(s, 0)->robOccupancy, 0);
    EXPECT_EQ(Schedule_GetCycleEntries(s, 3)->robOccupancy, 2);
    EXPECT_EQ(Schedule_GetCycleEntries(s, 4)->robOccupancy, 1);
}

} // namespace
