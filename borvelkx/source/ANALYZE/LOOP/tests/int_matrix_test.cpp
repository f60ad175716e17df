// Integer vectors and matrices: shapes, the printed forms and the products,
// with the answers worked out by hand.
#include "ANALYZE/LOOP/int_matrix.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "MEM/mem_mgr.h"

namespace {

// Checks the vector and matrix routines by comparing their printed text or elements with constants
// worked out by hand. The fixture opens the control-flow scope section before a test and deletes
// it afterwards, so vectors and matrices built in a test are never freed one by one and must not
// outlive it. One helper captures what a print routine writes to a stream, and another builds a
// matrix from a list of numbers. Shape errors are tested as process exits with code 11, each in a
// child process, so the test itself goes on.
struct IntMatrixTest : ::testing::Test {
    void SetUp() override { CreateMemSection(&CflowScopeMemSection, "&CflowScopeMemSection"); }
    void TearDown() override
    {
        DeleteMemSection(CflowScopeMemSection);
        CflowScopeMemSection = nullptr;
    }
    template <class F> static std::string printed(F f)
    {
        // The stream allocates and grows this buffer itself; text and size are final only after
        // fclose, so the close must come before the string is built. The buffer then belongs to
        // the caller and is freed here.
        char* text = nullptr;
        size_t size = 0;
        FILE* s = open_memstream(&text, &size);
        f(s);
        std::fclose(s);
        std::string r(text, size);
        std::free(text);
        return r;
    }
    static IntMatrix* matrix(int rows, int columns, std::initializer_list<int> values)
    {
        // Values fill the matrix row by row: {1, 2, 3, 4} in a 2 x 2 matrix puts 3 at row 2,
        // column 1. The list length is not compared with rows times columns, so the caller must
        // pass exactly that many.
        IntMatrix* m = Hopt_NewMatrix(rows, columns);
        int k = 0;
        for (int v : values)
            m->Element[k++] = v;
        return m;
    }
};

TEST_F(IntMatrixTest, VectorsPrintTheirElements)
{
    IntVector* v = Hopt_NewVector(3);
    EXPECT_EQ(v->Count, 3);
    // Nothing has been stored yet, so this also proves that a new vector starts out zeroed.
    EXPECT_EQ(printed([&](FILE* s) { Hopt_PrintVector(s, v); }), "[0, 0, 0]");
    IntVector* one = Hopt_NewVector(1);
    Hopt_VectorAt(one, 1) = 7;
    char buffer[64] = "previous text that is overwritten";
    EXPECT_TRUE(Hopt_FormatVector(buffer, sizeof buffer, one));
    EXPECT_STREQ(buffer, "[7]");
    /* a short buffer holds what fits and stays terminated */
    IntVector* wide = Hopt_NewVector(3);
    // The smallest int is written as a subtraction because 2147483648 does not fit an int before
    // the minus sign is applied.
    Hopt_VectorAt(wide, 1) = -2147483647 - 1;
    Hopt_VectorAt(wide, 2) = 2147483647;
    char small[8];
    EXPECT_FALSE(Hopt_FormatVector(small, sizeof small, wide));
    // Eight bytes hold seven characters and the terminator, so the text is cut in the middle of
    // the first number and the call reports false.
    EXPECT_STREQ(small, "[-21474");
    EXPECT_TRUE(Hopt_FormatVector(buffer, sizeof buffer, wide));
    EXPECT_STREQ(buffer, "[-2147483648, 2147483647, 0]");

    IntVector* a = Hopt_NewVector(2);
    Hopt_VectorAt(a, 1) = 4;
    Hopt_VectorAt(a, 2) = -3;
    IntVector* b = Hopt_DupVector(a);
    // Subtracting the duplicate gives zeros in a while b keeps 4 and -3, which shows that the
    // duplicate has its own elements.
    Hopt_SubVector(a, b);
    EXPECT_EQ(printed([&](FILE* s) { Hopt_PrintVector(s, a); }), "[0, 0]");
    EXPECT_EQ(printed([&](FILE* s) { Hopt_PrintVector(s, b); }), "[4, -3]");
}

TEST_F(IntMatrixTest, ProductsIdentityAndEquality)
{
    EXPECT_EQ(printed([&](FILE* s) { Hopt_PrintMatrix(s, Hopt_IdentityMatrix(2)); }), "[  1,  0]\n[  0,  1]\n");
    IntMatrix* a = matrix(2, 3, { 1, 2, 3, 4, 5, 6 });
    IntMatrix* b = matrix(3, 2, { 1, 2, 3, 4, 5, 6 });
    // Both hold the numbers 1 to 6 in the same order, so the difference in shape alone must make
    // them unequal.
    EXPECT_EQ(Hopt_EqualMatrix(a, b), 0);
    IntMatrix* c = matrix(3, 1, { 1, 0, -1 });
    IntMatrix* p = Hopt_MulMatrix(a, c);
    ASSERT_EQ(p->Rows, 2);
    ASSERT_EQ(p->Columns, 1);
    // Row 1 gives 1*1 + 2*0 + 3*(-1) = -2 and row 2 gives 4*1 + 5*0 + 6*(-1) = -2.
    EXPECT_EQ(Hopt_MatrixAt(p, 1, 1), -2);
    EXPECT_EQ(Hopt_MatrixAt(p, 2, 1), -2);
    IntMatrix* s = matrix(2, 2, { 1, 2, 3, 4 });
    IntMatrix* t = Hopt_TransposeMatrix(s);
    // The 3 stood at row 2, column 1 of s, so the transpose has it at row 1, column 2.
    EXPECT_EQ(Hopt_MatrixAt(t, 1, 2), 3);
    EXPECT_EQ(Hopt_EqualMatrix(Hopt_TransposeMatrix(t), s), 1);
}

TEST_F(IntMatrixTest, BadShapesAreInternalErrors)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(Hopt_NewVector(0), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(Hopt_NewMatrix(2, 0), ::testing::ExitedWithCode(11), "");
    // The left matrix has 3 columns and the right one 2 rows, so no product exists.
    EXPECT_EXIT(Hopt_MulMatrix(Hopt_NewMatrix(2, 3), Hopt_NewMatrix(2, 3)), ::testing::ExitedWithCode(11), "");
    /* a transposed non-square matrix would be read past its end */
    EXPECT_EXIT(Hopt_TransposeMatrix(Hopt_NewMatrix(3, 2)), ::testing::ExitedWithCode(11), "");
}

/* The elementary matrices, their inverses, and their use on the rows and
 * the columns of a transformation (products worked out by hand). */
TEST_F(IntMatrixTest, ElementaryMatricesAndTheirInverses)
{
    EXPECT_EQ(Hopt_EqualMatrix(Hopt_NewIdentityMatrix(3), Hopt_IdentityMatrix(3)), 1);
    // A skew record (3, 2, 1, 3) holds its factor 3 at row 2, column 1. The last case puts its
    // factor above the diagonal, so these full matrices accept both triangles.
    const struct {
        const char* name;
        IntMatrix* e;
        std::string form;
    } cases[] = {
        {"interchange 1 3", Hopt_InterchangeMatrix(3, 1, 3), "[  0,  0,  1]\n[  0,  1,  0]\n[  1,  0,  0]\n"},
        {"reversal 2", Hopt_ReversalMatrix(3, 2), "[  1,  0,  0]\n[  0, -1,  0]\n[  0,  0,  1]\n"},
        {"skew 2 += 3 x 1", Hopt_SkewMatrix(3, 2, 1, 3), "[  1,  0,  0]\n[  3,  1,  0]\n[  0,  0,  1]\n"},
        {"skew 1 += -2 x 3", Hopt_SkewMatrix(3, 1, 3, -2), "[  1,  0, -2]\n[  0,  1,  0]\n[  0,  0,  1]\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printed([&](FILE* s) { Hopt_PrintMatrix(s, c.e); }), c.form) << c.name;
        IntMatrix* inverse = Hopt_InverseElementaryMatrix(c.e);
        // The inverse is tested from both sides, since a wrong one could still print plausibly.
        EXPECT_EQ(Hopt_EqualMatrix(Hopt_MulMatrix(c.e, inverse), Hopt_IdentityMatrix(3)), 1) << c.name;
        EXPECT_EQ(Hopt_EqualMatrix(Hopt_MulMatrix(inverse, c.e), Hopt_IdentityMatrix(3)), 1) << c.name;
    }
    /* rows: E x M exchanges M's rows; columns: M x E adds 3 times column 2
     * to column 1 */
    IntMatrix* m = matrix(2, 2, {1, 2, 3, 4});
    Hopt_ApplyElementaryRows(m, Hopt_InterchangeMatrix(2, 1, 2));
    EXPECT_EQ(Hopt_EqualMatrix(m, matrix(2, 2, {3, 4, 1, 2})), 1);
    // M is now {3, 4, 1, 2}; column 1 becomes 3 + 3*4 = 15 and 1 + 3*2 = 7, and column 2 stays as
    // it is.
    Hopt_ApplyElementaryColumns(m, Hopt_SkewMatrix(2, 2, 1, 3));
    EXPECT_EQ(Hopt_EqualMatrix(m, matrix(2, 2, {15, 4, 7, 2})), 1);
}

TEST_F(IntMatrixTest, BadElementaryMatricesAreInternalErrors)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(Hopt_NewIdentityMatrix(0), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(Hopt_InterchangeMatrix(2, 1, 3), ::testing::ExitedWithCode(11), "") << "level beyond the order";
    EXPECT_EXIT(Hopt_SkewMatrix(2, 1, 1, 2), ::testing::ExitedWithCode(11), "") << "a level skewed by itself";
    // This matrix is no interchange, reversal or skew, so there is no elementary inverse to
    // return.
    EXPECT_EXIT(Hopt_InverseElementaryMatrix(matrix(2, 2, {1, 2, 3, 4})), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(Hopt_ApplyElementaryRows(Hopt_NewMatrix(2, 2), Hopt_IdentityMatrix(3)), ::testing::ExitedWithCode(11), "");
}

} // namespace
