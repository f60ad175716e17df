/*
 * Elementary integer matrices as small value records: the exchange of two
 * loops, the reversal of one loop and the skew of one loop by an outer one.
 * A transformation and its inverse are accumulated by applying such records
 * to an IntMatrix in place, from the left (a row operation) or from the
 * right (a column operation), so no matrix of the elementary kind is ever
 * allocated.  Wrong orders, levels and kinds are internal errors.
 */
#ifndef BORVELKX_ANALYZE_LOOP_BASIC_MATRIX_H
#define BORVELKX_ANALYZE_LOOP_BASIC_MATRIX_H

#include <cstdint>

struct IntMatrix;

enum { EM_INTERCHANGE = 1, EM_REVERSAL = 2, EM_SKEW = 3 };

/* The identity of the order with: rows first and second exchanged; entry
 * (first, first) -1; entry (first, second) = factor, first > second.  The
 * fields a kind does not use mean nothing. */
struct ElementaryMatrix {
    int32_t kind;
    int32_t order;
    int32_t first;
    int32_t second;
    int32_t factor;
};

ElementaryMatrix Hopt_MakeInterchangeMatrix(int32_t n, int32_t i, int32_t j);
ElementaryMatrix Hopt_MakeReversalMatrix(int32_t n, int32_t i);
ElementaryMatrix Hopt_MakeSkewMatrix(int32_t n, int32_t i, int32_t j, int32_t f);
ElementaryMatrix Hopt_InvertElementaryMatrix(ElementaryMatrix e);
/* m := e x m, and m := m x e. */
void Hopt_ApplyElementaryLeft(IntMatrix* m, ElementaryMatrix e);
void Hopt_ApplyElementaryRight(IntMatrix* m, ElementaryMatrix e);

/* Row and column operations in place, numbers 1-based. */
void Hopt_SwapRows(IntMatrix* m, int32_t r1, int32_t r2);
void Hopt_ScaleRow(IntMatrix* m, int32_t r, int32_t c);
/* row dst := row dst + c x row src */
void Hopt_AddRowMultiple(IntMatrix* m, int32_t src, int32_t dst, int32_t c);
void Hopt_SwapColumns(IntMatrix* m, int32_t c1, int32_t c2);
void Hopt_ScaleColumn(IntMatrix* m, int32_t col, int32_t c);
/* column dst := column dst + c x column src */
void Hopt_AddColumnMultiple(IntMatrix* m, int32_t src, int32_t dst, int32_t c);

#endif
