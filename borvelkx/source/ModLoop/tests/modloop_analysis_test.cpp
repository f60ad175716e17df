// The factor-walking divisor and multiple, the answers of the modulo
// analysis without a candidate, and its periodic model.
#include <gtest/gtest.h>

#include "ModLoop/modloop_analysis.h"
#include "ANALYZE/AFLOW/aflow_modulo_hooks.h"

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

TEST(ModLoopAnalysis, NoModelAndNoAlignmentWithoutAReference)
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
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_doloop.h"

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
    { "trip_one_short_of_the_period", 0, 5, 1, BY_2_AND_3, 5 },
    { "trip_of_the_period", 0, 6, 1, BY_2_AND_3, 6 },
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
    /* asked as the array data flow asks it, through the hooks */
    ASSERT_EQ(AFlow_CreateModuloModel(loop, &model), 1);
    ASSERT_NE(model, nullptr);
    EXPECT_NE(model, loop);
    EXPECT_EQ(loop->NextLoop, model);
    EXPECT_EQ(model->ParentLoop, loop->ParentLoop);
    std::set<int64_t> starts, steps;
    int32_t inner = 0, blocks = 0, index_blocks = 0;
    for (const Loop* l = model->FirstChildLoop; l; l = l->NextLoop)
        ++inner;
    std::set<int32_t> copies;
    auto count = [&](auto&& self, const Loop* l) -> void {
        for (const BBlockListNode* b = l->BBlockList; b; b = b->next) {
            ++blocks;
            copies.insert(AFlow_CopyOfModelBlock(model, b->block));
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
    EXPECT_TRUE(copies.count(0) && copies.count(1)) << "each body is a copy of its own";
    EXPECT_EQ(AFlow_CopyOfModelBlock(model, loop->BBlockList->block), -1) << "the loop's own block";
    EXPECT_NE(picture(*this), before);
    AFlow_DeleteModuloModel(model);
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

// The alignment of an array element: a[sub] built by hand in the body "C"
// of "A>B B>C B>X C>B" (i from 0 by the step, tested in B), its subscript
// vector given, the array of four-byte elements at an eight-byte boundary.
#include "ANALYZE/AFLOW/aflow.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_rewrite.h"
#include "MEM/mem_mgr.h"

namespace {

struct Alignment : DflowFixture, MoptTreeBuilders {
    ArrayDict* shape = nullptr;
    DictSymbol symbol{};
    Object array{};
    RefPoint point{};
    ILNode* element = nullptr;
    MemSection* saved = nullptr;
    Loop* loop() { return current_scope->RootLoop->FirstChildLoop; }
    void build(int64_t step, int32_t dims)
    {
        graph("A>B B>C B>X C>B");
        statement_tree('A', set('i', k(0)));
        statement_tree('B', test(t('i'), COND_LT, k(64)));
        statement_tree('C', set('s', t('i')));
        statement_tree('C', set('i', op(IL_ADD, t('i'), k(step))));
        analyse();
        saved = SNF_Vector_Mem;
        CreateMemSection(&SNF_Vector_Mem, "&AlignmentSNF");
        shape = static_cast<ArrayDict*>(std::calloc(1, sizeof(ArrayDict) + sizeof(ArrayDimension)));
        shape->NumOfDims = dims;
        /* int a[8][10] or int a[10]: rows of 40 bytes, elements of 4 */
        if (dims == 2) {
            shape->Dims[0].Multiplier = 40;
            shape->Dims[1].Multiplier = 4;
        } else {
            shape->Dims[0].Multiplier = 4;
        }
        symbol.TypeInfo |= TI_IS_ARRAY;
        symbol.Boundary = 8;
        symbol.Array = shape;
        array.Kind = OBJ_ARRAY;
        array.Symbol = &symbol;
        point.Object = &array;
        ILNode* ref = IL_NewNode(IL_OPT_ID);
        IL_SetWordPtr(ref, IL_WORD_REFPOINT, &point);
        element = IL_NewNode(IL_SUBSCRIPT_INDEX);
        IL_SetOperand(element, 1, IL_NewNode(IL_ARRAY_BASE));
        IL_SetOperand(element, 3, ref);
        /* s = a[sub] in the body */
        ILNode* s = BBlock_GetEndStmt(block('C'), 1);
        IL_ReplaceNode(IL_Op(s, 2), element);
    }
    void TearDown() override
    {
        if (saved) {
            DeleteMemSection(SNF_Vector_Mem);
            SNF_Vector_Mem = saved;
        }
        std::free(shape);
        DflowFixture::TearDown();
    }
    SNF_Vector* vector(ENF* e1, ENF* e2 = nullptr)
    {
        SNF_Vector* v = Create_SNF_Vector(e2 ? 2 : 1);
        v->Element[0] = e1;
        if (e2)
            v->Element[1] = e2;
        return v;
    }
    std::pair<int, int> answer(bool* valid)
    {
        int8_t unit = 0, offset = 0;
        /* asked as the array data flow asks it, through the hooks */
        *valid = AFlow_BoundaryInfo(IL_Op(element, 3), &unit, &offset);
        return {unit, offset};
    }
};

TEST_F(Alignment, OneDimensionByConstantsAndAlongTheLoop)
{
    build(2, 1);
    ENF* i = ENF_Of_Loop_Index(loop());
    struct Case {
        const char* name;
        SNF_Vector* subscripts;
        int unit, offset;
    } const cases[] = {
        {"a[3]", vector(Create_ENF_Constant(3)), 8, 4},
        {"a[6]", vector(Create_ENF_Constant(6)), 8, 0},
        {"a[i] by 2 from 0", vector(i), 8, 0},
        {"a[i+1] by 2 from 0", vector(ENF_Add_Multiple(1, Create_ENF_Constant(1), i)), 8, 4},
        {"a[2*i]", vector(ENF_Add_Multiple(2, i, Create_ENF_Constant(0))), 4, 0},
        {"a[?]", vector(ENF_Unknown), 4, 0},
        {"no vector", nullptr, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        point.SNF_Vector = c.subscripts;
        bool valid = false;
        const auto got = answer(&valid);
        EXPECT_TRUE(valid);
        EXPECT_EQ(got.first, c.unit);
        EXPECT_EQ(got.second, c.offset);
    }
    /* what keeps the eight-byte answer away: a four-byte base, an
     * adjustable dimension, no ARRAY_BASE */
    point.SNF_Vector = vector(Create_ENF_Constant(3));
    bool valid = false;
    symbol.Boundary = 4;
    EXPECT_EQ(answer(&valid), std::make_pair(4, 0));
    symbol.Boundary = 8;
    shape->Dims[0].Flags = 2;
    EXPECT_EQ(answer(&valid), std::make_pair(4, 0));
    shape->Dims[0].Flags = 0;
    EXPECT_EQ(answer(&valid), std::make_pair(8, 4));
    /* not known at all: an alias reference, a storage kind of 3 */
    point.RefFlagWord = (point.RefFlagWord & ~RF_TypeMask) | ((uint32_t)ALIAS_REF << RF_TypeShift);
    answer(&valid);
    EXPECT_FALSE(valid);
    point.RefFlagWord &= ~RF_TypeMask;
    Sym_SetKind(&symbol, 3);
    answer(&valid);
    EXPECT_FALSE(valid);
}

TEST_F(Alignment, StepOneAndTwoDimensions)
{
    build(1, 2);
    ENF* i = ENF_Of_Loop_Index(loop());
    bool valid = false;
    /* a[2][3]: 2 * 40 + 3 * 4 = 92 */
    point.SNF_Vector = vector(Create_ENF_Constant(2), Create_ENF_Constant(3));
    EXPECT_EQ(answer(&valid), std::make_pair(8, 4));
    /* a[i][3]: the leading rows are not counted for a fixed last multiplier */
    point.SNF_Vector = vector(i, Create_ENF_Constant(3));
    EXPECT_EQ(answer(&valid), std::make_pair(8, 4));
    /* a[2][i] stepping by 1 moves off the eight-byte position */
    point.SNF_Vector = vector(Create_ENF_Constant(2), i);
    EXPECT_EQ(answer(&valid), std::make_pair(4, 0));
    EXPECT_TRUE(valid);
}

} // namespace
