/*
 * Integer matrices of the loop-nest transformations: row-major, 1-based,
 * the two dimensions and the elements in one allocation from the
 * control-flow scope section.
 */
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "BackMain/logical_error.h"
#include "MEM/mem_mgr.h"
#include "ANALYZE/LOOP/int_matrix.h"

namespace {
// Creates, compares, multiplies and inverts small integer matrices that describe loop interchange,
// reversal and skewing. The elementary makers start from an identity and alter a few entries; the
// apply functions multiply such a matrix into another, from the left for rows and from the right
// for columns. Functions that return a matrix allocate it anew, leave their inputs unchanged and
// hand it to the caller, who may release it with Hopt_FreeMatrix. Bad shapes, levels and null
// inputs are reported through LogicalError.
const char* const kSource = "hopt/matrix";

// Callers go on to read the matrix straight away, so they count on LogicalError not returning. The
// line passed in is the caller's, which makes the report point at the failing function.
void check(const IntMatrix* m, int line)
{
    if (!m)
        LogicalError(kSource, line, 1, "行列がNULL", nullptr);
}
} // namespace

IntMatrix* Hopt_NewMatrix(int32_t rows, int32_t columns)
{
    if (rows <= 0)
        LogicalError(kSource, __LINE__, 1, "行数が0以下", nullptr);
    if (columns <= 0)
        LogicalError(kSource, __LINE__, 1, "列数が0以下", nullptr);
    // Two words for the dimensions plus the elements: a 3 by 4 matrix takes 14 words. The memory
    // comes zeroed, and Hopt_IdentityMatrix depends on that, as it writes only the diagonal.
    const int64_t words = 2 + (int64_t)rows * columns;
    auto* m = static_cast<IntMatrix*>(AllocMemZero(CflowScopeMemSection, (int32_t)(sizeof(int32_t) * words)));
    m->Rows = rows;
    m->Columns = columns;
    return m;
}

void Hopt_FreeMatrix(IntMatrix* m)
{
    if (m)
        FreeMem(m);
}

int Hopt_EqualMatrix(const IntMatrix* a, const IntMatrix* b)
{
    check(a, __LINE__);
    check(b, __LINE__);
    // Shapes are compared first; otherwise the loops could read b beyond its bounds.
    if (a->Rows != b->Rows || a->Columns != b->Columns)
        return 0;
    for (int32_t i = 1; i <= a->Rows; ++i)
        for (int32_t j = 1; j <= a->Columns; ++j)
            if (Hopt_MatrixAt(a, i, j) != Hopt_MatrixAt(b, i, j))
                return 0;
    return 1;
}

IntMatrix* Hopt_MulMatrix(const IntMatrix* a, const IntMatrix* b)
{
    check(a, __LINE__);
    check(b, __LINE__);
    if (a->Columns != b->Rows)
        LogicalError(kSource, __LINE__, 1, "左の行列の列数と右の行列の行数が異なる", nullptr);
    IntMatrix* r = Hopt_NewMatrix(a->Rows, b->Columns);
    for (int32_t i = 1; i <= a->Rows; ++i)
        for (int32_t j = 1; j <= b->Columns; ++j) {
            // Unsigned arithmetic wraps on overflow, where signed arithmetic would be undefined.
            uint32_t sum = 0; /* 32-bit two's-complement, as the element type */
            for (int32_t k = 1; k <= a->Columns; ++k)
                sum += (uint32_t)Hopt_MatrixAt(a, i, k) * (uint32_t)Hopt_MatrixAt(b, k, j);
            Hopt_MatrixAt(r, i, j) = (int32_t)sum;
        }
    return r;
}

IntMatrix* Hopt_IdentityMatrix(int32_t n)
{
    if (n <= 0)
        LogicalError(kSource, __LINE__, 1, "単位行列の次数が0以下", nullptr);
    IntMatrix* m = Hopt_NewMatrix(n, n);
    for (int32_t i = 1; i <= n; ++i)
        Hopt_MatrixAt(m, i, i) = 1;
    return m;
}

IntMatrix* Hopt_TransposeMatrix(const IntMatrix* m)
{
    check(m, __LINE__);
    /* a non-square input would be read past its last row */
    if (m->Rows != m->Columns)
        LogicalError(kSource, __LINE__, 1, "転置する行列が正方行列でない", nullptr);
    const int32_t n = m->Rows;
    IntMatrix* t = Hopt_NewMatrix(n, n);
    for (int32_t i = 1; i <= n; ++i)
        for (int32_t j = 1; j <= n; ++j)
            Hopt_MatrixAt(t, i, j) = Hopt_MatrixAt(m, j, i);
    return t;
}

namespace {

// Levels are 1-based, from 1 to n inclusive.
void check_level(int32_t n, int32_t level, int line)
{
    if (level < 1 || level > n)
        LogicalError(kSource, line, 1, "レベルが行列の次数を超える", nullptr);
}

/* m := the product, which has m's shape. */
void take_product(IntMatrix* m, IntMatrix* product)
{
    for (int32_t i = 1; i <= m->Rows; ++i)
        for (int32_t j = 1; j <= m->Columns; ++j)
            Hopt_MatrixAt(m, i, j) = Hopt_MatrixAt(product, i, j);
    Hopt_FreeMatrix(product);
}

} // namespace

IntMatrix* Hopt_InterchangeMatrix(int32_t n, int32_t i, int32_t j)
{
    IntMatrix* m = Hopt_IdentityMatrix(n);
    check_level(n, i, __LINE__);
    check_level(n, j, __LINE__);
    // The diagonal is cleared before the ones are set: with i equal to j the second line restores
    // the entry and the result is the identity. For n = 3, i = 1, j = 3 the rows become 0 0 1, 0 1
    // 0 and 1 0 0.
    Hopt_MatrixAt(m, i, i) = Hopt_MatrixAt(m, j, j) = 0;
    Hopt_MatrixAt(m, i, j) = Hopt_MatrixAt(m, j, i) = 1;
    return m;
}

IntMatrix* Hopt_ReversalMatrix(int32_t n, int32_t i)
{
    IntMatrix* m = Hopt_IdentityMatrix(n);
    check_level(n, i, __LINE__);
    Hopt_MatrixAt(m, i, i) = -1;
    return m;
}

IntMatrix* Hopt_SkewMatrix(int32_t n, int32_t i, int32_t j, int32_t f)
{
    IntMatrix* m = Hopt_IdentityMatrix(n);
    check_level(n, i, __LINE__);
    check_level(n, j, __LINE__);
    // With equal levels f would overwrite a diagonal one, and the result would no longer be a
    // skew.
    if (i == j)
        LogicalError(kSource, __LINE__, 1, "スキューのレベルが同じ", nullptr);
    // Applied to rows, this adds f times row j to row i; applied to columns, f times column i to
    // column j.
    Hopt_MatrixAt(m, i, j) = f;
    return m;
}

IntMatrix* Hopt_InverseElementaryMatrix(const IntMatrix* e)
{
    check(e, __LINE__);
    if (e->Rows != e->Columns)
        LogicalError(kSource, __LINE__, 1, "基本行列でない", nullptr);
    const int32_t n = e->Rows;
    /* a signed permutation: one entry of 1 or -1 in every row and column */
    bool permutation = true;
    for (int32_t i = 1; i <= n && permutation; ++i) {
        int32_t in_row = 0, in_column = 0;
        for (int32_t j = 1; j <= n; ++j) {
            const int32_t r = Hopt_MatrixAt(e, i, j), c = Hopt_MatrixAt(e, j, i);
            // An entry other than 1 or -1 counts double, so a row holding a single 3 sums to 2 and
            // is rejected.
            if (r)
                in_row += r == 1 || r == -1 ? 1 : 2;
            if (c)
                in_column += c == 1 || c == -1 ? 1 : 2;
        }
        permutation = in_row == 1 && in_column == 1;
    }
    // The transpose of a signed permutation is its inverse. Interchanges, reversals and the
    // identity, so also a skew by 0, end here.
    if (permutation)
        return Hopt_TransposeMatrix(e);
    /* a skew: ones on the diagonal and one other entry */
    int32_t off = 0;
    for (int32_t i = 1; i <= n; ++i)
        for (int32_t j = 1; j <= n; ++j) {
            const int32_t x = Hopt_MatrixAt(e, i, j);
            // A wrong diagonal entry counts 2, so a total of exactly 1 proves a unit diagonal with
            // one other nonzero entry.
            if (i == j ? x != 1 : x != 0)
                off += i == j ? 2 : 1;
        }
    if (off != 1)
        LogicalError(kSource, __LINE__, 1, "基本行列でない", nullptr);
    IntMatrix* inverse = Hopt_NewMatrix(n, n);
    for (int32_t i = 1; i <= n; ++i)
        for (int32_t j = 1; j <= n; ++j)
            Hopt_MatrixAt(inverse, i, j) = i == j ? 1 : (int32_t)(0u - (uint32_t)Hopt_MatrixAt(e, i, j));
    return inverse;
}

void Hopt_ApplyElementaryRows(IntMatrix* m, const IntMatrix* e)
{
    check(m, __LINE__);
    // The product is complete in its own matrix before m is overwritten, as m is also an operand.
    // Here e must be square of m's row count to keep m's shape.
    take_product(m, Hopt_MulMatrix(e, m));
}

void Hopt_ApplyElementaryColumns(IntMatrix* m, const IntMatrix* e)
{
    check(m, __LINE__);
    // Here e must be square of m's column count.
    take_product(m, Hopt_MulMatrix(m, e));
}

void Hopt_PrintMatrix(FILE* stream, const IntMatrix* m)
{
    check(m, __LINE__);
    for (int32_t i = 1; i <= m->Rows; ++i) {
        std::fputc('[', stream);
        for (int32_t j = 1; j <= m->Columns; ++j)
            std::fprintf(stream, j > 1 ? ",%3d" : "%3d", Hopt_MatrixAt(m, i, j));
        std::fputs("]\n", stream);
    }
}

IntMatrix* Hopt_GetPermutationMatrix(void) { return nullptr; }
