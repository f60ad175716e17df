// Merging of straight-line block chains on hand-built block graphs: a chain
// ends in its first block, a block with two predecessors starts a chain of
// its own.
#include "KXLOPT/SWPL/MODULO/swpl_pending.h"
#include "KXLOPT/SWPL/MODULO/tests/swpl_loop_fixture.h"
#include "Option/kx_option.h"

namespace {

struct MergeChain : SwplLoopFixture {
    const char* edges() const override { return "A>B B>C C>X"; }
};

struct MergeDiamond : SwplLoopFixture {
    const char* edges() const override { return "A>B A>C B>C C>X"; }
};

int32_t statementsIn(BBlock* b) { return Swpl_StmtCount(b); }

TEST_F(MergeChain, ThreeBlocksInALineEndInTheFirst)
{
    put('A', addImm('p', 'p', 1));
    put('B', addImm('p', 'p', 2));
    put('C', addImm('p', 'p', 3));
    return_and_analyse('C');
    BBlock* a = block('A');
    BBlock* c = block('C');
    ASSERT_TRUE(Swpl_OnlyEdgeBetween(a, block('B')));
    const int32_t saved = opt_lopt_modulo_schedule_bblock_merge_trace_level;
    opt_lopt_modulo_schedule_bblock_merge_trace_level = 1;
    testing::internal::CaptureStdout();
    Swpl_MergeBlocks();
    const std::string trace = testing::internal::GetCapturedStdout();
    opt_lopt_modulo_schedule_bblock_merge_trace_level = saved;
    EXPECT_EQ(statementsIn(a), 4);
    EXPECT_EQ(BBlock_NumSucc(a), 1);
    EXPECT_NE(trace.find("# Merge: BB" + std::to_string(a->Number) + "/1 <- BB"), std::string::npos) << trace;
    EXPECT_NE(trace.find("/2 <- BB" + std::to_string(c->Number) + "/2"), std::string::npos) << trace;
}

TEST_F(MergeDiamond, BlockWithTwoPredecessorsIsNotMerged)
{
    put('A', addImm('p', 'p', 1));
    put('B', addImm('p', 'p', 2));
    put('C', addImm('p', 'p', 3));
    return_and_analyse('C');
    EXPECT_FALSE(Swpl_OnlyEdgeBetween(block('B'), block('C')));
    Swpl_MergeBlocks();
    EXPECT_EQ(statementsIn(block('A')), 1);
    EXPECT_EQ(statementsIn(block('B')), 1);
    EXPECT_EQ(statementsIn(block('C')), 2);
}

} // namespace
