/* The loop back-edge passes on hand-built loops: a short latch copied into
 * its in-loop predecessors (and not when it is too long, or into a block of
 * an inner loop), the latch's branch turned so that the back edge is taken,
 * and the in-loop successor of a loop block listed first. */
#include "ANALYZE/CFLOW/tests/cflow_fixture.h"
#include "KXLOPT/BRANCH/loptbranch.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "MD/md_lil_fields.h"

namespace {

struct BackEdges : CflowFixture {
    void put(char b, int n)
    {
        for (int i = 0; i < n; ++i)
            BBlock_InsertStmt(nullptr, IL_NewNode(IL_LIL_ASSIGN), block(b), 0);
    }
    ILNode* branch(char b)
    {
        ILNode* c = IL_NewNode(IL_CONDITIONAL);
        BBlock_InsertStmt(nullptr, c, block(b), 0);
        return c;
    }
    std::string succs(char b)
    {
        std::string s;
        for (const BBlockEdge* e = block(b)->HeadSuccList; e; e = e->Next)
            s += (s.empty() ? "" : " ") + name(e->BBlock_) + (e->Kind == EDGE_TAKEN ? "t" : e->Kind == EDGE_NOT_TAKEN ? "f" : "u");
        return s;
    }
};

TEST_F(BackEdges, AShortLatchIsCopiedIntoItsInLoopPredecessors)
{
    struct Case {
        const char* title;
        int latch_statements;
        bool copied;
    } const cases[] = {{"eight statements", 7, true}, {"nine statements", 8, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TearDown();
        named.clear();
        SetUp();
        /* header B branches to C and D, both fall through to the latch E */
        graph("A>B B>C B>D C>E D>E E>B E>F F>X");
        put('C', 1);
        put('D', 1);
        put('E', c.latch_statements);
        branch('E');
        analyse();
        BBlock* latch = block('E');
        BackEdgeCopyOptimize();
        for (char p : {'C', 'D'}) {
            EXPECT_EQ(numOfStmtInBB(block(p)), c.copied ? 1 + c.latch_statements + 1 : 1);
            EXPECT_EQ(succs(p), c.copied ? "Bt Ff" : "Eu");
        }
        if (!c.copied) {
            EXPECT_EQ(BBlock_NumPred(latch), 2);
        }
    }
}

TEST_F(BackEdges, ABlockOfAnInnerLoopGetsNoCopy)
{
    /* the outer latch G follows the inner loop C..D: D belongs to the inner
     * loop, and the outer loop is no innermost loop */
    graph("A>B B>C C>D D>C D>G G>B G>F F>X");
    put('G', 1);
    branch('G');
    analyse();
    BackEdgeCopyOptimize();
    EXPECT_EQ(numOfStmtInBB(block('G')), 2);
    EXPECT_EQ(numOfStmtInBB(block('D')), 0);
}

TEST_F(BackEdges, TheLatchBranchIsTurnedSoThatTheBackEdgeIsTaken)
{
    struct Case {
        const char* title;
        const char* edges;
        const char* before;
        const char* after;
        int branch_false_after;
    } const cases[] = {
        {"back edge not taken", "A>B B>C C>D C>B D>X", "Dt Bf", "Bt Df", 1},
        {"back edge taken already", "A>B B>C C>B C>D D>X", "Bt Df", "Bt Df", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TearDown();
        named.clear();
        SetUp();
        graph(c.edges);
        ILNode* cond = branch('C');
        analyse();
        EXPECT_EQ(succs('C'), c.before);
        LoptAdjustLoopBackEdge();
        EXPECT_EQ(succs('C'), c.after);
        EXPECT_EQ(Lil_GetField(cond, LF_IsBranchFalse), c.branch_false_after);
    }
}

TEST_F(BackEdges, TheInLoopSuccessorComesFirst)
{
    struct Case {
        const char* title;
        const char* edges;
        const char* after; /* successors of B */
    } const cases[] = {
        {"exit first", "A>B B>D B>C C>B D>X", "Cf Dt"},
        {"in-loop successor first already", "A>B B>C B>D C>B D>X", "Ct Df"},
        {"both successors in the loop", "A>B B>C B>D C>E D>E E>B E>F F>X", "Ct Df"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TearDown();
        named.clear();
        SetUp();
        graph(c.edges);
        analyse();
        LoptAdjustSuccListOrder();
        EXPECT_EQ(succs('B'), c.after);
    }
}

} // namespace
