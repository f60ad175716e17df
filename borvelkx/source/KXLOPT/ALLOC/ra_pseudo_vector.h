/*
 * Pseudo-vector values: the element references of a value in a
 * pseudo-vector loop, split from its plain ones before allocation, with the
 * copies that join the two at the loop's boundaries.
 */
#ifndef BORVELKX_KXLOPT_ALLOC_RA_PSEUDO_VECTOR_H
#define BORVELKX_KXLOPT_ALLOC_RA_PSEUDO_VECTOR_H

#include <cstdint>

#include "MEM/mem_mgr.h"

struct ILNode;

/* The element position of a LIL_OPT_ID or LIL_OPT_TEMP leaf; 0 for a plain
 * reference and every other node. */
int32_t raPseudoVectorPosition(const ILNode* leaf);
/* True for a node that holds no element: a plain leaf, a PAIR of plain
 * leaves, any other node. */
bool hasNoPseudoVectorElement(const ILNode* node);
/* Splits a pseudo-vector value; the work list lives in the section. */
void RA_SplitPseudoVector(int32_t var_no, MemSection* work);

#endif
