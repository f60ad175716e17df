/* Accumulators of hand-built counting loops "A>B B>C B>X C>B" (the test in
 * B, the body and the update in C): the treatment chosen by trip count,
 * options and directives, the forms that are and are not accumulators, and
 * the temporaries of an unrolled sum, set in front of the loop and added up
 * at its exit. */
#include <functional>
#include <string>

#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "ConstFold/calculate.h"
#include "MOPT/tests/tree_builders.h"
#include "Option/kx_option.h"
#include "hopt/hopt_accumulator.h"
#include "hopt/hopt_doloop.h"
#include "hopt/hopt_dump.h"
#include "hopt/hopt_nest.h"
#include "hopt/hopt_unroll.h"
#include "hopt/hopt_unroll_rules.h"

namespace {

struct Accumulators : DflowFixture, MoptTreeBuilders {
    int32_t saved_unrolling = opt_hopt_unrolling;
    int32_t saved_disbracket = opt_hopt_disbracket;
    int32_t saved_max_min = opt_hopt_acc_expansion_for_max_min;
    int32_t saved_max_stmt = opt_hopt_accumulator_max_stmt;
    int32_t saved_amount = opt_hopt_unroll_amount;
    LoopOptimizeOptions directives{};
    void TearDown() override
    {
        opt_hopt_unrolling = saved_unrolling;
        opt_hopt_disbracket = saved_disbracket;
        opt_hopt_acc_expansion_for_max_min = saved_max_min;
        opt_hopt_accumulator_max_stmt = saved_max_stmt;
        opt_hopt_unroll_amount = saved_amount;
        DflowFixture::TearDown();
    }
    /* for (i = 0; i < trips; i += 1) { body }, s read after the loop */
    Loop* counted(int64_t trips, const std::function<void()>& body)
    {
        DflowFixture::TearDown();
        named.clear();
        SetUp();
        graph("A>B B>C B>X C>B");
        statement_tree('A', set('i', k(0)));
        statement_tree('B', test(t('i'), COND_LT, k(trips)));
        body();
        statement_tree('C', set('i', op(IL_ADD, t('i'), k(1))));
        statement_tree('X', set('r', t('s')));
        analyse();
        return current_scope->RootLoop->FirstChildLoop;
    }
    static std::string texts(const BBlock* b)
    {
        std::string out;
        if (b && b->Stmt)
            for (const ILNode* head : IL_Stmts(b))
                out += (out.empty() ? "" : " ; ") + Hopt_TreeText(IL_Op(head, 1));
        return out;
    }
};

enum Body { SUM, SUB, RIGHT, MAX, SUM_AND_MORE, TWO_SUMS };

TEST_F(Accumulators, TheTreatmentByTripOptionsAndForm)
{
    struct Case {
        const char* name;
        int64_t trips;
        Body body;
        bool unrolling, disbracket, max_min;
        int32_t max_stmt;
        int32_t unroll_directive; /* -1: none */
        int32_t mode;
        int32_t groups; /* groups found, -1: no scan */
        int32_t kind;   /* of the first group */
    } const cases[] = {
        {"a sum of long trip", 100, SUM, true, true, false, 8, -1, HOPT_ACC_EXPANSION, 1, HOPT_ACC_SUM},
        {"a sum of short trip folds", 10, SUM, true, true, false, 8, -1, HOPT_ACC_ADDITIVE, 1, HOPT_ACC_SUM},
        {"a difference", 100, SUB, true, true, false, 8, -1, HOPT_ACC_EXPANSION, 1, HOPT_ACC_SUM},
        {"the old value on the right", 100, RIGHT, true, true, false, 8, -1, HOPT_ACC_NONE, 0, 0},
        {"unrolling off", 100, SUM, false, true, false, 8, -1, HOPT_ACC_NONE, -1, 0},
        {"no reordering folds", 100, SUM, true, false, false, 8, -1, HOPT_ACC_ADDITIVE, 1, HOPT_ACC_SUM},
        {"a short trip beside another statement", 10, SUM_AND_MORE, true, true, false, 8, -1, HOPT_ACC_NONE, -1, 0},
        {"a long trip beside another statement", 100, SUM_AND_MORE, true, true, false, 8, -1, HOPT_ACC_EXPANSION, 1,
         HOPT_ACC_SUM},
        {"two statements of one sum", 100, TWO_SUMS, true, true, false, 8, -1, HOPT_ACC_EXPANSION, 1, HOPT_ACC_SUM},
        {"a maximum while maxima are off", 100, MAX, true, true, false, 8, -1, HOPT_ACC_NONE, 0, 0},
        {"a maximum", 100, MAX, true, true, true, 8, -1, HOPT_ACC_EXPANSION, 1, HOPT_ACC_MAX},
        {"more statements than allowed", 100, SUM_AND_MORE, true, true, false, 1, -1, HOPT_ACC_NONE, -1, 0},
        {"an unroll directive of 1", 100, SUM, true, true, false, 8, 1, HOPT_ACC_NONE, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loop* l = counted(c.trips, [&] {
            switch (c.body) {
            case SUM: statement_tree('C', set('s', op(IL_ADD, t('s'), t('i')))); break;
            case SUB: statement_tree('C', set('s', op(IL_SUB, t('s'), t('i')))); break;
            case RIGHT: statement_tree('C', set('s', op(IL_ADD, t('i'), t('s')))); break;
            case MAX: statement_tree('C', set('s', op(IL_MAX, t('s'), t('i')))); break;
            case SUM_AND_MORE:
                statement_tree('C', set('s', op(IL_ADD, t('s'), t('i'))));
                statement_tree('C', set('u', op(IL_MUL, t('i'), k(3))));
                break;
            case TWO_SUMS:
                statement_tree('C', set('s', op(IL_ADD, t('s'), t('i'))));
                statement_tree('C', set('s', op(IL_ADD, op(IL_SUB, t('s'), k(2)), t('i'))));
                break;
            }
        });
        opt_hopt_unrolling = c.unrolling;
        opt_hopt_disbracket = c.disbracket;
        opt_hopt_acc_expansion_for_max_min = c.max_min;
        opt_hopt_accumulator_max_stmt = c.max_stmt;
        directives.unroll = {c.unroll_directive, c.unroll_directive >= 0 ? 1 : 0};
        l->LoopOptimizeOptions_ = &directives;
        AccumulatorGroup* groups = reinterpret_cast<AccumulatorGroup*>(1);
        EXPECT_EQ(Hopt_DecideAccumulatorMode(l, &groups), c.mode);
        if (c.groups < 0) {
            EXPECT_EQ(groups, reinterpret_cast<AccumulatorGroup*>(1)) << "no scan";
            continue;
        }
        int32_t n = 0;
        for (const AccumulatorGroup* g = groups; g; g = g->next)
            ++n;
        EXPECT_EQ(n, c.groups);
        if (groups) {
            EXPECT_EQ(groups->kind, c.kind);
            int32_t records = 0;
            for (const AccumulatorStmt* r = groups->statements; r; r = r->next)
                ++records;
            EXPECT_EQ(records, c.body == TWO_SUMS ? 2 : 1);
        }
        Hopt_FreeAccumulatorGroups(groups);
    }
}

TEST_F(Accumulators, AnUnrolledSumAddsIntoATemporaryPerCopy)
{
    /* trip 100 by 4: t(1) starts from s, the others from 0; each copy adds
     * into its own; their sum, left-leaning, is s again at the exit */
    Loop* l = counted(100, [&] { statement_tree('C', set('s', op(IL_ADD, t('s'), t('i')))); });
    opt_hopt_unrolling = 1;
    opt_hopt_unroll_amount = 4;
    UnrollDecision* d = Hopt_DecideNestUnrolling(l);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->accumulator_mode, HOPT_ACC_EXPANSION);
    BBlock* after = Hopt_GetLoopExitBBlock(l);
    Hopt_UnrollLoop(d);
    Hopt_FreeUnrollDecisions(d);
    Hopt_TakeUnrollChanges();
    const std::string front = texts(block('A'));
    const std::string body = texts(block('C'));
    const std::string exit = texts(after);
    /* the names of the four temporaries, in the order they are set */
    std::vector<std::string> names;
    for (size_t at = front.find(" ; "); at != std::string::npos; at = front.find(" ; ", at + 3))
        names.push_back(front.substr(at + 3, front.find(' ', at + 3) - at - 3));
    ASSERT_EQ(names.size(), 4u) << front;
    const std::string& t1 = names[0];
    const std::string& t2 = names[1];
    const std::string& t3 = names[2];
    const std::string& t4 = names[3];
    EXPECT_EQ(front, "t1105 = 0 ; " + t1 + " = t1115 ; " + t2 + " = 0 ; " + t3 + " = 0 ; " + t4 + " = 0");
    EXPECT_EQ(body, t1 + " = (" + t1 + " + t1105) ; " + t2 + " = (" + t2 + " + (t1105 + 1)) ; " + t3 + " = (" + t3 +
                        " + (t1105 + 2)) ; " + t4 + " = (" + t4 + " + (t1105 + 3)) ; t1105 = (t1105 + 4)");
    EXPECT_EQ(exit, "t1115 = (((" + t1 + " + " + t2 + ") + " + t3 + ") + " + t4 + ")");
    EXPECT_EQ(texts(block('X')), "t1114 = t1115");
}

} // namespace
