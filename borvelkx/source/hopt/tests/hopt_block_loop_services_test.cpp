/* The block, edge and loop questions that the low-level branch passes ask of
 * the loop optimizer, on hand-built flow graphs: statements counted from
 * either end, edge kinds, moving an edge, and the counts, edges and enclosing
 * loops of a nest; with them the latch and innermost-loop walk of the
 * low-level passes. */
#include <vector>

#include "ANALYZE/CFLOW/tests/cflow_fixture.h"
#include "KXLOPT/COMMON/loptcom_loop.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_records.h"

namespace {

struct HoptBlockServices : CflowFixture {
    std::vector<ILNode*> stmts;
    void put(char b, int n)
    {
        for (int i = 0; i < n; ++i) {
            ILNode* s = IL_NewNode(IL_LIL_ASSIGN);
            stmts.push_back(s);
            BBlock_InsertStmt(nullptr, s, block(b), 0);
        }
    }
};

TEST_F(HoptBlockServices, NthStatementFromEitherEnd)
{
    graph("A>B B>X");
    put('A', 3);
    struct Case {
        int n;
        int from_end_index;   /* -1: none */
        int from_start_index; /* -1: none */
    } const cases[] = {{1, 2, 0}, {2, 1, 1}, {3, 0, 2}, {4, -1, -1}, {0, -1, -1}, {-1, -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(Hopt_GetNthStmtFromEnd(block('A'), c.n), c.from_end_index < 0 ? nullptr : stmts[c.from_end_index]);
        EXPECT_EQ(Hopt_GetNthStmtFromStart(block('A'), c.n),
                  c.from_start_index < 0 ? nullptr : stmts[c.from_start_index]);
    }
    EXPECT_EQ(Hopt_GetNthStmtFromEnd(block('B'), 1), nullptr);
    EXPECT_EQ(Hopt_CountStmtsInBBlock(block('A')), 3);
    EXPECT_EQ(Hopt_CountStmtsInBBlock(block('B')), 0);
}

TEST_F(HoptBlockServices, EdgeKindsAndExitKinds)
{
    graph("A>B A>C B>D C>D D>X");
    EXPECT_EQ(Hopt_GetEdgeKindBetween(block('A'), block('B')), EDGE_TAKEN);
    EXPECT_EQ(Hopt_GetEdgeKindBetween(block('A'), block('C')), EDGE_NOT_TAKEN);
    EXPECT_EQ(Hopt_GetEdgeKindBetween(block('B'), block('D')), EDGE_UNCOND);
    EXPECT_EQ(Hopt_GetBBlockExitKind(block('A')), HOPT_EXIT_BRANCH);
    EXPECT_EQ(Hopt_GetBBlockExitKind(block('B')), HOPT_EXIT_UNCOND);
    EXPECT_EQ(Hopt_GetSuccOfEdgeKind(block('A'), EDGE_NOT_TAKEN), block('C'));
    EXPECT_EXIT(Hopt_GetEdgeKindBetween(block('B'), block('C')), ::testing::ExitedWithCode(11), "");
}

TEST_F(HoptBlockServices, ARedirectedEdgeKeepsItsKindProbabilityAndPlace)
{
    graph("A>B A>C B>D C>D D>X");
    block('A')->HeadSuccList->BranchProb = 0.75f;
    BBlock* n = block('N');
    BBlock_Connect(n, block('D'), EDGE_UNCOND);
    Hopt_RedirectEdge(block('A'), block('B'), n);
    const BBlockEdge* first = block('A')->HeadSuccList;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->BBlock_, n);
    EXPECT_EQ(first->Kind, EDGE_TAKEN);
    EXPECT_FLOAT_EQ(first->BranchProb, 0.75f);
    EXPECT_EQ(first->Next->BBlock_, block('C'));
    EXPECT_EQ(BBlock_NumPred(block('B')), 0);
    EXPECT_EQ(BBlock_NumPred(n), 1);
    EXPECT_EQ(n->HeadPredList->BBlock_, block('A'));
    EXPECT_EXIT(Hopt_RedirectEdge(block('A'), block('D'), n), ::testing::ExitedWithCode(11), "");
}

/* outer loop B..G, inner loop C..D (its preheader is made by the analysis) */
TEST_F(HoptBlockServices, CountsEdgesAndEnclosingLoopsOfANest)
{
    graph("A>B B>C C>D D>C D>G G>B G>F F>X");
    analyse();
    Loop* outer = current_scope->RootLoop->FirstChildLoop;
    ASSERT_NE(outer, nullptr);
    Loop* inner = outer->FirstChildLoop;
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(Hopt_CountBBlocksInLoopNest(inner), 2);
    EXPECT_EQ(Hopt_CountBBlocksInLoopNest(outer), 5); /* B, the preheader, G and the inner two */
    const EdgeListNode* back = Hopt_GetLoopBackEdge(inner);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->first, block('C'));
    EXPECT_EQ(back->second, block('D'));
    const EdgeListNode* exit = Hopt_GetFirstExitEdge(inner);
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->second, block('D'));
    EXPECT_EQ(Hopt_GetOuterLoopCoveringBackEdges(inner), outer);
    EXPECT_EQ(Hopt_GetOuterLoopCoveringBackEdges(outer), current_scope->RootLoop);
    EXPECT_EQ(Hopt_GetOuterLoopCoveringBackEdges(current_scope->RootLoop), nullptr);
    ASSERT_NE(Hopt_ExtendedLoop(inner), nullptr);
    EXPECT_EQ(Hopt_ExtendedLoop(inner)->Nest.ShuffleUnrollApplied, 0);
    /* the latch of the innermost loop; an outer loop is no candidate */
    EXPECT_EQ(getBackEdgeBBlock(inner), block('D'));
    EXPECT_EXIT(getBackEdgeBBlock(outer), ::testing::ExitedWithCode(11), "");
}

std::vector<Loop*> offered;
int32_t note_loop(Loop* l)
{
    offered.push_back(l);
    return offered.size() == 1; /* only the first answers yes: the walk goes on */
}

TEST_F(HoptBlockServices, EveryInnermostLoopIsOfferedOnce)
{
    /* two sibling loops B and F, and a nest whose inner loop is C */
    graph("A>B B>C C>D D>C D>G G>B G>F F>H H>F H>X");
    analyse();
    offered.clear();
    EXPECT_EQ(selectInnermostLoopInChild(current_scope->RootLoop, note_loop), 1);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0]->LoopHeader, block('C'));
    EXPECT_EQ(offered[1]->LoopHeader, block('F'));
    /* two back edges: no single latch */
    TearDown();
    named.clear();
    SetUp();
    graph("A>B B>C C>B C>D D>B D>X");
    analyse();
    EXPECT_EQ(getBackEdgeBBlock(current_scope->RootLoop->FirstChildLoop), nullptr);
}

} // namespace
