/*
 * Tree surgery for rewrite rules: one order of the node manager's calls for
 * building an operation over parts of a tree and putting it in a node's place.
 */
#include "IL_Tree/il_rewrite.h"

void IL_SetOperand(ILNode* parent, int i, ILNode* child)
{
    IL_SetOp(parent, i, child);
    if (child)
        IL_SetParent(child, parent);
}

void IL_CopyNodeType(ILNode* to, const ILNode* from)
{
    const TypePair t = IL_GetNodeType(from);
    IL_SetNodeType(to, t.Attribute, t.TypeCode);
}

ILNode* IL_NewOperationLike(int32_t kind, const ILNode* type_of, ILNode* op1, ILNode* op2)
{
    ILNode* n = IL_NewNode(kind);
    IL_CopyNodeType(n, type_of);
    if (op1)
        IL_DetachNode(op1);
    if (op2)
        IL_DetachNode(op2);
    if (op1)
        IL_SetOperand(n, 1, op1);
    if (op2)
        IL_SetOperand(n, 2, op2);
    return n;
}

ILNode* IL_ReplaceNode(ILNode* old, ILNode* by)
{
    if (IL_Parent(by))
        IL_DetachNode(by);
    if (IL_Parent(old))
        IL_SwapNodes(old, by);
    IL_FreeTree(old);
    return by;
}
