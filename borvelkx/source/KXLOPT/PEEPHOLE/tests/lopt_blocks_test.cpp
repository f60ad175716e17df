/* The blocks the passes after allocation visit while one scope is optimized,
 * over A>B B>C C>X with B in another scope: the scope's blocks and the
 * prologue and epilogue always; a block of the other scope until a pass
 * settles it, and again once its record is made or changed, what is live at
 * its end changes, its scope's optimization begins or ends, or the graph
 * or the chain of blocks changes. */
#include <string>
#include <vector>

#include "BackMain/function_record.h"
#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "KXLOPT/PEEPHOLE/lopt_blocks.h"
#include "KXLOPT/PEEPHOLE/lopt_regs.h"

namespace {

struct BlockTable : AllocatedLilFixture {
    const char* edges() const override { return "A>B B>C C>X"; }
    Scope other{};
    Scope* own = nullptr;
    void SetUp() override
    {
        AllocatedLilFixture::SetUp();
        own = current_scope;
        other.ScopeNumber = own->ScopeNumber + 1;
        block('B')->Ext->BelongingScope = &other;
    }
    void TearDown() override
    {
        LoptEndScopeBlocks();
        current_scope = own;
        block('B')->Ext->BelongingScope = own;
        AllocatedLilFixture::TearDown();
    }
    void begin(Scope* s, bool first)
    {
        current_scope = s;
        first_scope = first ? 1 : 0;
        LoptBeginScopeBlocks();
        table = LoptBlocks();
        ASSERT_NE(table, nullptr);
    }
    const LoptBlockTable* table = nullptr;
    int32_t b() const { return table->index(block_b); }
    BBlock* block_b = nullptr;
    /* the named blocks among the numbers, in order */
    std::string names(const std::vector<int32_t>& v)
    {
        std::string s;
        for (int32_t i : v) {
            const char c = name(table->blocks[(size_t)i])[0];
            if (c >= 'A' && c <= 'C')
                s += c;
        }
        return s;
    }
    std::string visits(LoptVisitor v)
    {
        table = LoptBlocks();
        return names(LoptBlocksToVisit(v));
    }
    /* x and the block after it, y, change places in the chain */
    static void swap_in_chain(BBlock* x, BBlock* y)
    {
        BBlock* before = x->BackSequence;
        BBlock* after = y->Sequence;
        (before ? before->Sequence : current_function->FirstBBlock) = y;
        y->BackSequence = before;
        y->Sequence = x;
        x->BackSequence = y;
        x->Sequence = after;
        if (after)
            after->BackSequence = x;
    }
    std::string changed()
    {
        table = LoptBlocks();
        return names(LoptTakeChangedBlocks());
    }
};

TEST_F(BlockTable, ABlockOfAnotherScopeIsVisitedUntilSettledAndAgainWhenItChanges)
{
    block_b = block('B');
    begin(own, true);
    EXPECT_EQ(changed(), "ABC");
    EXPECT_EQ(changed(), "AC");
    EXPECT_EQ(visits(LOPT_VISIT_DEAD_CODE), "ABC");
    LoptSettleBlock(b(), LOPT_VISIT_DEAD_CODE);
    EXPECT_EQ(visits(LOPT_VISIT_DEAD_CODE), "AC");
    /* each pass settles on its own */
    EXPECT_EQ(visits(LOPT_VISIT_COPIES), "ABC");
    /* what is live at B's end changed */
    LoptUnsettleBlock(b());
    EXPECT_EQ(visits(LOPT_VISIT_DEAD_CODE), "ABC");
    LoptSettleBlock(b(), LOPT_VISIT_DEAD_CODE);
    LoptSettleBlock(b(), LOPT_VISIT_COPIES);
    /* a pass changed B */
    LoptMemoOf(block_b, true);
    LoptMemoChanged(block_b);
    EXPECT_EQ(changed(), "ABC");
    EXPECT_EQ(visits(LOPT_VISIT_DEAD_CODE), "ABC");
    EXPECT_EQ(visits(LOPT_VISIT_COPIES), "ABC");
    for (LoptVisitor v : {LOPT_VISIT_DEAD_CODE, LOPT_VISIT_COPIES, LOPT_VISIT_SELF_COPIES, LOPT_VISIT_LOAD_STORE})
        LoptSettleBlock(b(), v);
    /* B's record made anew (the first time it is asked for here) */
    LoptMemoOf(block_b, true);
    EXPECT_EQ(visits(LOPT_VISIT_LOAD_STORE), "ABC");
    LoptSettleBlock(b(), LOPT_VISIT_LOAD_STORE);
    EXPECT_EQ(visits(LOPT_VISIT_LOAD_STORE), "AC");
    EXPECT_EQ(changed(), "AC");
}

TEST_F(BlockTable, TheBlocksOfAScopeThatBeganOrEndedAreTakenAgain)
{
    block_b = block('B');
    begin(own, true);
    changed();
    LoptSettleBlock(b(), LOPT_VISIT_DEAD_CODE);
    LoptEndScopeBlocks();
    /* B's scope: A and C are another scope's now, changed by the passes of
     * the scope that ended */
    begin(&other, false);
    EXPECT_EQ(changed(), "ABC");
    EXPECT_EQ(visits(LOPT_VISIT_DEAD_CODE), "ABC");
    LoptSettleBlock(table->index(block('A')), LOPT_VISIT_DEAD_CODE);
    LoptEndScopeBlocks();
    /* back to the first scope: B was optimized, A was not */
    begin(own, false);
    EXPECT_EQ(changed(), "ABC");
    EXPECT_EQ(visits(LOPT_VISIT_DEAD_CODE), "ABC");
    LoptSettleBlock(b(), LOPT_VISIT_DEAD_CODE);
    EXPECT_EQ(visits(LOPT_VISIT_DEAD_CODE), "AC");
}

TEST_F(BlockTable, AChangedGraphMakesTheTableAgain)
{
    block_b = block('B');
    begin(own, true);
    changed();
    LoptSettleBlock(b(), LOPT_VISIT_DEAD_CODE);
    const uint64_t made = table->made;
    /* the same graph, counted as changed: the table stays */
    BBlock_NoteGraphChange();
    EXPECT_EQ(visits(LOPT_VISIT_DEAD_CODE), "AC");
    EXPECT_EQ(table->made, made);
    /* B and C change places in the chain, which the count does not see */
    swap_in_chain(block('B'), block('C'));
    EXPECT_EQ(visits(LOPT_VISIT_DEAD_CODE), "ACB");
    EXPECT_NE(table->made, made);
    swap_in_chain(block('C'), block('B'));
    LoptSettleBlock(b(), LOPT_VISIT_DEAD_CODE);
    EXPECT_EQ(visits(LOPT_VISIT_DEAD_CODE), "ABC");
    LoptSettleBlock(b(), LOPT_VISIT_DEAD_CODE);
    EXPECT_EQ(visits(LOPT_VISIT_DEAD_CODE), "AC");
    /* a new edge */
    BBlock_Connect(block('A'), block('C'), EDGE_NOT_TAKEN);
    EXPECT_EQ(visits(LOPT_VISIT_DEAD_CODE), "ABC");
    EXPECT_NE(table->made, made);
    EXPECT_EQ(changed(), "ABC");
    /* outside a scope's optimization there is no table */
    LoptEndScopeBlocks();
    EXPECT_EQ(LoptBlocks(), nullptr);
}

} // namespace
