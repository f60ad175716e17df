/* Resolution of an outer loop on hand-built nests tested at their ends, as
 * post-test conversion leaves them:
 *   A: i = 0;  B: j = 0;  C: s = s + (i + j); j = j + 1; if (j < limit)
 *   D: i = i + 1; if (i < trips);  X: r = s + i
 * ("A>B B>C C>C C>D D>B D>X"): which loop the rule-based decision resolves,
 * and the iterations laid out with the inner loop copied in each and the
 * control variable read as its value there. */
#include <string>

#include "ANALYZE/AFLOW/aflow_entry.h"
#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "ConstFold/calculate.h"
#include "MOPT/tests/tree_builders.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_dump.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "hopt/hopt_outer_resolve.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "hopt/hopt_unroll.h"
#include "hopt/hopt_unroll_rules.h"

namespace {

struct OuterResolve : DflowFixture, MoptTreeBuilders {
    int32_t saved_unrolling = opt_hopt_unrolling;
    int32_t saved_single = opt_hopt_loop_resolution_for_single_loopnest;
    int32_t saved_max = opt_hopt_unroll_max_amount;
    int32_t saved_amount = opt_hopt_unroll_amount;
    void TearDown() override
    {
        opt_hopt_unrolling = saved_unrolling;
        opt_hopt_loop_resolution_for_single_loopnest = saved_single;
        opt_hopt_unroll_max_amount = saved_max;
        opt_hopt_unroll_amount = saved_amount;
        Terminate_Aflow_For_Function();
        DflowFixture::TearDown();
    }
    Loop* outer() { return current_scope->RootLoop->FirstChildLoop; }
    /* the inner limit: 'm' (not known), 'i' (the outer control variable) or
     * a constant */
    Loop* nest(int64_t trips, char limit, int64_t inner_trips = 0)
    {
        graph("A>B B>C C>C C>D D>B D>X");
        statement_tree('A', set('i', k(0)));
        statement_tree('B', set('j', k(0)));
        statement_tree('C', set('s', op(IL_ADD, t('s'), op(IL_ADD, t('i'), t('j')))));
        statement_tree('C', set('j', op(IL_ADD, t('j'), k(1))));
        statement_tree('C', test(t('j'), COND_LT, limit ? t(limit) : k(inner_trips)));
        statement_tree('D', set('i', op(IL_ADD, t('i'), k(1))));
        statement_tree('D', test(t('i'), COND_LT, k(trips)));
        statement_tree('X', set('r', op(IL_ADD, t('s'), t('i'))));
        analyse();
        Init_Aflow_For_Function();
        opt_hopt_unrolling = 1;
        opt_hopt_unroll_amount = -1;
        opt_hopt_unroll_max_amount = 16;
        return outer();
    }
    void again()
    {
        Terminate_Aflow_For_Function();
        DflowFixture::TearDown();
        named.clear();
        SetUp();
    }
};

std::string texts(const BBlock* b)
{
    std::string out;
    if (b && b->Stmt)
        for (const ILNode* head : IL_Stmts(b))
            out += (out.empty() ? "" : " ; ") + Hopt_TreeText(IL_Op(head, 1));
    return out;
}

TEST_F(OuterResolve, TheDecisionResolvesTheFirstOuterLoopThatMayBe)
{
    struct Case {
        const char* what;
        int64_t trips;
        char limit;
        int64_t inner_trips;
        int32_t single; /* loop_resolution_for_single_loopnest */
        int32_t kind;   /* 0: no decision */
        bool on_outer;
    } const cases[] = {
        {"outer of 3 around a trip not known", 3, 'm', 0, 1, HOPT_RESOLVE, true},
        {"outer of 2", 2, 'm', 0, 1, HOPT_RESOLVE, true},
        {"outer of 40: beyond the resolution", 40, 'm', 0, 1, 0, false},
        {"inner bound reads the outer control variable", 3, 'i', 0, 1, 0, false},
        {"outermost of 3 without the single-nest option", 3, 'm', 0, 0, 0, false},
        {"outermost of 2 without the single-nest option", 2, 'm', 0, 0, HOPT_RESOLVE, true},
        /* an inner loop tested at its end is not laid out itself */
        {"outer of 4 around an inner trip of 3", 4, 0, 3, 1, HOPT_RESOLVE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        again();
        Loop* top = nest(c.trips, c.limit, c.inner_trips);
        ASSERT_NE(top->FirstChildLoop, nullptr);
        opt_hopt_loop_resolution_for_single_loopnest = c.single;
        UnrollDecision* d = Hopt_DecideNestUnrolling(Hopt_GetPerfectNestTop(top));
        EXPECT_EQ(d ? d->kind : 0, c.kind);
        if (d) {
            EXPECT_EQ(d->loop, c.on_outer ? top : top->FirstChildLoop);
            EXPECT_EQ(d->next, nullptr);
            if (c.on_outer) {
                EXPECT_EQ(d->amount, 0);
                EXPECT_EQ(d->accumulator_mode, HOPT_ACC_NONE);
            }
        }
        Hopt_FreeUnrollDecisions(d);
        Hopt_TakeUnrollChanges();
    }
}

TEST_F(OuterResolve, IterationsAreLaidOutWithTheirInnerLoops)
{
    Loop* top = nest(3, 'm');
    ASSERT_TRUE(Hopt_CanResolveOuterLoop(top));
    EXPECT_FALSE(Hopt_CanResolveOuterLoop(top->FirstChildLoop));
    UnrollDecision* d = nullptr;
    Hopt_AddUnrollDecision(top, HOPT_RESOLVE, 0, 0, 0, HOPT_ACC_NONE, nullptr, &d);
    Hopt_ResolveLoop(d);
    Hopt_FreeUnrollDecisions(d);
    EXPECT_TRUE(Hopt_TakeUnrollChanges());
    /* walk the straight line from A: each iteration's j = 0, its inner loop
     * (a block going back to itself) reading i as 0, 1, 2, and its update
     * left as the value after it, the test gone; the last leads out */
    const std::string i = Hopt_TreeText(t('i')), j = Hopt_TreeText(t('j')), s = Hopt_TreeText(t('s'));
    /* the next block on the straight line, past empty ones */
    auto next = [](BBlock* from) -> BBlock* {
        BBlock* b = BBlock_NumSucc(from) == 1 ? from->HeadSuccList->BBlock_ : nullptr;
        while (b && !b->Stmt && BBlock_NumSucc(b) == 1)
            b = b->HeadSuccList->BBlock_;
        return b;
    };
    BBlock* b = block('A');
    EXPECT_EQ(texts(b), i + " = 0");
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        b = next(b);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(texts(b), j + " = 0");
        BBlock* inner = next(b);
        ASSERT_NE(inner, nullptr);
        EXPECT_TRUE(BBlock_HasEdge(inner, inner));
        EXPECT_EQ(texts(inner), s + " = (" + s + " + (" + std::to_string(n) + " + " + j + ")) ; " + j + " = (" + j +
                                    " + 1) ; if (" + j + " < " + Hopt_TreeText(t('m')) + ")");
        BBlock* latch = nullptr;
        for (const BBlockEdge* e = inner->HeadSuccList; e; e = e->Next)
            if (e->BBlock_ != inner)
                latch = e->BBlock_;
        while (latch && !latch->Stmt && BBlock_NumSucc(latch) == 1)
            latch = latch->HeadSuccList->BBlock_;
        ASSERT_NE(latch, nullptr);
        EXPECT_EQ(texts(latch), i + " = " + std::to_string(n + 1));
        b = latch;
    }
    EXPECT_EQ(next(b), block('X'));
}

} // namespace
