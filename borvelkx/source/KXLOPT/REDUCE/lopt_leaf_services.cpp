/*
 * Leaf services of the low-level passes.
 */
#include "KXLOPT/REDUCE/lopt_leaf_services.h"

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMBINE/loptcom.h"
#include "MD/md_lil_fields.h"

namespace {
constexpr int32_t REG_R0 = 1, REG_R15 = 16;
}

bool LoptIsPlainGeneralRegister(const ILNode* leaf)
{
    if (!leaf || IL_Kind(leaf) != IL_OPT_REG || !RP(leaf))
        return false;
    const int32_t r = Lil_OptRegNo(leaf);
    return r > REG_R0 && r < REG_R15 && Lil_OptRegPart(leaf) == DFLOW_WHOLE_REGISTER && !LoptHasHiddenReferences(leaf);
}

int32_t replaceOperandInStmt(ILNode* old_leaf, ILNode* new_leaf)
{
    if (!LoptIsPlainGeneralRegister(old_leaf) || !LoptIsPlainGeneralRegister(new_leaf))
        return 0;
    ILNode* head = IL_GetStmtHead(old_leaf);
    ILNode* parent = IL_ParentThroughLinks(old_leaf);
    if (!head || !parent || isCombineStmt(old_leaf))
        return 0;
    const ILNode* stmt = IL_Op(head, 1);
    if (!stmt || (IL_Kind(stmt) != IL_LIL_ASSIGN && IL_Kind(stmt) != IL_CONDITIONAL))
        return 0;
    switch (IL_Kind(parent)) {
    case IL_PAIR:
    case IL_ARG_REG:
    case IL_LIL_RETURN:
    case IL_MACHINE_CALL:
    case IL_MACHINE_CODE:
    case IL_SYS_CODE:
    case IL_BRANCH_TABLE:
    case IL_LIL_DSP:
    case IL_BIT_OP:
        return 0;
    default:
        return 1;
    }
}
