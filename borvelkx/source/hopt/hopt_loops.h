/*
 * The loop optimizer's record of a loop and the loop questions that the
 * low-level passes ask of it: how many blocks a loop nest holds, its first
 * exit edge and its back edges, and the loop that encloses all of its back
 * edges.
 */
#ifndef BORVELKX_HOPT_HOPT_LOOPS_H
#define BORVELKX_HOPT_HOPT_LOOPS_H

#include <cstdint>

struct EdgeListNode;
struct Loop;

/* What the loop optimizer keeps of a loop (the record a Loop's
 * ExtendedLoopHopt points to; the control flow allocates it zeroed). */
struct ExtendedLoopHopt {
    /* nonzero once shuffle-type loop unrolling was applied to the loop */
    int32_t ShuffleUnrollApplied;
};

/* The loop's record, or null when the loop has none. */
ExtendedLoopHopt* Hopt_ExtendedLoop(const Loop* loop);
/* The blocks of the loop and of every loop inside it. */
int32_t Hopt_CountBBlocksInLoopNest(const Loop* loop);
/* The first entry of the loop's exit-edge list (first: the target, second:
 * the source block), or null. */
EdgeListNode* Hopt_GetFirstExitEdge(const Loop* loop);
/* The loop's back-edge list (first: the header end, second: the latch). */
EdgeListNode* Hopt_GetLoopBackEdge(const Loop* loop);
/* The innermost loop enclosing the loop's parent whose blocks (its own and
 * its inner loops') hold the sources of all of the loop's back edges; null
 * for a loop without parent. */
Loop* Hopt_GetOuterLoopCoveringBackEdges(const Loop* loop);

#endif
