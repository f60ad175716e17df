/* Load-balanced cuts on a loop of one block "A>B B>B B>X" (the form the
 * software pipeliner takes) whose body sums float elements: the count of
 * loads and operations, two statements of 15 loads cut into 2 pieces under
 * a limit of 16, and greedy cuts where the operations overflow. */
#include <functional>
#include <map>
#include <string>

#include "ANALYZE/CFLOW/tests/cflow_fixture.h"
#include "ConstFold/calculate.h"
#include "MOPT/tests/tree_builders.h"
#include "Option/kx_option.h"
#include "hopt/hopt_distribute.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "hopt/hopt_estimate.h"
#include "hopt/hopt_load_balance.h"
#include "hopt/hopt_scalar_expand.h"

namespace {

struct LoadBalance : CflowFixture, MoptTreeBuilders {
    std::map<std::string, DictSymbol*> arrays;
    DictSymbol* array(const std::string& name)
    {
        if (DictSymbol* s = arrays[name])
            return s;
        DictSymbol templ{};
        DictSymbol* s = Dict_NewSymbol(&templ);
        s->Ident = Dict_NewIdent(name.c_str());
        return arrays[name] = s;
    }
    ILNode* elem(const std::string& name)
    {
        ILNode* list = IL_NewNode(IL_SUBSCRIPT_LIST);
        IL_ListAppend(list, t('i'));
        ILNode* base = typed(IL_ARRAY_BASE, ATTR_POINTER);
        IL_SetWordPtr(base, IL_WORD_SYMBOL, array(name));
        ILNode* s = typed(IL_SUBSCRIPT_INDEX, ATTR_FLOAT_8);
        IL_SetOp(s, 1, base);
        IL_SetParent(base, s);
        IL_SetOp(s, 2, list);
        IL_SetParent(list, s);
        return s;
    }
    /* target[i] = p0[i] + p1[i] + ... of n elements */
    ILNode* sum_stmt(const std::string& target, const std::string& prefix, int n)
    {
        ILNode* sum = elem(prefix + "0");
        for (int k = 1; k < n; ++k)
            sum = op(IL_ADD, sum, elem(prefix + std::to_string(k)), ATTR_FLOAT_8);
        return IrFixture::binary(IL_ASSIGN, elem(target), sum);
    }
    Loop* loop_of(const std::vector<ILNode*>& body)
    {
        graph("A>B B>B B>X");
        BBlock_InsertStmt(nullptr, set('i', k(0)), block('A'), 0);
        for (ILNode* s : body)
            BBlock_InsertStmt(nullptr, s, block('B'), 0);
        BBlock_InsertStmt(nullptr, set('i', op(IL_ADD, t('i'), k(1))), block('B'), 0);
        BBlock_InsertStmt(nullptr, test(t('i'), COND_LT, k(100)), block('B'), 0);
        analyse();
        Hopt_ComputeAllLoopInfo();
        return current_scope->RootLoop->FirstChildLoop;
    }
    std::string points(const DistList& list) const
    {
        std::string out;
        for (const DistPoint* p = list.head; p; p = p->next)
            out += (out.empty() ? "" : " ") + std::to_string(Hopt_StmtPositionInBBlock(p->stmt, block_b));
        return out;
    }
    BBlock* block_b = nullptr;
    void TearDown() override
    {
        Hopt_FreeExpansionCandidates();
        CflowFixture::TearDown();
    }
};

TEST_F(LoadBalance, CountsLoadsOncePerPiece)
{
    ILNode* twice = IrFixture::binary(IL_ASSIGN, elem("r"), op(IL_ADD, elem("a"), elem("a"), ATTR_FLOAT_8));
    Loop* l = loop_of({twice});
    LoadCount c;
    Hopt_ResetSeenLoads();
    Hopt_CountLoads(&c, l, twice);
    EXPECT_EQ(c.loads, 1) << "a[i] twice, r[i] stored";
    EXPECT_EQ(c.operations, 2) << "the element and the addition";
    Hopt_CountLoads(&c, l, twice);
    EXPECT_EQ(c.loads, 1) << "seen in the piece";
    Hopt_ResetSeenLoads();
    Hopt_CountLoads(&c, l, twice);
    EXPECT_EQ(c.loads, 2) << "a new piece counts again";
}

TEST_F(LoadBalance, ThirtyLoadsGoInTwoPieces)
{
    opt_hopt_max_preload = 24;
    Loop* l = loop_of({sum_stmt("r", "x", 15), sum_stmt("s", "y", 15)});
    block_b = block('B');
    ASSERT_EQ(Hopt_LoadLimit(), 16);
    ASSERT_TRUE(Hopt_IsSwplCandidateLoop(l));
    DistList list;
    bool changed = false;
    EXPECT_EQ(Hopt_AddLoadBalancedPoints(&list, l, block_b, &changed), 1);
    EXPECT_EQ(points(list), "1 2");
    EXPECT_FALSE(changed);
}

TEST_F(LoadBalance, OperationsOverflowCutGreedily)
{
    opt_hopt_max_preload = 24;
    opt_hopt_max_operations_for_distribution = 20;
    /* 3 + 2 operations a statement under a load limit of 16: each of four
     * statements loads 3 elements of its own */
    std::vector<ILNode*> body;
    for (int n = 0; n < 5; ++n)
        body.push_back(sum_stmt("t" + std::to_string(n), "e" + std::to_string(n) + "_", 3));
    Loop* l = loop_of(body);
    block_b = block('B');
    DistList list;
    bool changed = false;
    /* 15 loads in all; 5 operations a statement, the limit passed at the
     * fifth */
    EXPECT_EQ(Hopt_AddLoadBalancedPoints(&list, l, block_b, &changed), 1);
    EXPECT_EQ(points(list), "1 5");
}

} // namespace
