/*
 * Small dense integer vectors and matrices of the loop-nest transformations:
 * iteration spaces, dependence distances and loop transformations.  Both are
 * one zeroed allocation from the control-flow scope section, so every one
 * dies with the current MIL scope at the latest; a user done early returns
 * one with FreeMem.  Elements are 1-based and arithmetic is plain 32-bit.
 */
#ifndef BORVELKX_ANALYZE_LOOP_INT_MATRIX_H
#define BORVELKX_ANALYZE_LOOP_INT_MATRIX_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

/* The count, then element 1 .. count. */
struct IntVector {
    int32_t Count;
    int32_t Element[1];
};

/* Rows and columns, then the elements row by row. */
struct IntMatrix {
    int32_t Rows;
    int32_t Columns;
    int32_t Element[1];
};

inline int32_t& Hopt_VectorAt(IntVector* v, int32_t k) { return v->Element[k - 1]; }
inline int32_t Hopt_VectorAt(const IntVector* v, int32_t k) { return v->Element[k - 1]; }
inline int32_t& Hopt_MatrixAt(IntMatrix* m, int32_t i, int32_t j) { return m->Element[(i - 1) * m->Columns + (j - 1)]; }
inline int32_t Hopt_MatrixAt(const IntMatrix* m, int32_t i, int32_t j)
{
    return m->Element[(i - 1) * m->Columns + (j - 1)];
}

IntVector* Hopt_NewVector(int32_t n);
void Hopt_CopyVector(IntVector* destination, const IntVector* source);
IntVector* Hopt_DupVector(const IntVector* v);
/* a := a - b in place. */
void Hopt_SubVector(IntVector* a, const IntVector* b);
/* "[1, 2, 3]" without a line end.  The buffer form overwrites the buffer,
 * cutting the text to size - 1 bytes; it answers whether the whole text fit. */
void Hopt_PrintVector(FILE* stream, const IntVector* v);
bool Hopt_FormatVector(char* buffer, size_t size, const IntVector* v);

IntMatrix* Hopt_NewMatrix(int32_t rows, int32_t columns);
/* Give a matrix back before its section ends. */
void Hopt_FreeMatrix(IntMatrix* m);
int Hopt_EqualMatrix(const IntMatrix* a, const IntMatrix* b);
IntMatrix* Hopt_MulMatrix(const IntMatrix* a, const IntMatrix* b);
IntMatrix* Hopt_IdentityMatrix(int32_t n);
IntMatrix* Hopt_TransposeMatrix(const IntMatrix* m);
/* The identity of order n (an order below 1 is an internal error). */
inline IntMatrix* Hopt_NewIdentityMatrix(int32_t n) { return Hopt_IdentityMatrix(n); }

/* Elementary matrices of order n, and their use on a transformation: the
 * levels i and j exchanged; level i reversed; level i += f times level j. */
IntMatrix* Hopt_InterchangeMatrix(int32_t n, int32_t i, int32_t j);
IntMatrix* Hopt_ReversalMatrix(int32_t n, int32_t i);
IntMatrix* Hopt_SkewMatrix(int32_t n, int32_t i, int32_t j, int32_t f);
/* The inverse of an elementary matrix: an exchange or a reversal is its own
 * (a signed permutation gives its transpose), a skew the opposite factor.
 * Any other matrix is an internal error. */
IntMatrix* Hopt_InverseElementaryMatrix(const IntMatrix* e);
/* m := e x m, and m := m x e, in place (the orders must agree). */
void Hopt_ApplyElementaryRows(IntMatrix* m, const IntMatrix* e);
void Hopt_ApplyElementaryColumns(IntMatrix* m, const IntMatrix* e);
/* No matrix is made here: the permutation builds the matrix of its order
 * with Hopt_MakePermutationMatrix (hopt/hopt_unimodular.h). */
IntMatrix* Hopt_GetPermutationMatrix(void);
/* One line per row, each number right-aligned in three columns. */
void Hopt_PrintMatrix(FILE* stream, const IntMatrix* m);

#endif
