/*
 * Loop permutation: the loops of a perfect nest are put in the order whose
 * memory accesses cost least, when the nest's dependence vectors allow that
 * order and the loops' bounds do not depend on one another, so that the
 * exchange is a plain interchange of the loops' controls.
 *
 * This is the cautious form of the pass: a nest that would first have to be
 * made perfect, an order that needs the unimodular transformation, and a
 * nest that carries an interchange directive are left as they are, and the
 * candidates are ranked by their access cost alone.
 */
#ifndef BORVELKX_HOPT_HOPT_PERMUTATION_H
#define BORVELKX_HOPT_HOPT_PERMUTATION_H

#include <cstdint>

struct IntVector;
struct Loop;

/* 1 when the nest was permuted, else 0.  result is set to the nest, which
 * stays the nest's outer loop record. */
int Loop_Permutation(Loop* nest, Loop** result);

/* The order keeps the nest's dependences: every vector's first level, in
 * the new order, with a distance other than 0 has a lower bound above 0.
 * Reduction scalars of the innermost loop are left out when the first test
 * fails.  No vector set to be had fails. */
bool Hopt_IsPermutationLegal(Loop* nest, const IntVector* order);

#endif
