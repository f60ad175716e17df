/*
 * Unnecessary load and store deletion on the data flow's reference lists of
 * the memory Objects, and its questions about two accesses of one block.
 */
#ifndef BORVELKX_KXLOPT_PEEPHOLE_LOPTMEM_H
#define BORVELKX_KXLOPT_PEEPHOLE_LOPTMEM_H

#include <cstdint>
#include <vector>

struct ILNode;
struct RefBlock;

/* Both LOADs or STOREs access one place with one shape. */
int32_t memoryHasSameData(const ILNode* p, const ILNode* q);
/* The leaf's variable is defined in the leaf's own statement (or the leaf
 * cannot be analysed). */
int32_t defExistInStmt(const ILNode* leaf);
/* Leaf b (later in the same block) denotes the value that leaf a does. */
int32_t isSameValueInBBlock(const ILNode* a, const ILNode* b);
/* Gives a LIL_OPT_ID or LIL_OPT_TEMP copy the software-pipelining slide
 * fields of the leaf it copies (an internal error for another kind). */
void copySwplInfo(ILNode* made, const ILNode* old);
/* An integer load narrower than a register. */
int32_t isNarrowIntegerLoad(const ILNode* load);
/* A new assignment d := r, extended as d's load extends when that load is
 * narrow; null for a type neither integer nor floating. */
ILNode* makeCopyStmtForLoad(const ILNode* d, const ILNode* r);
/* One RefBlock of a memory Object: the memory nodes whose statements go and
 * the copies made are appended; 1 when anything is to change. */
int32_t deleteLoadStoreInRefBlock(RefBlock* rb, std::vector<ILNode*>& gone, std::vector<ILNode*>& created);

#endif
