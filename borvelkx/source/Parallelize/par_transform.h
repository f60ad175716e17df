/*
 * Loop-optimizer transformations that the parallelizer applies to a nest
 * before testing it, each under its own option; a loop that a
 * transformation changed has its parallelization records reset.
 */
#ifndef BORVELKX_PARALLELIZE_PAR_TRANSFORM_H
#define BORVELKX_PARALLELIZE_PAR_TRANSFORM_H

struct HoptSubstHead;
struct ILNode;
struct Loop;

/* The undo records of the last substitution made here. */
extern HoptSubstHead* Par_SubstRecords;

/* A DO-form loop, reducible and optimizable, with a back edge, no label
 * reference, and at most one inner loop which is again such a chain. */
bool Par_IsSimpleChainNest(const Loop* loop);
/* An assignment to a plain variable with at most one flow dependence, whose
 * target lies in the assignment's innermost loop. */
bool Par_IsForwardableAssign(ILNode* statement);

void Par_ForwardSubstitute(Loop* loop);
/* Induction variables of the nest's loops replaced by closed forms of
 * their control variables. */
void Par_SubstituteInductions(Loop* loop);
void Par_MakePerfectNest(Loop* loop);
/* The three above in order. */
void Par_PrepareLoop(Loop* loop);

/* Two DO loops with simple inductions that take the same index range: equal
 * start values, limits (with the same test) and steps, each invariant in the
 * nearest loop around both. */
bool Par_HaveSameBounds(const Loop* a, const Loop* b);

#endif
