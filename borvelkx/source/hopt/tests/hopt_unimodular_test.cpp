/* The unimodular transformation's checks of its matrices, and the nest that
 * it leaves as it is, on a hand-made 2-deep and 3-deep chain of loops. */
#include "hopt/hopt_unimodular.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "MEM/mem_mgr.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/int_matrix.h"

namespace {

/* loops 0 holds 1, which holds 2: the nest of depth 3 is 0, of depth 2 is 1 */
struct Unimodular : ::testing::Test {
    Loop loops[3] = {};
    ExtendedLoopHopt records[3] = {};
    void SetUp() override
    {
        CreateMemSection(&CflowScopeMemSection, "&CflowScopeMemSection");
        for (int i = 0; i < 3; ++i) {
            loops[i].LoopNumber = i;
            loops[i].ExtendedLoopHopt = &records[i];
        }
        for (int i = 1; i < 3; ++i) {
            loops[i].ParentLoop = &loops[i - 1];
            loops[i - 1].FirstChildLoop = &loops[i];
        }
    }
    void TearDown() override
    {
        DeleteMemSection(CflowScopeMemSection);
        CflowScopeMemSection = nullptr;
    }
    static IntMatrix* matrix(int rows, int columns, std::initializer_list<int> values)
    {
        IntMatrix* m = Hopt_NewMatrix(rows, columns);
        int k = 0;
        for (int v : values)
            m->Element[k++] = v;
        return m;
    }
    bool tree_unchanged() const
    {
        return !loops[0].ParentLoop && loops[0].FirstChildLoop == &loops[1] && loops[1].ParentLoop == &loops[0] &&
               loops[1].FirstChildLoop == &loops[2] && loops[2].ParentLoop == &loops[1] && !loops[2].FirstChildLoop &&
               !loops[0].NextLoop && !loops[1].NextLoop && !loops[2].NextLoop;
    }
};

TEST_F(Unimodular, SoundMatricesLeaveTheNestAsItIs)
{
    struct Case {
        const char* name;
        int nest;  /* the nest's outer loop */
        int order; /* of the matrices */
        std::initializer_list<int> u, inverse;
    };
    const Case cases[] = {
        {"identity", 1, 2, {1, 0, 0, 1}, {1, 0, 0, 1}},
        {"interchange", 1, 2, {0, 1, 1, 0}, {0, 1, 1, 0}},
        {"reversal", 1, 2, {1, 0, 0, -1}, {1, 0, 0, -1}},
        {"skew", 1, 2, {1, 0, 1, 1}, {1, 0, -1, 1}},
        {"determinant -1", 1, 2, {2, 1, 1, 0}, {0, 1, 1, -2}},
        {"3-deep rotation", 0, 3, {0, 1, 0, 0, 0, 1, 1, 0, 0}, {0, 0, 1, 1, 0, 0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loop* result = nullptr;
        EXPECT_EQ(Unimodular_Transformation(&loops[c.nest], &result, matrix(c.order, c.order, c.u),
                                            matrix(c.order, c.order, c.inverse)),
                  0);
        EXPECT_EQ(result, &loops[c.nest]);
        EXPECT_TRUE(tree_unchanged());
    }
    /* the place for the result may be left out */
    EXPECT_EQ(Unimodular_Transformation(&loops[1], nullptr, matrix(2, 2, {1, 0, 0, 1}), matrix(2, 2, {1, 0, 0, 1})),
              0);
}

TEST_F(Unimodular, BrokenMatricesAreInternalErrors)
{
    struct Case {
        const char* name;
        int rows_u, columns_u;
        std::initializer_list<int> u;
        int rows_v, columns_v;
        std::initializer_list<int> inverse;
    };
    const Case cases[] = {
        {"not square", 2, 3, {1, 0, 0, 0, 1, 0}, 2, 2, {1, 0, 0, 1}},
        {"inverse not square", 2, 2, {1, 0, 0, 1}, 3, 2, {1, 0, 0, 1, 0, 0}},
        {"order beyond the depth", 3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"order below the depth", 1, 1, {1}, 1, 1, {1}},
        {"not the inverse", 2, 2, {1, 0, 1, 1}, 2, 2, {1, 0, 1, 1}},
        {"determinant 2", 2, 2, {2, 0, 0, 1}, 2, 2, {1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(Unimodular_Transformation(&loops[1], nullptr, matrix(c.rows_u, c.columns_u, c.u),
                                              matrix(c.rows_v, c.columns_v, c.inverse)),
                    ::testing::ExitedWithCode(11), "");
    }
    IntMatrix* one = matrix(2, 2, {1, 0, 0, 1});
    EXPECT_EXIT(Unimodular_Transformation(&loops[1], nullptr, nullptr, one), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(Unimodular_Transformation(&loops[1], nullptr, one, nullptr), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(Unimodular_Transformation(nullptr, nullptr, one, one), ::testing::ExitedWithCode(11), "");
}

} // namespace
