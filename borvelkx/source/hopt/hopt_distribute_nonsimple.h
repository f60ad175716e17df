/*
 * Distribution of loops whose body holds IF structures: the innermost loop
 * is cut into consecutive loops so that no body issues more floating-point
 * preloads than the target keeps in flight.  The body is read as a row of
 * elements, a plain statement or a whole IF region (the block ending in the
 * two-way branch and every block up to its join); cuts fall only in front of
 * statements, so a region always stays in one loop.  A body guarded as a
 * whole by one test is read inside the guard, and every loop of the split
 * keeps the test.
 */
#ifndef BORVELKX_HOPT_HOPT_DISTRIBUTE_NONSIMPLE_H
#define BORVELKX_HOPT_HOPT_DISTRIBUTE_NONSIMPLE_H

#include <cstdint>
#include <vector>

struct BBlock;
struct ILNode;
struct Loop;
struct Object;

/* One element of the body in running order: a statement (join null), or
 * the region that the branch stmt at the end of block starts, its blocks up
 * to join. */
struct NonSimpleElement {
    ILNode* stmt = nullptr;
    BBlock* block = nullptr;
    BBlock* join = nullptr;
    std::vector<BBlock*> region;
};

/* The expressions a piece has already counted, at most max_preload - 1. */
struct PiecePreloads {
    std::vector<const ILNode*> seen;
};

/* The floating-point elements the tree reads that the piece has not yet
 * counted: 1 for a real, 2 for a complex element. */
int32_t Hopt_CountPiecePreloads(const ILNode* tree, PiecePreloads* table);
/* The join of the region that the two-way block starts: its immediate
 * post-dominator, when that lies in the loop, the block dominates it and
 * every block between has its predecessors inside; else null. */
BBlock* Hopt_FindRegionJoin(BBlock* block, const Loop* loop, std::vector<BBlock*>* region);
/* The loop's body from its first block to the update, as elements; false
 * when the body is not a chain of single-entry single-exit regions.  With
 * within_guard, a guarded body (Hopt_GuardedBodyStart) is read from where
 * its guarded statements start, the guard staying in front of them. */
bool Hopt_GetNonSimpleElements(const Loop* loop, std::vector<NonSimpleElement>* out, bool within_guard = false);
/* Where the statements of a guarded body start: the body's first block
 * holds only a two-way branch, one of whose targets is the latch, which
 * holds only the update; the other target.  Null for any other body. */
BBlock* Hopt_GuardedBodyStart(const Loop* loop);
/* A guarded body may be split when the guard reads nothing the body
 * writes (objects that may alias each other counting as one). */
bool Hopt_GuardReadsNoneWritten(const std::vector<const Object*>& reads, const std::vector<const Object*>& writes);
bool Hopt_IsNonSimpleDistributionCandidate(Loop* loop);
/* The statements an element holds in block order: the statement, or the
 * region's branch and then every statement of its blocks. */
std::vector<ILNode*> Hopt_NonSimpleElementStmts(const NonSimpleElement& e);
/* Takes the element out of its loop: the statement, or the region's blocks
 * (its branch block then falls into the join). */
void Hopt_DropNonSimpleElement(const NonSimpleElement& e);
/* The loop and the count - 1 copies that follow it, in running order. */
std::vector<Loop*> Hopt_LoopsInRunningOrder(Loop* d, size_t count);
/* No call and no reference the optimizer may not move (volatile ones). */
bool Hopt_IsNonSimpleStmtPlain(const ILNode* s);
/* 1 when the loop was split; else 1 when statements were divided, 0 when
 * nothing changed. */
int Hopt_DistributeNonSimpleLoop(Loop* nest);

#endif
