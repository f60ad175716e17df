/*
 * Cost rules of the induction-variable reduction on this model: whether a
 * use is worth a new variable, and whether a loop-count branch is.
 */
#ifndef BORVELKX_MOPT_REDUC_COST_H
#define BORVELKX_MOPT_REDUC_COST_H

#include "MOPT/REDUC/reduction.h"

struct Loop;

/* Whether the conversion base bp (v converted to another type) is worth a new
 * variable.  A value wider than a general register is not: an 8-byte integer
 * (without mode64bit) is advanced by a two-word addition, no cheaper than the
 * widening it replaces, and a floating type the model has no registers for
 * by a call of the runtime, where the loop called once for the conversion;
 * either holds two general registers over the loop, and a product of the
 * widened value, one widening multiply, becomes a call of the runtime. */
bool ReducConversionPays(const BasePoint* bp);

/* Whether v stays in the loop once its bases are reduced: v is given up, a
 * use of v is left as it is, a variable follows v, or a comparison of v
 * besides its loop test is left.  A loop count beside v takes a general
 * register of its own, and its decrement and test cost one instruction more
 * than v's comparison: it is made only for a v that can go. */
bool ReducVariableStays(const InductionVar* iv);

/* The same before v's bases are reduced, followers aside (their copies may
 * still go once the followers' uses are reduced with v's). */
bool ReducVariableKept(const InductionVar* iv);

/* Whether the base head is worth a new variable.  Beside a variable v that
 * stays, the new variable is one more register over the loop:
 * - for a single use in a loop that calls and holds a loop within, where a
 *   use of v in the loop itself keeps v (kept, ReducVariableKept), the new
 *   variable lives across the calls and the inner loop's values in a
 *   callee-saved register or a frame slot, stored and loaded on every
 *   iteration, for the few instructions of one form computed once per outer
 *   iteration (a group of accesses shares its pointer and pays);
 * - for accesses of an array that all lie in one block not run on every
 *   iteration, while v stays (kept, or used in a nested loop: nested), the
 *   pointer's advance costs on every iteration and saves the scaling only on
 *   those that run the block. */
bool ReducNewVariablePays(const BasePoint* head, const Loop* loop, bool kept, bool nested);

#endif
