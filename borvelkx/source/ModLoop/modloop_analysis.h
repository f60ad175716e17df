/*
 * The loop optimizer's modulo analysis as the array data-flow analysis asks
 * it: the periodic model of an outer loop whose inner loops start at
 * remainders of its index, and the alignment of an array reference's
 * element.  Neither the model nor the alignment is derived yet: every loop
 * answers "no model" and every reference "alignment not known", the answers
 * under which the dependence analysis assumes the most.
 */
#ifndef BORVELKX_MODLOOP_MODLOOP_ANALYSIS_H
#define BORVELKX_MODLOOP_MODLOOP_ANALYSIS_H

#include <cstdint>

struct Loop;
struct ILNode;

/* 1 with the model loop in *model when a model of the loop was built,
 * else 0 and *model null. */
int32_t ModLoop_CreateModel(Loop* loop, Loop** model);
/* Removes a model ModLoop_CreateModel built. */
void ModLoop_DeleteModel(Loop* model);

/* The element address of the reference modulo *unit (4 or 8) is *offset;
 * false when it is not known. */
bool Hopt_ComputeBoundaryInfo(const ILNode* reference, int8_t* unit, int8_t* offset);

/* Greatest common divisor and least common multiple of two non-negative
 * numbers by walking the factors of the smaller one; an argument below 2
 * counts as having no factor, so the divisor of 0 and x is 1 and the
 * multiple x. */
int32_t Hopt_Gcd(int32_t a, int32_t b);
int32_t Hopt_Lcm(int32_t a, int32_t b);

#endif
