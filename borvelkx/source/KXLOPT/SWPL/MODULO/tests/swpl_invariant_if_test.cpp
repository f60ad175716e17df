// Invariant-IF motion on a hand-built nest: an outer loop O .. L around an
// inner loop K, with the trip-count test T in front of it choosing between
// K (taken) and the short path S (not taken).
#include "KXLOPT/SWPL/MODULO/swpl_driver.h"
#include "KXLOPT/SWPL/MODULO/swpl_expand.h"
#include "KXLOPT/SWPL/MODULO/swpl_invariant_if.h"
#include "KXLOPT/SWPL/MODULO/swpl_pending.h"
#include "KXLOPT/SWPL/MODULO/tests/swpl_loop_fixture.h"
#include "Option/kx_option.h"

#include <functional>
#include <set>
#include <string>

namespace {

struct InvariantIF : SwplLoopFixture {
    const char* edges() const override { return "P>O O>T T>K T>S K>K K>L S>L L>O L>E E>X"; }
    ILNode* copyOf(char c) { return binary(IL_LIL_ASSIGN, def(c), typed(unary(IL_INT_COPY, use(c)))); }
    /* T-bit = a <code> b (an immediate); branch while T */
    void test(char b, int32_t code, char a, int32_t value)
    {
        put(b, SwplLil_MakeAssign(IL_CopyTree(SwplLil_GetStatusRegTemp()), SwplLil_MakeIntComp(code, use(a), imm(value))));
        ILNode* t = IL_CopyTree(SwplLil_GetStatusRegTemp());
        Set_RefPoint_Kind_Only(t, REF_USE);
        put(b, SwplLil_MakeConditional(t, 0));
    }
    /* The nest with the count c computed in the outer loop by `count`. */
    void nest(const std::function<void()>& count)
    {
        put('P', addImm('n', 'z', 7));
        put('P', addImm('j', 'z', 4));
        count();
        test('T', 3, 'c', 3);
        block('T')->Ext->Ext_Vectorize =
            static_cast<VectorizeRecord*>(AllocSectionMemZero(CflowFuncMemSection, sizeof(VectorizeRecord)));
        block('T')->Ext->Ext_Vectorize->Role = SWPL_ROLE_TRIP_TEST;
        put('K', add('s', 's', 'c'));
        put('K', addImm('c', 'c', -1));
        test('K', 4, 'c', 0);
        put('S', addImm('s', 's', 1));
        put('L', addImm('j', 'j', -1));
        test('L', 4, 'j', 0);
        put('E', binary(IL_LIL_ASSIGN, ref(true, 1), typed(unary(IL_INT_COPY, use('s')))));
        return_and_analyse('E');
        Swpl_UpdateFlowAndReanalyze();
    }
    std::set<BBlock*> chain()
    {
        std::set<BBlock*> s;
        for (BBlock* b = func.FirstBBlock; b; b = b->Sequence) s.insert(b);
        return s;
    }
    static BBlock* succ(BBlock* b, int32_t kind)
    {
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
            if (e->Kind == kind) return e->BBlock_;
        return nullptr;
    }
    void stays(const std::function<void()>& count)
    {
        nest(count);
        const std::set<BBlock*> before = chain();
        Swpl_MoveInvariantIFs();
        EXPECT_EQ(chain(), before);
        EXPECT_EQ(block('P')->HeadSuccList->BBlock_, block('O'));
        EXPECT_TRUE(endsInBranch(block('T')));
    }
    static bool endsInBranch(BBlock* b)
    {
        ILNode* last = BBlock_GetEndStmt(b, 0);
        return last && IL_Kind(last) == IL_CONDITIONAL;
    }
};

TEST_F(InvariantIF, TestOfACountTheOuterLoopNeverChangesMovesOutOfIt)
{
    nest([&] { put('O', addImm('c', 'n', 1)); });
    const std::set<BBlock*> before = chain();
    Swpl_MoveInvariantIFs();
    // P goes into a new test block: taken into the loop, not taken into its copy
    BBlock* X = block('P')->HeadSuccList->BBlock_;
    ASSERT_EQ(before.count(X), 0u);
    ASSERT_TRUE(endsInBranch(X));
    EXPECT_EQ(succ(X, EDGE_TAKEN), block('O'));
    BBlock* O2 = succ(X, EDGE_NOT_TAKEN);
    ASSERT_NE(O2, nullptr);
    EXPECT_EQ(before.count(O2), 0u);
    // the hoisted statements: c = n + 1, the compare, the branch
    std::vector<std::string> hoisted;
    for (ILNode* s : IL_Stmts(X)) hoisted.push_back(IL_KindName(IL_Kind(IL_Op(s, 1))));
    EXPECT_EQ(hoisted, (std::vector<std::string>{"LIL_ASSIGN", "LIL_ASSIGN", "CONDITIONAL"}));
    // the loop keeps the inner loop behind T and loses S
    const std::set<BBlock*> after = chain();
    EXPECT_FALSE(endsInBranch(block('T')));
    ASSERT_EQ(BBlock_NumSucc(block('T')), 1);
    BBlock* toK = block('T')->HeadSuccList->BBlock_; /* K's preheader */
    ASSERT_EQ(BBlock_NumSucc(toK), 1);
    EXPECT_EQ(toK->HeadSuccList->BBlock_, block('K'));
    EXPECT_EQ(after.count(block('S')), 0u);
    // the copy: O' > T' > S' > L' > O' and L' > E; its inner loop went
    ASSERT_EQ(BBlock_NumSucc(O2), 1);
    BBlock* T2 = O2->HeadSuccList->BBlock_;
    ASSERT_EQ(BBlock_NumSucc(T2), 1);
    EXPECT_FALSE(endsInBranch(T2));
    BBlock* S2 = T2->HeadSuccList->BBlock_;
    EXPECT_NE(S2, block('K'));
    EXPECT_EQ(before.count(S2), 0u);
    ASSERT_EQ(BBlock_NumSucc(S2), 1);
    BBlock* L2 = S2->HeadSuccList->BBlock_;
    EXPECT_EQ(succ(L2, EDGE_TAKEN), O2);
    EXPECT_EQ(succ(L2, EDGE_NOT_TAKEN), block('E'));
    // the new test block and the copies of O, T, S and L came; S went
    EXPECT_EQ(after.size(), before.size() + 5 - 1);
}

// The count depends on j, which the outer loop counts down.
TEST_F(InvariantIF, TestOfTheOuterCounterStays) { stays([&] { put('O', add('c', 'n', 'j')); }); }
// The count is read from memory.
TEST_F(InvariantIF, TestOfALoadedCountStays) { stays([&] { put('O', load('c', 'n', 0)); }); }
// The count is assigned after the test, in the outer loop's latch: the test reads the last iteration's.
TEST_F(InvariantIF, TestOfACountAssignedAfterItStays) { stays([&] { put('L', addImm('c', 'n', 1)); }); }

} // namespace
