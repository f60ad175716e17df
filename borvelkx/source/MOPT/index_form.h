/*
 * The index-form rewrites of a scope: one node at a time (the walk callbacks)
 * and the number of nodes the last merge or unmerge changed.
 */
#ifndef BORVELKX_MOPT_INDEX_FORM_H
#define BORVELKX_MOPT_INDEX_FORM_H

#include <cstdint>

struct ILNode;

extern uint64_t indexRewriteCount;

/* An index form whose packing only its own shape shows (a boundary of 1 on
 * an element wider than a byte, a packed array's name): rewritten, it would
 * be accessed as aligned. */
bool IsPackedIndexAccess(const ILNode* node);
/* A BYTE_INDEX or SCALE_INDEX becomes an INDIRECT through base + index. */
void changeIndexToIndirect(ILNode* node);
/* The index moves into an ADD on the base (scaled for a SCALE_INDEX). */
void mergeIndexOperands(ILNode* node);
/* The reverse of the merge, where the addend is the scaled index or a
 * constant the scale divides. */
void unmergeIndexOperands(ILNode* node);

#endif
