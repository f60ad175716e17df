/* The unrolling questions on hand-built counting loops "A>B B>C B>X C>B"
 * (the test in B, the body and update in C), the fitting of amounts to trip
 * counts, the decision list, the rule-based decision, unrolling and
 * resolution of such a loop, and the cache's conflict distance. */
#include <string>

#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "ConstFold/calculate.h"
#include "ConstFold/constant_folding.h"
#include "IL_Tree/il_rewrite.h"
#include "MOPT/tests/tree_builders.h"
#include "Option/kx_option.h"
#include "hopt/cache_conflict.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "ANALYZE/LOOP/loop_dump.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "hopt/hopt_unroll.h"
#include "hopt/hopt_unroll_rules.h"

namespace {

struct Unroll : DflowFixture, MoptTreeBuilders {
    int32_t saved_unrolling = opt_hopt_unrolling;
    int32_t saved_for_test = opt_hopt_unroll_amount_for_test;
    int32_t saved_resolve_max = opt_hopt_resolve_max_amount;
    double saved_factor = opt_hopt_resolution_factor;
    int32_t saved_single = opt_hopt_loop_resolution_for_single_loopnest;
    int32_t saved_amount = opt_hopt_unroll_amount;
    int32_t saved_max = opt_hopt_unroll_max_amount;
    char* saved_swpl = opt_hopt_swpl_kind;
    LoopOptimizeOptions directives{};
    void TearDown() override
    {
        opt_hopt_unrolling = saved_unrolling;
        opt_hopt_unroll_amount_for_test = saved_for_test;
        opt_hopt_resolve_max_amount = saved_resolve_max;
        opt_hopt_resolution_factor = saved_factor;
        opt_hopt_loop_resolution_for_single_loopnest = saved_single;
        opt_hopt_unroll_amount = saved_amount;
        opt_hopt_unroll_max_amount = saved_max;
        opt_hopt_swpl_kind = saved_swpl;
        DflowFixture::TearDown();
    }
    Loop* loop() { return current_scope->RootLoop->FirstChildLoop; }
    /* for (i = 0; i < trips; i += 1) s = s + i;  with extra statements in the
     * header in front of its test */
    Loop* counted(int64_t trips, int header_extra = 0)
    {
        DflowFixture::TearDown();
        named.clear();
        SetUp();
        graph("A>B B>C B>X C>B");
        statement_tree('A', set('i', k(0)));
        for (int n = 0; n < header_extra; ++n)
            statement_tree('B', set('s', op(IL_ADD, t('s'), k(1))));
        statement_tree('B', test(t('i'), COND_LT, k(trips)));
        statement_tree('C', set('s', op(IL_ADD, t('s'), t('i'))));
        statement_tree('C', set('i', op(IL_ADD, t('i'), k(1))));
        analyse();
        return loop();
    }
};

TEST_F(Unroll, ResolutionFollowsTheTripCountAndTheFactor)
{
    struct Case {
        int64_t trips;
        int32_t max_amount;
        int32_t resolvable;
    } const cases[] = {
        {24, 16, 1}, /* 24 <= 16 x 1.5 */
        {25, 16, 0},
        {4, 4, 1},
        {32, 32, 1}, /* at resolve_max_amount */
        {33, 32, 0},
    };
    for (const Case& c : cases) {
        Loop* l = counted(c.trips);
        opt_hopt_unrolling = 1;
        ASSERT_TRUE(Hopt_IsLoopLengthConst(l)) << c.trips;
        EXPECT_EQ(Hopt_CanResolveLoop(l, l, c.max_amount), c.resolvable) << c.trips << " by " << c.max_amount;
    }
    /* an outermost loop of more than 2 trips only with the single-nest option */
    for (int64_t trips : {2, 3}) {
        Loop* l = counted(trips);
        opt_hopt_unrolling = 1;
        opt_hopt_loop_resolution_for_single_loopnest = 0;
        EXPECT_EQ(Hopt_CanResolveLoop(l, l, 16), trips <= 2 ? 1 : 0) << trips;
    }
}

TEST_F(Unroll, ApplicabilityAndDirectives)
{
    Loop* l = counted(100);
    /* off unless the option or an EXPAND directive says so */
    opt_hopt_unrolling = 0;
    EXPECT_EQ(Hopt_IsUnrollApplicable(l, l), 0);
    l->LoopOptimizeOptions_ = &directives;
    directives.expand = {1, 1};
    EXPECT_EQ(Hopt_IsUnrollApplicable(l, l), 1);
    int32_t amount = 7;
    EXPECT_EQ(Hopt_GetUnrollDirective(l, &amount), 0);
    EXPECT_EQ(amount, -1);
    EXPECT_EQ(Hopt_NestHasUnrollDirective(l), 1);
    /* NO-EXPAND fixes the amount 0 */
    directives.expand = {0, 1};
    EXPECT_EQ(Hopt_IsUnrollApplicable(l, l), 0);
    EXPECT_EQ(Hopt_GetUnrollDirective(l, &amount), 1);
    EXPECT_EQ(amount, 0);
    /* an Unroll directive of 1 refuses, one of 4 is the amount */
    directives.expand = {0, 0};
    opt_hopt_unrolling = 1;
    directives.unroll = {1, 1};
    EXPECT_EQ(Hopt_IsUnrollApplicable(l, l), 0);
    directives.unroll = {4, 1};
    EXPECT_EQ(Hopt_IsUnrollApplicable(l, l), 1);
    EXPECT_EQ(Hopt_GetUnrollDirective(l, &amount), 1);
    EXPECT_EQ(amount, 4);
    directives.unroll = {-1, 0};
    EXPECT_EQ(Hopt_NestHasUnrollDirective(l), 0);

    /* a header with a statement besides the test is refused */
    l = counted(100, 1);
    opt_hopt_unrolling = 1;
    EXPECT_EQ(Hopt_IsUnrollApplicable(l, l), 0);
    EXPECT_EQ(Hopt_CanResolveLoop(l, l, 16), 0);
    EXPECT_EQ(Hopt_CanPeelLoop(l, HOPT_PEEL_FRONT), 1);
    EXPECT_EQ(Hopt_CanPeelLoop(l, HOPT_PEEL_BACK), 0);
    l = counted(100);
    EXPECT_EQ(Hopt_CanPeelLoop(l, HOPT_PEEL_BACK), 1);
}

/* The statements of a block, one text each, joined by " ; ". */
std::string texts(const BBlock* b)
{
    std::string out;
    if (b && b->Stmt)
        for (const ILNode* head : IL_Stmts(b))
            out += (out.empty() ? "" : " ; ") + Hopt_TreeText(IL_Op(head, 1));
    return out;
}

TEST_F(Unroll, DecisionByAmountByResolutionAndByDirective)
{
    struct Case {
        int64_t trips;
        int32_t amount;    /* unroll_amount */
        int32_t max;       /* unroll_max_amount */
        int32_t kind;      /* 0: no decision */
        int32_t copies;
    } const cases[] = {
        {100, 4, 16, HOPT_UNROLL, 4},
        {10, 4, 16, HOPT_UNROLL, 4},
        {4, 4, 16, HOPT_RESOLVE, 4},   /* the amount covers the trip */
        {10, -1, 16, HOPT_RESOLVE, 0}, /* 10 <= 16 x 1.5 */
        {100, -1, 16, HOPT_UNROLL, 10}, /* copies up to the body size, fitted to the trip */
        {10, -1, 1, 0, 0},              /* the maximum 1 resolves nothing of 10 */
        {40, 40, 16, HOPT_UNROLL, 10},  /* more copies than a resolution lays out: the body size decides */
    };
    for (const Case& c : cases) {
        Loop* l = counted(c.trips);
        opt_hopt_unrolling = 1;
        opt_hopt_unroll_amount = c.amount;
        opt_hopt_unroll_max_amount = c.max;
        UnrollDecision* d = Hopt_DecideNestUnrolling(l);
        SCOPED_TRACE(testing::Message() << c.trips << " by " << c.amount << " up to " << c.max);
        EXPECT_EQ(d ? d->kind : 0, c.kind);
        if (d) {
            EXPECT_EQ(d->loop, l);
            EXPECT_EQ(d->amount, c.copies);
            EXPECT_EQ(d->next, nullptr);
        }
        Hopt_FreeUnrollDecisions(d);
    }
    /* an Unroll directive of 4 decides where nothing else would */
    Loop* l = counted(100);
    opt_hopt_unrolling = 1;
    opt_hopt_unroll_amount = -1;
    directives.unroll = {4, 1};
    l->LoopOptimizeOptions_ = &directives;
    UnrollDecision* d = Hopt_DecideNestUnrolling(l);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->kind, HOPT_UNROLL);
    EXPECT_EQ(d->amount, 4);
    Hopt_FreeUnrollDecisions(d);
    directives.unroll = {-1, 0};
}

TEST_F(Unroll, TheMaximumOfOneForSoftwarePipeliningLastsOneNest)
{
    static char noexpand[] = "noexpand";
    Loop* l = counted(1);
    opt_hopt_unrolling = 1;
    opt_hopt_unroll_amount = 1;
    opt_hopt_unroll_max_amount = 16;
    /* an amount of 1 unrolls nothing, unless software pipelining asks for
     * one-copy decisions: then a trip of 1 is resolved */
    Loop* out = nullptr;
    EXPECT_EQ(Loop_Unrolling(l, &out), 0);
    opt_hopt_swpl_kind = noexpand;
    EXPECT_EQ(Loop_Unrolling(l, &out), 1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(opt_hopt_unroll_max_amount, 16);
    Hopt_TakeUnrollChanges();
    l = counted(10);
    EXPECT_EQ(Loop_Unrolling(l, &out), 0);
    EXPECT_EQ(out, l);
    EXPECT_EQ(opt_hopt_unroll_max_amount, 16);
}

TEST_F(Unroll, CopiesReadTheControlVariableOffsetAndTheRemainderRunsBehindOrInFront)
{
    /* by default the remainder runs behind the loop, whose test stops as
     * many steps earlier */
    Loop* l = counted(10);
    opt_hopt_unrolling = 1;
    UnrollDecision* d = nullptr;
    Hopt_AddUnrollDecision(l, HOPT_UNROLL, 4, 0, 0, HOPT_ACC_NONE, nullptr, &d);
    BBlock* exit = Hopt_GetLoopExitBBlock(l);
    Hopt_UnrollLoop(d);
    Hopt_FreeUnrollDecisions(d);
    EXPECT_EQ(texts(block('B')), "if (t1105 < 8)");
    BBlock* behind = nullptr;
    for (const BBlockEdge* e = block('B')->HeadSuccList; e; e = e->Next)
        if (e->BBlock_ != block('C'))
            behind = e->BBlock_;
    ASSERT_NE(behind, exit);
    EXPECT_EQ(behind->HeadSuccList->BBlock_, exit);
    EXPECT_EQ(texts(behind), "t1115 = (t1115 + t1105) ; t1115 = (t1115 + (t1105 + 1)) ; t1105 = (t1105 + 2)");
    EXPECT_EQ(Hopt_GetConstLoopLength(l), 8);
    /* the remainder's record: two iterations, in the block behind */
    const RemainderBBlockInfoList* behind_record = Hopt_ExtendedLoop(l)->RemainderList;
    ASSERT_NE(behind_record, nullptr);
    EXPECT_EQ(behind_record->unrollCount, 2);
    ASSERT_NE(behind_record->blocks, nullptr);
    EXPECT_EQ(behind_record->blocks->number, behind->Number);
    Hopt_TakeUnrollChanges();

    /* asked in front */
    const int32_t saved_pre = opt_hopt_all_pre_remainder_loop_for_unrolling;
    l = counted(10);
    opt_hopt_all_pre_remainder_loop_for_unrolling = 1;
    d = nullptr;
    Hopt_AddUnrollDecision(l, HOPT_UNROLL, 4, 0, 0, HOPT_ACC_NONE, nullptr, &d);
    BBlock* pre = block('A');
    Hopt_UnrollLoop(d);
    Hopt_FreeUnrollDecisions(d);
    opt_hopt_all_pre_remainder_loop_for_unrolling = saved_pre;
    /* peeled off the front into the preheader, the loop starting at 2 */
    EXPECT_EQ(pre->HeadSuccList->BBlock_, block('B'));
    EXPECT_EQ(texts(pre), "t1105 = 0 ; t1115 = (t1115 + t1105) ; t1115 = (t1115 + (t1105 + 1)) ; t1105 = 2");
    const RemainderBBlockInfoList* r = Hopt_ExtendedLoop(l)->RemainderList;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->unrollCount, 2);
    ASSERT_NE(r->blocks, nullptr);
    EXPECT_EQ(r->blocks->number, pre->Number);
    EXPECT_EQ(texts(block('C')), "t1115 = (t1115 + t1105) ; t1115 = (t1115 + (t1105 + 1)) ; "
                                 "t1115 = (t1115 + (t1105 + 2)) ; t1115 = (t1115 + (t1105 + 3)) ; t1105 = (t1105 + 4)");
    EXPECT_TRUE(Hopt_TakeUnrollChanges());
    EXPECT_FALSE(Hopt_TakeUnrollChanges());

    /* resolved: the preheader goes to the body, the body to the exit, the
     * header is emptied */
    l = counted(3);
    exit = Hopt_GetLoopExitBBlock(l);
    d = nullptr;
    Hopt_AddUnrollDecision(l, HOPT_RESOLVE, 0, 0, 0, HOPT_ACC_NONE, nullptr, &d);
    Hopt_ResolveLoop(d);
    Hopt_FreeUnrollDecisions(d);
    EXPECT_EQ(block('A')->HeadSuccList->BBlock_, block('C'));
    EXPECT_EQ(block('C')->HeadSuccList->BBlock_, exit);
    EXPECT_EQ(texts(block('B')), "");
    EXPECT_EQ(texts(block('C')),
              "t1115 = (t1115 + t1105) ; t1115 = (t1115 + (t1105 + 1)) ; t1115 = (t1115 + (t1105 + 2)) ; t1105 = (t1105 + 3)");
    Hopt_TakeUnrollChanges();
}

/* A loop up to n, unrolled by 4: only a LOOP value of at least the
 * resolution's maximum lets a trip not known when compiling be unrolled;
 * then the unrolled loop stops 3 steps before n, a copy of the loop behind
 * it runs the rest, and a test in front sends every run to the copy when
 * n - 3 would wrap round. */
TEST_F(Unroll, ATripNotKnownRunsItsRemainderInACopyBehind)
{
    DflowFixture::TearDown();
    named.clear();
    SetUp();
    graph("A>B B>C B>X C>B");
    statement_tree('A', set('i', k(0)));
    statement_tree('B', test(t('i'), COND_LT, t('n')));
    statement_tree('C', set('s', op(IL_MUL, t('i'), t('i'))));
    statement_tree('C', set('i', op(IL_ADD, t('i'), k(1))));
    analyse();
    Loop* l = loop();
    opt_hopt_unrolling = 1;
    opt_hopt_unroll_amount = 4;
    ASSERT_FALSE(Hopt_CanLayOutLoop(l));
    ASSERT_TRUE(Hopt_CanUnrollWithRemainderLoop(l));
    /* no LOOP value: taken; one below resolve_max_amount says the loop is
     * short, which a trip not known cannot be resolved for: refused */
    EXPECT_EQ(Hopt_IsUnrollApplicable(l, l), 1);
    l->LoopOptimizeOptions_ = &directives;
    directives.loop_min = {5, 1};
    EXPECT_EQ(Hopt_IsUnrollApplicable(l, l), 0);
    directives.loop_min = {40, 1};
    UnrollDecision* d = Hopt_DecideNestUnrolling(l);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->kind, HOPT_UNROLL);
    EXPECT_EQ(d->amount, 4);
    BBlock* pre = block('A');
    BBlock* exit = Hopt_GetLoopExitBBlock(l);
    Hopt_UnrollLoop(d);
    Hopt_FreeUnrollDecisions(d);
    Hopt_TakeUnrollChanges();
    EXPECT_EQ(texts(block('B')), "if (t1105 < (t1110 - 3))");
    EXPECT_EQ(texts(block('C')), "t1115 = (t1105 * t1105) ; t1115 = ((t1105 + 1) * (t1105 + 1)) ; "
                                 "t1115 = ((t1105 + 2) * (t1105 + 2)) ; t1115 = ((t1105 + 3) * (t1105 + 3)) ; "
                                 "t1105 = (t1105 + 4)");
    BBlock* guard = pre->HeadSuccList->BBlock_;
    ASSERT_NE(guard, block('B'));
    EXPECT_EQ(texts(guard), "if (t1110 >= -2147483645)");
    BBlock* copy = nullptr;
    for (const BBlockEdge* e = guard->HeadSuccList; e; e = e->Next) {
        if (e->BBlock_ == block('B'))
            EXPECT_EQ(e->Kind, EDGE_TAKEN);
        else
            copy = e->BBlock_;
    }
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(BBlock_HasEdge(block('B'), copy));
    EXPECT_FALSE(BBlock_HasEdge(block('B'), exit));
    EXPECT_EQ(texts(copy), "if (t1105 < t1110)");
    EXPECT_TRUE(BBlock_HasEdge(copy, exit));
    l->LoopOptimizeOptions_ = nullptr;
}

/* A loop up to n whose remainder is asked in front: a copy of the loop in
 * front runs up to a bound reckoned in the preheader from the count without
 * sign, held to n; by 2 the copy runs once at most.  Two versions of the
 * loop: the loop for 16 iterations or more, else a plain copy. */
TEST_F(Unroll, ATripNotKnownRunsItsRemainderInACopyInFrontOrHasTwoVersions)
{
    const int32_t saved_pre = opt_hopt_all_pre_remainder_loop_for_unrolling;
    for (int amount : {4, 2, 0}) {
        DflowFixture::TearDown();
        named.clear();
        SetUp();
        graph("A>B B>C B>X C>B");
        statement_tree('A', set('i', k(0)));
        statement_tree('B', test(t('i'), COND_LT, t('n')));
        statement_tree('C', set('s', op(IL_MUL, t('i'), t('i'))));
        statement_tree('C', set('i', op(IL_ADD, t('i'), k(1))));
        analyse();
        Loop* l = loop();
        BBlock* pre = block('A');
        BBlock* exit = Hopt_GetLoopExitBBlock(l);
        opt_hopt_all_pre_remainder_loop_for_unrolling = 1;
        if (amount)
            Hopt_UnrollRemainder(l, amount, nullptr);
        else
            Hopt_MakeTwoVersionLoop(l, nullptr, 4, nullptr, 0);
        opt_hopt_all_pre_remainder_loop_for_unrolling = saved_pre;
        Hopt_TakeUnrollChanges();
        EXPECT_EQ(texts(block('B')), "if (t1105 < t1110)") << amount;
        BBlock* copy = pre->HeadSuccList->BBlock_;
        ASSERT_NE(copy, block('B')) << amount;
        if (!amount) {
            /* the test block, its TAKEN edge to the loop */
            EXPECT_EQ(texts(copy), "if (((((t1110 - 1) - 0) + 1) / 1) >= 16)");
            BBlock* plain = nullptr;
            for (const BBlockEdge* e = copy->HeadSuccList; e; e = e->Next)
                if (e->BBlock_ == block('B'))
                    EXPECT_EQ(e->Kind, EDGE_TAKEN);
                else
                    plain = e->BBlock_;
            ASSERT_NE(plain, nullptr);
            ASSERT_NE(plain->HeadSuccList, nullptr);
            EXPECT_EQ(texts(plain->HeadSuccList->BBlock_), "if (t1105 < t1110)");
            EXPECT_TRUE(BBlock_HasEdge(plain->HeadSuccList->BBlock_, exit));
            continue;
        }
        const std::string bound = "t1105 = 0 ; t10 = t1105 ; t11 = min((t10 + ((int)(((((uint)(t1110 - 1) - (uint)t10) / 1) + 1) % " +
                                  std::to_string(amount) + ") * 1)), t1110)";
        EXPECT_EQ(texts(pre), bound) << amount;
        EXPECT_EQ(texts(copy), "if (t1105 < t11)") << amount;
        /* the copy leaves for the loop, not for the exit; by 2 its body
         * does not go back to its test */
        EXPECT_FALSE(BBlock_HasEdge(copy, exit)) << amount;
        EXPECT_EQ(BBlock_NumPred(copy), amount == 2 ? 1 : 2) << amount;
        EXPECT_EQ(BBlock_NumPred(block('B')), 2) << amount;
        const RemainderBBlockInfoList* r = Hopt_ExtendedLoop(l)->RemainderList;
        ASSERT_NE(r, nullptr) << amount;
        EXPECT_EQ(r->unrollCount, amount - 1) << amount;
    }
}

/* Iterations peeled off the front or the back of a loop of trip 10, and
 * the loops that cannot be peeled so. */
TEST_F(Unroll, PeelingTakesIterationsOffEitherEnd)
{
    const int32_t saved_last = opt_hopt_last_peeling;
    struct Case {
        const char* name;
        int32_t kind;
        int64_t count;
        int header_extra;
        int32_t last_peeling;
        int peeled;
        int64_t length;
        const char* test;
        const char* laid_out;
    } cases[] = {
        {"front once", HOPT_PEEL_FRONT, 1, 0, 1, 1, 9, "if (t1105 < 10)", "t1105 = 0 ; t1115 = (t1115 + t1105) ; t1105 = 1"},
        {"front beyond the trip", HOPT_PEEL_FRONT, 12, 0, 1, 1, 0, "if (t1105 < 10)", nullptr},
        {"back twice", HOPT_PEEL_BACK, 2, 0, 1, 1, 8, "if (t1105 < 8)",
         "t1115 = (t1115 + t1105) ; t1115 = (t1115 + (t1105 + 1)) ; t1105 = (t1105 + 2)"},
        {"back, the header holds more than its test", HOPT_PEEL_BACK, 1, 1, 1, 0, 10, nullptr, nullptr},
        {"back without the switch", HOPT_PEEL_BACK, 1, 0, 0, 0, 10, "if (t1105 < 10)", nullptr},
    };
    for (const Case& c : cases) {
        Loop* l = counted(10, c.header_extra);
        opt_hopt_last_peeling = c.last_peeling;
        BBlock* pre = block('A');
        BBlock* exit = Hopt_GetLoopExitBBlock(l);
        EXPECT_EQ(Loop_Peeling(l, c.count, c.kind), c.peeled) << c.name;
        opt_hopt_last_peeling = saved_last;
        Hopt_TakeUnrollChanges();
        if (c.test) {
            EXPECT_EQ(texts(block('B')), c.test) << c.name;
        }
        if (!c.peeled) {
            EXPECT_EQ(pre->HeadSuccList->BBlock_, block('B')) << c.name;
            continue;
        }
        EXPECT_EQ(Hopt_GetConstLoopLength(l), c.length) << c.name;
        /* in front the iterations join the preheader, which still leads to
         * the header; behind they stand on the way out */
        BBlock* laid = c.kind == HOPT_PEEL_FRONT ? pre : nullptr;
        if (c.kind == HOPT_PEEL_FRONT) {
            EXPECT_EQ(pre->HeadSuccList->BBlock_, block('B')) << c.name;
            EXPECT_EQ(l->LoopPreheader, pre) << c.name;
        } else {
            for (const BBlockEdge* e = block('B')->HeadSuccList; e; e = e->Next)
                if (e->BBlock_ != block('C'))
                    laid = e->BBlock_;
            ASSERT_NE(laid, nullptr) << c.name;
            EXPECT_NE(laid, exit) << c.name;
        }
        if (c.laid_out) {
            EXPECT_EQ(texts(laid), c.laid_out) << c.name;
        }
        if (c.kind == HOPT_PEEL_FRONT) {
            EXPECT_EQ(Hopt_GetLoopInitStmt(l), Hopt_GetNthStmtFromEnd(laid, 1)) << c.name;
        }
    }
}

/* Loops of several blocks, "A>B B>C B>X C>D C>E D>F E>F F>B": for (i =
 * start; i < limit; i += step) if (i < 5) s = s + i; else s = s * 2;
 * peeled through copies of their blocks. */
TEST_F(Unroll, LoopsOfSeveralBlocksArePeeledThroughCopies)
{
    const int32_t saved_last = opt_hopt_last_peeling;
    struct Case {
        const char* name;
        int32_t kind;
        int64_t start, limit, step; /* start -1: the variable m; limit -1: the variable n */
        int32_t code;
        int peeled;
        int64_t length; /* -1: not constant */
        const char* test;   /* the loop's test after */
        const char* copied; /* the copy's first block, the header merged into it (behind), or the block in front */
    } cases[] = {
        {"front, a constant start", HOPT_PEEL_FRONT, 0, 10, 1, ATTR_SIGNED_INT_4, 1, 9, "if (t1105 < 10)",
         "t1105 = 0 ; if (t1105 < 5)"},
        {"front, a trip not known", HOPT_PEEL_FRONT, 0, -1, 1, ATTR_SIGNED_INT_4, 1, -1, "if (t1105 < t1110)",
         "t1105 = 0 ; if (t1105 < t1110)"},
        {"behind, by 3 to the last value 9", HOPT_PEEL_BACK, 0, 10, 3, ATTR_SIGNED_INT_4, 1, 3, "if (t1105 < 7)",
         "t1105 = 9 ; if (t1105 < 5)"},
        {"behind, by -5 to the last value 5", HOPT_PEEL_BACK, 50, 3, -5, ATTR_SIGNED_INT_4, 1, 9, "if (t1105 > 8)",
         "t1105 = 5 ; if (t1105 < 5)"},
        {"behind, unsigned by 3: no last value", HOPT_PEEL_BACK, 2, 40, 3, ATTR_UNSIGNED_INT_4, 1, 12,
         "if (t1105 < 37)", "if (2 < 40) | if (t1105 < 5)"},
        {"behind, a limit not constant", HOPT_PEEL_BACK, 0, -1, 1, ATTR_SIGNED_INT_4, 0, -1, "if (t1105 < t1110)",
         nullptr},
        {"behind, by 3 from a start not constant", HOPT_PEEL_BACK, -1, 10, 3, ATTR_SIGNED_INT_4, 1, -1,
         "if (t1105 < 7)", "if (t1105 < 10) | t1105 = (int)((uint)t13 + (((9 - (uint)t13) / 3) * 3)) ; if (t1105 < 5)"},
        {"behind, by -5 from a start not constant", HOPT_PEEL_BACK, -1, 3, -5, ATTR_SIGNED_INT_4, 1, -1,
         "if (t1105 > 8)", "if (t1105 > 3) | t1105 = (int)((uint)t13 - ((((uint)t13 - 4) / 5) * 5)) ; if (t1105 < 5)"},
    };
    for (const Case& c : cases) {
        DflowFixture::TearDown();
        named.clear();
        SetUp();
        auto var = [&](char v) {
            ILNode* n = typed(IL_TEMP, c.code);
            IL_SetWord32(n, IL_WORD_TEMP, 1000 + v);
            return n;
        };
        auto set_var = [&](char v, ILNode* value) { return IrFixture::binary(IL_ASSIGN, var(v), value); };
        auto test_var = [&](ILNode* a, int32_t condition, ILNode* b) {
            ILNode* comp = op(IL_COMP, a, b, c.code);
            IL_SetWord32(comp, 3, condition);
            return IrFixture::unary(IL_IF, comp);
        };
        graph("A>B B>C B>X C>D C>E D>F E>F F>B");
        statement_tree('A', set_var('i', c.start < 0 ? var('m') : k(c.start, c.code)));
        statement_tree('B', test_var(var('i'), c.step > 0 ? COND_LT : COND_GT, c.limit < 0 ? var('n') : k(c.limit, c.code)));
        statement_tree('C', test_var(var('i'), COND_LT, k(5, c.code)));
        statement_tree('D', set_var('s', op(IL_ADD, var('s'), var('i'), c.code)));
        statement_tree('E', set_var('s', op(IL_MUL, var('s'), k(2, c.code), c.code)));
        statement_tree('F', set_var('i', op(c.step > 0 ? IL_ADD : IL_SUB, var('i'), k(c.step > 0 ? c.step : -c.step, c.code), c.code)));
        analyse();
        Loop* l = loop();
        ASSERT_FALSE(Hopt_CanLayOutLoop(l)) << c.name;
        opt_hopt_last_peeling = 1;
        BBlock* pre = block('A');
        BBlock* exit = Hopt_GetLoopExitBBlock(l);
        EXPECT_EQ(Loop_Peeling(l, 1, c.kind), c.peeled) << c.name;
        opt_hopt_last_peeling = saved_last;
        Hopt_TakeUnrollChanges();
        EXPECT_EQ(texts(block('B')), c.test) << c.name;
        if (!c.peeled) {
            EXPECT_TRUE(BBlock_HasEdge(block('B'), exit)) << c.name;
            continue;
        }
        EXPECT_EQ(Hopt_IsLoopLengthConst(l) ? Hopt_GetConstLoopLength(l) : -1, c.length) << c.name;
        if (c.kind == HOPT_PEEL_FRONT) {
            /* the copy runs first and joins the preheader; a block of its own
             * then starts the loop a step later */
            EXPECT_EQ(texts(pre), c.copied) << c.name;
            ASSERT_NE(l->LoopPreheader, pre) << c.name;
            EXPECT_TRUE(BBlock_HasEdge(l->LoopPreheader, block('B'))) << c.name;
            EXPECT_EQ(texts(l->LoopPreheader), "t1105 = 1") << c.name;
            EXPECT_EQ(Hopt_GetLoopInitStmt(l), Hopt_GetNthStmtFromEnd(l->LoopPreheader, 1)) << c.name;
        } else {
            /* the loop leaves into the copy, which goes on to the exit */
            BBlock* copy = nullptr;
            for (const BBlockEdge* e = block('B')->HeadSuccList; e; e = e->Next)
                if (e->BBlock_ != block('C'))
                    copy = e->BBlock_;
            ASSERT_NE(copy, nullptr) << c.name;
            EXPECT_NE(copy, exit) << c.name;
            /* a test that stays: the copy's first body block too */
            std::string copied = texts(copy);
            if (BBlock_HasEdge(copy, exit))
                for (const BBlockEdge* e = copy->HeadSuccList; e; e = e->Next)
                    if (e->BBlock_ != exit)
                        copied += " | " + texts(e->BBlock_);
            EXPECT_EQ(copied, c.copied) << c.name;
        }
    }
}

/* A test that compares the control variable under a CONV, (T)i < 10 with
 * i a short or an unsigned short: the loop has DO form, and its last
 * iteration is peeled behind it (the copy's test reading the start), only
 * under hopt,loop_term_cond_permit_conv and only for a conversion that keeps
 * every value of the variable's type. */
TEST_F(Unroll, ATestOfTheControlVariableUnderAConversion)
{
    const int32_t saved_last = opt_hopt_last_peeling;
    const int32_t saved_conv = opt_hopt_loop_term_cond_permit_conv;
    struct Case {
        const char* name;
        int32_t variable, compared; /* the control variable's type, the CONV's */
        int32_t permit;
        bool do_form;
        const char* test;
    } const cases[] = {
        {"short to int, permitted", ATTR_SIGNED_INT_2, ATTR_SIGNED_INT_4, 1, true, "if ((int)t1105 < 9)"},
        {"unsigned short to int, permitted", ATTR_UNSIGNED_INT_2, ATTR_SIGNED_INT_4, 1, true, "if ((int)t1105 < 9)"},
        {"short to int, not permitted", ATTR_SIGNED_INT_2, ATTR_SIGNED_INT_4, 0, false, nullptr},
        {"int to short cuts values", ATTR_SIGNED_INT_4, ATTR_SIGNED_INT_2, 1, false, nullptr},
        {"int to unsigned loses the sign", ATTR_SIGNED_INT_4, ATTR_UNSIGNED_INT_4, 1, false, nullptr},
    };
    for (const Case& c : cases) {
        DflowFixture::TearDown();
        named.clear();
        unit = UnitDict{}; /* its chain of short constants went with the memory */
        SetUp();
        auto var = [&](char v, int32_t code) {
            ILNode* n = typed(IL_TEMP, code);
            IL_SetWord32(n, IL_WORD_TEMP, 1000 + v);
            return n;
        };
        graph("A>B B>C B>X C>B");
        statement_tree('A', IrFixture::binary(IL_ASSIGN, var('i', c.variable), k(0, c.variable)));
        statement_tree('B', test(op(IL_CONV, var('i', c.variable), nullptr, c.compared), COND_LT, k(10, c.compared)));
        statement_tree('C', set('s', op(IL_ADD, t('s'), k(1))));
        statement_tree('C', IrFixture::binary(IL_ASSIGN, var('i', c.variable),
                                              op(IL_ADD, var('i', c.variable), k(1, c.variable), c.variable)));
        opt_hopt_loop_term_cond_permit_conv = c.permit;
        analyse();
        Loop* l = loop();
        EXPECT_EQ(Hopt_IsDoFormLoop(l) != 0, c.do_form) << c.name;
        if (!c.do_form)
            continue;
        opt_hopt_last_peeling = 1;
        EXPECT_EQ(Loop_Peeling(l, 1, HOPT_PEEL_BACK), 1) << c.name;
        Hopt_TakeUnrollChanges();
        EXPECT_EQ(texts(block('B')), c.test) << c.name;
    }
    opt_hopt_last_peeling = saved_last;
    opt_hopt_loop_term_cond_permit_conv = saved_conv;
}

/* The last iteration's value from a start known only when running, for
 * starts, limits and steps whose distance leaves the signed type: the tree
 * folded for the start gives the value the loop's steps reach. */
TEST_F(Unroll, TheLastValueFromAStartNotConstantHoldsInWrapRoundArithmetic)
{
    struct Case {
        const char* name;
        int64_t start, limit, step;
        int32_t condition;
        int64_t last;
    } const cases[] = {
        {"up by 3 over the whole range", INT32_MIN, INT32_MAX, 3, COND_LT, INT32_MAX - 3},
        {"down by 5 over the whole range", INT32_MAX, INT32_MIN, -5, COND_GT, INT32_MIN + 5},
        {"up by 4 across zero", -7, 10, 4, COND_LT, 9},
        {"up by 2 to an inclusive limit", -1, 100, 2, COND_LE, 99},
        {"down by 3 to an inclusive limit", 10, -20, -3, COND_GE, -20},
        {"one iteration", 5, 6, 7, COND_LT, 5},
        {"down by 2 from the top to below zero", INT32_MAX, -3, -2, COND_GT, -1},
    };
    for (const Case& c : cases) {
        DflowFixture::TearDown();
        named.clear();
        SetUp();
        graph("A>B B>C B>X C>B");
        statement_tree('A', set('i', t('m')));
        statement_tree('B', test(t('i'), c.condition, k(c.limit)));
        statement_tree('C', set('s', op(IL_ADD, t('s'), t('i'))));
        statement_tree('C', set('i', op(c.step > 0 ? IL_ADD : IL_SUB, t('i'), k(c.step > 0 ? c.step : -c.step))));
        analyse();
        Loop* l = loop();
        const ILNode* init = Hopt_GetLoopInitialValue(l);
        ASSERT_TRUE(init && RP(init)) << c.name;
        Object* m = RP(init)->Object;
        EXPECT_EQ(Hopt_LastIterationValue(l, nullptr), nullptr) << c.name;
        ILNode* value = Hopt_LastIterationValue(l, m);
        ASSERT_NE(value, nullptr) << c.name;
        std::vector<ILNode*> uses;
        IL_VisitPreOrder(value, [&](ILNode* n) {
            if (Hopt_IsOptVarNode(n) && RP(n) && RP(n)->Object == m)
                uses.push_back(n);
        });
        ASSERT_FALSE(uses.empty()) << c.name;
        for (ILNode* use : uses) {
            Detach_RefPoints_Of_Tree(use);
            IL_ReplaceNode(use, k(c.start));
        }
        /* folded as the machine reckons: four-byte integers wrap round */
        int32_t* const switches[] = {&FoldTreeDetached, &opt_mopt_calculate_conv_integer_from_integer,
                                     &opt_mopt_folding_for_unsigned_int, &opt_mopt_folding_for_overflow_exp};
        int32_t saved[4];
        for (int n = 0; n < 4; ++n) {
            saved[n] = *switches[n];
            *switches[n] = 1;
        }
        value = ConstantFoldingOfTree(value);
        for (int n = 0; n < 4; ++n)
            *switches[n] = saved[n];
        int64_t folded = 0;
        ASSERT_TRUE(Hopt_GetIntConstValue(value, &folded)) << c.name << ": " << Hopt_TreeText(value);
        EXPECT_EQ(folded, c.last) << c.name;
        IL_FreeTree(value);
    }
}

/* The remainder of a loop of several blocks: peeled off the end for a
 * constant trip, with its record; one guarded iteration behind for two
 * copies of a trip not known. */
TEST_F(Unroll, RemaindersOfLoopsOfSeveralBlocks)
{
    for (int known = 1; known >= 0; --known) {
        DflowFixture::TearDown();
        named.clear();
        SetUp();
        graph("A>B B>C B>X C>D C>E D>F E>F F>B");
        statement_tree('A', set('i', known ? k(0) : t('m')));
        statement_tree('B', test(t('i'), COND_LT, k(10)));
        statement_tree('C', test(t('i'), COND_LT, k(5)));
        statement_tree('D', set('s', op(IL_ADD, t('s'), t('i'))));
        statement_tree('E', set('s', op(IL_MUL, t('s'), k(2))));
        statement_tree('F', set('i', op(IL_ADD, t('i'), k(1))));
        analyse();
        Loop* l = loop();
        BBlock* exit = Hopt_GetLoopExitBBlock(l);
        Hopt_UnrollRemainder(l, known ? 4 : 2, nullptr);
        Hopt_TakeUnrollChanges();
        const RemainderBBlockInfoList* r = Hopt_ExtendedLoop(l)->RemainderList;
        ASSERT_NE(r, nullptr) << known;
        EXPECT_EQ(r->next, nullptr) << known;
        ASSERT_NE(r->blocks, nullptr) << known;
        EXPECT_EQ(r->blocks->next, nullptr) << known;
        BBlock* copy = nullptr;
        for (const BBlockEdge* e = block('B')->HeadSuccList; e; e = e->Next)
            if (e->BBlock_ != block('C'))
                copy = e->BBlock_;
        ASSERT_NE(copy, nullptr) << known;
        EXPECT_EQ(r->blocks->number, copy->Number) << known;
        if (known) {
            /* 10 by 4: two peeled, their values 8 and 9 */
            EXPECT_EQ(r->unrollCount, 2);
            EXPECT_EQ(texts(block('B')), "if (t1105 < 8)");
            EXPECT_EQ(texts(copy), "t1105 = 8 ; if (t1105 < 5)");
        } else {
            /* by 2: the last copy must pass, and one copy of the loop runs
             * once, its back edge leading out */
            EXPECT_EQ(r->unrollCount, 1);
            EXPECT_EQ(texts(block('B')), "if (t1105 < 9)");
            EXPECT_EQ(texts(copy), "if (t1105 < 10)");
            EXPECT_EQ(BBlock_NumPred(copy), 1);
            EXPECT_EQ(BBlock_NumPred(exit), 2);
        }
    }
}

/* The next loop of a nest goes through the nest's unrolling when the nest
 * phases take it: the inner loop of a hand-built nest, of trip 100, by 4;
 * no loop, the scope's root and a loop kept from further optimization are
 * passed over. */
TEST_F(Unroll, TheNextLoopOfANestIsUnrolledInItsTurn)
{
    enum { NONE, ROOT, SUPPRESSED, INNER };
    const struct {
        const char* name;
        int which;
        const char* body; /* the inner loop's body after */
    } cases[] = {
        {"no loop", NONE, "t1115 = (t1115 + t1105) ; t1105 = (t1105 + 1)"},
        {"the root", ROOT, "t1115 = (t1115 + t1105) ; t1105 = (t1105 + 1)"},
        {"kept from optimization", SUPPRESSED, "t1115 = (t1115 + t1105) ; t1105 = (t1105 + 1)"},
        {"the inner loop", INNER,
         "t13 = (t13 + t1105) ; t14 = (t14 + (t1105 + 1)) ; t15 = (t15 + (t1105 + 2)) ; t16 = (t16 + (t1105 + 3)) ; "
         "t1105 = (t1105 + 4)"},
    };
    for (const auto& c : cases) {
        DflowFixture::TearDown();
        named.clear();
        SetUp();
        graph("A>B B>C B>X C>D D>E D>F E>D F>B");
        statement_tree('A', set('j', k(0)));
        statement_tree('B', test(t('j'), COND_LT, k(10)));
        statement_tree('C', set('i', k(0)));
        statement_tree('D', test(t('i'), COND_LT, k(100)));
        statement_tree('E', set('s', op(IL_ADD, t('s'), t('i'))));
        statement_tree('E', set('i', op(IL_ADD, t('i'), k(1))));
        statement_tree('F', set('j', op(IL_ADD, t('j'), k(1))));
        analyse();
        Loop* inner = loop() ? loop()->FirstChildLoop : nullptr;
        ASSERT_NE(inner, nullptr) << c.name;
        ASSERT_EQ(inner->LoopHeader, block('D')) << c.name;
        opt_hopt_unrolling = 1;
        opt_hopt_unroll_amount = 4;
        if (c.which == SUPPRESSED)
            Hopt_SetLoopOptSuppressed(inner, 1);
        Hopt_Timer_Start("Loop_Unrolling");
        Hopt_UnrollNextNestLoop(c.which == NONE ? nullptr : c.which == ROOT ? current_scope->RootLoop : inner);
        Hopt_Timer_Stop("Loop_Unrolling");
        Hopt_TakeUnrollChanges();
        EXPECT_EQ(texts(block('E')), c.body) << c.name;
    }
}

TEST(UnrollAmount, FittedToTheTripCount)
{
    struct Case {
        int32_t amount;
        int64_t trips; /* -1: not constant */
        bool library_calls;
        int32_t fitted;
    } const cases[] = {
        {16, 100, false, 16}, /* divisor 10 loses: 16 > 10 and 16 >= 15 */
        {16, 24, false, 12},  /* m 12, p 8, d 12 */
        {4, 10, false, 4},    /* d 2, p 4 */
        {4, 12, false, 4},
        {8, 9, false, 3},     /* m 4, d 3: p 4 < 4.5 */
        {8, 9, true, 4},      /* an odd divisor with library calls: the power of two */
        {12, -1, false, 8},
        {1, 100, false, 1},
        {0, -1, false, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hopt_FitAmountToLength(c.amount, c.trips, c.library_calls), c.fitted)
            << c.amount << " on " << c.trips << (c.library_calls ? " with calls" : "");
    /* with peeling: trip 10 by 4 after 2 peeled runs 8 in 4s */
    EXPECT_EQ(Hopt_FitAmountWithPeel(4, 2, 10), 4);
    EXPECT_EQ(Hopt_FitAmountWithPeel(16, 0, 24), 12);
    EXPECT_EQ(Hopt_FitAmountWithPeel(8, 0, 9), 4); /* an odd divisor never */
    EXPECT_EQ(Hopt_FloorPowerOf2(1), 1);
    EXPECT_EQ(Hopt_FloorPowerOf2(17), 16);
    EXPECT_EQ(Hopt_FloorPowerOf2(-5), 1);
    EXPECT_EQ(Hopt_LargestDivisorUpTo(24, 11), 8);
    EXPECT_EQ(Hopt_LargestDivisorUpTo(7, 0), 0);
}

TEST_F(Unroll, DecisionsAreAppendedAndCoverTheTrip)
{
    Loop* four = counted(4);
    opt_hopt_unroll_amount_for_test = -1;
    UnrollDecision* list = nullptr;
    /* unrolling 4 copies of a 4-trip loop resolves it, without expansion */
    UnrollDecision* d = Hopt_AddUnrollDecision(four, HOPT_UNROLL, 4, 0, 0, HOPT_ACC_EXPANSION, nullptr, &list);
    EXPECT_EQ(list, d);
    EXPECT_EQ(d->kind, HOPT_RESOLVE);
    EXPECT_EQ(d->accumulator_mode, HOPT_ACC_NONE);
    UnrollDecision* e = Hopt_AddUnrollDecision(four, HOPT_UNROLL, 2, 1, 1, HOPT_ACC_ADDITIVE, nullptr, &list);
    EXPECT_EQ(d->next, e);
    EXPECT_EQ(e->kind, HOPT_UNROLL);
    EXPECT_EQ(e->accumulator_mode, HOPT_ACC_ADDITIVE);
    /* a test amount replaces an amount without peeling */
    opt_hopt_unroll_amount_for_test = 3;
    UnrollDecision* f = Hopt_AddUnrollDecision(nullptr, HOPT_UNROLL, 8, 0, 0, HOPT_ACC_NONE, nullptr, &list);
    EXPECT_EQ(f->amount, 3);
    EXPECT_EQ(e->next, f);
    Hopt_FreeUnrollDecisions(list);
}

TEST(CacheConflict, DistanceWithinAWay)
{
    struct Case {
        int64_t distance;
        int64_t tolerance;
        int64_t way;
        bool conflict;
    } const cases[] = {
        /* line 16 and element 4: within 19 bytes of the same set */
        {4096, 0, 4096, true},
        {4116, 0, 4096, false}, /* 20 apart */
        {4115, 0, 4096, true},  /* 19 apart */
        {4116, 1, 4096, true},
        {2047, 0, 4096, false}, /* below half a way */
        {-4096, 0, 4096, false},
        {8192 - 10, 0, 4096, true}, /* folded: 10 apart */
        {6144, 0, 4096, false},
        {4096, 0, 0, false}, /* a way of no bytes */
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hopt_ConflictAtDistance(c.distance, c.tolerance, 4, c.way, 16), c.conflict)
            << c.distance << " in " << c.way;
}

} // namespace
