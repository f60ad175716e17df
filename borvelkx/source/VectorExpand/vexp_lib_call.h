/*
 * Assignments of calls of the array runtime's expandable routines become
 * inline MIL: the bound, size and shape inquiries, LEN, ASSOCIATED,
 * MERGE, TRANSFER, the products, the reductions and the transformational
 * intrinsics.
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
void VectorExpand_ExpandAssociated(ILNode* stmt);
void VectorExpand_ExpandMerge(ILNode* stmt);
void VectorExpand_ExpandTransfer(ILNode* stmt);
void VectorExpand_ExpandDotProduct(ILNode* stmt);
void VectorExpand_ExpandMatMul(ILNode* stmt);
/* Reductions: the assignment becomes an initialization and a loop nest that
 * accumulates (or searches) the elements; it is deleted. */
void VectorExpand_ExpandProduct(ILNode* stmt);
void VectorExpand_ExpandAll(ILNode* stmt);
void VectorExpand_ExpandAny(ILNode* stmt);
void VectorExpand_ExpandCount(ILNode* stmt);
void VectorExpand_ExpandMaxVal(ILNode* stmt);
void VectorExpand_ExpandMinVal(ILNode* stmt);
void VectorExpand_ExpandSum(ILNode* stmt);
void VectorExpand_ExpandMaxLoc(ILNode* stmt);
void VectorExpand_ExpandMinLoc(ILNode* stmt);
/* Shifts along the first declared dimension and TRANSPOSE, as loop nests over
 * the result. */
void VectorExpand_ExpandCShift(ILNode* stmt);
/* SPREAD along a constant DIM (a scalar source along any). */
void VectorExpand_ExpandSpread(ILNode* stmt);
void VectorExpand_ExpandEOShift(ILNode* stmt);
/* PACK, UNPACK and RESHAPE: counted positions in the result or the source. */
void VectorExpand_ExpandPack(ILNode* stmt);
void VectorExpand_ExpandUnpack(ILNode* stmt);
void VectorExpand_ExpandReshape(ILNode* stmt);
void VectorExpand_ExpandTranspose(ILNode* stmt);
/* The element count of an array record: its constant, or the product of its extents. */
ILNode* VectorExpand_TotalSizeNode(const ArrayDict* type);
/* The upper bound of record d (1-based). */
ILNode* VectorExpand_UpperBoundNode(const ArrayDict* type, int32_t d);

#endif
