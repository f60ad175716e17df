// The final block order of a function: the chains of the reordering pass,
// the loops whose test moves behind the body, the case blocks put back in
// case order.  Every case names its graph, the sequence the blocks were made
// in, and the sequence it must end with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ANALYZE/CFLOW/tests/cflow_fixture.h"
#include "IL_Tree/il_walk.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/REDUCE/block_sequence.h"
#include "Option/kx_option.h"

namespace {

struct BlockOrderTest : CflowFixture {
    /* The named blocks are made in `made` order (so the sequence runs S P
     * <made> E N), joined by `edges`, and each holds a statement unless it
     * is in `empty`. */
    void build(const std::string& made, const std::string& edges, const std::string& empty = "")
    {
        graph(edges);
        /* connecting moves a new block behind its first predecessor */
        std::vector<BBlock*> order = {start, pro};
        for (char c : made)
            order.push_back(block(c));
        order.push_back(epi);
        order.push_back(end);
        Reduce_SetSequence(&func, order);
        for (char c : made)
            if (empty.find(c) == std::string::npos)
                statement(c);
    }
    std::string sequence() const
    {
        std::string s;
        for (BBlock* b : IL_SequenceBlocks(&func))
            s += name(b);
        return s;
    }
    /* the back links and the END record agree with the forward chain */
    void expect_linked() const
    {
        const BBlock* prev = nullptr;
        for (BBlock* b : IL_SequenceBlocks(&func)) {
            EXPECT_EQ(b->BackSequence, prev) << name(b);
            prev = b;
        }
        EXPECT_EQ(func.LastBBlock, prev);
    }
    void fresh()
    {
        TearDown();
        named.clear();
        SetUp();
    }
};

struct Case {
    const char *what, *made, *edges, *want;
};

TEST_F(BlockOrderTest, ReorderMakesJumpTargetsFollowTheirJumps)
{
    const Case cases[] = {
        { "a jump target no block falls into follows the jump", "ABC", "A>C C>B B>X", "SPACBEN" },
        /* B falls into C: pulling C behind A would cost B its fall-through */
        { "a target another block falls into stays", "ABC", "A>C B>C C>X", "SPABCEN" },
        /* B falls into C, which C's run D -> B does not hold back */
        { "a target in another block's run stays", "ABCD", "A>C B>C C>D D>B", "SPABCDEN" },
        /* C falls into the epilogue, which cannot move behind it */
        { "a target tied to the epilogue stays", "ABC", "A>C B>X C>X", "SPABCEN" },
        /* C falls into D and D into the epilogue: the run stays whole */
        { "a target whose run ends in the epilogue stays", "ABCD", "A>C B>X C>D D>X", "SPABCDEN" },
        /* C falls into D, and D comes along */
        { "a target's own fall-through comes with it", "ABCD", "A>C C>D D>B B>X", "SPACDBEN" },
        /* the branch of A keeps its fall-through B; the test at the bottom
         * of the loop B keeps its own */
        { "a loop stays", "ABC", "A>B B>B B>C C>X", "SPABCEN" },
        /* a two-way block that falls into neither successor takes one */
        { "a two-way block takes a successor", "ABCD", "A>C A>D B>X C>X D>X", "SPACBDEN" },
        /* the branch table keeps the order of its cases */
        { "a switch keeps its order", "ABCD", "A>D A>C A>B B>X C>X D>X", "SPABCDEN" },
    };
    for (const Case& c : cases) {
        fresh();
        build(c.made, c.edges);
        Reorder();
        EXPECT_EQ(sequence(), c.want) << c.what;
        expect_linked();
    }
}

TEST_F(BlockOrderTest, ReorderDeletesEmptyBlocksFirstAndPrintsItsBanners)
{
    const struct {
        int32_t delete_empty, verbose;
        const char* want;
    } cases[] = {
        { 1, 1, "SPABDEN" },
        { 1, 0, "SPABDEN" },
        /* the empty arm C stays: A falls into B and D into the epilogue, so
         * nothing moves */
        { 0, 0, "SPABCDEN" },
    };
    for (const auto& c : cases) {
        fresh();
        build("ABCD", "A>B A>C B>D C>D D>X", "C");
        opt_lopt_reorder_delete_empty_bblocks = c.delete_empty;
        opt_lopt_verbose = c.verbose;
        ::testing::internal::CaptureStderr();
        Reorder();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(sequence(), c.want) << c.delete_empty;
        EXPECT_EQ(err, c.verbose ? "*** reorder start ***\n*** reorder end   ***\n" : "") << c.verbose;
        expect_linked();
    }
    opt_lopt_verbose = 0;
}

TEST_F(BlockOrderTest, TheLoopTestMovesBehindTheBody)
{
    const Case cases[] = {
        /* A enters the test H; H falls into the body B, L jumps back and Y
         * follows L: L now falls into H, which falls out into Y */
        { "the test goes behind the latch", "AHBLY", "A>H H>B H>Y B>L L>H Y>X", "SPABLHYEN" },
        { "a body of one block", "AHLY", "A>H H>L H>Y L>H Y>X", "SPALHYEN" },
        /* the exit is not the block after the latch: leaving would jump */
        { "an exit elsewhere keeps the test", "AHBLZY", "A>H H>B H>Y B>L L>H Z>X Y>X", "SPAHBLZYEN" },
        /* the test does not fall into its loop */
        { "a test that jumps into the body stays", "AHZBLY", "A>H H>B H>Y Z>X B>L L>H Y>X", "SPAHZBLYEN" },
        /* the latch tests itself: nothing to gain */
        { "a test at the bottom stays", "ABLY", "A>B B>L L>B L>Y Y>X", "SPABLYEN" },
        /* a jump forward is no loop */
        { "a forward jump stays", "AHBY", "A>H H>B H>Y B>Y Y>X", "SPAHBYEN" },
    };
    for (const Case& c : cases) {
        fresh();
        build(c.made, c.edges);
        AdjustSequenceForLoop();
        EXPECT_EQ(sequence(), c.want) << c.what;
        expect_linked();
    }
}

TEST_F(BlockOrderTest, CaseBlocksTakeTheOrderOfTheirCases)
{
    /* a branch table A with the cases C, B, D in that order */
    build("ABCD", "A>C A>B A>D B>X C>X D>X");
    AdjustSequenceForSwitch();
    EXPECT_EQ(sequence(), "SPACBDEN");
    expect_linked();

    /* a chain of compares K, L (marked by LIL generation): K branches to T
     * and falls into L, L branches to U and falls into the default D; the
     * cases U, T take the places of T, U, the default and the compares stay */
    fresh();
    build("KLUTD", "K>T K>L L>U L>D T>X U>X D>X");
    block('K')->Words[0] |= 1u << 6;
    block('L')->Words[0] |= 1u << 6;
    AdjustSequenceForSwitch();
    EXPECT_EQ(sequence(), "SPKLTUDEN");
    expect_linked();

    /* unmarked two-way blocks are no switch */
    fresh();
    build("KLUTD", "K>T K>L L>U L>D T>X U>X D>X");
    AdjustSequenceForSwitch();
    EXPECT_EQ(sequence(), "SPKLUTDEN");

    /* a case that is the epilogue keeps its place */
    fresh();
    build("ACB", "A>X A>B A>C B>X C>X");
    AdjustSequenceForSwitch();
    EXPECT_EQ(sequence(), "SPABCEN");
}

} // namespace
