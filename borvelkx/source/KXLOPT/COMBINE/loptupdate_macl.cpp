/*
 * Pre-decrement MACL store: t = MACL copied out only to be stored with a
 * pre-decrement store (@-Rn, an update combination of the step by -4 and a
 * 4-byte store at offset 0) loses the copy; MACL itself becomes the stored
 * operand, so that the code generator emits STS.L MACL,@-Rn.
 */
#include <cstdint>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_message.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMBINE/loptupdate.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/COMMON/lopt_stmt_utils.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

// Looks for a copy of MACL into a variable whose value goes into a 4-byte pre-decrement store
// later in the same block, and stores MACL directly instead. PreDecrement_MACL walks the blocks
// and hands each statement to makePreDecrementMaclStore, which follows the def-use chain from the
// copy to the combination and has predecrement_store check its shape. The update combinations must
// already exist, since nothing here creates them. Changed trees are registered, and the walk
// refreshes the flow records before the next statement is examined.
int32_t makePreDecrementMaclStore(ILNode* stmt, ILNode** next);

namespace {

constexpr int32_t COMBINE_UPDATE = 7;
constexpr int32_t LIL_MACL = 20;

bool immediate_of(const ILNode* c, int32_t value)
{
    int32_t v = 0;
    return c && IL_Kind(c) == IL_IMMEDIATE && isIntConstOrImmediate(c, &v) && v == value;
}

/* The step p = p + (-4) of a pre-decrement and the 4-byte store at offset
 * 0 after it: the store's assignment, or null. */
ILNode* predecrement_store(ILNode* C, ILNode** base)
{
    if (!C || IL_Kind(C) != IL_COMBINE || Lil_GetField(C, LF_CombineType) != COMBINE_UPDATE)
        return nullptr;
    ILNode* step = IL_ListFirst(C);
    ILNode* st = IL_ListLast(C);
    if (!step || !st || step == st || IL_Kind(step) != IL_LIL_ASSIGN || IL_Kind(st) != IL_LIL_ASSIGN)
        return nullptr;
    ILNode* add = IL_Op(step, 2);
    // Matching an INT_ADD of -4 is enough, because insertUpdateStmt rewrites b = b - 4 into this
    // form.
    if (!add || IL_Kind(add) != IL_INT_ADD || !immediate_of(IL_Op(add, 2), -4))
        return nullptr;
    ILNode* store = IL_Op(st, 1);
    if (!store || IL_Kind(store) != IL_STORE || LoptAccessSize(store) != 4 || !immediate_of(IL_Op(store, 2), 0))
        return nullptr;
    *base = IL_Op(store, 1);
    return st;
}

} // namespace

int32_t makePreDecrementMaclStore(ILNode* S, ILNode** next)
{
    *next = IL_NextStmt(S);
    if (IL_Kind(S) != IL_LIL_ASSIGN || isCombineStmt(S))
        return 0;
    ILNode* t = IL_Op(S, 1);
    ILNode* copy = IL_Op(S, 2);
    if (!t || !copy || IL_Kind(copy) != IL_SPECIAL_COPY || !IL_IsLilRefLeaf(t) || !isRefPoint(t))
        return 0;
    ILNode* m = IL_Op(copy, 1);
    if (!m || !IL_IsLilRefLeaf(m) || !isRefPoint(m) || setRequiredRegNo(m, 0, 0) != LIL_MACL)
        return 0;
    if (!isRefPointOfKind3(t))
        return 0;
    ILNode* U = nullptr;
    // The link is asked from both ends: t must lead to U and U back to t. Another definition
    // reaching U would mean that the stored value is not always MACL.
    if (!Get_Flow_Dep_Chain_Rev(t, &U) || !U || RP_Type(RP(U)) != TRUE_REF)
        return 0;
    ILNode* back = nullptr;
    if (!Get_Flow_Dep_Chain(U, &back) || back != t)
        return 0;
    ILNode* head = IL_GetStmtHead(U);
    ILNode* C = head ? IL_Op(head, 1) : nullptr;
    if (!C || IL_GetBBlockOfNode(C) != IL_GetBBlockOfNode(S) || !CflowIsStmtBefore(S, C))
        return 0;
    ILNode* base = nullptr;
    ILNode* st = predecrement_store(C, &base);
    // U must be the stored value itself, not a use in the address, and t must not be the base
    // register.
    if (!st || IL_Op(st, 2) != U || !base || (IL_IsLilRefLeaf(base) && isSameVariable(base, U)))
        return 0;
    // MACL is now read at the store instead of at the copy, so it must not be redefined on the
    // way. When the combination follows directly there is nothing to ask about.
    if (IL_NextStmt(S) != C && Def_Exists_Between_Nodes(RP(m)->Object, IL_NextStmt(S), U))
        return 0;
    // The MACL leaf is moved, not copied: it leaves S, takes the place of U, and U is freed.
    ILNode* moved = IL_DetachNode(m);
    IL_SwapNodes(U, moved);
    IL_FreeTree(IL_DetachNode(U));
    Register_RefPoints_Of_Tree(C);
    registerTreeToReanalyze(C);
    // S has to be registered while it still exists, so that the variable it defined is analysed
    // again.
    registerTreeToReanalyze(S);
    BBlock_DeleteStmt(IL_GetStmtHead(S), 1);
    if (opt_back_logical_message)
        LogicalMsg_FormatLine("プリデクリメント付MACLストア化を行なう", "KXC", "9.01", "06.33", "01", "lopt", 1);
    return 1;
}

void PreDecrement_MACL(void)
{
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        if (!b->Stmt || IL_Kind(b->Stmt) != IL_LIL_STMT_LIST || !IL_ListFirst(b->Stmt))
            continue;
        for (ILNode* s = IL_Op(IL_ListFirst(b->Stmt), 1); s;) {
            ILNode* next = nullptr;
            if (makePreDecrementMaclStore(s, &next))
                Reanalyze_Registered_Objects();
            s = next;
        }
    }
}
