// Elementary matrix records: each applied from the left and from the right
// equals the product with the full matrix it stands for, the inverse undoes
// it, and bad orders, levels and kinds are internal errors.
#include "ANALYZE/LOOP/basic_matrix.h"

#include <gtest/gtest.h>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/LOOP/int_matrix.h"
#include "MEM/mem_mgr.h"

namespace {

struct BasicMatrixTest : ::testing::Test {
    void SetUp() override { CreateMemSection(&CflowScopeMemSection, "&CflowScopeMemSection"); }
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
    static IntMatrix* copy(const IntMatrix* m)
    {
        IntMatrix* c = Hopt_NewMatrix(m->Rows, m->Columns);
        for (int k = 0; k < m->Rows * m->Columns; ++k)
            c->Element[k] = m->Element[k];
        return c;
    }
};

TEST_F(BasicMatrixTest, ApplicationsEqualTheFullProducts)
{
    /* the full matrix each record stands for, built element by element */
    const struct {
        const char* name;
        ElementaryMatrix e;
        IntMatrix* full;
    } cases[] = {
        {"interchange 1 3", Hopt_MakeInterchangeMatrix(3, 1, 3), matrix(3, 3, {0, 0, 1, 0, 1, 0, 1, 0, 0})},
        {"interchange 2 2", Hopt_MakeInterchangeMatrix(3, 2, 2), Hopt_IdentityMatrix(3)},
        {"reversal 2", Hopt_MakeReversalMatrix(3, 2), matrix(3, 3, {1, 0, 0, 0, -1, 0, 0, 0, 1})},
        {"skew 3 1 -2", Hopt_MakeSkewMatrix(3, 3, 1, -2), matrix(3, 3, {1, 0, 0, 0, 1, 0, -2, 0, 1})},
        {"skew 2 1 5", Hopt_MakeSkewMatrix(3, 2, 1, 5), matrix(3, 3, {1, 0, 0, 5, 1, 0, 0, 0, 1})},
    };
    const IntMatrix* m = matrix(3, 3, {2, -1, 4, 7, 3, 0, -5, 6, 1});
    for (const auto& c : cases) {
        IntMatrix* left = copy(m);
        Hopt_ApplyElementaryLeft(left, c.e);
        EXPECT_EQ(Hopt_EqualMatrix(left, Hopt_MulMatrix(c.full, m)), 1) << c.name;
        IntMatrix* right = copy(m);
        Hopt_ApplyElementaryRight(right, c.e);
        EXPECT_EQ(Hopt_EqualMatrix(right, Hopt_MulMatrix(m, c.full)), 1) << c.name;
        /* the inverse restores the matrix from either side */
        Hopt_ApplyElementaryLeft(left, Hopt_InvertElementaryMatrix(c.e));
        EXPECT_EQ(Hopt_EqualMatrix(left, m), 1) << c.name;
        Hopt_ApplyElementaryRight(right, Hopt_InvertElementaryMatrix(c.e));
        EXPECT_EQ(Hopt_EqualMatrix(right, m), 1) << c.name;
    }
}

TEST_F(BasicMatrixTest, WorkedCases)
{
    /* interchange (1, 2) from the left of the identity and from the right
     * again gives the identity */
    IntMatrix* i = Hopt_IdentityMatrix(2);
    Hopt_ApplyElementaryLeft(i, Hopt_MakeInterchangeMatrix(2, 1, 2));
    EXPECT_EQ(Hopt_EqualMatrix(i, matrix(2, 2, {0, 1, 1, 0})), 1);
    Hopt_ApplyElementaryRight(i, Hopt_MakeInterchangeMatrix(2, 1, 2));
    EXPECT_EQ(Hopt_EqualMatrix(i, Hopt_IdentityMatrix(2)), 1);
    /* skew (2, 1, 3) adds 3 times row 1 to row 2 */
    IntMatrix* m = matrix(2, 2, {1, 2, 3, 4});
    Hopt_ApplyElementaryLeft(m, Hopt_MakeSkewMatrix(2, 2, 1, 3));
    EXPECT_EQ(Hopt_EqualMatrix(m, matrix(2, 2, {1, 2, 6, 10})), 1);
    EXPECT_EQ(Hopt_InvertElementaryMatrix(Hopt_MakeSkewMatrix(2, 2, 1, 3)).factor, -3);
    /* reversal (1) from the right of a 3 x 2 matrix negates column 1 only */
    IntMatrix* r = matrix(3, 2, {1, 2, 3, 4, 5, 6});
    Hopt_ApplyElementaryRight(r, Hopt_MakeReversalMatrix(2, 1));
    EXPECT_EQ(Hopt_EqualMatrix(r, matrix(3, 2, {-1, 2, -3, 4, -5, 6})), 1);
    /* the primitives on a non-square matrix */
    IntMatrix* p = matrix(2, 3, {1, 2, 3, 4, 5, 6});
    Hopt_AddColumnMultiple(p, 3, 1, -1);
    Hopt_SwapColumns(p, 1, 2);
    Hopt_ScaleRow(p, 2, 2);
    EXPECT_EQ(Hopt_EqualMatrix(p, matrix(2, 3, {2, -2, 3, 10, -4, 12})), 1);
}

TEST_F(BasicMatrixTest, BadRecordsAreInternalErrors)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(Hopt_MakeInterchangeMatrix(0, 1, 1), ::testing::ExitedWithCode(11), "") << "order 0";
    EXPECT_EXIT(Hopt_MakeInterchangeMatrix(2, 3, 1), ::testing::ExitedWithCode(11), "") << "first beyond";
    EXPECT_EXIT(Hopt_MakeInterchangeMatrix(2, 1, 0), ::testing::ExitedWithCode(11), "") << "second below";
    EXPECT_EXIT(Hopt_MakeReversalMatrix(2, 3), ::testing::ExitedWithCode(11), "") << "reversal beyond";
    EXPECT_EXIT(Hopt_MakeSkewMatrix(3, 2, 2, 1), ::testing::ExitedWithCode(11), "") << "skew i = j";
    EXPECT_EXIT(Hopt_MakeSkewMatrix(3, 1, 2, 1), ::testing::ExitedWithCode(11), "") << "skew above the diagonal";
    ElementaryMatrix bad = Hopt_MakeReversalMatrix(2, 1);
    bad.kind = 4;
    EXPECT_EXIT(Hopt_InvertElementaryMatrix(bad), ::testing::ExitedWithCode(11), "") << "invert unknown kind";
    EXPECT_EXIT(Hopt_ApplyElementaryLeft(Hopt_IdentityMatrix(2), bad), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(Hopt_ApplyElementaryLeft(nullptr, Hopt_MakeReversalMatrix(2, 1)), ::testing::ExitedWithCode(11), "");
    /* the order must be the rows from the left and the columns from the
     * right */
    EXPECT_EXIT(Hopt_ApplyElementaryLeft(Hopt_NewMatrix(3, 2), Hopt_MakeReversalMatrix(2, 1)),
                ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(Hopt_ApplyElementaryRight(Hopt_NewMatrix(2, 3), Hopt_MakeReversalMatrix(2, 1)),
                ::testing::ExitedWithCode(11), "");
}

} // namespace
