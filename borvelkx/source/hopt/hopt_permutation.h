/*
 * Loop permutation: the loops of a perfect nest are put in the order whose
 * memory accesses cost least, when the nest's dependence vectors allow that
 * order and the loops' bounds do not depend on one another, so that the
 * exchange is a plain interchange of the loops' controls.
 *
 * This is the cautious form of the pass: a nest that would first have to be
 * made perfect and a nest that carries an interchange directive are left as
 * they are, and the candidates are ranked by their access cost alone.  An
 * order whose bounds depend on one another ends the search for the
 * unimodular transformation, which has no matrix of the order: such a nest
 * is left as it is too, reported as not transformed.
 */
#ifndef BORVELKX_HOPT_HOPT_PERMUTATION_H
#define BORVELKX_HOPT_HOPT_PERMUTATION_H

#include <cstdint>
#include <vector>

struct DEP_Vector_Set;
struct IntVector;
struct Loop;

/* Every order of n levels (element k the new level of level k), n! of them,
 * the identity first: position p takes in turn each of the levels p..n by
 * exchange with it, the first choice no exchange. */
std::vector<IntVector*> Hopt_EnumerateLoopOrders(int32_t n);

/* 1 when the nest was permuted, else 0.  result is set to the nest, which
 * stays the nest's outer loop record. */
int Loop_Permutation(Loop* nest, Loop** result);

/* Walking each vector's levels in the new order (element k of the order is
 * the new level of level k), the first lower distance bound that is not 0 is
 * above 0.  No set fails. */
bool Hopt_OrderKeepsDependences(const DEP_Vector_Set* set, const IntVector* order);
/* The same on the nest's vector set: an approximate set that passes
 * decides; otherwise the set is computed again, and once more without the
 * reduction scalars of the innermost loop. */
bool Hopt_IsPermutationLegal(Loop* nest, const IntVector* order);

#endif
