/* The value of T on entry to a block, as the MOVT forming for multiple
 * conditions asks it, on hand-built flow graphs: every predecessor must end
 * in a conditional branch that reaches the block on that value (a
 * branch-if-T on its taken edge, a branch-if-not-T on its not-taken edge). */
#include "ANALYZE/CFLOW/tests/cflow_fixture.h"
#include "KXLOPT/COMBINE/loptfsel.h"
#include "MD/md_lil_fields.h"

namespace {

struct EntrySense : CflowFixture {
    void branch(char b, bool on_false)
    {
        ILNode* c = IL_NewNode(IL_CONDITIONAL);
        Lil_SetField(c, LF_IsBranchFalse, on_false ? 1 : 0);
        BBlock_InsertStmt(nullptr, c, block(b), 0);
    }
};

TEST_F(EntrySense, EveryPredecessorReachesTheBlockOnOneValue)
{
    struct Case {
        const char* title;
        bool a_bf, b_bf; /* the sense of the branches of A and B */
        int32_t on_set, on_clear;
    } const cases[] = {
        /* C is A's not-taken and B's taken successor */
        {"BF then BT: T set on both ways", true, false, 1, 0},
        {"BT then BF: T clear on both ways", false, true, 0, 1},
        {"BT then BT: the two ways disagree", false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TearDown();
        named.clear();
        SetUp();
        graph("A>B A>C B>C B>D C>D D>X");
        branch('A', c.a_bf);
        branch('B', c.b_bf);
        EXPECT_EQ(hasEntrySense(block('C'), 1), c.on_set);
        EXPECT_EQ(hasEntrySense(block('C'), 0), c.on_clear);
    }
    /* a predecessor without a conditional branch */
    EXPECT_EQ(hasEntrySense(block('D'), 1), 0);
    EXPECT_EQ(hasEntrySense(block('D'), 0), 0);
}

} // namespace
