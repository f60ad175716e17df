/*
 * Restrictions on what the middle-level optimizer may change.
 */
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/calculate.h"
#include "hopt/hopt_services.h"

namespace {

bool unoptimizable_leaf(const ILNode* n)
{
    if (Hopt_IsOptVarNode(n))
        return RP(n) && RP(n)->Object && RP(n)->Object->AnalysisLevel == UNOPTIMIZABLE;
    const int32_t k = IL_Kind(n);
    if (k == IL_ID || k == IL_LIL_ID)
        return (IL_GetNodeType(n).TypeCode & TYPECODE_IS_VOLATILE) != 0;
    return false;
}

} // namespace

bool TreeHasUnoptimizableRef(const ILNode* tree)
{
    if (!tree)
        return false;
    switch (IL_Shape(tree)) {
    case IL_SHAPE_LEAF:
        return unoptimizable_leaf(tree);
    case IL_SHAPE_UNARY:
        return TreeHasUnoptimizableRef(IL_Op(tree, 1));
    case IL_SHAPE_BINARY:
        return TreeHasUnoptimizableRef(IL_Op(tree, 1)) || TreeHasUnoptimizableRef(IL_Op(tree, 2));
    case IL_SHAPE_TERNARY:
        return TreeHasUnoptimizableRef(IL_Op(tree, 1)) || TreeHasUnoptimizableRef(IL_Op(tree, 2)) ||
               TreeHasUnoptimizableRef(IL_Op(tree, 3));
    case IL_SHAPE_LIST:
        for (const ILNode* e = IL_ListFirst(tree); e; e = IL_NextElement(e))
            if (TreeHasUnoptimizableRef(e))
                return true;
        return false;
    default:
        return true; /* a node of no known shape is left alone */
    }
}
