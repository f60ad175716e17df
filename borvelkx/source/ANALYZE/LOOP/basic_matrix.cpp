/*
 * Elementary matrices (see basic_matrix.h).  The products wrap as plain
 * 32-bit integers, as every IntMatrix operation does.
 */
#include "ANALYZE/LOOP/basic_matrix.h"

#include "ANALYZE/LOOP/int_matrix.h"
#include "BackMain/logical_error.h"

namespace {
const char* const kSource = "hopt/basic_matrix";

// Being noreturn, this lets the checks guard the code after them without a return value, and lets
// a switch whose default case calls it end without a return statement.
[[noreturn]] void fail(int line, const char* text) { LogicalError(kSource, line, 1, text, nullptr); }

// Computes a + c * b modulo 2^32. The work is done in uint32_t because signed overflow is
// undefined in C++; with a = 0, c = -1 and b = INT32_MIN the result is INT32_MIN again.
int32_t wrap_mul_add(int32_t a, int32_t c, int32_t b)
{
    return (int32_t)((uint32_t)a + (uint32_t)c * (uint32_t)b);
}

// The line passed in is the caller's __LINE__, so a report points at the check that failed and not
// at this helper.
void check_order(int32_t n, int line)
{
    if (n <= 0)
        fail(line, "基本行列の次数が0以下");
}

void check_first(int32_t n, int32_t i, int line)
{
    if (i < 1 || i > n)
        fail(line, "第1パラメタが範囲外");
}

void check_second(int32_t n, int32_t j, int line)
{
    if (j < 1 || j > n)
        fail(line, "第2パラメタが範囲外");
}

void check_row(const IntMatrix* m, int32_t r, int line)
{
    if (r < 1 || r > m->Rows)
        fail(line, "行番号が範囲外");
}

void check_column(const IntMatrix* m, int32_t c, int line)
{
    if (c < 1 || c > m->Columns)
        fail(line, "列番号が範囲外");
}
} // namespace

ElementaryMatrix Hopt_MakeInterchangeMatrix(int32_t n, int32_t i, int32_t j)
{
    // The order is checked first; with n = 0 every index would otherwise be reported as out of
    // range instead.
    check_order(n, __LINE__);
    check_first(n, i, __LINE__);
    check_second(n, j, __LINE__);
    // i == j is accepted and gives the identity, since swapping a row with itself changes nothing.
    ElementaryMatrix e{};
    e.kind = EM_INTERCHANGE;
    e.order = n;
    e.first = i;
    e.second = j;
    return e;
}

ElementaryMatrix Hopt_MakeReversalMatrix(int32_t n, int32_t i)
{
    check_order(n, __LINE__);
    check_first(n, i, __LINE__);
    // The value initialisation leaves second and factor zero; a reversal uses neither.
    ElementaryMatrix e{};
    e.kind = EM_REVERSAL;
    e.order = n;
    e.first = i;
    return e;
}

// Stands for the identity with f added at row i, column j. As i > j is required, f lies below the
// diagonal: n = 2, i = 2, j = 1, f = 3 gives the rows (1 0) and (3 1).
ElementaryMatrix Hopt_MakeSkewMatrix(int32_t n, int32_t i, int32_t j, int32_t f)
{
    check_order(n, __LINE__);
    check_first(n, i, __LINE__);
    check_second(n, j, __LINE__);
    /* a skew by an inner loop would not be lower triangular */
    if (i <= j)
        fail(__LINE__, "スキュー係数が上三角に入る");
    ElementaryMatrix e{};
    e.kind = EM_SKEW;
    e.order = n;
    e.first = i;
    e.second = j;
    e.factor = f;
    return e;
}

ElementaryMatrix Hopt_InvertElementaryMatrix(ElementaryMatrix e)
{
    switch (e.kind) {
    case EM_INTERCHANGE:
    case EM_REVERSAL:
        // Swapping twice or negating twice restores the matrix, so both kinds are their own
        // inverse.
        return e;
    case EM_SKEW:
        // Negated as unsigned, so INT32_MIN maps to itself without overflow and still cancels
        // modulo 2^32.
        e.factor = (int32_t)(0u - (uint32_t)e.factor);
        return e;
    default:
        fail(__LINE__, "基本行列の種類がおかしい");
    }
}

// Replaces m by e * m in place, through row operations. Only the order is checked here; the row
// helpers check the indices.
void Hopt_ApplyElementaryLeft(IntMatrix* m, ElementaryMatrix e)
{
    if (!m)
        fail(__LINE__, "行列がNULL");
    if (e.order != m->Rows)
        fail(__LINE__, "基本行列の次数が行列の行数と異なる");
    switch (e.kind) {
    case EM_INTERCHANGE:
        Hopt_SwapRows(m, e.first, e.second);
        return;
    case EM_REVERSAL:
        Hopt_ScaleRow(m, e.first, -1);
        return;
    case EM_SKEW:
        // Row first gains factor times row second, so second is the source. Skew (2, 1, 3) turns
        // the rows (1 2) and (0 1) into (1 2) and (3 7).
        Hopt_AddRowMultiple(m, e.second, e.first, e.factor);
        return;
    default:
        fail(__LINE__, "基本行列の種類がおかしい");
    }
}

// Replaces m by m * e in place, through column operations, so the order must match the columns.
void Hopt_ApplyElementaryRight(IntMatrix* m, ElementaryMatrix e)
{
    if (!m)
        fail(__LINE__, "行列がNULL");
    if (e.order != m->Columns)
        fail(__LINE__, "基本行列の次数が行列の列数と異なる");
    switch (e.kind) {
    case EM_INTERCHANGE:
        Hopt_SwapColumns(m, e.first, e.second);
        return;
    case EM_REVERSAL:
        Hopt_ScaleColumn(m, e.first, -1);
        return;
    case EM_SKEW:
        // Source and destination are the reverse of the left product: column second gains factor
        // times column first. The same skew turns (1 2) and (0 1) into (7 2) and (3 1).
        Hopt_AddColumnMultiple(m, e.first, e.second, e.factor);
        return;
    default:
        fail(__LINE__, "基本行列の種類がおかしい");
    }
}

void Hopt_SwapRows(IntMatrix* m, int32_t r1, int32_t r2)
{
    check_row(m, r1, __LINE__);
    check_row(m, r2, __LINE__);
    for (int32_t k = 1; k <= m->Columns; ++k) {
        const int32_t t = Hopt_MatrixAt(m, r1, k);
        Hopt_MatrixAt(m, r1, k) = Hopt_MatrixAt(m, r2, k);
        Hopt_MatrixAt(m, r2, k) = t;
    }
}

void Hopt_ScaleRow(IntMatrix* m, int32_t r, int32_t c)
{
    check_row(m, r, __LINE__);
    for (int32_t k = 1; k <= m->Columns; ++k)
        Hopt_MatrixAt(m, r, k) = wrap_mul_add(0, c, Hopt_MatrixAt(m, r, k));
}

// With src == dst each element is read before it is written, so the row is scaled by 1 + c.
void Hopt_AddRowMultiple(IntMatrix* m, int32_t src, int32_t dst, int32_t c)
{
    check_row(m, src, __LINE__);
    check_row(m, dst, __LINE__);
    for (int32_t k = 1; k <= m->Columns; ++k)
        Hopt_MatrixAt(m, dst, k) = wrap_mul_add(Hopt_MatrixAt(m, dst, k), c, Hopt_MatrixAt(m, src, k));
}

void Hopt_SwapColumns(IntMatrix* m, int32_t c1, int32_t c2)
{
    check_column(m, c1, __LINE__);
    check_column(m, c2, __LINE__);
    for (int32_t k = 1; k <= m->Rows; ++k) {
        const int32_t t = Hopt_MatrixAt(m, k, c1);
        Hopt_MatrixAt(m, k, c1) = Hopt_MatrixAt(m, k, c2);
        Hopt_MatrixAt(m, k, c2) = t;
    }
}

void Hopt_ScaleColumn(IntMatrix* m, int32_t col, int32_t c)
{
    check_column(m, col, __LINE__);
    for (int32_t k = 1; k <= m->Rows; ++k)
        Hopt_MatrixAt(m, k, col) = wrap_mul_add(0, c, Hopt_MatrixAt(m, k, col));
}

void Hopt_AddColumnMultiple(IntMatrix* m, int32_t src, int32_t dst, int32_t c)
{
    check_column(m, src, __LINE__);
    check_column(m, dst, __LINE__);
    for (int32_t k = 1; k <= m->Rows; ++k)
        Hopt_MatrixAt(m, k, dst) = wrap_mul_add(Hopt_MatrixAt(m, k, dst), c, Hopt_MatrixAt(m, k, src));
}
