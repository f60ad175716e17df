/*
 * Assignments of calls of the array runtime's expandable routines become
 * inline MIL.  Built here: the bound, size and shape inquiries and LEN.
 */
#ifndef BORVELKX_VECTOREXPAND_VEXP_LIB_CALL_H
#define BORVELKX_VECTOREXPAND_VEXP_LIB_CALL_H

#include <cstdint>

struct ArrayDict;
struct ILNode;

/* VectorExpand_ExpandLibCall: vexp_handoff.h. */
void VectorExpand_ExpandLen(ILNode* stmt);
void VectorExpand_ExpandLBound(ILNode* stmt);
void VectorExpand_ExpandShape(ILNode* stmt);
void VectorExpand_ExpandSize(ILNode* stmt);
void VectorExpand_ExpandUBound(ILNode* stmt);
/* The element count of an array record: its constant, or the product of its extents. */
ILNode* VectorExpand_TotalSizeNode(const ArrayDict* type);
/* The upper bound of record d (1-based). */
ILNode* VectorExpand_UpperBoundNode(const ArrayDict* type, int32_t d);

#endif
