/*
 * Block questions and edits of the branch passes: whether a block ends in a
 * branch and which compare-and-branch ends it, its fall-through or edge
 * successors, whether a block may be optimized at all, and appending a copy
 * of a successor block to its predecessor.
 */
#ifndef BORVELKX_KXLOPT_BRANCH_LOPTBRANCH_H
#define BORVELKX_KXLOPT_BRANCH_LOPTBRANCH_H

#include <cstdint>

struct BBlock;
struct ILNode;

/* Appends a copy of succ's statements to pred, which takes over succ's
 * edges (and its epilogue kind); with reg the copies' references are
 * registered.  1 when succ lost its last predecessor and was deleted (its
 * labels move to pred), 0 when it stays. */
int32_t mergeOrCopyBBlock(BBlock* pred, BBlock* succ, int32_t reg);
/* Every label definition of src moves to dst; 0 when src has none. */
int32_t moveBBlockLabel(BBlock* dst, BBlock* src);
/* dst gets an edge of the same kind and probability to each successor of
 * src, in order. */
void bblockAllSuccListCopy(BBlock* dst, BBlock* src);
/* The block's last statement (or an element of its COMBINE) branches. */
int32_t lastStmtIsBranch(const BBlock* b);
int32_t nodeIsBranch(const ILNode* n);
int32_t numOfStmtInBB(const BBlock* b);
/* The CONDITIONAL that ends a two-way block, or null. */
ILNode* getConditionalNode(const BBlock* b);
/* The target of the block's first successor edge of that kind, or null. */
BBlock* getBranchBBlock(const BBlock* b, int32_t edge_kind);
/* The only successor of a block that falls through to it, or null. */
BBlock* getUniqSuccBBlock(const BBlock* b);
/* An ordinary, prologue, epilogue or loop block that is neither the entry
 * nor an exit of its scope. */
int32_t isOptimizableBBlock(const BBlock* b);
/* The Objects the block references go on the re-analysis chain. */
void registerBBlockToReanalyze(BBlock* b);

#endif
