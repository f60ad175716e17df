/*
 * How a basic block is left and what it holds, as the loop optimizer and the
 * low-level branch passes ask it: the block at the end of its first successor
 * edge of a kind, the kind of its exit, the kind of the edge between two
 * blocks, the n-th statement from either end, and moving an edge to another
 * target.
 */
#ifndef BORVELKX_ANALYZE_LOOP_LOOP_EDGES_H
#define BORVELKX_ANALYZE_LOOP_LOOP_EDGES_H

#include <cstdint>

struct BBlock;
struct ILNode;

/* How a block ends, by its first successor edge: 1 falls through (an OTHER
 * edge), 2 a two-way branch, 3 a switch, 4 jumps unconditionally (UNCOND),
 * 5 has no successor.  Every caller, the allocator's block-end placement
 * included, reads these numbers through the names. */
enum HoptExitKind {
    HOPT_EXIT_OTHER = 1,
    HOPT_EXIT_BRANCH = 2, /* a TAKEN or NOT_TAKEN edge */
    HOPT_EXIT_SWITCH = 3,
    HOPT_EXIT_UNCOND = 4,
    HOPT_EXIT_NONE = 5
};

/* The block at the end of the first successor edge of that kind; a block
 * without one is an internal error. */
BBlock* Hopt_GetSuccOfEdgeKind(const BBlock* block, int32_t edge_kind);
/* Answered from the first successor edge whose kind is 0 to 4. */
int32_t Hopt_GetBBlockExitKind(const BBlock* block);
/* The kind of the first edge from -> to; no such edge is an internal error. */
int32_t Hopt_GetEdgeKindBetween(const BBlock* from, const BBlock* to);
/* The number of statements in the block's statement list. */
int32_t Hopt_CountStmtsInBBlock(const BBlock* block);
/* The place of a statement (the statement proper) in the block's list, from
 * 0; -1 when the block does not hold it. */
int32_t Hopt_StmtIndexInBBlock(const BBlock* block, const ILNode* statement);
/* The n-th statement (the statement proper, not its head) from the block's
 * last (1 = the last) or from its first (1 = the first); null when the block
 * has fewer than n statements or n is below 1. */
ILNode* Hopt_GetNthStmtFromEnd(const BBlock* block, int32_t n);
ILNode* Hopt_GetNthStmtFromStart(const BBlock* block, int32_t n);
/* The block's edge to old_target leads to new_target instead, keeping its
 * kind, probability and place in the successor list; a switch that ends the
 * block sends the cases of old_target's labels to new labels of new_target.
 * No edge to old_target is an internal error. */
void Hopt_RedirectEdge(BBlock* block, BBlock* old_target, BBlock* new_target);
/* Block a dominates block b (dominators recomputed first when stale). */
bool Hopt_Dominates(const BBlock* a, const BBlock* b);

#endif
