/*
 * The unimodular transformation of a perfect loop nest: the new index vector
 * is U times the old one.  The matrices are checked (U of the nest's depth,
 * square, U times its given inverse the identity, so that U is unimodular);
 * the rewriting of the nest and of its bounds is not done here, so a nest is
 * always left as it is and the answer is "not performed".
 */
#ifndef BORVELKX_HOPT_HOPT_UNIMODULAR_H
#define BORVELKX_HOPT_HOPT_UNIMODULAR_H

struct IntMatrix;
struct Loop;

/* 1 when the nest was transformed, else 0 (the nest unchanged).  result,
 * when given, receives the nest's outer loop.  A missing nest or matrix, a
 * matrix that is not square of the nest's depth, and an inverse whose
 * product with U is not the identity are internal errors. */
int Unimodular_Transformation(Loop* nest, Loop** result, const IntMatrix* u, const IntMatrix* inverse);

#endif
