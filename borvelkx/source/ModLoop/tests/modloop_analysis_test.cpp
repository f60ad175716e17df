// The factor-walking divisor and multiple, the answers of the modulo
// analysis without a candidate, and its periodic model.
#include <gtest/gtest.h>

#include "ModLoop/modloop_analysis.h"

namespace {

TEST(ModLoopAnalysis, DivisorAndMultipleByFactors)
{
    struct Case {
        int32_t a, b, gcd, lcm;
    };
    const Case cases[] = {
        { 12, 18, 6, 36 }, { 18, 12, 6, 36 }, { 4, 6, 2, 12 }, { 1, 9, 1, 9 },  { 0, 5, 1, 5 },
        { 8, 8, 8, 8 },    { 7, 13, 1, 91 },  { 9, 27, 9, 27 }, { 30, 45, 15, 90 }, { 2, 3, 1, 6 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hopt_Gcd(c.a, c.b), c.gcd) << c.a << "," << c.b;
        EXPECT_EQ(Hopt_Lcm(c.a, c.b), c.lcm) << c.a << "," << c.b;
    }
}

TEST(ModLoopAnalysis, NoModelAndNoAlignmentYet)
{
    Loop* model = reinterpret_cast<Loop*>(&model);
    EXPECT_EQ(ModLoop_CreateModel(nullptr, &model), 0);
    EXPECT_EQ(model, nullptr);
    int8_t unit = 9, offset = 9;
    EXPECT_FALSE(Hopt_ComputeBoundaryInfo(nullptr, &unit, &offset));
    EXPECT_EQ(unit, 0);
    EXPECT_EQ(offset, 0);
}

} // namespace

// The candidate test of the periodic model on hand-built nests "A>B B>C
// B>X C>D D>E D>F E>D F>B": the outer loop i = start; i < limit; i += step
// tests in B, starts the inner loop j in C, which tests in D and counts in
// E; F updates i.
#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "ConstFold/calculate.h"
#include "MOPT/tests/tree_builders.h"
#include "hopt/hopt_build.h"
#include "hopt/hopt_doloop.h"

#include <cstdio>
#include <cstdlib>
#include <set>

namespace {

struct ModLoopCandidate : DflowFixture, MoptTreeBuilders {
    /* the inner loop starts at start(i) */
    int32_t period(int64_t start, int64_t limit, int64_t step, ILNode* inner_start)
    {
        build(start, limit, step, inner_start);
        ModLoop_Candidate c;
        return ModLoop_CheckLoop(current_scope->RootLoop->FirstChildLoop, &c) ? c.Period : 0;
    }
    void build(int64_t start, int64_t limit, int64_t step, ILNode* inner_start)
    {
        graph("A>B B>C B>X C>D D>E D>F E>D F>B");
        statement_tree('A', set('i', k(start)));
        statement_tree('B', test(t('i'), step > 0 ? COND_LT : COND_GT, k(limit)));
        statement_tree('C', set('j', inner_start));
        statement_tree('D', test(t('j'), COND_LT, k(100)));
        statement_tree('E', set('s', op(IL_ADD, t('s'), t('j'))));
        statement_tree('E', set('j', op(IL_ADD, t('j'), k(1))));
        statement_tree('F', set('i', op(IL_ADD, t('i'), k(step))));
        analyse();
    }
    static ILNode* rem(ILNode* a, int64_t by) { return op(IL_MOD, a, k(by)); }
};

/* The inner loop's start: a remainder of i by 2, by 2 and by 3, by a
 * variable, or i itself. */
enum Start { BY_2, BY_2_AND_3, BY_VARIABLE, PLAIN };
struct Case {
    const char* name;
    int64_t start, limit, step;
    Start inner;
    int32_t period; /* 0: rejected */
};

struct ModLoopCandidateCases : ModLoopCandidate, ::testing::WithParamInterface<Case> {};

TEST_P(ModLoopCandidateCases, Period)
{
    const Case& c = GetParam();
    ILNode* inner = c.inner == BY_2         ? rem(t('i'), 2)
                    : c.inner == BY_2_AND_3 ? op(IL_ADD, rem(t('i'), 2), rem(t('i'), 3))
                    : c.inner == BY_VARIABLE ? op(IL_MOD, t('i'), t('n'))
                                             : t('i');
    EXPECT_EQ(period(c.start, c.limit, c.step, inner), c.period) << c.name;
}

const Case cases[] = {
    { "step1", 0, 100, 1, BY_2, 2 },
    { "step2", 0, 100, 2, BY_2, 1 },
    { "two_remainders", 0, 100, 1, BY_2_AND_3, 6 },
    { "short_trip", 0, 4, 1, BY_2_AND_3, 4 },
    { "sign_changes", -5, 5, 1, BY_2, 0 },
    { "negative_bounds", -9, -1, 1, BY_2, 2 },
    { "by_variable", 0, 100, 1, BY_VARIABLE, 0 },
    { "no_remainder", 0, 100, 1, PLAIN, 0 },
};
INSTANTIATE_TEST_SUITE_P(Nests, ModLoopCandidateCases, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

/* The whole block chain as the dump prints it, and the loop tree. */
std::string picture(ModLoopCandidate& f)
{
    char* buffer = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&buffer, &size);
    BBlock_DumpChain(out, &f.func);
    std::fclose(out);
    std::string s(buffer, size);
    std::free(buffer);
    return s + f.loops();
}

/* The model of i = 0..99 whose inner loop starts at i % 2: two bodies, the
 * first starting j at 0 and the second at 1, counting i by 2 and running
 * after the loop; its removal gives back the graph as it was. */
TEST_F(ModLoopCandidate, ModelOfTwoIterationsAndItsRemoval)
{
    build(0, 100, 1, rem(t('i'), 2));
    Loop* loop = current_scope->RootLoop->FirstChildLoop;
    const std::string before = picture(*this);
    auto refblocks_of_i = [] {
        int32_t n = 0;
        for (const RefBlock* rb = obj('i')->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
            ++n;
        return n;
    };
    const int32_t refblocks_before = refblocks_of_i();
    Loop* model = nullptr;
    ASSERT_EQ(ModLoop_CreateModel(loop, &model), 1);
    ASSERT_NE(model, nullptr);
    EXPECT_NE(model, loop);
    EXPECT_EQ(loop->NextLoop, model);
    EXPECT_EQ(model->ParentLoop, loop->ParentLoop);
    std::set<int64_t> starts, steps;
    int32_t inner = 0, blocks = 0, index_blocks = 0;
    for (const Loop* l = model->FirstChildLoop; l; l = l->NextLoop)
        ++inner;
    auto count = [&](auto&& self, const Loop* l) -> void {
        for (const BBlockListNode* b = l->BBlockList; b; b = b->next) {
            ++blocks;
            for (RefBlock* rb = b->block->Ext ? static_cast<RefBlock*>(b->block->Ext->RefBlockChain) : nullptr; rb;
                 rb = rb->NextRefBlockInBB)
                if (rb->Object == obj('i'))
                    ++index_blocks;
            for (ILNode* head : IL_Stmts(b->block)) {
                ILNode *left = nullptr, *right = nullptr;
                if (!Hopt_GetAssignOperands(IL_Op(head, 1), &left, &right))
                    continue;
                if (IL_Kind(right) == IL_CONST)
                    starts.insert(Hopt_GetConstNodeAsInt64(right));
                if (IL_Kind(right) == IL_ADD && IL_Kind(IL_Op(right, 2)) == IL_CONST)
                    steps.insert(Hopt_GetConstNodeAsInt64(IL_Op(right, 2)));
            }
        }
        for (const Loop* c = l->FirstChildLoop; c; c = c->NextLoop)
            self(self, c);
    };
    count(count, model);
    EXPECT_EQ(inner, 2);
    EXPECT_EQ(blocks, 9); /* one header, two bodies of four blocks */
    EXPECT_GT(index_blocks, 0) << "the copies' references of i are registered";
    EXPECT_EQ(starts, (std::set<int64_t> { 0, 1 }));
    EXPECT_TRUE(steps.count(2)) << "the model counts i by two";
    EXPECT_NE(picture(*this), before);
    ModLoop_DeleteModel(model);
    EXPECT_EQ(picture(*this), before);
    EXPECT_EQ(refblocks_of_i(), refblocks_before);
    /* a loop that is no candidate gets no model */
    EXPECT_EQ(ModLoop_CreateModel(loop->FirstChildLoop, &model), 0);
    EXPECT_EQ(model, nullptr);
}

/* The same nest with its test at the bottom: B starts the body, F counts i
 * and then tests it.  The model keeps one test, after the last body. */
TEST_F(ModLoopCandidate, ModelOfABottomTestedLoop)
{
    graph("A>B B>C C>D D>E D>F E>D F>B F>X");
    statement_tree('A', set('i', k(0)));
    statement_tree('C', set('j', rem(t('i'), 2)));
    statement_tree('D', test(t('j'), COND_LT, k(100)));
    statement_tree('E', set('s', op(IL_ADD, t('s'), t('j'))));
    statement_tree('E', set('j', op(IL_ADD, t('j'), k(1))));
    statement_tree('F', set('i', op(IL_ADD, t('i'), k(1))));
    statement_tree('F', test(t('i'), COND_LT, k(100)));
    analyse();
    Loop* loop = current_scope->RootLoop->FirstChildLoop;
    ASSERT_NE(loop, nullptr);
    const std::string before = picture(*this);
    Loop* model = nullptr;
    ASSERT_EQ(ModLoop_CreateModel(loop, &model), 1);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(loop->NextLoop, model);
    int32_t inner = 0, tests = 0, exits = 0;
    std::set<int64_t> starts, steps;
    for (const Loop* l = model->FirstChildLoop; l; l = l->NextLoop)
        ++inner;
    for (const BBlockListNode* b = model->BBlockList; b; b = b->next) {
        for (const BBlockEdge* e = b->block->HeadSuccList; e; e = e->Next)
            exits += !Hopt_IsBBlockInLoop(e->BBlock_, model);
        for (ILNode* head : IL_Stmts(b->block)) {
            ILNode* st = IL_Op(head, 1);
            tests += IL_Kind(st) == IL_IF;
            ILNode *left = nullptr, *right = nullptr;
            if (!Hopt_GetAssignOperands(st, &left, &right))
                continue;
            if (IL_Kind(right) == IL_CONST)
                starts.insert(Hopt_GetConstNodeAsInt64(right));
            if (IL_Kind(right) == IL_ADD && IL_Kind(IL_Op(right, 2)) == IL_CONST && Hopt_IsRefOfObject(left, obj('i')))
                steps.insert(Hopt_GetConstNodeAsInt64(IL_Op(right, 2)));
        }
    }
    EXPECT_EQ(inner, 2);
    EXPECT_EQ(exits, 1) << "one way out, after the last body";
    EXPECT_EQ(tests, 1) << "the model's own blocks hold one test of i";
    EXPECT_EQ(starts, (std::set<int64_t> { 0, 1 }));
    EXPECT_EQ(steps, (std::set<int64_t> { 2 }));
    ModLoop_DeleteModel(model);
    EXPECT_EQ(picture(*this), before);
}

} // namespace
