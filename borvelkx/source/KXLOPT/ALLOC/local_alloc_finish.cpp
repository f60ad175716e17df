/*
 * The clean-ups after the layered local allocation has put its registers in
 * the LIL: every register copy gets the copy operation its two registers
 * need (a copy to or from a special register is a SPECIAL_COPY, one between
 * two ordinary registers an INT_COPY), copies that became a register into
 * itself go, and so do the loads that a shared chain made redundant.
 */
#include <vector>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/local_alloc_layer.h"
#include "KXLOPT/ALLOC/ra_rewrite.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLOPT/ALLOC/register_table.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "MD/md_reg_query.h"

namespace {

bool is_register(const ILNode* n) { return n && (IL_Kind(n) == IL_REG || IL_Kind(n) == IL_OPT_REG); }

bool is_special(const ILNode* n)
{
    int32_t reg = -1, id = 0;
    if (!is_register(n) || !raRegOfAnyLeaf(n, &reg, &id))
        return false;
    const int32_t code = lilGetNodeRegister(n);
    if (code == RA_CODE_SR || code == RA_CODE_MACH || code == RA_CODE_MACL || code == RA_CODE_FPSCR ||
        code == RA_CODE_FPUL || code == RA_CODE_TBR || code == 92 /* DSR */)
        return true;
    return (RegTable[regTableIndex(reg, id)].attribute & 0x190u) != 0;
}

bool same_register(const ILNode* a, const ILNode* b)
{
    int32_t ra = -1, ia = 0, rb = -1, ib = 0;
    return is_register(a) && is_register(b) && raRegOfAnyLeaf(a, &ra, &ia) && raRegOfAnyLeaf(b, &rb, &ib) && ra == rb &&
           ia == ib;
}

void replace_source(ILNode* source, int32_t kind)
{
    ILNode* copy = IL_NewNode(kind);
    const TypePair t = IL_GetNodeType(source);
    IL_SetNodeType(copy, t.Attribute, t.TypeCode);
    IL_MoveOperandsAndReplace(source, copy);
    if (Analyze_RefPointsActive)
        Register_RefPoints_Of_Tree(copy);
}

/* true when the statement went */
bool fix_copy(ILNode* stmt)
{
    if (IL_Kind(stmt) != IL_LIL_ASSIGN)
        return false;
    ILNode* target = IL_Op(stmt, 1);
    ILNode* source = IL_Op(stmt, 2);
    if (!target || !source)
        return false;
    const int32_t k = IL_Kind(source);
    if (k != IL_INT_COPY && k != IL_SPECIAL_COPY && k != IL_LOAD_CONSTANT)
        return false;
    ILNode* operand = IL_Op(source, 1);
    if (operand && IL_Kind(operand) == IL_PAIR)
        operand = IL_ListFirst(operand);
    if (IL_Kind(target) == IL_PAIR) {
        if (k == IL_INT_COPY)
            replace_source(source, IL_SPECIAL_COPY);
        return false;
    }
    if ((k == IL_INT_COPY || k == IL_LOAD_CONSTANT) && same_register(target, operand) &&
        !isSplitCombineStmt(stmt)) {
        BBlock_DeleteStmt(stmt, 1);
        return true;
    }
    if (k == IL_INT_COPY && (is_special(target) || is_special(operand)))
        replace_source(source, IL_SPECIAL_COPY);
    else if (k == IL_SPECIAL_COPY && is_register(target) && is_register(operand) && !is_special(target) &&
             !is_special(operand)) {
        int32_t rt = -1, it = 0, ro = -1, io = 0;
        raRegOfAnyLeaf(target, &rt, &it);
        raRegOfAnyLeaf(operand, &ro, &io);
        const uint16_t ordinary = MD_ATTR_GENERAL;
        if ((RegTable[regTableIndex(rt, it)].attribute & ordinary) && (RegTable[regTableIndex(ro, io)].attribute & ordinary))
            replace_source(source, IL_INT_COPY);
    }
    return false;
}

} // namespace

void laFixCopyKindsOfFunction(void)
{
    for (BBlock* b = current_function ? current_function->FirstBBlock : nullptr; b; b = b->Sequence) {
        if (!b->Stmt || IL_Kind(b->Stmt) != IL_LIL_STMT_LIST)
            continue;
        for (ILNode* head = IL_ListFirst(b->Stmt); head;) {
            ILNode* next = IL_NextElement(head);
            if (ILNode* s = IL_Op(head, 1))
                fix_copy(s);
            head = next;
        }
    }
}

void deleteSharedLoads(const std::vector<ILNode*>& leaves)
{
    for (ILNode* leaf : leaves) {
        ILNode* head = IL_GetStmtHead(leaf);
        if (head && IL_Op(head, 1))
            BBlock_DeleteStmt(IL_Op(head, 1), 1);
    }
}
