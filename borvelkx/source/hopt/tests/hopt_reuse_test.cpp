/* Reuse levels, spatial factors and access costs of uniformly generated
 * reference sets made by hand over a hand-built 2-deep nest, and the
 * comparison of two costs. */
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "ConstFold/calculate.h"
#include "Dict/dict_mgr.h"
#include "MD/md.h"
#include "MEM/mem_mgr.h"
#include "MOPT/tests/tree_builders.h"
#include "Option/kx_option.h"
#include "hopt/cache_conflict.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "hopt/hopt_reuse.h"
#include "hopt/hopt_unroll_rules.h"
#include "ANALYZE/LOOP/int_matrix.h"

namespace {

/* for (i = 0; i < 10; i++) for (j = 0; j < 10; j += step) ; as the MIL
 * lowers it */
struct Reuse : DflowFixture, MoptTreeBuilders {
    // Operands for one letter share the temporary number 1000 + c, so the separate nodes made for
    // 'j' in the start, the test and the increment all name one variable, and the loops can be
    // recognised from them.
    static ILNode* t(char c)
    {
        ILNode* n = typed(IL_TEMP, ATTR_SIGNED_INT_4);
        IL_SetWord32(n, IL_WORD_TEMP, 1000 + c);
        return n;
    }
    static ILNode* set(char c, ILNode* value) { return binary(IL_ASSIGN, t(c), value); }
    // Builds "if (c < limit)". The condition sits in word 3 of the compare node, apart from its
    // two operands.
    static ILNode* test(char c, int64_t limit)
    {
        ILNode* comp = op(IL_COMP, t(c), k(limit));
        IL_SetWord32(comp, 3, COND_LT);
        return unary(IL_IF, comp);
    }
    // B is the outer header (to C, or out to X) and D the inner one (to E, or to F). E adds the
    // step to j and jumps back to D; F adds 1 to i and jumps back to B. With step 2, j takes 0, 2,
    // 4, 6, 8.
    void build(int64_t step = 1)
    {
        graph("A>B B>C B>X C>D D>E D>F E>D F>B");
        statement_tree('A', set('i', k(0)));
        statement_tree('B', test('i', 10));
        statement_tree('C', set('j', k(0)));
        statement_tree('D', test('j', 10));
        statement_tree('E', set('j', op(IL_ADD, t('j'), k(step))));
        statement_tree('F', set('i', op(IL_ADD, t('i'), k(1))));
        // The analysis comes after the last statement, since the starts, limits and steps of both
        // loops are in those trees. nest() reads the loop tree of the current scope, so a test
        // calls build() before uniform().
        analyse();
    }
    Loop* nest() { return current_scope->RootLoop->FirstChildLoop; }

    /* A set over the nest with the given matrix rows and member offsets
     * (the first given is the first member). */
    UniformSet* uniform(std::vector<std::vector<int32_t>> rows, std::vector<std::vector<int32_t>> offsets,
                        const ArrayDict* shape = nullptr, int32_t element_size = 0)
    {
        // The zeroed memory matters: the last member keeps a null next, which ends the list
        // without a further store.
        auto* s = static_cast<UniformSet*>(AllocMemZero(DflowMemSectionForFunction, sizeof(UniformSet)));
        s->nest = nest();
        s->levels = 2;
        // One row per array dimension, one column per loop level. For a[i][j] the rows are {1, 0}
        // and {0, 1}; for a[j] there is the single row {0, 1}.
        s->dimensions = (int32_t)rows.size();
        s->matrix = Hopt_NewMatrix(s->dimensions, 2);
        // Hopt_MatrixAt and Hopt_VectorAt count from 1, the std::vectors from 0, hence the - 1 on
        // the right. Each offset must have as many entries as there are rows, because o[r - 1] is
        // read without a check.
        for (int32_t r = 1; r <= s->dimensions; ++r)
            for (int32_t c = 1; c <= 2; ++c)
                Hopt_MatrixAt(s->matrix, r, c) = rows[r - 1][c - 1];
        // Appending through the tail pointer keeps the members in the order given; pushing at the
        // front would make the last offset the first member.
        UniformSetMember** tail = &s->members;
        for (const auto& o : offsets) {
            auto* m = static_cast<UniformSetMember*>(AllocMemZero(DflowMemSectionForFunction, sizeof(UniformSetMember)));
            m->offset = Hopt_NewVector(s->dimensions);
            for (int32_t r = 1; r <= s->dimensions; ++r)
                Hopt_VectorAt(m->offset, r) = o[r - 1];
            *tail = m;
            tail = &m->next;
        }
        // The pointer is stored as it is, so the dictionary must stay alive and unchanged as long
        // as the set is in use.
        s->shape = shape;
        s->element_size = element_size;
        // Size 3 gives the bits 0 to 2; levels count from 1, so bit 0 has no level and levels_of()
        // starts at 1.
        for (BitSet** b : {&s->temporal, &s->spatial, &s->group_spatial})
            *b = BitSet_New(3, DflowMemSectionForFunction);
        // Comes last, when the matrix, the members and the shape are filled in and the three bit
        // sets exist to receive the levels.
        Hopt_ComputeReuseLevels(s);
        return s;
    }
    // The levels come out in ascending order, which lets the cases compare whole vectors and look
    // at element 0 for level 1.
    static std::vector<int> levels_of(const BitSet* b)
    {
        std::vector<int> v;
        for (uint32_t k = 1; k < BitSet_Size(b); ++k)
            if (BitSet_Contains(b, k))
                v.push_back((int)k);
        return v;
    }
    /* int a[?][extent] with 4-byte elements */
    std::vector<unsigned char> shape_bytes = std::vector<unsigned char>(sizeof(ArrayDict) + sizeof(ArrayDimension));
    // Multipliers are in bytes: extent 16 gives 64 for a step in the first dimension and 4 in the
    // second. Each call rewrites the same buffer, so a shape from an earlier call changes with it;
    // use one shape at a time.
    const ArrayDict* row_major(int32_t extent)
    {
        auto* a = reinterpret_cast<ArrayDict*>(shape_bytes.data());
        // Also clears the Flags that a previous case may have set in this shared buffer.
        std::memset(a, 0, shape_bytes.size());
        a->NumOfDims = 2;
        a->Dims[0].Multiplier = 4 * extent;
        a->Dims[0].ExtentSize = 10;
        a->Dims[1].Multiplier = 4;
        a->Dims[1].ExtentSize = extent;
        return a;
    }
    // The options are globals, so they are put back here; otherwise a line size or bank count set
    // by one test would reach the next.
    void TearDown() override
    {
        opt_hopt_line_size = -1;
        opt_hopt_cache_size = -1;
        opt_hopt_num_of_memory_banks = 1;
        DflowFixture::TearDown();
    }
};

TEST_F(Reuse, LevelsOfReuse)
{
    build();
    using V = std::vector<int>;
    // In the last case the first subscripts differ by 2 and the row {1, 1} moves with both loops:
    // i + 2 or j + 2 reaches the other row, so the group levels are {1, 2}. In the a[j] case level
    // 1 is temporal and is expected among the spatial levels too.
    struct Case {
        const char* name;
        std::vector<std::vector<int32_t>> rows, offsets;
        V temporal, spatial, group;
    } const cases[] = {
        {"a[i][j]", {{1, 0}, {0, 1}}, {{0, 0}}, {}, {2}, {}},
        {"a[j]: i does not move it", {{0, 1}}, {{0}}, {1}, {1, 2}, {}},
        {"a[j][i]: only i walks the last dimension", {{0, 1}, {1, 0}}, {{0, 0}}, {}, {1}, {}},
        {"a[i][j], a[i][j+1]", {{1, 0}, {0, 1}}, {{0, 0}, {0, 1}}, {}, {2}, {2}},
        {"a[i][j], a[i+1][j]", {{1, 0}, {0, 1}}, {{0, 0}, {1, 0}}, {}, {2}, {1}},
        {"a[i+j][j], a[i+j+2][j+1]: either loop reaches the other row", {{1, 1}, {0, 1}}, {{0, 0}, {2, 1}}, {}, {},
         {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UniformSet* s = uniform(c.rows, c.offsets);
        EXPECT_EQ(levels_of(s->temporal), c.temporal);
        EXPECT_EQ(levels_of(s->spatial), c.spatial);
        EXPECT_EQ(levels_of(s->group_spatial), c.group);
        // Level 1 is the outer loop, and the lists ascend, so looking at their first entries is
        // enough. The temporal list need not be asked: the one case with temporal level 1 has it
        // in its spatial list as well.
        const bool outer_reuse = (!c.spatial.empty() && c.spatial[0] == 1) || (!c.group.empty() && c.group[0] == 1);
        EXPECT_EQ(Hopt_SetCarriesReuse(nest(), s), outer_reuse);
        Hopt_FreeUniformSetList(s);
    }
}

TEST_F(Reuse, TheStepMustDivideTheQuotient)
{
    /* a[i][j], a[i][j+k] with j += 2: offset 2 is reached by level 2, 1 not */
    build(2);
    UniformSet* s = uniform({{1, 0}, {0, 1}}, {{0, 0}});
    // One step of j moves the last subscript by 1 * 2, so 2 and 4 give the whole quotients 1 and
    // 2, while 1 gives a half. Offset 0 is refused here because the last argument is false.
    for (auto [x2, solvable] : {std::pair{2, true}, {1, false}, {4, true}, {0, false}}) {
        IntVector* x = Hopt_NewVector(2);
        Hopt_VectorAt(x, 2) = x2;
        EXPECT_EQ(Hopt_IsOffsetSolvable(s, x, 2, 2, false), solvable) << x2;
    }
    IntVector* zero = Hopt_NewVector(2);
    // With the last argument true a zero offset counts as reached, unlike the zero case in the
    // loop above.
    EXPECT_TRUE(Hopt_IsOffsetSolvable(s, zero, 2, 2, true));
    /* the stride of a level counts its step */
    EXPECT_EQ(Hopt_SetStrideOfLevel(s, 2), 2);
    Hopt_FreeUniformSetList(s);
    /* a[i][i]: both rows must give one quotient */
    UniformSet* d = uniform({{1, 0}, {1, 0}}, {{0, 0}});
    // Level 1 has step 1. Offset (1, 1) gives the quotient 1 in both rows; (1, 2) gives 1 and 2,
    // and no single move of i does both.
    for (auto [x2, solvable] : {std::pair{1, true}, {2, false}}) {
        IntVector* x = Hopt_NewVector(2);
        Hopt_VectorAt(x, 1) = 1;
        Hopt_VectorAt(x, 2) = x2;
        EXPECT_EQ(Hopt_IsOffsetSolvable(d, x, 2, 1, false), solvable) << x2;
    }
    Hopt_FreeUniformSetList(d);
}

TEST_F(Reuse, LeadersOfASet)
{
    build();
    /* a[i][j], a[i][j+1], a[i+1][j]: the second reaches the first along the
     * last dimension, the third along level 1 */
    UniformSet* s = uniform({{1, 0}, {0, 1}}, {{0, 0}, {0, 1}, {1, 0}});
    BitSet* inner = BitSet_New(3, DflowMemSectionForFunction);
    BitSet_Add(inner, 2);
    BitSet* both = BitSet_New(3, DflowMemSectionForFunction);
    BitSet_AddRange(both, 1, 2);
    // With level 2 alone, a[i][j+1] joins a[i][j], but a[i+1][j] needs a step of i and leads its
    // own group: 2 leaders. Adding level 1 lets it join too, which leaves 1.
    EXPECT_EQ(Hopt_CountGroupLeaders(s, inner, true, false, 2), 2);
    EXPECT_EQ(Hopt_CountGroupLeaders(s, inner, false, false, 2), 2);
    EXPECT_EQ(Hopt_CountGroupLeaders(s, both, false, false, 2), 1);
    /* strictly, without a temporal level 2 and without uses, nobody joins */
    EXPECT_EQ(Hopt_CountGroupLeaders(s, both, false, true, 2), 3);
    Hopt_FreeUniformSetList(s);
}

TEST_F(Reuse, SpatialFactor)
{
    build();
    // A line of 32 bytes holds eight of the 4-byte elements, which is the factor expected for
    // stride 1.
    opt_hopt_line_size = 32;
    BitSet* outer = BitSet_New(3, DflowMemSectionForFunction);
    BitSet_Add(outer, 1);
    BitSet* inner = BitSet_New(3, DflowMemSectionForFunction);
    BitSet_Add(inner, 2);
    struct Case {
        int32_t extent, banks;
        const BitSet* localized;
        double factor;
    } const cases[] = {
        {8, 1, inner, 8.0},   /* 32 / (1 * 4) */
        {8, 1, outer, 1.0},   /* a row of 8 elements: at least 1 */
        {8, 4, outer, 0.1},   /* stride 8 falls on one of 4 banks */
        {6, 4, outer, 32.0 / 24}, /* stride 6 does not */
        {8, 1, nullptr, 1.0}, /* no level: the largest stride */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "extent " << c.extent << " banks " << c.banks);
        opt_hopt_num_of_memory_banks = c.banks;
        UniformSet* s = uniform({{1, 0}, {0, 1}}, {{0, 0}}, row_major(c.extent), 4);
        // Strides are in elements, not bytes: a row of extent 6 is 24 bytes, divided by the
        // element size 4 gives 6.
        EXPECT_EQ(Hopt_SetStrideOfLevel(s, 1), c.extent);
        // Compared with a tolerance, since 0.1 and 32 / 24 have no exact binary form.
        EXPECT_NEAR(Hopt_SpatialFactor(s, c.localized), c.factor, 1e-6);
        Hopt_FreeUniformSetList(s);
    }
}

TEST_F(Reuse, RowOrderIsCheaperForARowMajorArray)
{
    build();
    opt_hopt_line_size = 32;
    UniformSet* s = uniform({{1, 0}, {0, 1}}, {{0, 0}}, row_major(16), 4);
    // An order vector is indexed by level and holds the position of that level, 1 being outermost.
    // The swapped one puts i at position 2, innermost.
    IntVector* identity = Hopt_NewVector(2);
    Hopt_VectorAt(identity, 1) = 1;
    Hopt_VectorAt(identity, 2) = 2;
    IntVector* swapped = Hopt_NewVector(2);
    Hopt_VectorAt(swapped, 1) = 2;
    Hopt_VectorAt(swapped, 2) = 1;
    AccessCost* rows = Hopt_GetAccessCost(s, identity, nullptr);
    AccessCost* columns = Hopt_GetAccessCost(s, swapped, nullptr);
    /* j innermost: one line in 8 accesses; i innermost: every access */
    EXPECT_DOUBLE_EQ(rows->memory, 1.0 / 8);
    EXPECT_DOUBLE_EQ(columns->memory, 1.0);
    EXPECT_DOUBLE_EQ(rows->cache, 1.0);
    // The stride vector of a cost runs from the innermost loop outwards, the reverse of the order
    // vector's positions: element 1 is j's stride 1 here, element 2 is i's stride 16.
    EXPECT_EQ(Hopt_VectorAt(rows->stride, 1), 1);
    EXPECT_EQ(Hopt_VectorAt(rows->stride, 2), 16);
    EXPECT_EQ(Hopt_VectorAt(columns->stride, 1), 16);
    EXPECT_EQ(rows->displacement, 0);
    EXPECT_EQ(columns->displacement, 2);
    EXPECT_TRUE(Hopt_IsCheaper(rows, columns));
    EXPECT_FALSE(Hopt_IsCheaper(columns, rows));
    Hopt_FreeAccessCost(rows);
    Hopt_FreeAccessCost(columns);
    Hopt_FreeUniformSetList(s);

    IntVector* order = Hopt_NewVector(3);
    Hopt_VectorAt(order, 1) = 3; /* level 1 goes innermost */
    Hopt_VectorAt(order, 2) = 1;
    Hopt_VectorAt(order, 3) = 2;
    IntVector* inv = Hopt_InverseOrder(order);
    // The inverse is indexed by position and holds the level: level 2 stands at position 1, level
    // 3 at position 2 and level 1 at position 3.
    EXPECT_EQ(Hopt_VectorAt(inv, 1), 2);
    EXPECT_EQ(Hopt_VectorAt(inv, 2), 3);
    EXPECT_EQ(Hopt_VectorAt(inv, 3), 1);
}

TEST_F(Reuse, UnrollingConflictOfASet)
{
    build();
    opt_hopt_cache_size = 8; /* one way of 8192 bytes */
    opt_hopt_line_size = 16;
    ASSERT_GT(MD_GetNumOfCacheLevels(), 0);
    // With one way the way size equals the cache size, and the distances in the cases are worked
    // out against 8192 bytes. Another associativity would make the expected answers wrong, so the
    // test stops here.
    ASSERT_EQ(MD_GetCacheAssociativity(1), 1);
    struct Case {
        const char* name;
        std::vector<std::vector<int32_t>> rows, offsets;
        int32_t extent, level, copies;
        // 0 is no conflict, 1 a conflict, 2 that it cannot be told. In the second case the copy of
        // a[i+1][j] one iteration on is a[i+2][j], 2 * 4096 = 8192 bytes from a[i][j], just one
        // way apart.
        int32_t answer;
    } const cases[] = {
        /* a[j], a[j+3] over j: (1 * c + 3) * 4 bytes apart, far below a way */
        {"unit stride, offsets 3 apart", {{0, 1}}, {{0}, {3}}, 16, 2, 4, 0},
        /* rows of 4096 bytes: one more copy of i reaches 8192 bytes */
        {"a[i][j], a[i+1][j] over i", {{1, 0}, {0, 1}}, {{0, 0}, {1, 0}}, 1024, 1, 1, 1},
        {"a[i][j] over j: no distance", {{1, 0}, {0, 1}}, {{0, 0}}, 1024, 2, 3, 0},
        {"an extent not known", {{1, 0}, {0, 1}}, {{0, 0}, {1, 0}}, -1, 1, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ArrayDict* shape = c.rows.size() == 1 ? nullptr : row_major(c.extent < 0 ? 16 : c.extent);
        // Declared outside the if, because the set keeps a pointer into these bytes until it is
        // freed at the end of the pass. sizeof(ArrayDict) has room for the one dimension used.
        std::vector<unsigned char> one(sizeof(ArrayDict));
        if (c.rows.size() == 1) {
            auto* a = reinterpret_cast<ArrayDict*>(one.data());
            a->NumOfDims = 1;
            a->Dims[0].Multiplier = 4;
            a->Dims[0].ExtentSize = c.extent;
            shape = a;
        }
        // A negative extent in the table stands for one not known: the dictionary is built with
        // 16, then its first dimension is flagged.
        if (c.extent < 0)
            const_cast<ArrayDict*>(shape)->Dims[0].Flags = 1;
        UniformSet* s = uniform(c.rows, c.offsets, shape, 4);
        EXPECT_EQ(Hopt_UnrollConflict(s, c.level, c.copies), c.answer);
        int32_t copies = 0;
        EXPECT_EQ(Hopt_UnrollConflictCopies(s, c.level, 5, &copies), c.answer);
        // The copy count is checked for a conflict only; for the answers 0 and 2 the test demands
        // nothing of it.
        if (c.answer == 1) {
            EXPECT_EQ(copies, 2);
        }
        Hopt_FreeUniformSetList(s);
    }
    opt_hopt_cache_size = -1;
}

TEST(AccessCostComparison, ToleranceStridesDisplacement)
{
    auto cost = [](double cache, std::vector<int32_t> stride, int32_t displacement) {
        auto* c = new AccessCost{};
        c->cache = cache;
        // One int32_t more than the strides, for the Count in front of them. Element is filled
        // from 0, innermost stride first.
        auto* v = static_cast<IntVector*>(std::calloc(1, sizeof(int32_t) * (stride.size() + 1)));
        v->Count = (int32_t)stride.size();
        for (size_t k = 0; k < stride.size(); ++k)
            v->Element[k] = stride[k];
        c->stride = v;
        c->displacement = displacement;
        return c;
    };
    // Hopt_IsCheaper lets strides decide when the costs are close, and close means within 10 % and
    // within 2.5: 30 against 28 goes to the strides, 30 against 27 does not. The strict form takes
    // 10 before 10.5 in spite of the larger stride. With equal costs and strides both forms turn
    // to the displacement, and a full tie is not cheaper in either.
    struct Case {
        const char* name;
        AccessCost *a, *b;
        bool cheaper, strict;
    } const cases[] = {
        {"twice the cost", cost(10, {16, 1}, 2), cost(20, {1, 16}, 0), true, true},
        {"within 10 %: strides", cost(10.5, {1, 16}, 2), cost(10, {16, 1}, 0), true, false},
        {"within 10 %: larger stride", cost(10, {16, 1}, 0), cost(10.5, {1, 16}, 2), false, true},
        {"within 2.5: strides", cost(30, {1, 16}, 0), cost(28, {16, 1}, 0), true, false},
        {"beyond 2.5, within 10 %", cost(30, {1, 16}, 0), cost(27, {16, 1}, 0), false, false},
        {"equal strides: displacement", cost(10, {1, 16}, 0), cost(10, {1, 16}, 2), true, true},
        {"equal in all", cost(10, {1, 16}, 2), cost(10, {1, 16}, 2), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hopt_IsCheaper(c.a, c.b), c.cheaper) << c.name;
        EXPECT_EQ(Hopt_IsCheaperStrict(c.a, c.b), c.strict) << c.name;
        // Freed in the way the lambda allocated them, calloc with free and new with delete, not
        // through Hopt_FreeAccessCost.
        for (AccessCost* x : {c.a, c.b}) {
            std::free(x->stride);
            delete x;
        }
    }
}

TEST_F(Reuse, TheLevelWhoseCopiesShareElements)
{
    build();
    opt_hopt_unrolling = 1;
    struct Case {
        const char* name;
        std::vector<std::vector<int32_t>> rows, offsets;
        double weight;
        bool outer;
        // 0 means that no level qualifies. Offsets 1 and 2 apart along j give level 2, 3 apart
        // gives 0. For a[i], which j leaves in place, the answer depends on the weight: 1.0 gives
        // level 2, while 0.5 and -1 give 0.
        int32_t level;
    } const cases[] = {
        {"a[i][j], a[i][j+1]: the inner copies", {{1, 0}, {0, 1}}, {{0, 0}, {0, 1}}, -1, true, 2},
        /* the outer copies would share them, but outer loops are not unrolled */
        {"a[i][j], a[i+1][j]: the outer copies", {{1, 0}, {0, 1}}, {{0, 0}, {1, 0}}, -1, true, 0},
        {"the inner copies, outer unrolling off", {{1, 0}, {0, 1}}, {{0, 0}, {0, 1}}, -1, false, 2},
        {"a[i][j-2], a[i][j]", {{1, 0}, {0, 1}}, {{0, -2}, {0, 0}}, -1, true, 2},
        {"a[i][j], a[i][j+3]: too far apart", {{1, 0}, {0, 1}}, {{0, 0}, {0, 3}}, -1, true, 0},
        {"a[i][j], a[i+1][j+1]: two dimensions apart", {{1, 0}, {0, 1}}, {{0, 0}, {1, 1}}, -1, true, 0},
        {"a[i]: no weight for what j leaves in place", {{1, 0}}, {{0}}, -1, true, 0},
        {"a[i]: weighed, j leaves it in place", {{1, 0}}, {{0}}, 1.0, true, 2},
        {"a[i]: weighed to nothing", {{1, 0}}, {{0}}, 0.5, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opt_hopt_unroll_invariant_subscript_weight = c.weight;
        opt_hopt_outer_unrolling_for_common_array_element = c.outer;
        UniformSet* s = uniform(c.rows, c.offsets);
        EXPECT_EQ(Hopt_CommonArrayLevel(s, nest()), c.level);
        Hopt_FreeUniformSetList(s);
    }
    // TearDown() does not restore these three options, so it is done here. The checks in the loop
    // are EXPECTs, which do not leave the function, so a failed case still gets this far.
    opt_hopt_unroll_invariant_subscript_weight = -1;
    opt_hopt_outer_unrolling_for_common_array_element = 1;
    opt_hopt_unrolling = 0;
}

} // namespace
