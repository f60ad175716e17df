/*
 * Outermost parallelization: the outer loop of a perfect nest whose
 * dependences all point one way in the plane of the outer loop and one
 * inner loop is made parallel by a unimodular transformation (interchanges,
 * a reversal and skews of those two levels) that leaves that direction to
 * the inner level alone.
 */
#ifndef BORVELKX_PARALLELIZE_PAR_OUTERMOST_H
#define BORVELKX_PARALLELIZE_PAR_OUTERMOST_H

#include <cstdint>

struct IntMatrix;
struct Loop;

/* The most loops of a nest the transformation takes. */
constexpr int32_t PAR_OUTERMOST_MAX_NEST = 16;

/* 1 when the nest was transformed and the loop is marked parallelizable
 * and transformed; 0 with the nest unchanged. */
int Par_Outermost(Loop* loop);
/* The one direction (a, b), reduced by the greatest common divisor, of
 * every dependence of the outer loop's arrays at the outer loop and at the
 * inner loop; (0, 0) when none has one; false when they disagree, when a
 * distance there is not a single value, or when a scalar keeps the outer
 * loop serial. */
bool Par_CommonDirection(const Loop* outer, const Loop* inner, int32_t* a, int32_t* b);
/* The steps that take (a, b), a > 0, to (0, g) applied to u (rows) and to
 * v (columns of the inverses), so that v stays u's inverse; levels 1 and 2
 * of the matrices. */
void Par_BuildOutermostMatrix(int32_t a, int32_t b, IntMatrix* u, IntMatrix* v);

#endif
