// Whether a loop order keeps a nest's dependences: each vector is read level
// by level in the new order, and its first lower distance bound other than 0
// must be above 0.  The cases are worked out by hand.
#include "hopt/hopt_permutation.h"

#include <gtest/gtest.h>

#include <vector>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "MEM/mem_mgr.h"
#include "ANALYZE/LOOP/int_matrix.h"

namespace {

struct Range {
    int32_t min, max;
};

struct PermutationLegality : ::testing::Test {
    void SetUp() override
    {
        CreateMemSection(&CflowScopeMemSection, "&CflowScopeMemSection");
        if (!DEP_Vector_Mem)
            CreateMemSection(&DEP_Vector_Mem, "&HoptPermutationTestMem");
    }
    void TearDown() override
    {
        DeleteMemSection(CflowScopeMemSection);
        CflowScopeMemSection = nullptr;
    }
    static DEP_Vector_Set* set_of(const std::vector<std::vector<Range>>& vectors)
    {
        DEP_Vector_Set* set = Create_DEP_Vector_Set();
        for (const auto& ranges : vectors) {
            DEP_Vector* v = Create_DEP_Vector((int32_t)ranges.size());
            for (size_t l = 0; l < ranges.size(); ++l) {
                v->Element[l].Min_Distance = ranges[l].min;
                v->Element[l].Max_Distance = ranges[l].max;
            }
            Add_DEP_Vector_To_Set(v, set);
        }
        return set;
    }
    static IntVector* order_of(std::initializer_list<int32_t> levels)
    {
        IntVector* v = Hopt_NewVector((int32_t)levels.size());
        int32_t k = 1;
        for (int32_t l : levels)
            Hopt_VectorAt(v, k++) = l;
        return v;
    }
};

TEST_F(PermutationLegality, FirstBoundOtherThanZeroInTheNewOrderDecides)
{
    struct Case {
        const char* name;
        std::vector<std::vector<Range>> vectors;
        std::initializer_list<int32_t> order;
        bool legal;
    } const cases[] = {
        {"no vectors", {}, {2, 1}, true},
        {"(0, 1) exchanged: carried by the new outer loop", {{{0, 0}, {1, 1}}}, {2, 1}, true},
        {"(1, -1) kept", {{{1, 1}, {-1, -1}}}, {1, 2}, true},
        {"(1, -1) exchanged turns the dependence round", {{{1, 1}, {-1, -1}}}, {2, 1}, false},
        {"(0:1, -1) exchanged: the outer bound is read before", {{{0, 1}, {-1, -1}}}, {2, 1}, false},
        {"(0, 0) the same iteration", {{{0, 0}, {0, 0}}}, {2, 1}, true},
        {"one bad vector among good ones", {{{1, 1}, {0, 0}}, {{1, 2}, {-1, 0}}}, {2, 1}, false},
        /* three levels: (1, 0, -1) under (3, 2, 1) reads -1 first */
        {"(1, 0, -1) reversed", {{{1, 1}, {0, 0}, {-1, -1}}}, {3, 2, 1}, false},
        /* (1, 0, -1) with level 3 moved to the middle: 1 is read first */
        {"(1, 0, -1) inner two exchanged", {{{1, 1}, {0, 0}, {-1, -1}}}, {1, 3, 2}, true},
        /* (0, 1, -1) with the old innermost outermost: -1 is read first */
        {"(0, 1, -1) innermost to the top", {{{0, 0}, {1, 1}, {-1, -1}}}, {2, 3, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Hopt_OrderKeepsDependences(set_of(c.vectors), order_of(c.order)), c.legal);
    }
    EXPECT_FALSE(Hopt_OrderKeepsDependences(nullptr, order_of({1, 2})));
}

/* The orders of a nest: n! of them, the identity first, in the order of
 * their generation (each position exchanged in turn with the ones after
 * it). */
TEST_F(PermutationLegality, OrdersOfANestIdentityFirst)
{
    const struct {
        int32_t depth;
        std::vector<std::vector<int32_t>> orders;
    } cases[] = {
        {1, {{1}}},
        {2, {{1, 2}, {2, 1}}},
        {3, {{1, 2, 3}, {1, 3, 2}, {2, 1, 3}, {2, 3, 1}, {3, 2, 1}, {3, 1, 2}}},
    };
    for (const auto& c : cases) {
        const std::vector<IntVector*> orders = Hopt_EnumerateLoopOrders(c.depth);
        ASSERT_EQ(orders.size(), c.orders.size()) << "depth " << c.depth;
        for (size_t k = 0; k < orders.size(); ++k) {
            ASSERT_EQ(orders[k]->Count, c.depth);
            for (int32_t l = 1; l <= c.depth; ++l)
                EXPECT_EQ(Hopt_VectorAt(orders[k], l), c.orders[k][l - 1]) << "depth " << c.depth << " order " << k;
        }
    }
    EXPECT_EQ(Hopt_EnumerateLoopOrders(4).size(), 24u);
}

} // namespace
