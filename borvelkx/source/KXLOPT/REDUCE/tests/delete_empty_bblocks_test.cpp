// Empty blocks of the finished function go when they only pass control on
// to one other block; their predecessors and labels move to that block.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ANALYZE/CFLOW/tests/cflow_fixture.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "KXLOPT/COMMON/lopt_passes.h"

namespace {

struct DeleteEmptyBBlocksTest : CflowFixture {
    /* Every named block but the empty ones gets a statement. */
    void build(const std::string& edges, const std::string& empty)
    {
        graph(edges);
        for (auto& [c, b] : named)
            if (empty.find(c) == std::string::npos)
                statement(c);
    }
    /* "block>succ,succ" for every block of the sequence, START first. */
    std::string flow() const
    {
        std::string s;
        for (BBlock* b : IL_SequenceBlocks(&func)) {
            s += (s.empty() ? "" : " ") + name(b) + ">";
            for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
                s += name(e->BBlock_) + (e->Next ? "," : "");
        }
        return s;
    }
};

TEST_F(DeleteEmptyBBlocksTest, EmptyBlocksWithOneSuccessorGo)
{
    const struct {
        const char *edges, *empty, *want;
    } cases[] = {
        /* the empty arm of a diamond: its predecessor branches straight on */
        { "A>B A>C B>D C>D D>X", "C", "S>P P>A A>B,D B>D D>E E>N N>" },
        /* of two empty arms only one can go (C, first in the sequence): the
         * branch keeps two targets */
        { "A>B A>C B>D C>D D>X", "BC", "S>P P>A A>B,D B>D D>E E>N N>" },
        /* a chain of empty blocks all go */
        { "A>B B>C C>D D>X", "BC", "S>P P>A A>D D>E E>N N>" },
        /* an empty block that loops to itself stays */
        { "A>B B>B", "B", "S>P P>A A>B B>B E>N N>" },
        /* a block with a statement stays; prologue and epilogue are empty and stay */
        { "A>B B>X", "", "S>P P>A A>B B>E E>N N>" },
    };
    for (const auto& c : cases) {
        TearDown();
        named.clear();
        SetUp();
        build(c.edges, c.empty);
        DeleteEmptyBBlocks();
        EXPECT_EQ(flow(), c.want) << c.edges << " empty " << c.empty;
    }
}

TEST_F(DeleteEmptyBBlocksTest, LabelsAndPredecessorsMoveToTheSuccessor)
{
    build("A>B A>C B>D C>D D>X", "C");
    ILNode* label = IL_NewNode(IL_LABEL_DEF);
    IL_SetWord32(label, IL_WORD_LABEL_NO, 7);
    BBlock_AddLabel(label, block('C'), 0);
    BBlock* d = block('D');
    DeleteEmptyBBlocks();
    ASSERT_TRUE(d->Label);
    int32_t labels = 0;
    for (ILNode* l : IL_Elements(d->Label)) {
        EXPECT_EQ(l, label);
        ++labels;
    }
    EXPECT_EQ(labels, 1);
    std::string preds;
    for (BBlockEdge* e = d->HeadPredList; e; e = e->Next)
        preds += name(e->BBlock_);
    std::sort(preds.begin(), preds.end());
    EXPECT_EQ(preds, "AB");
}

} // namespace
