/* Depth-first order, dominators, post-dominators, the loop tree and the block
 * counts of hand-built flow graphs, against hand-worked answers. */
#include <cmath>

#include "ANALYZE/CFLOW/tests/cflow_fixture.h"
#include "IL_Tree/il_walk.h"

namespace {

struct GraphCase {
    const char* title;
    const char* edges;
    const char* dfn;    /* the scope's depth-first chain */
    const char* idom;   /* immediate dominator of each named block */
    const char* ipdom;  /* immediate post-dominator of each named block */
    const char* loops;  /* header/nest level/back edges/innermost, pre-order */
    bool nonreducible;  /* the root is marked ContainsNonreducibleLoop */
};

const GraphCase kGraphs[] = {
    {"straight line", "A>B B>C C>X", "S P A B C E N", "A:P B:A C:B", "A:B B:C C:E", "", false},
    {"if/else, then first", "A>B A>C B>D C>D D>X", "S P A B C D E N", "A:P B:A C:A D:A", "A:D B:D C:D D:E", "",
     false},
    {"if/else, else first", "A>C A>B B>D C>D D>X", "S P A C B D E N", "A:P B:A C:A D:A", "A:D B:D C:D D:E", "",
     false},
    /* A is the only way in and has one successor: it is the preheader */
    {"while loop", "A>B B>C B>D C>B D>X", "S P A B C D E N", "A:P B:A C:B D:B", "A:B B:D C:B D:E", "B/1/1/i",
     false},
    /* the inner header's only entry is the outer header: a new preheader (block 11) */
    {"nested loops", "A>B B>C C>D D>C D>G G>B G>F F>X", "S P A B 11 C D G F E N",
     "A:P B:A C:11 D:C F:G G:D", "A:B B:11 C:D D:G F:E G:F", "B/1/1/o C/2/1/i", false},
    /* a two-entry cycle is no natural loop */
    {"irreducible", "A>B A>C B>C C>B C>X", "S P A C B E N", "A:P B:A C:A", "A:C B:C C:E", "", true},
    /* both exits lead to F, which has two predecessors but lies outside the loop;
     * from C the way back through B also ends in F */
    {"loop with two exits", "A>B B>C B>D C>B C>G D>F G>F F>X", "S P A B C G D F E N",
     "A:P B:A C:B D:B F:B G:C", "A:B B:F C:F D:F F:E G:F", "B/1/1/i", false},
    /* a block no path reaches is removed before the numbering */
    {"unreachable block", "A>B U>B B>X", "S P A B E N", "A:P B:A", "A:B B:E", "", false},
    /* two back edges to one header; the exit into the epilogue is split (block 9) */
    {"loop with two latches", "A>B B>C C>B C>D D>B D>X", "S P A B C D 9 E N", "A:P B:A C:B D:C",
     "A:B B:C C:D D:9", "B/1/2/i", false},
};

} // namespace

TEST_F(CflowFixture, GraphTable)
{
    for (const GraphCase& c : kGraphs) {
        SCOPED_TRACE(c.title);
        TearDown();
        named.clear();
        SetUp();
        graph(c.edges);
        analyse();
        std::string idom = dominators(false), ipdom = dominators(true);
        /* blocks removed before the analysis have no record to read */
        EXPECT_EQ(dfn_chain(), c.dfn);
        if (std::string(c.title) != "unreachable block") {
            EXPECT_EQ(idom, c.idom);
            EXPECT_EQ(ipdom, c.ipdom);
        }
        EXPECT_EQ(loops(), c.loops);
        EXPECT_EQ(CflowContainsNonreducibleLoop(current_scope->RootLoop) != 0, c.nonreducible);
        /* depth-first numbers follow the chain; every block names its innermost loop */
        int32_t n = 0;
        for (BBlock* b : IL_DfnBlocks(current_scope)) {
            EXPECT_EQ(b->Ext->DFN_No, ++n);
            EXPECT_NE(CflowBelongingLoop(b), nullptr);
        }
        EXPECT_EQ(current_scope->NumOfBBlocks, n);
        EXPECT_TRUE(CflowIsDummyLoop(current_scope->RootLoop));
    }
    named.clear();
}

TEST_F(CflowFixture, UnreachableBlockIsDeleted)
{
    graph("A>B U>B B>X");
    BBlock* u = block('U');
    const int32_t number = u->Number;
    analyse();
    for (BBlock* b = func.FirstBBlock; b; b = b->Sequence)
        EXPECT_NE(b->Number, number);
    EXPECT_EQ(BBlock_NumPred(block('B')), 1);
}

TEST_F(CflowFixture, NestedLoopRecords)
{
    graph("A>B B>C C>D D>C D>G G>B G>F F>X");
    analyse();
    Loop* outer = current_scope->RootLoop->FirstChildLoop;
    Loop* inner = outer->FirstChildLoop;
    EXPECT_EQ(outer->LoopNumber, 1);
    EXPECT_EQ(inner->LoopNumber, 2);
    EXPECT_EQ(outer->LoopPreheader, block('A'));
    EXPECT_EQ(name(inner->LoopPreheader), "11");
    EXPECT_TRUE(inner->LoopPreheader->Ext->BlockFlags & EXT_BB_LOOP_PREHEADER);
    /* back edges are (header, latch) */
    EXPECT_EQ(outer->BackEdgeList->first, block('B'));
    EXPECT_EQ(outer->BackEdgeList->second, block('G'));
    EXPECT_EQ(inner->BackEdgeList->second, block('D'));
    /* the inner loop's exit into the outer body is its own; the outer loop leaves by E to F */
    ASSERT_EQ(CflowNumOfExitEdges(inner), 1);
    EXPECT_EQ(inner->ExitEdgeList->first, block('G'));
    ASSERT_EQ(CflowNumOfExitEdges(outer), 1);
    EXPECT_EQ(outer->ExitEdgeList->first, block('F'));
    EXPECT_EQ(outer->ExitEdgeList->second, block('G'));
    /* each loop's block list holds exactly its own blocks, in depth-first order */
    auto list = [&](const Loop* l) {
        std::string s;
        for (BBlockListNode* n = l->BBlockList; n; n = n->next)
            s += name(n->block);
        return s;
    };
    EXPECT_EQ(list(outer), "B11G");
    EXPECT_EQ(list(inner), "CD");
    EXPECT_TRUE(CflowIsDominator(block('B'), block('F')));
    EXPECT_TRUE(CflowIsPostDominator(block('F'), block('C')));
    EXPECT_FALSE(CflowIsDominator(block('C'), block('B')));
    /* backward blocks: what may run before a block without a back edge */
    EXPECT_TRUE(CflowIsBackwardBBlock(block('A'), block('F')));
    EXPECT_TRUE(CflowIsBackwardBBlock(block('D'), block('F')));
    EXPECT_FALSE(CflowIsBackwardBBlock(block('F'), block('A')));
    EXPECT_FALSE(CflowIsBackwardBBlock(block('F'), block('F')));
}

TEST_F(CflowFixture, SplitExitEdgeMovesBackEdge)
{
    /* the inner loop's exit D>B goes straight to the outer header, which has
     * several predecessors: the edge is split and the outer back edge now
     * comes from the new block */
    graph("A>B B>C C>D D>C D>B B>X");
    analyse();
    Loop* outer = current_scope->RootLoop->FirstChildLoop;
    ASSERT_NE(outer, nullptr);
    Loop* inner = outer->FirstChildLoop;
    ASSERT_NE(inner, nullptr);
    BBlock* split = inner->ExitEdgeList->first;
    EXPECT_EQ(BBlock_NumSucc(split), 1);
    EXPECT_EQ(split->HeadSuccList->BBlock_, block('B'));
    EXPECT_EQ(outer->BackEdgeList->second, split);
    EXPECT_TRUE(split->Ext->BlockFlags & EXT_BB_LOOP_EXIT);
    EXPECT_EQ(CflowBelongingLoop(split), outer);
}

TEST_F(CflowFixture, EndlessLoopIsPseudoExit)
{
    graph("A>B B>C C>B");
    analyse();
    /* the function's end is unreachable; the loop's last block is a pseudo exit */
    EXPECT_EQ(dfn_chain(), "S P A B C E N");
    EXPECT_EQ(CflowImmdBackwardDominator(block('C')), nullptr);
    EXPECT_EQ(name(CflowImmdBackwardDominator(block('B'))), "C");
    ASSERT_NE(block('C')->Ext->BackwardDominators, nullptr);
    EXPECT_TRUE(BitSet_Contains(block('C')->Ext->BackwardDominators, (uint32_t)block('C')->Ext->DFN_No - 1));
    EXPECT_EQ(CflowNumOfExitEdges(current_scope->RootLoop->FirstChildLoop), 0);
    EXPECT_TRUE(CflowIsFunctionEndUnreachable(&func));
}

TEST_F(CflowFixture, BitSetsAgreeWithTrees)
{
    graph("A>B B>C C>D D>C D>G G>B G>F F>X");
    analyse();
    for (BBlock* a : IL_DfnBlocks(current_scope))
        for (BBlock* b : IL_DfnBlocks(current_scope)) {
            const uint32_t bit = (uint32_t)a->Ext->DFN_No - 1;
            EXPECT_EQ(CflowIsDominator(a, b) != 0, BitSet_Contains(b->Ext->ForwardDominators, bit) != 0);
            EXPECT_EQ(CflowIsPostDominator(a, b) != 0, BitSet_Contains(b->Ext->BackwardDominators, bit) != 0);
        }
}

/* --- branch probabilities and counts ---------------------------------------- */

namespace {

float prob(BBlock* from, BBlock* to)
{
    for (BBlockEdge* e = from->HeadSuccList; e; e = e->Next)
        if (e->BBlock_ == to)
            return e->BranchProb;
    return -2.0f;
}

} // namespace

TEST_F(CflowFixture, CountsOfStraightLineAndDiamond)
{
    graph("A>B A>C B>D C>D D>X");
    analyse();
    /* no statement in A: the flow splits evenly */
    EXPECT_FLOAT_EQ(prob(block('A'), block('B')), 0.5f);
    EXPECT_FLOAT_EQ(block('A')->TripCount, 1.0f);
    EXPECT_FLOAT_EQ(block('B')->TripCount, 0.5f);
    EXPECT_FLOAT_EQ(block('C')->TripCount, 0.5f);
    EXPECT_FLOAT_EQ(block('D')->TripCount, 1.0f);
    EXPECT_FLOAT_EQ(end->TripCount, 1.0f);
}

TEST_F(CflowFixture, LoopExitHeuristicAndLoopCounts)
{
    graph("A>B B>C B>D C>B D>X");
    statement('B');
    analyse();
    /* B's TAKEN edge stays in the loop; the other leaves it: 0.9 and 0.1 with length 10 */
    EXPECT_FLOAT_EQ(prob(block('B'), block('C')), 0.9f);
    EXPECT_FLOAT_EQ(prob(block('B'), block('D')), 0.1f);
    EXPECT_FLOAT_EQ(block('A')->TripCount, 1.0f);
    EXPECT_NEAR(block('B')->TripCount, 10.0f, 1e-4);
    EXPECT_NEAR(block('C')->TripCount, 9.0f, 1e-4);
    EXPECT_NEAR(block('D')->TripCount, 1.0f, 1e-5);
}

/* Loops one after another, with diamonds between them: the count set on a
 * block outside the loops passes to the next block outside them across the
 * loops, and a loop's blocks take theirs from its exit. */
TEST_F(CflowFixture, CountsAlongAChainOfLoopsAndDiamonds)
{
    graph("A>B B>C B>D C>B D>F D>G F>H G>H H>I I>J I>K J>I K>X");
    for (char c : std::string("BDI"))
        statement(c);
    analyse();
    const struct {
        char block;
        float count;
    } want[] = {{'A', 1.0f}, {'B', 10.0f}, {'C', 9.0f}, {'D', 1.0f}, {'F', 0.5f},
                {'G', 0.5f}, {'H', 1.0f}, {'I', 10.0f}, {'J', 9.0f}, {'K', 1.0f}};
    for (const auto& w : want)
        EXPECT_NEAR(block(w.block)->TripCount, w.count, 1e-4f * w.count) << w.block;
    EXPECT_FLOAT_EQ(end->TripCount, 1.0f);
}

TEST_F(CflowFixture, TwoWayBranchWithoutHeuristic)
{
    graph("A>B A>C B>D C>D D>X");
    statement('A');
    const int32_t saved = opt_cflow_taken_branch_takes_first_priority;
    analyse();
    EXPECT_FLOAT_EQ(prob(block('A'), block('B')), 0.5f);
    opt_cflow_taken_branch_takes_first_priority = 1;
    for (BBlockEdge* e = block('A')->HeadSuccList; e; e = e->Next)
        e->BranchProb = -1.0f;
    Cflow_BranchProbValid = 0;
    CflowUpdateScope(32);
    opt_cflow_taken_branch_takes_first_priority = saved;
    EXPECT_FLOAT_EQ(prob(block('A'), block('B')), 0.8f);
    EXPECT_FLOAT_EQ(prob(block('A'), block('C')), 0.2f);
}

TEST_F(CflowFixture, EndlessRegionStillGetsCounts)
{
    graph("A>B A>C B>B C>X");
    analyse();
    for (BBlock* b = func.FirstBBlock; b; b = b->Sequence) {
        EXPECT_GE(b->TripCount, 0.0001f);
        EXPECT_LE(b->TripCount, 1e10f);
    }
}

/* Two edges from A to D with their own probabilities, in a function whose
 * endless region leaves counts to the iterative propagation: D receives all
 * of A's flow, not twice the share of one of the edges. */
TEST_F(CflowFixture, TwoEdgesBetweenTheSameBlocksKeepTheirOwnShares)
{
    graph("A>D A>D D>B D>C B>B C>X");
    statement('A');
    const int32_t saved = opt_cflow_taken_branch_takes_first_priority;
    opt_cflow_taken_branch_takes_first_priority = 1;
    analyse();
    opt_cflow_taken_branch_takes_first_priority = saved;
    EXPECT_FLOAT_EQ(block('A')->HeadSuccList->BranchProb, 0.8f);
    EXPECT_FLOAT_EQ(block('A')->HeadSuccList->Next->BranchProb, 0.2f);
    EXPECT_NEAR(block('D')->TripCount / block('A')->TripCount, 1.0f, 1e-5f);
}

/* --- upkeep ------------------------------------------------------------------------ */

TEST_F(CflowFixture, UpdateRecomputesOnlyAfterAChange)
{
    graph("A>B B>C C>X");
    analyse();
    EXPECT_TRUE(Cflow_DfnValid && Cflow_DominatorsValid && Cflow_LoopsValid && Cflow_BranchProbValid);
    Loop* root = current_scope->RootLoop;
    CflowUpdateScope(57);
    EXPECT_EQ(current_scope->RootLoop, root);
    /* a new back edge C>B: the next update finds the loop */
    BBlock_Connect(block('C'), block('B'), EDGE_TAKEN);
    EXPECT_FALSE(Cflow_DfnValid || Cflow_LoopsValid);
    CflowUpdateScope(32);
    EXPECT_TRUE(Cflow_DfnValid && Cflow_DominatorsValid && Cflow_LoopsValid && Cflow_BranchProbValid);
    EXPECT_EQ(loops(), "B/1/1/i");
    EXPECT_EQ(current_scope->RootLoop, root);
}

TEST_F(CflowFixture, ReanalysisKeepsLoopRecords)
{
    graph("A>B B>C B>D C>B D>F F>G G>F G>X");
    analyse();
    Loop* first = current_scope->RootLoop->FirstChildLoop;
    Loop* second = first->NextLoop;
    ASSERT_NE(second, nullptr);
    const int32_t serial = first->SerialNumber;
    Cflow_LoopsValid = 0;
    CflowReanalyzeAllLoops();
    EXPECT_EQ(current_scope->RootLoop->FirstChildLoop, first);
    EXPECT_EQ(first->SerialNumber, serial);
    EXPECT_EQ(first->NextLoop, second);
    EXPECT_EQ(second->PreviousLoop, first);
    EXPECT_EQ(loops(), "B/1/1/i F/1/1/i");
    /* one loop alone: the record stays in its place among its siblings */
    CflowReanalyzeLoop(second);
    EXPECT_EQ(first->NextLoop, second);
    EXPECT_EQ(second->LoopNumber, 2);
    EXPECT_EQ(loops(), "B/1/1/i F/1/1/i");
}

TEST_F(CflowFixture, UpdateLoopRefusesScopeWideMasks)
{
    graph("A>B B>C B>D C>B D>X");
    analyse();
    Loop* l = current_scope->RootLoop->FirstChildLoop;
    EXPECT_DEATH(CflowUpdateLoop(l, 1), "");
    CflowUpdateLoop(current_scope->RootLoop, 57);
    EXPECT_EQ(loops(), "B/1/1/i");
}

TEST_F(CflowFixture, StatementNumbersAndOrder)
{
    graph("A>X");
    for (int i = 0; i < 3; ++i)
        statement('A');
    analyse();
    BBlock* a = block('A');
    ILNode* h1 = IL_ListFirst(a->Stmt);
    ILNode* h2 = IL_NextElement(h1);
    ILNode* h3 = IL_NextElement(h2);
    auto number = [](const ILNode* h) { return IL_WordPtr<StmtNumber>(h, IL_WORD_STMT_ORDER)->Order; };
    EXPECT_EQ(number(h1), 1073741823);
    EXPECT_EQ(number(h2), 1073751823);
    EXPECT_EQ(number(h3), 1073761823);
    EXPECT_TRUE(CflowIsStmtBefore(IL_Op(h1, 1), IL_Op(h3, 1)));
    EXPECT_FALSE(CflowIsStmtBefore(IL_Op(h3, 1), IL_Op(h1, 1)));
    EXPECT_FALSE(CflowIsStmtBefore(IL_Op(h2, 1), IL_Op(h2, 1)));
    EXPECT_TRUE(CflowIsSameStmt(IL_Op(h2, 1), IL_Op(h2, 1)));
    EXPECT_TRUE(CflowNodePrecedes(IL_Op(h1, 1), IL_Op(h2, 1)));
    /* an insertion between the first two takes the middle number */
    BBlock_InsertStmt(IL_Op(h2, 1), leaf(IL_TEMP), a, 1);
    ILNode* mid = IL_NextElement(h1);
    EXPECT_EQ(number(mid), 1073741823 + 5000);
    EXPECT_EQ(number(h2), 1073751823);
}

/* The order inside one statement is its tree's evaluation order: operands
 * left to right, then their operation. */
TEST_F(CflowFixture, OrderOfTwoNodesInsideOneStatement)
{
    graph("A>X");
    ILNode* x = leaf();
    ILNode* b = leaf();
    ILNode* c = leaf();
    ILNode* add = binary(IL_ADD, b, c);
    BBlock_InsertStmt(nullptr, binary(IL_ASSIGN, x, add), block('A'), 0);
    ILNode* d = leaf();
    BBlock_InsertStmt(nullptr, d, block('A'), 0);
    ILNode* loose = leaf();
    const struct {
        const char* name;
        const ILNode* first;
        const ILNode* second;
        int before;
    } cases[] = {
        {"left operand before right", b, c, 1},
        {"right operand after left", c, b, 0},
        {"operand before its operation", b, add, 1},
        {"operation after its operand", add, b, 0},
        {"target before the value", x, c, 1},
        {"value after the target", add, x, 0},
        {"nodes of two statements", b, d, 0},
        {"nodes of two statements, other way", d, b, 0},
        {"a node in no statement", loose, b, 0},
        {"no first node", nullptr, b, 0},
        {"no second node", b, nullptr, 0},
        {"a node against itself", b, b, 1},
    };
    for (const auto& k : cases)
        EXPECT_EQ(CflowIsNodeBeforeInStmt(k.first, k.second), k.before) << k.name;
}

TEST_F(CflowFixture, LongBlockIsRenumberedWithHalvedSteps)
{
    graph("A>X");
    BBlock* a = block('A');
    /* 1073741823 + 107374 x 10000 passes 2147483647 - 10000 */
    for (int i = 0; i < 107376; ++i)
        BBlock_InsertStmt(nullptr, leaf(IL_TEMP), a, 0);
    opt_cflow_maxrefs = 0; /* one block, undivided */
    analyse();
    ILNode* h1 = IL_ListFirst(a->Stmt);
    auto number = [](const ILNode* h) { return IL_WordPtr<StmtNumber>(h, IL_WORD_STMT_ORDER)->Order; };
    EXPECT_EQ(number(h1), 536870911);
    EXPECT_EQ(number(IL_NextElement(h1)), 536875911);
    EXPECT_EQ(number(IL_ListLast(a->Stmt)), 536870911 + 107375 * 5000);
}

TEST_F(CflowFixture, SequenceInDepthFirstOrder)
{
    /* created in the order A B C D; the sequence becomes the depth-first order */
    graph("A>C A>B C>D B>D D>X");
    analyse();
    auto sequence = [&] {
        std::string s;
        for (BBlock* b = func.FirstBBlock; b; b = b->Sequence)
            s += name(b);
        return s;
    };
    CflowSequenceInDFN();
    EXPECT_EQ(sequence(), "SPACBDEN");
    /* with kept branches a marked two-way block whose first edge is NOT_TAKEN
     * takes its successors first edge first */
    block('A')->HeadSuccList->Kind = EDGE_NOT_TAKEN;
    block('A')->Words[0] |= 1u << 6;
    CflowSequenceInDFNKeepBranches();
    EXPECT_EQ(sequence(), "SPABCDEN");
}
