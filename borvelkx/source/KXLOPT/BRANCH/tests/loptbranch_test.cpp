/* The block questions and edits of the branch passes on flow graphs built by
 * hand: what ends in a branch, fall-through successors, the blocks that may
 * be optimized, and merging or copying a successor into its predecessor. */
#include "ANALYZE/CFLOW/tests/cflow_fixture.h"
#include "KXLOPT/BRANCH/loptbranch.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_bblock.h"

namespace {

// Shared setup for the block questions: put appends to a block's statements, so the last one put
// is what the branch checks look at.
struct BlockUtils : CflowFixture {
    static ILNode* lil(int32_t kind) { return IL_NewNode(kind); }
    void put(char b, ILNode* s) { BBlock_InsertStmt(nullptr, s, block(b), 0); }
    // The destination is operand 1, and its parent link is set by hand because the tree is linked
    // in both directions.
    static ILNode* assign_to(ILNode* dst)
    {
        ILNode* a = lil(IL_LIL_ASSIGN);
        IL_SetOp(a, 1, dst);
        IL_SetParent(dst, a);
        return a;
    }
};

TEST_F(BlockUtils, ACombineHoldingAGotoEndsInABranch)
{
    // A holds no statement yet, so this first check covers the empty block, which ends in no
    // branch.
    graph("A>B B>X");
    EXPECT_EQ(lastStmtIsBranch(block('A')), 0);
    ILNode* c = lil(IL_COMBINE);
    IL_ListAppend(c, lil(IL_LIL_ASSIGN));
    IL_ListAppend(c, lil(IL_GOTO));
    put('A', c);
    EXPECT_EQ(lastStmtIsBranch(block('A')), 1);
    // The combine counts as one statement although it holds two elements.
    EXPECT_EQ(numOfStmtInBB(block('A')), 1);
}

TEST_F(BlockUtils, AConditionalStoreIsNoBranch)
{
    ILNode* guarded = lil(IL_CONDITIONAL);
    ILNode* store = assign_to(lil(IL_STORE));
    // A statement in operand 3 makes the conditional guard that statement; the bare conditional
    // below has none and counts as a branch.
    IL_SetOp(guarded, 3, store);
    IL_SetParent(store, guarded);
    EXPECT_EQ(nodeIsBranch(guarded), 0);
    EXPECT_EQ(nodeIsBranch(lil(IL_CONDITIONAL)), 1);
    EXPECT_EQ(nodeIsBranch(lil(IL_BRANCH_TABLE)), 1);
    EXPECT_EQ(nodeIsBranch(lil(IL_LIL_ASSIGN)), 0);
}

TEST_F(BlockUtils, AFallThroughIsTheOnlySuccessorWithoutAGoto)
{
    graph("A>B B>C C>X");
    EXPECT_EQ(getUniqSuccBBlock(block('A')), block('B'));
    // The edge from B to C stays; the GOTO alone makes the answer null.
    put('B', lil(IL_GOTO));
    EXPECT_EQ(getUniqSuccBBlock(block('B')), nullptr);
    EXPECT_EQ(getBranchBBlock(block('A'), EDGE_UNCOND), block('B'));
    EXPECT_EQ(getBranchBBlock(block('A'), EDGE_TAKEN), nullptr);
}

TEST_F(BlockUtils, TheConditionalOfATwoWayBlock)
{
    graph("A>B A>C B>X C>X");
    ILNode* cond = lil(IL_CONDITIONAL);
    put('A', cond);
    EXPECT_EQ(getConditionalNode(block('A')), cond);
    put('B', lil(IL_CONDITIONAL));
    EXPECT_EQ(getConditionalNode(block('B')), nullptr); /* one successor */
}

TEST_F(BlockUtils, ScopeEntriesAndExitsAreNotOptimizable)
{
    graph("A>B B>X");
    ExtendedBBlock ext{};
    block('A')->Ext = &ext;
    EXPECT_EQ(isOptimizableBBlock(block('A')), 1);
    ext.BlockFlags = EXT_BB_SCOPE_ENTRY;
    EXPECT_EQ(isOptimizableBBlock(block('A')), 0);
    // ext lives on this test's stack, so the block must drop its pointer before the test returns.
    block('A')->Ext = nullptr;
    EXPECT_EQ(isOptimizableBBlock(start), 0);
    EXPECT_EQ(isOptimizableBBlock(epi), 1);
}

TEST_F(BlockUtils, MergingTheEpilogueIntoItsOnlyPredecessor)
{
    graph("A>X");
    put('X', lil(IL_LIL_ASSIGN));
    BBlock* e = epi;
    EXPECT_EQ(mergeOrCopyBBlock(block('A'), e, 0), 1);
    EXPECT_EQ(block('A')->Kind, BB_FUNC_EPI);
    EXPECT_EQ(numOfStmtInBB(block('A')), 1);
    EXPECT_EQ(getBranchBBlock(block('A'), EDGE_UNCOND), end);
    // The old epilogue block went in the merge, so the fixture's epi must name the block that now
    // ends the function.
    epi = block('A');
}

TEST_F(BlockUtils, ASuccessorReachedFromElsewhereIsCopied)
{
    graph("A>C B>C C>X");
    // The graph string gives B no predecessor; this edge makes it reachable, and C keeps two
    // predecessors.
    BBlock_Connect(pro, block('B'), EDGE_UNCOND);
    put('C', lil(IL_LIL_ASSIGN));
    EXPECT_EQ(mergeOrCopyBBlock(block('A'), block('C'), 0), 0);
    EXPECT_EQ(numOfStmtInBB(block('A')), 1);
    EXPECT_EQ(numOfStmtInBB(block('C')), 1);
    EXPECT_EQ(getBranchBBlock(block('A'), EDGE_UNCOND), epi);
    // A's edge to C was replaced by one to C's successor, so of two predecessors only B is left.
    EXPECT_EQ(BBlock_NumPred(block('C')), 1);
}

/* The predecessor takes over the successor's node-sequence mark, whether
 * the successor goes (merged) or stays (copied). */
TEST_F(BlockUtils, TheNodeSequenceMarkMovesWithTheSuccessorsStatements)
{
    struct Case {
        const char* name;
        const char* edges;
        int32_t pred_mark, succ_mark;
        int32_t merged;
    } cases[] = {{"merged", "A>C C>X", 0, 1, 1}, {"copied", "A>C B>C C>X", 1, 0, 0}};
    // Each case gets a fresh graph, and named is emptied so that no letter still refers to a block
    // of the old one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        named.clear();
        SetUp();
        graph(c.edges);
        if (named.count('B'))
            BBlock_Connect(pro, block('B'), EDGE_UNCOND);
        ExtendedBBlock pred_ext{}, succ_ext{};
        // The two marks differ in both cases: 0 must become 1, and 1 must become 0, so merely
        // or-ing them would fail the second case.
        LoptBBlockRecord pred_rec{c.pred_mark}, succ_rec{c.succ_mark};
        pred_ext.Ext_Lopt = &pred_rec;
        succ_ext.Ext_Lopt = &succ_rec;
        block('A')->Ext = &pred_ext;
        block('C')->Ext = &succ_ext;
        put('C', lil(IL_LIL_ASSIGN));
        EXPECT_EQ(mergeOrCopyBBlock(block('A'), block('C'), 0), c.merged);
        EXPECT_EQ(pred_rec.NodeSequenceMark, c.succ_mark);
        EXPECT_EQ(succ_rec.NodeSequenceMark, c.succ_mark);
        block('A')->Ext = nullptr;
        // After a merge C is gone and must not be touched; only a copied C still points to the
        // local record.
        if (!c.merged)
            block('C')->Ext = nullptr;
    }
}

} // namespace
