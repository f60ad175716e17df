/* The numbered order of a block's statements answers as the walk along the
 * list does: for every pair of two blocks' statements, whichever head is
 * asked about first, and again after a statement is inserted and the
 * numbers forgotten. */
#include <gtest/gtest.h>

#include <vector>

#include "ANALYZE/CFLOW/tests/cflow_fixture.h"
#include "BBlock/bblock_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/lopt_stmt_utils.h"

namespace {

struct StmtOrder : CflowFixture {
    std::vector<ILNode*> stmts;
    void SetUp() override
    {
        CflowFixture::SetUp();
        graph("A>B B>X");
        for (int i = 0; i < 6; ++i)
            stmts.push_back(put('A'));
        for (int i = 0; i < 2; ++i)
            stmts.push_back(put('B'));
    }
    ILNode* put(char c)
    {
        ILNode* s = leaf(IL_TEMP);
        BBlock_InsertStmt(nullptr, s, block(c), 0);
        return s;
    }
    /* every pair, the index asked first about the statement at `start` */
    void agrees(StmtOrderIndex& index, size_t start)
    {
        for (size_t k = 0; k < stmts.size(); ++k) {
            const size_t i = (start + k) % stmts.size();
            for (size_t j = 0; j < stmts.size(); ++j)
                EXPECT_EQ(index.before(stmts[i], stmts[j]), isStmtBeforeInBlock(stmts[i], stmts[j]))
                    << "statements " << i << " and " << j;
        }
    }
};

TEST_F(StmtOrder, TheIndexAnswersAsTheWalkFromAnyFirstQuestion)
{
    for (size_t start : {0u, 3u, 5u, 7u}) {
        StmtOrderIndex index;
        agrees(index, start);
    }
    StmtOrderIndex index;
    EXPECT_TRUE(index.before(stmts[1], stmts[4]));
    EXPECT_FALSE(index.before(stmts[4], stmts[1]));
    EXPECT_FALSE(index.before(stmts[2], stmts[2]));
    EXPECT_FALSE(index.before(stmts[0], stmts[6])); /* another block */
}

TEST_F(StmtOrder, AnInsertedStatementIsPlacedAfterTheNumbersAreForgotten)
{
    StmtOrderIndex index;
    agrees(index, 2);
    ILNode* s = leaf(IL_TEMP);
    BBlock_InsertStmt(stmts[3], s, block('A'), 1);
    stmts.push_back(s);
    index.forget();
    agrees(index, 8);
    EXPECT_TRUE(index.before(stmts[2], s));
    EXPECT_TRUE(index.before(s, stmts[3]));
}

} // namespace
