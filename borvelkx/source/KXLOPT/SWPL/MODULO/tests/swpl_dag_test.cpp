// Dependence DAG records: edge merging and latency adjustment, the edge
// dump's letter order, deletion, roots and leaves, priorities, ready
// selection and earliest starts.
#include "KXLOPT/SWPL/MODULO/swpl_dag.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag_build.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "KXLOPT/SWPL/MODULO/tests/swpl_loop_fixture.h"
#include "MD/md.h"
#include "Option/kx_option.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Latency settings are process-wide state, so they go back to zero both before and after each
// test; otherwise the looseness set by one test would be added to the edges of the next. The
// release in TearDown frees the records of the DAGs that tests leave undeleted.
struct SwplDagTest : ::testing::Test {
    void SetUp() override { DAG_SetLatencySettings(0, 0, 0); }
    void TearDown() override
    {
        DAG_SetLatencySettings(0, 0, 0);
        SwplMem_ReleaseAll();
    }
};

std::string edgeText(const DAGEdge* e)
{
    // The buffer is zeroed and the stream gets one byte less than its size, so the text stays
    // terminated even when a dump fills it. The characters are sure to be in the buffer only after
    // fclose has flushed the stream.
    char buf[256] = {};
    FILE* f = fmemopen(buf, sizeof buf - 1, "w");
    DAGEdge_Dump(f, e);
    std::fclose(f);
    return buf;
}

TEST_F(SwplDagTest, EdgesMergeOnBothSides)
{
    DAG* dag = DAG_New();
    DAGNode* a = DAG_NewNode(dag, nullptr, 0, 0, 0);
    DAGNode* b = DAG_NewNode(dag, nullptr, 0, 0, 0);
    // Three calls for the same pair and distance 0 leave one edge. The latency is the largest
    // asked, so 2, 5, 3 gives 5 and the later 3 does not lower it, while the kinds are collected:
    // anti and flow print as FA.
    DAG_AddEdge(dag, a, b, 2, 0, DEP_ANTI);
    DAG_AddEdge(dag, a, b, 5, 0, DEP_FLOW);
    DAG_AddEdge(dag, a, b, 3, 0, DEP_FLOW);
    ASSERT_NE(a->succEdges, nullptr);
    EXPECT_EQ(a->succEdges->next, nullptr);
    EXPECT_EQ(DAGEdge_Latency(a->succEdges), 5);
    // The successor and predecessor lists hold separate records of one dependence, so a merge has
    // to update both; comparing the packed word checks latency, distance and kinds together.
    EXPECT_EQ(b->predEdges->word, a->succEdges->word);
    EXPECT_EQ(edgeText(a->succEdges), "1[5]/FA[T-]");
    // A nonzero distance puts the edge in the carried list, apart from the distance 0 edge between
    // the same nodes. In the dump the number before the colon is the latency and the one after it
    // the distance.
    DAG_AddEdge(dag, a, b, 1, 1, DEP_OUTPUT);
    DAG_AddEdge(dag, a, b, 1, 2, DEP_OUTPUT);
    EXPECT_EQ(edgeText(a->succCarried), "1[1:2]/O[T-]");
    // The kinds are given in mixed order to show that the dump prints its letters in a fixed order
    // of its own. The edge also runs back from b to a at distance 0: adding edges does not refuse
    // a cycle.
    DAG_AddEdge(dag, b, a, 0, 0, DEP_CONTROL | DEP_SERIAL | DEP_MEMORY | DEP_SEQUENCE | DEP_FLOW | DEP_ANTI | DEP_OUTPUT);
    EXPECT_EQ(edgeText(b->succEdges), "0[0]/FAOCSMQ[T-]");
}

TEST_F(SwplDagTest, LoosenessAndPenalties)
{
    DAG* dag = DAG_New();
    DAGNode* a = DAG_NewNode(dag, nullptr, 0, 0, 0);
    DAGNode* b = DAG_NewNode(dag, nullptr, 0, 0, 0);
    DAGNode* c = DAG_NewNode(dag, nullptr, 0, 0, 0);
    // The first setting is a looseness added to the latency, but not for anti edges: flow 3 + 2 =
    // 5, serial 0 + 2 = 2, anti stays 3.
    DAG_SetLatencySettings(2, 0, 0);
    DAG_AddEdge(dag, a, b, 3, 0, DEP_FLOW);
    DAG_AddEdge(dag, a, c, 3, 0, DEP_ANTI);
    DAG_AddEdge(dag, b, c, 0, 0, DEP_SERIAL);
    EXPECT_EQ(DAGEdge_Latency(DAGNode_FindEdge(a->succEdges, b)), 5);
    EXPECT_EQ(DAGEdge_Latency(DAGNode_FindEdge(a->succEdges, c)), 3);
    EXPECT_EQ(DAGEdge_Latency(DAGNode_FindEdge(b->succEdges, c)), 2);
    // A global anti edge drops the latency it is given: 4 is stored as 0.
    DAG_AddGlobalEdge(a, b, 4, 0, DEP_ANTI);
    EXPECT_EQ(DAGEdge_Latency(a->globalSuccEdges), 0);
    // The second setting acts on a flow edge that leaves a node of kind 'L'. It is not added like
    // the looseness: latency 1 becomes 6, not 7.
    DAG_SetLatencySettings(0, 6, 0);
    a->kind = 'L';
    DAG_AddEdge(dag, a, c, 1, 1, DEP_FLOW);
    EXPECT_EQ(DAGEdge_Latency(a->succCarried), 6);
    DAG_SetLatencySettings(0, 0, 0);
    // 32767 is the largest latency accepted and 32768 ends the program. The settings are zeroed
    // first so that nothing is added to these limit values. The exit checks run in a child
    // process, so the DAG here is unchanged by them.
    DAG_AddEdge(dag, b, c, 32767, 1, DEP_ANTI);
    EXPECT_EXIT(DAG_AddEdge(dag, b, a, 32768, 0, DEP_ANTI), ::testing::ExitedWithCode(11), "invalid latency value");
    EXPECT_EXIT(DAG_AddGlobalEdge(b, a, -1, 0, DEP_FLOW), ::testing::ExitedWithCode(11), "negative latency");
}

TEST_F(SwplDagTest, DeleteNodeKeepsNumbersAndClearsEdges)
{
    DAG* dag = DAG_New();
    DAGNode* n[3];
    for (auto& x : n) x = DAG_NewNode(dag, nullptr, 0, 0, 0);
    DAG_AddEdge(dag, n[0], n[1], 1, 0, DEP_FLOW);
    DAG_AddEdge(dag, n[1], n[2], 1, 0, DEP_FLOW);
    // The memory accesses form a chain of their own through the nodes, set up by hand here.
    // Deleting the middle node must also bridge this chain, or n[0] would still lead to the
    // deleted node.
    n[0]->accessLink = n[1];
    n[1]->accessLink = n[2];
    dag->memoryAccesses = n[0];
    EXPECT_EQ(DAG_GetRoots(dag), n[0]);
    EXPECT_EQ(DAG_GetLeaves(dag), n[2]);
    DAG_DeleteNode(n[1], dag);
    EXPECT_EQ(dag->nodeCount, 2);
    EXPECT_EQ(n[0]->succEdges, nullptr);
    EXPECT_EQ(n[2]->predEdges, nullptr);
    EXPECT_EQ(n[0]->accessLink, n[2]);
    EXPECT_EQ(n[2]->number, 2);
    // both are roots now, chained in reverse node order
    EXPECT_EQ(DAG_GetRoots(dag), n[2]);
    EXPECT_EQ(n[2]->rootLink, n[0]);
    DAG_DeleteNode(n[0], dag);
    EXPECT_EQ(dag->first, n[2]);
    DAGNode* d = DAG_NewNode(dag, nullptr, 0, 0, 0);
    // A new node takes its number from the current node count, here 1 after two of three nodes are
    // gone, while n[2] keeps its 2. Numbers therefore need not follow the order of the node list
    // after a deletion.
    EXPECT_EQ(d->number, 1);
}

TEST_F(SwplDagTest, CombinedNodes)
{
    DAG* dag = DAG_New();
    DAGNode* a = DAG_NewNode(dag, nullptr, 0, 0, 0);
    DAGNode* b = DAG_NewNode(dag, nullptr, 0, 0, 0);
    // A member passed at creation needs no flag beforehand, whereas DAGNode_AddCombinedMember ends
    // the program for a node without DN_COMBINED.
    DAGNode* c = DAG_AddCombinedNode(dag, nullptr, a, nullptr);
    EXPECT_EQ(c->kind, '+');
    EXPECT_EQ(a->combinedIn, c);
    EXPECT_EXIT(DAGNode_AddCombinedMember(c, b), ::testing::ExitedWithCode(11), "combining uncomined node");
    b->flags |= DN_COMBINED;
    DAGNode_AddCombinedMember(c, b);
    EXPECT_EQ(c->combineCount, 2);
    // A combined node holds two members at most. b carries the flag by now, so it is the count
    // that stops this call and not the flag check.
    EXPECT_EXIT(DAGNode_AddCombinedMember(c, b), ::testing::ExitedWithCode(11), "illegal combine count");
    DAGNode_Uncombine(c);
    EXPECT_EQ(a->flags & DN_COMBINED, 0u);
    EXPECT_EQ(a->combinedIn, nullptr);
}

TEST_F(SwplDagTest, DumpOfAnEmptyAndAThreeNodeDag)
{
    char buf[2048] = {};
    FILE* f = fmemopen(buf, sizeof buf - 1, "w");
    DAG* dag = DAG_New();
    DAG_Dump(f, dag);
    DAGNode* n[3];
    for (auto& x : n) x = DAG_NewNode(dag, nullptr, 0, 0, 0);
    // x = ...; ... = x; x = ...
    DAG_AddEdge(dag, n[0], n[1], 1, 0, DEP_FLOW);
    DAG_AddEdge(dag, n[1], n[2], 0, 0, DEP_ANTI);
    DAG_AddEdge(dag, n[0], n[2], 1, 0, DEP_OUTPUT);
    DAG_Dump(f, dag);
    std::fclose(f);
    const std::string text = buf;
    EXPECT_EQ(text.substr(0, 10), "DAG:0<<\n>>");
    // The edge added last is printed first, so the output edge to 2 precedes the flow edge to 1.
    // The second line shows the state of a fresh node: priority -1, kind O, neither scheduled nor
    // visited.
    EXPECT_NE(text.find("DAG:3<<\n 0: \n\t<2[1]/O[T-], 1[1]/F[T-]>,R:<>\n\t[PRI=-1/TYPE=O/Not Scheduled/Not VisitedSE#=UNDEF]\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" 1: \n\t<2[0]/A[T-]>,R:<>"), std::string::npos) << text;
}

TEST_F(SwplDagTest, PrioritiesOfTwoChains)
{
    DAG* dag = DAG_New();
    DAGNode* A = DAG_NewNode(dag, nullptr, 0, 0, 0);
    DAGNode* B = DAG_NewNode(dag, nullptr, 0, 0, 0);
    DAGNode* C = DAG_NewNode(dag, nullptr, 0, 0, 0);
    DAGNode* D = DAG_NewNode(dag, nullptr, 0, 0, 0);
    DAG_AddEdge(dag, A, B, 3, 0, DEP_FLOW);
    DAG_AddEdge(dag, C, D, 1, 0, DEP_FLOW);
    // With 'D' a node without successors gets 1 and its predecessor adds the edge latency: A = 3 +
    // 1 = 4, C = 1 + 1 = 2. With 'U' the same sums run from the nodes without predecessors
    // downwards.
    DAG_ComputePriorities(dag, 1, 'D');
    EXPECT_EQ(B->priority, 1);
    EXPECT_EQ(A->priority, 4);
    EXPECT_EQ(D->priority, 1);
    EXPECT_EQ(C->priority, 2);
    DAG_ComputePriorities(dag, 1, 'U');
    EXPECT_EQ(A->priority, 1);
    EXPECT_EQ(B->priority, 4);
    EXPECT_EQ(C->priority, 1);
    EXPECT_EQ(D->priority, 2);
    DAG_ComputePriorities(dag, 4, 'D');
    EXPECT_EQ(B->priority, 0);
    EXPECT_EXIT(DAG_ComputePriorities(dag, 5, 'D'), ::testing::ExitedWithCode(11), "Unknown PRIORITY option.");
    // equal priorities: the first created wins
    DAG_ComputePriorities(dag, 1, 'U');
    // Only A and C have no predecessors and so are ready. The 'U' priorities make both 1, which
    // gives the tie; with 'D' they would be 4 and 2.
    DAG_ResetPlacement(dag);
    EXPECT_EQ(DAG_SelectReadyNode(dag, 'D'), A);
}

// prefetch(p) -1-> x = load(p) -2-> y = x + 1, priorities from the top:
// y 1, x 3, the prefetch 4, unless a mode bit raises the prefetch's edge
// (to the option's latency, when it is not above it) or the preload.
struct SwplPriorityTest : SwplLoopFixture {
    // The two options are global and each case overwrites them, so their values are kept here and
    // put back before the base fixture is torn down.
    int32_t keepExtra = 0, keepPreload = 0;
    void SetUp() override
    {
        SwplLoopFixture::SetUp();
        keepExtra = opt_lopt_global_schedule_extra_prefetch_priority;
        keepPreload = opt_lopt_modulo_schedule_preload_latency;
    }
    void TearDown() override
    {
        opt_lopt_global_schedule_extra_prefetch_priority = keepExtra;
        opt_lopt_modulo_schedule_preload_latency = keepPreload;
        SwplLoopFixture::TearDown();
    }
};

TEST_F(SwplPriorityTest, PrefetchesFeedingLoadsAndPreloadsAreRaisedOnRequest)
{
    const int32_t memory = MD_GetMemoryLatency();
    // The load's own priority is raised, not its edge: max(2 + 1, 10) = 10, and the prefetch
    // follows with 1 + 10 = 11. For the prefetch the edge is raised: 20 + 3 = 23. With both bits
    // the two add up to 20 + 10 = 30. A preload option of 0 falls back to the memory latency.
    const struct {
        const char* name;
        int32_t mode, extra, preloadLatency;
        bool preload;
        int32_t prefetch, load;
    } cases[] = {
        {"plain rule", 1, 20, 0, true, 4, 3},
        {"prefetch raised to the option", 1 | 0x200000, 20, 0, false, 23, 3},
        {"prefetch latency above the option", 1 | 0x200000, 0, 0, false, 4, 3},
        {"preload raised to the option", 1 | 0x100000, 20, 10, true, 11, 10},
        {"preload raised to the memory latency", 1 | 0x100000, 20, 0, true, std::max(3, memory) + 1,
         std::max(3, memory)},
        {"a load that is no preload", 1 | 0x100000, 20, 10, false, 4, 3},
        {"both bits", 2 | 0x300000, 20, 10, true, 30, 10},
    };
    for (const auto& c : cases) {
        opt_lopt_global_schedule_extra_prefetch_priority = c.extra;
        opt_lopt_modulo_schedule_preload_latency = c.preloadLatency;
        DAG* dag = DAG_New();
        ILNode* fetch = SwplLil_MakeStmtHead(unary(IL_PREFETCH, use('p')));
        ILNode* ld = load('x', 'p', 0);
        // Bit 11 of word 3 in the load expression marks a preload. The mark and the mode bit are
        // both needed: the first case has only the mark, the sixth only the mode bit, and both
        // keep 3.
        if (c.preload) {
            ILNode* l = IL_Op(ld, 2);
            IL_SetWord(l, 3, IL_Word(l, 3) | (uintptr_t{1} << 11));
        }
        DAGNode* P = DAG_NewNode(dag, fetch, 0, 0, 0);
        DAGNode* L = DAG_NewNode(dag, SwplLil_MakeStmtHead(ld), 0, 0, 0);
        DAGNode* U = DAG_NewNode(dag, SwplLil_MakeStmtHead(addImm('y', 'x', 1)), 0, 0, 0);
        DAG_AddEdge(dag, P, L, 1, 0, DEP_FLOW);
        DAG_AddEdge(dag, L, U, 2, 0, DEP_FLOW);
        DAG_ComputePriorities(dag, c.mode, 'D');
        EXPECT_EQ(U->priority, 1) << c.name;
        EXPECT_EQ(L->priority, c.load) << c.name;
        EXPECT_EQ(P->priority, c.prefetch) << c.name;
        // from the bottom the bits change nothing: x 2, y 4
        DAG_ComputePriorities(dag, c.mode, 'U');
        EXPECT_EQ(L->priority, 2) << c.name;
        EXPECT_EQ(U->priority, 4) << c.name;
    }
}

TEST_F(SwplDagTest, EarliestStartByEdgeKind)
{
    // The predecessor sits at cycle 4 and the latency is added, so flow 2 gives 6. With latency 0
    // only the anti edge allows the same cycle; the sequence edge and the edge without a kind move
    // the node to cycle 5.
    const struct { int32_t latency; uint32_t kinds; int32_t start; } cases[] = {
        {0, DEP_ANTI, 4}, {0, DEP_SEQUENCE, 5}, {0, 0, 5}, {2, DEP_FLOW, 6}};
    for (const auto& c : cases) {
        DAG* dag = DAG_New();
        DAGNode* p = DAG_NewNode(dag, nullptr, 0, 0, 0);
        DAGNode* n = DAG_NewNode(dag, nullptr, 0, 0, 0);
        DAG_AddEdge(dag, p, n, c.latency, 0, c.kinds);
        // A predecessor that is not placed yet ends the program, so predecessors have to be placed
        // before the earliest start is asked for.
        EXPECT_EXIT(DAGNode_EarliestStart(n), ::testing::ExitedWithCode(11), "illegal issue cycle");
        DAGNode_Place(p, 4);
        EXPECT_EQ(DAGNode_EarliestStart(n), c.start) << c.latency << "/" << c.kinds;
        EXPECT_EXIT(DAGNode_IssueCycle(n), ::testing::ExitedWithCode(11), "scheduled cycle of non scheduled node refered");
        // Taking a node out keeps its old cycle in previousCycle and sets cycle to -1, the mark of
        // an unplaced node.
        DAGNode_Unplace(p);
        EXPECT_EQ(p->previousCycle, 4);
        EXPECT_EQ(p->cycle, -1);
    }
}

} // namespace

namespace {

TEST_F(SwplDagTest, MostCriticalRecurrence)
{
    DAG* dag = DAG_New();
    DAGNode* n = DAG_NewNode(dag, nullptr, 0, 0, 0);
    DAGNode* a = DAG_NewNode(dag, nullptr, 0, 0, 0);
    DAGNode* b = DAG_NewNode(dag, nullptr, 0, 0, 0);
    // n -> b -> n over one iteration: 3 / 1; n -> a -> n over two: 7 / 2
    DAG_AddEdge(dag, n, b, 1, 0, DEP_FLOW);
    DAG_AddEdge(dag, b, n, 2, 1, DEP_FLOW);
    DAG_AddEdge(dag, n, a, 4, 0, DEP_FLOW);
    DAG_AddEdge(dag, a, n, 3, 2, DEP_FLOW);
    int32_t latency = -1, distance = -1;
    // The circuit over two iterations wins with 7 / 2 = 3.5 cycles per iteration against 3 / 1 =
    // 3. The sums come back as they are, latency 4 + 3 and distance 0 + 2, not as a ratio.
    DAG_FindRecurrence(dag, n, &latency, &distance);
    EXPECT_EQ(latency, 7);
    EXPECT_EQ(distance, 2);
    // a self loop is not followed
    DAG* self = DAG_New();
    DAGNode* s = DAG_NewNode(self, nullptr, 0, 0, 0);
    DAG_AddEdge(self, s, s, 2, 1, DEP_FLOW);
    // Both results still hold 7 and 2 from the call above, so the zeros show that they are written
    // even when no circuit is found.
    DAG_FindRecurrence(self, s, &latency, &distance);
    EXPECT_EQ(latency, 0);
    EXPECT_EQ(distance, 0);
}

TEST_F(SwplDagTest, StronglyConnectedComponents)
{
    DAG* dag = DAG_New();
    DAGNode* n[4];
    for (auto& x : n) x = DAG_NewNode(dag, nullptr, 0, 0, 0);
    DAG_AddEdge(dag, n[0], n[1], 2, 0, DEP_FLOW);
    DAG_AddEdge(dag, n[1], n[2], 3, 0, DEP_FLOW);
    // The carried edge closes the circuit, so components are found across iterations too. n[3] is
    // reached from n[2] but has no way back, and ends up alone in a component.
    DAG_AddEdge(dag, n[2], n[0], 1, 1, DEP_FLOW);
    DAG_AddEdge(dag, n[2], n[3], 1, 0, DEP_FLOW);
    for (auto& x : n) x->priority = 1;
    // The root is the member with the highest priority, not the node the search starts from, so
    // the priorities must be set before DAG_GetSCC is called.
    n[1]->priority = 5;
    SCCNodes* scc = DAG_GetSCC(dag, n[0]);
    ASSERT_NE(scc, nullptr);
    EXPECT_EQ(BAG_Size(scc->members), 3);
    EXPECT_EQ(scc->root, n[1]);
    EXPECT_EQ(scc->depth, 5);
    EXPECT_NE(n[2]->scc, scc); // each member has its own record
    EXPECT_EQ(n[2]->scc->root, n[1]);
    EXPECT_EQ(n[2]->scc->depth, 5);
    ASSERT_NE(n[3]->scc, nullptr);
    EXPECT_EQ(BAG_Size(n[3]->scc->members), 1);
    DAG_Delete(dag);
}

TEST_F(SwplDagTest, NodeListKeepsItsHead)
{
    DAG* dag = DAG_New();
    DAGNode* a = DAG_NewNode(dag, nullptr, 0, 0, 0);
    DAGNode* b = DAG_NewNode(dag, nullptr, 0, 0, 0);
    DAGNode* c = DAG_NewNode(dag, nullptr, 0, 0, 0);
    DAGNodeList* list = DAGNodeList_New();
    DAGNodeList_Append(list, b);
    DAGNodeList_Append(list, c);
    // The list is circular: the head's prev is the last item. Inserting before the head must
    // therefore also move the head, or the new item would count as the last one. Removing the head
    // passes it on to the next item.
    DAGNodeList_InsertBefore(list, list->head, a);
    EXPECT_EQ(list->count, 3);
    EXPECT_EQ(list->head->node, a);
    EXPECT_EQ(list->head->next->node, b);
    EXPECT_EQ(list->head->prev->node, c);
    DAGNodeList_Remove(list, list->head);
    EXPECT_EQ(list->head->node, b);
    EXPECT_EQ(list->count, 2);
    DAGNodeList_Delete(list);
}

} // namespace

namespace {

// Option bits nothing implements are refused before the block is looked at,
// in a fixed order (the texts end in Shift-JIS, so their ASCII heads are matched).
TEST_F(SwplDagTest, RejectedOptionsOfCreate)
{
    // The null block shows the order of the checks: the program ends with the option's text before
    // the block is used.
    EXPECT_EXIT(DAG_Create(nullptr, DAG_OPT_CHECK_ALL_REFPOINTS), ::testing::ExitedWithCode(11),
                "DAG_OPT_CHECK_ALL_REFPOINTS");
    EXPECT_EXIT(DAG_Create(nullptr, DAG_OPT_DONT_DECREASE_LATENCY | DAG_OPT_OP_NOT_DEPEND_ON_BRANCH),
                ::testing::ExitedWithCode(11), "DAG_OPT_OP_NOT_DEPEND_ON_BRANCH");
    EXPECT_EXIT(DAG_Create(nullptr, DAG_OPT_TREAT_GR1_AS_WALL), ::testing::ExitedWithCode(11),
                "DAG_OPT_TREAT_GR1_AS_WALL");
}

} // namespace
