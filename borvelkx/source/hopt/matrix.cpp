/*
 * Integer matrices of the loop-nest transformations: row-major, 1-based,
 * the two dimensions and the elements in one allocation from the
 * control-flow scope section.
 */
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "BackMain/logical_error.h"
#include "MEM/mem_mgr.h"
#include "hopt/int_matrix.h"

namespace {
const char* const kSource = "hopt/matrix";

// The line is passed in so that the error report names the place in the calling function rather
// than this helper.
void check(const IntMatrix* m, int line)
{
    if (!m)
        LogicalError(kSource, line, 1, "行列がNULL", nullptr);
}
} // namespace

// Every element starts at zero, which Hopt_IdentityMatrix relies on. The caller gets a new matrix
// and may release it with Hopt_FreeMatrix.
IntMatrix* Hopt_NewMatrix(int32_t rows, int32_t columns)
{
    if (rows <= 0)
        LogicalError(kSource, __LINE__, 1, "行数が0以下", nullptr);
    if (columns <= 0)
        LogicalError(kSource, __LINE__, 1, "列数が0以下", nullptr);
    // Two words hold the dimensions ahead of the elements: a 3 by 4 matrix takes 2 + 12 = 14
    // words, or 56 bytes.
    const int64_t words = 2 + (int64_t)rows * columns;
    auto* m = static_cast<IntMatrix*>(AllocMemZero(CflowScopeMemSection, (int32_t)(sizeof(int32_t) * words)));
    m->Rows = rows;
    m->Columns = columns;
    return m;
}

// Null is accepted here, unlike in the operations below, which report it as a logical error.
void Hopt_FreeMatrix(IntMatrix* m)
{
    if (m)
        FreeMem(m);
}

int Hopt_EqualMatrix(const IntMatrix* a, const IntMatrix* b)
{
    check(a, __LINE__);
    check(b, __LINE__);
    // Different shapes are unequal, not an error. This test must precede the loops, which use the
    // bounds of a to index b as well.
    if (a->Rows != b->Rows || a->Columns != b->Columns)
        return 0;
    for (int32_t i = 1; i <= a->Rows; ++i)
        for (int32_t j = 1; j <= a->Columns; ++j)
            if (Hopt_MatrixAt(a, i, j) != Hopt_MatrixAt(b, i, j))
                return 0;
    return 1;
}

// The product is built in a new matrix, so both inputs stay unchanged and may be the same matrix.
// A 2 by 3 times a 3 by 4 gives a 2 by 4.
IntMatrix* Hopt_MulMatrix(const IntMatrix* a, const IntMatrix* b)
{
    check(a, __LINE__);
    check(b, __LINE__);
    if (a->Columns != b->Rows)
        LogicalError(kSource, __LINE__, 1, "左の行列の列数と右の行列の行数が異なる", nullptr);
    IntMatrix* r = Hopt_NewMatrix(a->Rows, b->Columns);
    for (int32_t i = 1; i <= a->Rows; ++i)
        for (int32_t j = 1; j <= b->Columns; ++j) {
            // Unsigned arithmetic wraps where signed overflow would be undefined: 65536 * 65536
            // contributes 0, and a sum of 0xFFFFFFFF is stored as -1.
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
    // Only the diagonal has to be written, because the new matrix is already zero elsewhere.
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
    // A separate result is filled, so no element of m is overwritten before it is read, and m
    // keeps its contents.
    IntMatrix* t = Hopt_NewMatrix(n, n);
    for (int32_t i = 1; i <= n; ++i)
        for (int32_t j = 1; j <= n; ++j)
            Hopt_MatrixAt(t, i, j) = Hopt_MatrixAt(m, j, i);
    return t;
}

// Writes one bracketed line per row, each number padded to at least three characters: a row
// holding 1 and 2 prints as "[  1,  2]". Longer numbers are not cut, so their columns shift.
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
