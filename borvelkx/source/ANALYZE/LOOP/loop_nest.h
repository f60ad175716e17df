/*
 * The loop-nest model: a nest is the loop tree below its root loop, read
 * along its deepest path (level 1 is the root, the last level the deepest
 * inner loop), and what is known of it sits in the root's record.  Also the
 * directive questions asked of a whole nest.
 */
#ifndef BORVELKX_ANALYZE_LOOP_LOOP_NEST_H
#define BORVELKX_ANALYZE_LOOP_LOOP_NEST_H

#include "ANALYZE/LOOP/loop_services.h"
#include <cstdint>
#include <vector>

struct IntVector;
struct Loop;

/* The deepest inner loop: a loop without inner loops is its own, with depth
 * 1; otherwise the first inner loop (in sibling order) whose path is
 * strictly deeper than the earlier ones gives it, one level deeper. */
Loop* Hopt_FindDeepestLoop(const Loop* nest, int32_t* depth);
Loop* Hopt_GetDeepestInnerLoop(const Loop* nest);
int32_t Hopt_GetNestDepth(const Loop* nest);
/* The loop at level k (k at or beyond the depth: the deepest loop). */
Loop* Hopt_GetNestLoopAtLevel(const Loop* nest, int32_t k);
/* The level of inner on the deepest path; an internal error when it is not
 * on it. */
int32_t Hopt_GetLevelInNest(const Loop* nest, const Loop* inner);
/* The loop n - 1 levels above the deepest loop; an internal error when the
 * nest is not that deep. */
Loop* Hopt_GetNestLoopAtDepth(const Loop* nest, int32_t n);
Loop* Hopt_GetPerfectNestTop(const Loop* nest);
/* to takes from's DO-loop record, and so on pairwise down the inner loops
 * in sibling order; an internal error when to has fewer inner loops. */
void Hopt_CopyLoopNestDoInfo(const Loop* from, Loop* to);

/* The loop is perfectly nested in its parent: both have DO form, nothing
 * but the loop's initialization (and the test that skips a loop tested at
 * its end) lies between the parent's top and the loop, nothing but the
 * parent's update (and the test of a parent tested at its end) after it. */
bool Hopt_CheckPerfectNesting(const Loop* inner);
/* The cached answer of Hopt_CheckPerfectNesting. */
bool Hopt_IsPerfectlyNestedInParent(const Loop* loop);
void Hopt_SetPerfectlyNestedInParent(Loop* loop, int32_t value);

/* The block the exit edge leaving from the header goes to, and that edge
 * (null when the header has no exit). */
struct EdgeListNode;
struct BBlock;
EdgeListNode* Hopt_GetHeaderExitEdge(const Loop* loop);
BBlock* Hopt_GetLoopExitBBlock(const Loop* loop);
/* The block the back edge leaves from. */
BBlock* Hopt_GetLoopLatch(const Loop* loop);
/* A DO-form loop whose test ends the block its back edge leaves from. */
bool Hopt_TestsAtEnd(const Loop* loop);
/* The block the exit edge leaving from that block goes to. */
BBlock* Hopt_GetLoopEndExitBBlock(const Loop* loop);
/* For a loop tested at its end, the block in front of it whose test on the
 * control variable skips the loop when it would run no iteration (the first
 * header left there by post-test conversion); null when there is none. */
BBlock* Hopt_GetZeroTripGuard(const Loop* loop);

/* --- the nest items ------------------------------------------------------------- */
bool Hopt_IsSubscriptInfoUsable(const Loop* loop);
/* Clearing clears the flag of the highest loop above that has it set and of
 * every loop below that one; setting sets it on the loop and below. */
void Hopt_SetSubscriptInfoUsable(Loop* loop, int32_t value);
/* Makes the subscript vectors current unless the flag says they are. */
void Hopt_EnsureSubscriptInfo(Loop* loop);
bool Hopt_IsUnimodularApplicable(const Loop* loop);
void Hopt_SetUnimodularApplicable(Loop* loop, int32_t value);
void Hopt_InvalidateUnimodularApplicable(Loop* loop);
/* Storing 1 also marks every loop inside. */
void Hopt_SetLoopOptSuppressed(Loop* loop, int32_t value);
/* The loop or one inside it says NO- for APPROX, DISBRACKET, DIVMOVE or
 * EXPMOVE. */
bool Hopt_NestForbidsReordering(const Loop* nest);
/* What a transformation of the nest makes stale. */
void Hopt_ResetLoopNestInfo(Loop* loop);
/* Hopt_ResetLoopNestInfo on every non-dummy loop of the tree, inner first. */
void Hopt_ResetAllLoopNestInfo(Loop* loop);

/* --- directives of a nest ---------------------------------------------------- */
/* The first loop in pre-order whose directive record gives the directive
 * (whatever its value), or null. */
Loop* Hopt_FindRerollDirectiveLoop(const Loop* nest);
Loop* Hopt_FindDistributeDirectiveLoop(const Loop* nest);
Loop* Hopt_FindInterchangeDirectiveLoop(const Loop* nest);
/* For the loop and every loop below it that has a directive record: the
 * INTERCHANGE directive becomes given with the value (its pattern dropped for
 * 0), and its nest level is element c - d + 1 of the levels, c their count and
 * d the loop's nest depth.  Fewer levels than a loop's depth is an internal
 * error. */
void Hopt_SetNestInterchangeDirective(Loop* nest, int32_t value, const IntVector* levels);
/* Value, given, pattern and nest level of INTERCHANGE all 0 across the nest. */
void Hopt_ClearNestInterchangeDirective(Loop* nest);

/* --- dependence vectors of a nest ------------------------------------------------- */
struct DEP_Vector_Set;
struct ILNode;
struct Object;
enum { DEP_PRECISION_NONE = 0, DEP_PRECISION_EXACT = 1, DEP_PRECISION_APPROXIMATE = 2 };
/* The nest's dependence vector set: the cached one; else one derived from
 * the nearest enclosing nest that has one (its vectors that admit distance 0
 * at every outer level, the outer levels dropped); else the array data flow's
 * set of the loop, exact.  Null when there are no vectors to be had. */
DEP_Vector_Set* Hopt_GetNestDepVectorSet(Loop* loop);
/* Frees the sets of the whole chain, then stores the set (its precision as
 * it was). */
void Hopt_SetNestDepVectorSet(Loop* loop, DEP_Vector_Set* set);
/* For the loop, its ancestors and its chain of first inner loops: a computed
 * set is freed and its precision cleared. */
void Hopt_FreeNestDepVectorSets(Loop* loop);
int32_t Hopt_GetDepVectorPrecision(const Loop* loop);
/* Approximate needs a stored set (an internal error otherwise); an
 * approximate set without vectors is stored as exact. */
void Hopt_SetDepVectorPrecision(Loop* loop, int32_t precision);
/* No vector that an outer level (before from) leaves uncarried has a
 * negative lower bound at a level from..to; the reduction scalars of the
 * innermost loop are left out of the vectors. */
bool Hopt_IsFullyPermutableBand(Loop* nest, int32_t from, int32_t to);
/* The nest's uniformly generated reference sets, computed on first request
 * and kept until the nest changes. */
struct UniformSet;
UniformSet* Hopt_GetUniformSets(Loop* loop);
/* Frees the uniform sets of the loop, its ancestors and the whole outermost
 * nest. */
void Hopt_FreeUniformSets(Loop* loop);

/* --- references the dependence vectors leave out --------------------------------- */
/* Puts a statement tree in the excluded set (made on first use). */
void Hopt_AddExcludedStmt(const ILNode* statement);
void Hopt_DestroyExcludedStmtSet(void);
void Hopt_DestroyReductionObjectSet(void);
/* Puts the scalars that only accumulate in the innermost loop of the nest
 * (or of both nests) into the reduction set. */
void Hopt_CollectReductionObjects(Loop* nest);
void Hopt_CollectReductionObjectsOfPair(Loop* nest1, Loop* nest2);
/* The Object is only accumulated in the nest's innermost loop ("x = x op e"
 * and nothing else there) and not referenced in the loops above it. */
bool Hopt_IsAccumulatorOfNest(const Object* object, Loop* nest);
/* The use of the accumulator in "x = x + e", "x = e + x", "x = x - e",
 * "x = x * e", "x = e * x", or null. */
ILNode* Hopt_GetAccumulatorOperand(const ILNode* statement);

/* The blocks of the loop's nest: its own, then its inner loops' (depth
 * first). */
void Hopt_NestBBlocks(const Loop* loop, std::vector<BBlock*>* out);
/* After the loop's shape changed: it is no longer perfectly nested in its
 * parent, and the parent (unless the scope's root) drops its nest's
 * reference and dependence sets and its subscript and unimodular marks. */
void Hopt_ForgetNestShapeInParent(Loop* loop);

#endif
