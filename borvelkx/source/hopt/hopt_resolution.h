/*
 * The resolution sub-phase of the loop-nest driver: the innermost loop of a
 * nest laid out whole, so that pseudo-vectorization sees its iterations as
 * one straight block.
 */
#ifndef BORVELKX_HOPT_HOPT_RESOLUTION_H
#define BORVELKX_HOPT_HOPT_RESOLUTION_H

struct Loop;
struct UnrollDecision;

/* The nest driver's sub-phase: 1 when the innermost loop was resolved. */
int Loop_Resolution(Loop* nest, Loop** out);
/* The one-decision list that resolves the innermost loop below the nest
 * top for pseudo-vectorization, or null. */
UnrollDecision* Hopt_DecidePseudoVecResolution(Loop* top);

#endif
