#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ANALYZE/CFLOW/tests/cflow_fixture.h"

namespace {

struct LoopInfoCase {
    const char* title;
    const char* edges;
    const char* loops;     /* header/nest/back edges/innermost, pre-order */
    bool irreducible;      /* the first loop */
    const char* entries;   /* extra entries of the first loop */
};

const LoopInfoCase kLoopInfo[] = {
    {"while loop", "A>B B>C B>D C>B D>X", "B/1/1/i", false, ""},
    {"nested loops", "A>B B>C C>D D>C D>G G>B G>F F>X", "B/1/1/o C/2/1/i", false, ""},
    {"loop with two latches", "A>B B>C C>B C>D D>B D>X", "B/1/2/i", false, ""},
    /* the cycle B-C is entered at B and at C: one irreducible loop headed by
     * the first reached, C its extra entry */
    {"irreducible", "A>B A>C B>C C>B C>X", "B/1/1/i", true, "C"},
};

std::string entries(const CflowFixture& f, const Loop* l)
{
    std::string s;
    for (const BBlockListNode* n = l->LoopEntryList; n; n = n->next) s += (s.empty() ? "" : " ") + f.name(n->block);
    return s;
}

} // namespace

TEST_F(CflowFixture, InterproceduralLoopTreeHasEveryCycleAsALoop)
{
    for (const LoopInfoCase& c : kLoopInfo) {
        SCOPED_TRACE(c.title);
        TearDown();
        named.clear();
        SetUp();
        graph(c.edges);
        analyse();
        Loop* before = current_scope->RootLoop->FirstChildLoop;
        BBlock* preheader = before ? before->LoopPreheader : nullptr;
        Ipa_Make_Loop_Info();
        EXPECT_EQ(loops(), c.loops);
        Loop* first = current_scope->RootLoop->FirstChildLoop;
        ASSERT_NE(first, nullptr);
        EXPECT_EQ((first->LoopMarks & LOOP_MARK_IS_IRREDUCIBLE_LOOP) != 0, c.irreducible);
        EXPECT_EQ(CflowContainsNonreducibleLoop(current_scope->RootLoop) != 0, c.irreducible);
        EXPECT_EQ(entries(*this, first), c.entries);
        if (before) {
            /* a natural loop keeps its record, its preheader and its blocks */
            EXPECT_EQ(first, before);
            EXPECT_EQ(first->LoopPreheader, preheader);
            EXPECT_TRUE(CflowBelongingLoop(first->LoopHeader) == first);
        } else {
            EXPECT_EQ(first->LoopPreheader, nullptr);
        }
        /* every block is listed once, in the loop it belongs to, headers first */
        for (BBlock* b : IL_DfnBlocks(current_scope)) {
            int listed = 0;
            for (const BBlockListNode* n = CflowBelongingLoop(b)->BBlockList; n; n = n->next) listed += n->block == b;
            EXPECT_EQ(listed, 1) << name(b);
        }
        EXPECT_EQ(first->BBlockList->block, first->LoopHeader);
        EXPECT_NE(first->LoopHeader->Ext->BlockFlags & EXT_BB_LOOP_ENTRY, 0u);
        ASSERT_NE(first->ExitEdgeList, nullptr);
        EXPECT_NE(first->ExitEdgeList->first->Ext->BlockFlags & EXT_BB_LOOP_EXIT, 0u);
    }
}
