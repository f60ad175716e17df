/*
 * The unimodular transformation of a perfect loop nest: the new index vector
 * is j = U i, the old indices i = U^-1 j.  The dependence vectors become U d
 * and must stay lexicographically positive; the new bounds come from the
 * old ones, written as inequalities over the new indices and the nest's
 * invariants, by projecting the new indices away one by one with the Omega
 * test, innermost first.  Every loop of the nest then runs a new int
 * control variable from the MAX of its lower bounds to the MIN of its upper
 * ones, and the body reads the old indices as sums over the new ones.
 *
 * A 2-deep nest whose outer loop carries a dependence that the new outer
 * loop does not, over a rectangle of constant bounds, takes the two-level
 * form for parallelization instead: the new outer loop runs from the lower
 * middle corner of the transformed rectangle to its top corner, and its
 * inner loop is split into versions for the two corner triangles (the
 * lowest one shifted up onto the top one's outer iterations) and the band
 * between the middle corners.  The old control variables must be dead after
 * the nest, as they no longer run.
 */
#ifndef BORVELKX_HOPT_HOPT_UNIMODULAR_H
#define BORVELKX_HOPT_HOPT_UNIMODULAR_H

#include <cstdint>
#include <vector>

struct DEP_Vector_Set;
struct IntMatrix;
struct IntVector;
struct Loop;

/* 1 when the nest was transformed, else 0 (the nest unchanged).  result,
 * when given, receives the nest's outer loop.  A missing nest, a matrix
 * that is not square of the nest's depth, and an inverse whose product with
 * U is not the identity are internal errors; missing matrices leave the
 * nest as it is, reported as not transformed. */
int Unimodular_Transformation(Loop* nest, Loop** result, const IntMatrix* u, const IntMatrix* inverse);

/* The nest may be rewritten (option unimodular_transformation on, every
 * loop a counting DO loop of an int control variable by step 1 with an
 * invariant start, perfectly nested in the one above).  The answer is
 * computed once and kept in the nest's record until the nest changes. */
bool Hopt_ComputeUnimodularApplicable(Loop* nest);

/* The vectors of the set multiplied by U, or null when one of them starts
 * negative (a lower distance bound below 0 before any above 0). */
DEP_Vector_Set* Hopt_TransformDepVectors(const DEP_Vector_Set* set, const IntMatrix* u);

/* The permutation matrix of an order (element k the new level of level k):
 * U(order k, k) = 1; its inverse is its transpose. */
IntMatrix* Hopt_MakePermutationMatrix(const IntVector* order);

/* One bound inequality over the new indices: sum coefficient(l) j_l + sum
 * atom coefficient(a) atom_a + constant >= 0.  Exposed for the tests. */
struct UnimodularBound {
    std::vector<int32_t> index;
    std::vector<int32_t> atom;
    int32_t constant = 0;
};
/* The lower and upper bounds of each new level (1..depth) projected from
 * the constraints over the old indices; false when the projection has no
 * solution or leaves a form that cannot be read. */
bool Hopt_ProjectUnimodularBounds(const std::vector<UnimodularBound>& old_space, const IntMatrix* inverse,
                                  int32_t atoms, std::vector<std::vector<UnimodularBound>>* lower,
                                  std::vector<std::vector<UnimodularBound>>* upper);

/* The two-level form for parallelization keeps every level below the
 * second as it is: U must be the identity outside rows and columns 1 and 2,
 * and U(1,1) must not be 0 so that the outer index moves with the old one. */
bool Hopt_UnimodularParaShape(const IntMatrix* u);

/* The corners (1: (L1,L2), 2: (U1,L2), 3: (U1,U2), 4: (L1,U2)) of the old
 * 2-deep space where the new outer index j1 = a x + b y is largest and
 * smallest, and the column k (1 or 2) of U whose edge bounds the first
 * inner version; the other two corners are the middle ones.  c and d are
 * the second row of U. */
struct UnimodularParaCorners {
    int32_t maximum = 0;
    int32_t minimum = 0;
    int32_t k = 0;
};
UnimodularParaCorners Hopt_ClassifyUnimodularCorners(int32_t a, int32_t b, int32_t c, int32_t d);

#endif
