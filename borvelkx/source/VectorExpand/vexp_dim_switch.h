/*
 * The multi-way branch on a DIM argument known only at run time, shared by
 * the shapes and the expansions of the intrinsics that take one.
 */
#ifndef BORVELKX_VECTOREXPAND_VEXP_DIM_SWITCH_H
#define BORVELKX_VECTOREXPAND_VEXP_DIM_SWITCH_H

#include <cstdint>

struct BBlock;
struct ILNode;

/* Turns the SWITCH and the statements after it (cases[0..n-1], the default,
 * the join, all in one block in this order) into a branch on the DIM value:
 * value v runs cases[n - v].  The default goes on to default_exit, or to the
 * join when that is null. */
void VectorExpand_BuildDimSwitch(ILNode* switch_stmt, ILNode* const* cases, int32_t n, ILNode* default_stmt,
                                 ILNode* join, BBlock* default_exit);
/* The default of a DIM switch: the report of a DIM outside 1 ... rank. */
ILNode* VectorExpand_DimOutOfRange(const ILNode* dim);

#endif
