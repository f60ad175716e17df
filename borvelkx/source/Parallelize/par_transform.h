/*
 * Loop-optimizer transformations that the parallelizer applies to a nest
 * before testing it, each under its own option; a loop that a
 * transformation changed has its parallelization records reset.
 */
#ifndef BORVELKX_PARALLELIZE_PAR_TRANSFORM_H
#define BORVELKX_PARALLELIZE_PAR_TRANSFORM_H

struct BBlock;
struct HoptSubstHead;
struct Object;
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
/* The loop optimizer's permutation of a perfect simple chain headed by the
 * loop; on success the nest's outer loop comes back through out, reset and
 * marked permuted.  Any other loop has its inner loops tried instead, and
 * the answer is 0. */
int Par_PermuteLoops(Loop* loop, Loop** out);
/* The loop optimizer's splitting of an innermost loop that is a perfect
 * simple chain; on success the loop it gives back comes through out, reset
 * and marked split. */
int Par_SplitLoop(Loop* loop, Loop** out);
/* Forward substitution, induction substitution, perfect nesting and
 * permutation in order; the loop that heads the nest afterwards. */
Loop* Par_PrepareLoop(Loop* loop);

/* Two DO loops with simple inductions that take the same index range: equal
 * start values, limits (with the same test) and steps, each invariant in the
 * nearest loop around both. */
bool Par_HaveSameBounds(const Loop* a, const Loop* b);
/* The loop is entered through its preheader and tested in one place: at
 * the top, the header holding only the test and entered by unconditional
 * jumps from the preheader and one back edge; or at the end, one latch
 * ending in the test, the header entered only from the preheader and the
 * latch.  The test goes on into the loop along a taken edge and out along a
 * recorded not-taken exit.  The control variable is an induction
 * initialized in the preheader; an initialization in a block that leads
 * only to the preheader is moved to the preheader's end.  A loop tested at
 * the end may instead have it in its zero-trip test's block, or in the
 * block that leads only to that test, where it stays. */
bool Par_HasCanonicalShape(Loop* loop);
/* a is b or lies inside it. */
bool Par_IsInsideLoop(const Loop* a, const Loop* b);
/* A copy of a nest takes the original's statement number, STF word and
 * directive, loop by loop down the two nests together. */
void Par_CopyLoopRecords(const Loop* from, Loop* to);
/* A copy of a nest made for a piece of the loop: the loop's DO-loop
 * information, then the records of every loop of the nest. */
void Par_CopyLoopInfo(const Loop* loop, Loop* copy);
/* The block does not run on every iteration of the loop: it does not
 * dominate every block the loop goes back from. */
bool Par_IsConditionalBlock(const BBlock* block, const Loop* loop);
bool Par_IsConditionalLoop(const Loop* inner, const Loop* loop);
/* A constant trip count above 0. */
bool Par_HasPositiveTripCount(const Loop* loop);
/* A DO loop with a simple induction whose start value, limit and step are
 * invariant in the outer loop. */
bool Par_BoundsInvariantIn(const Loop* loop, const Loop* outer);
/* Both the loop and its parent are DO loops, the loop perfectly nested. */
bool Par_IsPerfectDoChild(const Loop* loop);
/* A successor edge of the block is taken, not taken or a switch case. */
bool Par_EndsInBranch(const BBlock* block);
/* Where the exit edge from the header leads, or null. */
BBlock* Par_LoopExitBlock(const Loop* loop);
/* Where the block holding the loop's test (*source) leaves the loop, or
 * null: the header of a loop tested at the top, the latch of one tested at
 * its end. */
BBlock* Par_TestExitBlock(const Loop* loop, BBlock** source);
/* The header's successor in the loop itself that comes first in depth-first
 * order; the loop's own block that comes last. */
BBlock* Par_FirstBodyBlock(const Loop* loop);
BBlock* Par_LastBodyBlock(const Loop* loop);
/* The Object is live where an exit edge of the loop leads. */
bool Par_IsLiveAfterLoop(Object* object, const Loop* loop);

#endif
