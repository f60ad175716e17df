/* Scope division of blocks larger than cflow,maxrefs, and the lowered limits of
 * call-heavy blocks, on functions whose reference points come from real
 * statements. */
#include <string>
#include <vector>

#include "ANALYZE/DFLOW/tests/dflow_fixture.h"

namespace {

struct SplitFixture : DflowFixture {
    void set_up_function()
    {
        function_analysis_active = 1;
        function_analysis_ended = 0;
        InitAnalyzeForFunction();
    }
};

} // namespace

/* Five statements of two references each, at most four per scope: pieces of
 * two, two and one statements, each in a scope of its own; the pieces follow
 * A in the block sequence, ahead of B, so each falls through to the next. */
TEST_F(SplitFixture, OversizedBlockIsCutIntoPieces)
{
    graph("A>B B>X");
    code('A', "x=a y=b z=c w=d v=e");
    code('B', "u=f");
    opt_cflow_maxrefs = 4;
    set_up_function();
    ASSERT_NE(func.FirstScope, nullptr);
    EXPECT_EQ(func.FirstScope->ScopeFlags & SCOPE_IS_SCOPE_FUNCTION, 0u);
    std::string refs;
    for (const Scope* s = func.FirstScope; s; s = s->NextScope)
        refs += std::to_string(s->NumOfRefs) + " ";
    EXPECT_EQ(refs, "4 4 4 ");
    /* statement counts of the blocks that hold statements, in sequence order */
    std::string pieces;
    const BBlock* last = nullptr;
    for (const BBlock* b = func.FirstBBlock; b; b = b->Sequence) {
        if (b->Sequence) {
            EXPECT_EQ(b->Sequence->BackSequence, b);
        }
        int n = 0;
        if (b->Stmt)
            for (ILNode* h = IL_ListFirst(b->Stmt); h; h = IL_NextElement(h))
                ++n;
        if (n) {
            pieces += std::to_string(n);
            last = b;
        }
    }
    EXPECT_EQ(pieces, "2211");
    EXPECT_EQ(last, block('B'));
    EXPECT_EQ(func.LastBBlock, end);
}

/* One statement above the limit stands alone; the statements after it form
 * the next piece. */
TEST_F(SplitFixture, SingleLargeStatementIsItsOwnPiece)
{
    graph("A>X");
    code('A', "x=a+b y=c");
    opt_cflow_maxrefs = 2;
    set_up_function();
    std::vector<int32_t> refs;
    for (const Scope* s = func.FirstScope; s; s = s->NextScope)
        if (s->NumOfRefs)
            refs.push_back(s->NumOfRefs);
    EXPECT_EQ(refs, (std::vector<int32_t>{3, 2}));
}

/* Without division nothing is split. */
TEST_F(SplitFixture, NoDivisionKeepsBlocksWhole)
{
    graph("A>X");
    code('A', "x=a y=b z=c");
    opt_cflow_maxrefs = 0;
    set_up_function();
    EXPECT_EQ(func.FirstScope->NextScope, nullptr);
    EXPECT_EQ(func.FirstScope->NumOfRefs, 6);
    EXPECT_EQ(block('A')->Ext->NumOfCalls, 0);
}

/* Calls are counted per block; in a call-heavy function a block whose
 * references are mostly calls is placed under cflow,call_bblock_maxrefs and
 * cut off into scopes of its own, and the ordinary limits return afterwards. */
TEST_F(SplitFixture, CallHeavyBlockGetsLowerLimits)
{
    for (bool heavy : {false, true}) {
        SCOPED_TRACE(heavy ? "call-heavy" : "ordinary");
        TearDown();
        named.clear();
        symbols.clear();
        SetUp();
        graph("A>B B>C C>X");
        statement('A');
        code('B', "z=c");
        statement_tree('B', call('F'));
        statement_tree('B', call('G'));
        code('C', "y=b");
        opt_cflow_maxrefs = 100;
        opt_cflow_call_in_func = heavy ? 1 : 0;
        opt_cflow_call_weight = 20;
        opt_cflow_call_bblock_maxrefs = 1;
        set_up_function();
        int32_t calls = 0;
        for (const BBlock* b = func.FirstBBlock; b; b = b->Sequence)
            calls += b->Ext->NumOfCalls;
        EXPECT_EQ(calls, 2);
        EXPECT_EQ(block('C')->Ext->NumOfCalls, 0);
        int scopes = 0;
        for (const Scope* s = func.FirstScope; s; s = s->NextScope)
            ++scopes;
        EXPECT_EQ(scopes > 1, heavy);
        EXPECT_EQ(opt_cflow_maxrefs, 100);
        EXPECT_EQ(opt_cflow_loop_maxrefs, 1000);
    }
    named.clear();
    symbols.clear();
}
