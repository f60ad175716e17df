// The function's final block order taken from the depth-first order, with
// and without the compares of a switch kept in their chain.
#include <gtest/gtest.h>

#include <string>

#include "ANALYZE/CFLOW/tests/cflow_fixture.h"
#include "IL_Tree/il_walk.h"
#include "KXLOPT/COMMON/lopt_passes.h"

namespace {

struct SetSequenceByDfnTest : CflowFixture {
    std::string sequence() const
    {
        std::string s;
        for (BBlock* b : IL_SequenceBlocks(&func))
            s += name(b);
        return s;
    }
};

TEST_F(SetSequenceByDfnTest, DepthFirstOrderAndTheSwitchCompares)
{
    /* made in the order A B C D (A's first edge goes to C) */
    graph("A>C A>B C>D B>D D>X");
    analyse();
    CflowSetSequenceByDfn();
    EXPECT_EQ(sequence(), "SPACBDEN");
    /* A is a compare of a switch whose not-taken edge comes first: with the
     * switch adjustment it falls into B, the next compare; without it the
     * order stays the depth-first one */
    block('A')->HeadSuccList->Kind = EDGE_NOT_TAKEN;
    block('A')->Words[0] |= 1u << 6;
    CflowSetSequenceByDfn();
    EXPECT_EQ(sequence(), "SPACBDEN");
    CflowSetSequenceByDfnForSwitch();
    EXPECT_EQ(sequence(), "SPABCDEN");
}

TEST_F(SetSequenceByDfnTest, ABlockWithoutItsControlFlowRecordIsAnInternalError)
{
    graph("A>B B>X");
    analyse();
    ExtendedBBlock* ext = block('B')->Ext;
    BBlock_SetExt(block('B'), nullptr);
    EXPECT_EXIT(CflowSetSequenceByDfn(), ::testing::ExitedWithCode(11), "");
    BBlock_SetExt(block('B'), ext); /* the tear-down reads it */
}

} // namespace
