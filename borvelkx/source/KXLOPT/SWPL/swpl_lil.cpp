/*
 * LIL builders of the software pipeliner shared with the low-level passes.
 * An assignment made here is bare: the caller places it and registers its
 * references; only the destination's reference kind is set, since a leaf
 * taken from elsewhere may still say USE.
 */
#include "KXLOPT/SWPL/swpl_lil.h"

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"

namespace {

void make_define(ILNode* leaf)
{
    if (leaf && Dflow_IsRefNode(leaf) && RP(leaf))
        Set_RefPoint_Kind(leaf, REF_DEFINE);
}

} // namespace

int32_t SwplLil_IsVariableLeaf(const ILNode* leaf)
{
    if (!leaf)
        return 0;
    switch (IL_Kind(leaf)) {
    case IL_LIL_ID:
    case IL_LIL_TEMP:
    case IL_LIL_OPT_ID:
    case IL_LIL_OPT_TEMP:
    case IL_OPT_REG:
        return 1;
    default:
        return 0;
    }
}

ILNode* SwplLil_MakeAssign(ILNode* destination, ILNode* source)
{
    if (!destination || !source)
        LogicalError(__FILE__, __LINE__, 1, "SwplLil_MakeAssign: node is null.", nullptr);
    ILNode* a = IL_NewNode(IL_LIL_ASSIGN);
    IL_SetOp(a, 1, destination);
    IL_SetParent(destination, a);
    IL_SetOp(a, 2, source);
    IL_SetParent(source, a);
    if (IL_Kind(destination) == IL_PAIR) {
        for (ILNode* e = IL_ListFirst(destination); e; e = IL_NextElement(e))
            make_define(e);
    } else {
        make_define(destination);
    }
    return a;
}
