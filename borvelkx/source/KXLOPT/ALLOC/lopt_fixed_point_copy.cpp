/*
 * Fixed-point copies for the low-level passes that replace a value by a copy
 * of a register holding it.
 */
#include "KXLOPT/ALLOC/lopt_fixed_point_copy.h"

#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/ra_walk.h"

ILNode* makeFixedPointCopyStmt(ILNode* destination, ILNode* source)
{
    return makeDspCopy(destination, source, IL_GetNodeType(destination));
}
