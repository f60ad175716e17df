/*
 * Traversal orders of the call graph: the depth-first list from the root (in
 * reverse post-order, the root first) and the numbering built on it.
 */
#include "BackMain/logical_error.h"
#include "IP_FRAME/fw_common.h"

namespace {

// Post-order with each node pushed at the head, so a caller precedes its callees except along a
// cycle. If the root calls A and then B, the pushes are A, B, root, and the list reads root, B, A.
void walk(CG_Node* n)
{
    // Marked before the recursion, so that a recursive call in the graph ends here instead of
    // descending without end.
    n->flags |= CGN_VISITED;
    for (FW_Cell* c = n->callee_edges; c; c = c->next) {
        CG_Node* callee = static_cast<CGEdge*>(c->value)->callee;
        if (!(callee->flags & CGN_VISITED))
            walk(callee);
    }
    if (n->extra_succ && !(n->extra_succ->flags & CGN_VISITED))
        walk(n->extra_succ);
    /* pushed at the head */
    n->cg_dfn_prev = nullptr;
    n->cg_dfn_next = FW_COMMON_PART.dfn_head;
    if (FW_COMMON_PART.dfn_head)
        FW_COMMON_PART.dfn_head->cg_dfn_prev = n;
    else
        FW_COMMON_PART.dfn_tail = n;
    FW_COMMON_PART.dfn_head = n;
}

} // namespace

void FW_Reset_CGNode_Traversal(void)
{
    FW_COMMON_PART.dfn_head = FW_COMMON_PART.dfn_tail = nullptr;
    CG_Node* root = FW_COMMON_PART.cg_root;
    for (CG_Node* n = FW_COMMON_PART.first_node; n; n = n->next_all) {
        // A procedure or clone without callers gets a temporary edge from the root; the walk
        // starts at the root alone and would not reach it otherwise.
        if (root && n != root && !n->is_main && (n->type == OPT_PROC || n->clone_info) && !n->caller_edges)
            FW_AddEdge(root, n)->flags |= CGE_ROOT_TEMPORARY;
        n->num_next = n->num_prev = nullptr;
        n->cg_dfn_next = n->cg_dfn_prev = nullptr;
        n->flags &= ~CGN_VISITED;
    }
    if (root)
        walk(root);
    FW_COMMON_PART.cg_modified = 0;
}

void FW_Reset_Traversal_If_Allowed(void)
{
    if (!FW_COMMON_PART.suppress_reset)
        FW_Reset_CGNode_Traversal();
}

CG_Node* FW_Number_CGNodes(int with_entries)
{
    CG_Node* last = nullptr;
    int32_t dfn = 0;
    for (CG_Node* n = FW_COMMON_PART.cg_root; n; n = n->cg_dfn_next) {
        // A skipped entry node takes no number and keeps its old dfn, so the numbers given run 1,
        // 2, 3 without gaps.
        if ((n->flags & CGN_ENTRY) && !with_entries)
            continue;
        n->dfn = ++dfn;
        n->num_prev = last;
        n->num_next = nullptr;
        if (last)
            last->num_next = n;
        last = n;
    }
    FW_COMMON_PART.last_numbered = last;
    FW_COMMON_PART.numbered = 1;
    return last;
}

CG_Node* FW_Get_CGRoot(void) { return FW_COMMON_PART.cg_root; }

CG_Node* FW_Last_DFN_Node(void)
{
    // After numbering an empty list last_numbered is null, and that is reported in the same way.
    if (!FW_COMMON_PART.numbered || !FW_COMMON_PART.last_numbered)
        LogicalError("IP_FRAME/fw_traverse", __LINE__, 1, "Error!! Sort in DFN has not yet been performed.", nullptr);
    return FW_COMMON_PART.last_numbered;
}
