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
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_dump.h"
#include "ANALYZE/LOOP/loop_nest.h"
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
    /* for (i = 0; i < 100; i += 1) { if (..) { then } }: the test in C,
     * the then-block D on C's first (taken) edge, or on its second when
     * then_on_second, the update in E; s and w read after the loop */
    Loop* diamond(bool then_on_second, const std::function<void()>& body)
    {
        DflowFixture::TearDown();
        named.clear();
        SetUp();
        graph(then_on_second ? "A>B B>C B>X C>E C>D D>E E>B" : "A>B B>C B>X C>D C>E D>E E>B");
        statement_tree('A', set('i', k(0)));
        statement_tree('B', test(t('i'), COND_LT, k(100)));
        body();
        statement_tree('E', set('i', op(IL_ADD, t('i'), k(1))));
        statement_tree('X', set('r', op(IL_ADD, t('s'), t('w'))));
        analyse();
        return current_scope->RootLoop->FirstChildLoop;
    }
    static ILNode* real(char c)
    {
        ILNode* n = typed(IL_TEMP, ATTR_FLOAT_8);
        IL_SetWord32(n, IL_WORD_TEMP, 1000 + c);
        return n;
    }
    static ILNode* complex(char c, int32_t code)
    {
        ILNode* n = typed(IL_TEMP, code);
        IL_SetWord32(n, IL_WORD_TEMP, 1000 + c);
        return n;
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

TEST_F(Accumulators, AMaximumOrMinimumKeptByATestInTheBody)
{
    /* "if (a c b) x = e" with x and e the two sides: the kind by the code,
     * turned round when the assignment is on the test's other edge and
     * mirrored when x is the left side; an index beside it only with a
     * strict code and the control variable as its value */
    enum Then { PLAIN, INDEX, INDEX_CONST, REAL };
    struct Case {
        const char* name;
        bool second;   /* the assignment on the edge taken when the test fails */
        bool left;     /* s on the test's left */
        int32_t code;
        Then then;
        bool max_min;
        int32_t groups, kind;
        bool index;
    } const cases[] = {
        {"i > s", false, false, COND_GT, PLAIN, true, 1, HOPT_ACC_MAX, false},
        {"s < i, mirrored", false, true, COND_LT, PLAIN, true, 1, HOPT_ACC_MAX, false},
        {"i >= s", false, false, COND_GE, PLAIN, true, 1, HOPT_ACC_MAX_OR_EQUAL, false},
        {"s >= i, mirrored", false, true, COND_GE, PLAIN, true, 1, HOPT_ACC_MIN_OR_EQUAL, false},
        {"i <= s on the other edge", true, false, COND_LE, PLAIN, true, 1, HOPT_ACC_MAX, false},
        {"i < s with an index", false, false, COND_LT, INDEX, true, 1, HOPT_ACC_MIN, true},
        {"i >= s with an index", false, false, COND_GE, INDEX, true, 0, 0, false},
        {"an index that is no control variable", false, false, COND_GT, INDEX_CONST, true, 0, 0, false},
        {"i == s", false, false, COND_EQ, PLAIN, true, 0, 0, false},
        {"floating values", false, false, COND_GT, REAL, true, 0, 0, false},
        {"maxima off", false, false, COND_GT, PLAIN, false, 0, 0, false},
    };
    const int32_t saved_bb = opt_hopt_accumulator_max_bb;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loop* l = diamond(c.second, [&] {
            if (c.then == REAL) {
                statement_tree('C', test(real('f'), c.code, real('g')));
                statement_tree('D', IrFixture::binary(IL_ASSIGN, real('g'), real('f')));
                return;
            }
            statement_tree('C', c.left ? test(t('s'), c.code, t('i')) : test(t('i'), c.code, t('s')));
            statement_tree('D', set('s', t('i')));
            if (c.then == INDEX)
                statement_tree('D', set('w', t('i')));
            if (c.then == INDEX_CONST)
                statement_tree('D', set('w', k(3)));
        });
        opt_hopt_unrolling = 1;
        opt_hopt_acc_expansion_for_max_min = c.max_min;
        opt_hopt_accumulator_max_bb = 4;
        AccumulatorGroup* groups = nullptr;
        EXPECT_EQ(Hopt_DecideAccumulatorMode(l, &groups), c.groups ? HOPT_ACC_EXPANSION : HOPT_ACC_NONE);
        int32_t n = 0;
        for (const AccumulatorGroup* g = groups; g; g = g->next)
            ++n;
        EXPECT_EQ(n, c.groups);
        if (groups) {
            EXPECT_EQ(groups->kind, c.kind);
            EXPECT_EQ(groups->index_variable != nullptr, c.index);
            ASSERT_NE(groups->statements, nullptr);
            EXPECT_EQ(IL_Kind(groups->statements->statement), IL_IF);
            EXPECT_EQ(groups->statements->index_statement != nullptr, c.index);
        }
        Hopt_FreeAccumulatorGroups(groups);
    }
    opt_hopt_accumulator_max_bb = saved_bb;
}

TEST_F(Accumulators, TheCombinedSumIsReducedInHeightWhenSumsMayBeReassociated)
{
    /* by 4 the sum after the loop is ((t1 + t2) + t3) + t4; with integer
     * sums reassociated and a least height of 2 it becomes two pairs */
    const int32_t saved_level = opt_mopt_permutation_level;
    const int32_t saved_height = opt_mopt_min_height_for_height_reduction;
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduced" : "left as built");
        Loop* l = counted(100, [&] { statement_tree('C', set('s', op(IL_ADD, t('s'), t('i')))); });
        opt_hopt_unrolling = 1;
        opt_hopt_unroll_amount = 4;
        opt_hopt_reduce_acc_sum = reduce;
        opt_mopt_permutation_level = 1;
        opt_mopt_min_height_for_height_reduction = 2;
        UnrollDecision* d = Hopt_DecideNestUnrolling(l);
        ASSERT_NE(d, nullptr);
        BBlock* after = Hopt_GetLoopExitBBlock(l);
        Hopt_UnrollLoop(d);
        Hopt_FreeUnrollDecisions(d);
        Hopt_TakeUnrollChanges();
        const std::string exit = texts(after);
        /* the parentheses tell the shape: a chain opens three, two pairs
         * open them one after the other */
        EXPECT_EQ(exit.find("(((") != std::string::npos, !reduce) << exit;
        EXPECT_EQ(exit.find(") + (") != std::string::npos, reduce) << exit;
    }
    opt_hopt_reduce_acc_sum = 1;
    opt_mopt_permutation_level = saved_level;
    opt_mopt_min_height_for_height_reduction = saved_height;
}

TEST_F(Accumulators, ComplexSumsExpandIntoComplexTemporaries)
{
    /* "z = z + w" of each complex size: an accumulator whose copies after
     * unrolling by 2 start from z and from a complex zero; "z = MAX(z, w)"
     * orders nothing and is none */
    for (const int32_t code : {ATTR_COMPLEX_8, ATTR_COMPLEX_16, ATTR_COMPLEX_32})
        for (const bool maximum : {false, true}) {
            SCOPED_TRACE(std::to_string(code) + (maximum ? " maximum" : " sum"));
            Loop* l = counted(100, [&] {
                statement_tree('C', IrFixture::binary(IL_ASSIGN, complex('z', code),
                                                      IrFixture::binary(maximum ? IL_MAX : IL_ADD, complex('z', code),
                                                                        complex('w', code))));
            });
            opt_hopt_unrolling = 1;
            opt_hopt_acc_expansion_for_max_min = 1;
            AccumulatorGroup* groups = nullptr;
            const int32_t mode = Hopt_DecideAccumulatorMode(l, &groups);
            Hopt_FreeAccumulatorGroups(groups);
            if (maximum) {
                EXPECT_EQ(mode, HOPT_ACC_NONE);
                continue;
            }
            EXPECT_EQ(mode, HOPT_ACC_EXPANSION);
            opt_hopt_unroll_amount = 2;
            UnrollDecision* d = Hopt_DecideNestUnrolling(l);
            ASSERT_NE(d, nullptr);
            ASSERT_EQ(d->accumulator_mode, HOPT_ACC_EXPANSION);
            Hopt_UnrollLoop(d);
            Hopt_FreeUnrollDecisions(d);
            Hopt_TakeUnrollChanges();
            int32_t zeros = 0;
            for (const ILNode* head : IL_Stmts(block('A'))) {
                const ILNode* s = IL_Op(head, 1);
                const ILNode* value = s ? IL_Op(s, 2) : nullptr;
                if (value && IL_Kind(value) == IL_CONST && Hopt_NodeAttrCode(value) == code)
                    ++zeros;
            }
            EXPECT_EQ(zeros, 1) << texts(block('A'));
            opt_hopt_unroll_amount = -1;
        }
    opt_hopt_acc_expansion_for_max_min = 0;
}

} // namespace
