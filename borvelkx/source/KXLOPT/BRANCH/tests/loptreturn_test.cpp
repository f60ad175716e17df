/* Return-block copy on hand-built flow graphs: the size limit, predecessors
 * that cannot take a copy, the chain that collapses backwards under the
 * retry, the epilogue that disappears with its last predecessor, and the
 * filters of the options that ask for a cheap epilogue or frame. */
#include "ANALYZE/CFLOW/tests/cflow_fixture.h"
#include "KXLOPT/ALLOC/ra_func.h"
#include "KXLOPT/BRANCH/loptbranch.h"
#include "KXLOPT/BRANCH/loptreturn.h"
#include "KXLOPT/COMMON/lopt_passes.h"

namespace {

struct ReturnCopy : CflowFixture {
    void put(char b, int n, int kind = IL_LIL_ASSIGN)
    {
        for (int i = 0; i < n; ++i)
            BBlock_InsertStmt(nullptr, IL_NewNode(kind), block(b), 0);
    }
    /* an epilogue of n statements, the last the return */
    void epilogue(int n)
    {
        put('X', n - 1);
        put('X', 1, IL_LIL_RETURN);
    }
    static bool ends_in_return(const BBlock* b)
    {
        const ILNode* s = b->Stmt ? BBlock_GetEndStmt(b, 0) : nullptr;
        return s && IL_Kind(s) == IL_LIL_RETURN;
    }
    void label(char b, int no)
    {
        ILNode* l = IL_NewNode(IL_LIL_LABEL_DEF);
        IL_SetWord32(l, IL_WORD_LABEL_NO, no);
        BBlock_AddLabel(l, block(b), 0);
    }
};

TEST_F(ReturnCopy, TheSizeLimitDecides)
{
    for (int n : {8, 9}) {
        SCOPED_TRACE(n);
        TearDown();
        named.clear();
        SetUp();
        graph("A>B A>C B>X C>X");
        epilogue(n);
        BBlock* e = epi;
        const bool copied = n <= 8;
        EXPECT_EQ(returnOptimize(e, 0), copied ? 1 : 0);
        for (char c : {'B', 'C'}) {
            EXPECT_EQ(block(c)->Kind, copied ? BB_FUNC_EPI : BB_OTHER);
            EXPECT_EQ(numOfStmtInBB(block(c)), copied ? n : 0);
            EXPECT_EQ(ends_in_return(block(c)), copied);
        }
        if (copied) {
            epi = block('C');
        } else {
            EXPECT_EQ(BBlock_NumPred(e), 2);
        }
    }
}

TEST_F(ReturnCopy, TheLastPredecessorTakesTheLabelsAndTheEpilogueGoes)
{
    graph("A>B A>C B>X C>X");
    epilogue(2);
    label('X', 7);
    EXPECT_EQ(returnOptimize(epi, 0), 1);
    /* B was copied into first; C took the merge, and with it the label */
    EXPECT_EQ(block('B')->Label, nullptr);
    ASSERT_NE(block('C')->Label, nullptr);
    EXPECT_EQ(IL_Word32(IL_ListFirst(block('C')->Label), IL_WORD_LABEL_NO), 7);
    EXPECT_EQ(getBranchBBlock(block('B'), EDGE_UNCOND), end);
    EXPECT_EQ(getBranchBBlock(block('C'), EDGE_UNCOND), end);
    EXPECT_EQ(BBlock_NumPred(end), 2);
    epi = block('C');
}

TEST_F(ReturnCopy, PredecessorsThatCannotTakeACopy)
{
    /* A branches to the epilogue and to B; D ends in an explicit GOTO */
    graph("A>X A>B B>D D>X");
    put('D', 1, IL_GOTO);
    epilogue(2);
    EXPECT_EQ(returnOptimize(epi, 0), 0);
    EXPECT_EQ(BBlock_NumPred(epi), 2);
    EXPECT_EQ(numOfStmtInBB(block('A')), 0);
    /* without the GOTO, D takes the copy and the branch of A stays */
    BBlock_DeleteStmt(BBlock_GetEndStmt(block('D'), 0), 1);
    EXPECT_EQ(returnOptimize(epi, 0), 1);
    EXPECT_EQ(block('D')->Kind, BB_FUNC_EPI);
    EXPECT_EQ(BBlock_NumPred(epi), 1);
    EXPECT_EQ(numOfStmtInBB(block('A')), 0);
}

TEST_F(ReturnCopy, AChainCollapsesBackwardsUnderTheRetry)
{
    for (bool retry : {true, false}) {
        SCOPED_TRACE(retry);
        TearDown();
        named.clear();
        SetUp();
        opt_lopt_retry_return_block_copy = retry;
        graph("A>B B>C C>X");
        put('A', 1);
        put('B', 1);
        put('C', 1);
        epilogue(2);
        EXPECT_EQ(returnOptimize(epi, 0), 1);
        /* the prologue never takes a copy: A ends the function */
        const char last = retry ? 'A' : 'C';
        EXPECT_EQ(block(last)->Kind, BB_FUNC_EPI);
        EXPECT_TRUE(ends_in_return(block(last)));
        EXPECT_EQ(numOfStmtInBB(block(last)), retry ? 5 : 3);
        EXPECT_EQ(getBranchBBlock(block(last), EDGE_UNCOND), end);
        EXPECT_EQ(BBlock_NumPred(end), 1);
        if (!retry) {
            EXPECT_EQ(block('B')->Kind, BB_OTHER);
        }
        epi = block(last);
    }
}

TEST_F(ReturnCopy, FiltersOfCheapEpiloguesAndFrames)
{
    struct Case {
        const char* title;
        int32_t* option;
        int statements;
        int saved_bits; /* set bits in the two save masks */
        int32_t save_restore;
        bool copied;
    } const cases[] = {
        {"no code before return: the return alone", &opt_lopt_return_block_copy_if_no_code_before_return, 1, 0, 0,
         true},
        {"no code before return: one more", &opt_lopt_return_block_copy_if_no_code_before_return, 2, 0, 0, false},
        {"no save code, none", &opt_lopt_return_block_copy_if_no_save_restore_code, 3, 0, 0, true},
        {"no save code, some", &opt_lopt_return_block_copy_if_no_save_restore_code, 3, 2, 1, false},
        {"five saved registers", &opt_lopt_return_block_copy_if_save_restore_code_exist, 3, 5, 1, true},
        {"six saved registers", &opt_lopt_return_block_copy_if_save_restore_code_exist, 3, 6, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TearDown();
        named.clear();
        SetUp();
        *c.option = 1;
        func.SavedRegMask[0] = (1u << (c.saved_bits > 3 ? 3 : c.saved_bits)) - 1;
        func.SavedRegMask[1] = c.saved_bits > 3 ? (1u << (c.saved_bits - 3)) - 1 : 0;
        regSaveRestoreNeeded = c.save_restore;
        graph("A>B A>C B>X C>X");
        epilogue(c.statements);
        EXPECT_EQ(returnOptimize(epi, 0), c.copied ? 1 : 0);
        if (c.copied)
            epi = block('C');
        /* with one predecessor left, preds_is_one copies without the filter */
        if (!c.copied) {
            opt_lopt_return_block_copy_if_preds_is_one = 1;
            BBlock_DeleteEdge(block('A'), block('B'));
            BBlock_DeleteEdge(block('B'), epi);
            EXPECT_EQ(returnOptimize(epi, 0), 1);
            epi = block('C');
        }
        regSaveRestoreNeeded = 0;
    }
}

TEST_F(ReturnCopy, AnEpilogueWithoutItsReturnIsAnInternalError)
{
    graph("A>X");
    put('X', 1);
    EXPECT_EXIT(returnOptimize(epi, 0), ::testing::ExitedWithCode(11), "invalid epilog");
    EXPECT_EXIT(returnOptimize(block('A'), 0), ::testing::ExitedWithCode(11), "invalid bblock kind");
}

} // namespace
