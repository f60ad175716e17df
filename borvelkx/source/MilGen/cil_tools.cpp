/*
 * Small edits of CIL trees shared by the modules of MIL generation.
 */
#include "MilGen/mil_walk.h"

HashTable* MilGen_FuncHash;

// The parent is read before the swap because the caller still needs it for the new node. The old
// node ends up a root without a parent, still owned by the caller, who frees it or hangs it
// elsewhere.
void MilGen_Replace(CILNode* old_node, CILNode* new_node)
{
    CILNode* parent = CIL_Parent(old_node);
    CIL_ReplaceNode(old_node, new_node);
    if (new_node)
        CIL_SetParent(new_node, parent);
    CIL_SetParent(old_node, nullptr);
}

void MilGen_SetOperand(CILNode* parent, int i, CILNode* child)
{
    CIL_SetOp(parent, i, child);
    if (child)
        CIL_SetParent(child, parent);
}

void MilGen_FreeTree(CILNode* tree)
{
    // Post-order frees children before the node that links them.
    if (tree)
        CIL_WalkTreePostOrder(tree, CIL_FreeNode);
}

CILNode* MilGen_NewTyped(int32_t code, TypePair type)
{
    CILNode* n = CIL_NewNode(code);
    CIL_SetNodeType(n, type);
    return n;
}

const char* MilGen_SymbolName(const DictSymbol* s)
{
    return s && s->Ident ? s->Ident->text : "";
}

uint32_t& MilGen_FuncFlags(void) { return MilGen_W.curFunc->Flags1; }
