/* Scope division of blocks larger than cflow,maxrefs, the lowered limits of
 * call-heavy blocks and the scope of assigned gotos, on functions whose
 * reference points come from real statements; and block splits that keep the
 * references of the statements they move. */
#include <string>
#include <vector>

#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "IL_Tree/il_walk.h"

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

/* A block ending in an assigned goto is cut down to the goto alone, and the
 * goto with empty landing blocks in front of its targets forms the last scope;
 * the statements cut off stay in the scope they were placed in. */
TEST_F(SplitFixture, AssignedGotosGetAScopeOfTheirOwn)
{
    for (int32_t maxrefs : {100, 0}) {
        SCOPED_TRACE(maxrefs);
        TearDown();
        named.clear();
        symbols.clear();
        SetUp();
        graph("A>B B>C B>D C>X D>X");
        code('A', "g=a");
        code('B', "x=b");
        statement_tree('B', unary(IL_ASSIGNED_GOTO, var('g')));
        code('C', "y=x");
        code('D', "z=x");
        opt_cflow_maxrefs = maxrefs;
        set_up_function();
        int scopes = 0;
        const Scope* last = nullptr;
        for (const Scope* s = func.FirstScope; s; s = s->NextScope, ++scopes)
            last = s;
        auto count = [](const BBlock* b) {
            int n = 0;
            for (ILNode* h = b->Stmt ? IL_ListFirst(b->Stmt) : nullptr; h; h = IL_NextElement(h))
                ++n;
            return n;
        };
        if (maxrefs == 0) {
            EXPECT_EQ(scopes, 1);
            EXPECT_NE(func.FirstScope->ScopeFlags & SCOPE_IS_SCOPE_FUNCTION, 0u);
            EXPECT_EQ(count(block('B')), 2);
            continue;
        }
        EXPECT_EQ(scopes, 2);
        EXPECT_EQ(func.FirstScope->ScopeFlags & SCOPE_IS_SCOPE_FUNCTION, 0u);
        /* B keeps x=b; the goto follows it alone, in the last scope */
        EXPECT_EQ(count(block('B')), 1);
        EXPECT_EQ(block('B')->Ext->BelongingScope, func.FirstScope);
        const BBlock* g = nullptr;
        for (const BBlock* b = func.FirstBBlock; b; b = b->Sequence)
            if (b->Ext->BelongingScope == last && Cflow_EndsInAssignedGoto(b))
                g = b;
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(count(g), 1);
        /* the targets are empty landing blocks of the last scope; their
         * statements follow them in the first scope, references intact */
        for (char t : {'C', 'D'}) {
            const BBlock* target = block(t);
            EXPECT_EQ(target->Ext->BelongingScope, last);
            EXPECT_EQ(count(target), 0);
            /* past the exit and entry blocks of the cut edge */
            const BBlock* rest = target;
            do
                rest = rest->HeadSuccList->BBlock_;
            while (count(rest) == 0 && rest != epi);
            ASSERT_EQ(count(rest), 1);
            EXPECT_EQ(rest->Ext->BelongingScope, func.FirstScope);
            const ILNode* assign = IL_Op(IL_ListFirst(rest->Stmt), 1);
            EXPECT_EQ(IL_Kind(IL_Op(assign, 1)), IL_OPT_TEMP);
            EXPECT_NE(RP(IL_Op(assign, 1)), nullptr);
        }
        /* the references of the scopes add up to those of the function */
        EXPECT_EQ(func.FirstScope->NumOfRefs + last->NumOfRefs, 9);
        EXPECT_EQ(last->NumOfRefs, 1);
    }
    named.clear();
    symbols.clear();
}

/* Splitting a block of an analysed scope moves the statements with their
 * references, which join the new block's RefBlocks; the new block follows the
 * old one in the block sequence. */
TEST_F(SplitFixture, SplitBlockKeepsItsReferences)
{
    graph("A>B B>X");
    code('A', "x=a y=x");
    code('B', "z=y");
    analyse();
    ILNode* second = IL_Op(IL_NextElement(IL_ListFirst(block('A')->Stmt)), 1);
    BBlock* n = BBlock_Split(block('A'), second);
    named['N'] = n;
    names[n] = 'N';
    EXPECT_EQ(block('A')->Sequence, n);
    EXPECT_EQ(refblocks('x'), "A:D N:U");
    EXPECT_EQ(refblocks('y'), "B:U N:D");
    for (int i : {1, 2}) {
        const ILNode* leaf = IL_Op(second, i);
        ASSERT_TRUE(Dflow_IsRefNode(leaf));
        ASSERT_NE(RP(leaf), nullptr);
        EXPECT_EQ(RP(leaf)->RefBlock->BBlock, n);
    }
}
