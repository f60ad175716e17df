/*
 * Useless multiplication deletion after register allocation: a product of
 * two registers into MACL (MUL) or MACH:MACL (DMUL) that repeats one earlier
 * in the block, with neither operand nor the multiply-accumulate registers
 * changed between, goes and its readers read the earlier product.  When a
 * MUL is followed by a DMUL of the same operands the DMUL takes the MUL's
 * place: its MACL holds the same low word, so the MUL's readers keep their
 * value.
 */
#include <cstdint>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_message.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"
#include "KXLOPT/COMMON/lopt_stmt_utils.h"
#include "KXLOPT/PEEPHOLE/loptsameassign.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

namespace {

struct MacMultiply {
    ILNode* stmt = nullptr;
    ILNode* mach = nullptr; /* DMUL only */
    ILNode* macl = nullptr;
    ILNode* x = nullptr;
    ILNode* y = nullptr;
    int32_t attr = 0;
    bool dmul = false;
};

bool reg_leaf_of(ILNode* n, int32_t reg)
{
    return n && IL_IsLilRefLeaf(n) && isRefPoint(n) && setRequiredRegNo(n, 0, 0) == reg &&
           Lil_OptRegPart(n) == DFLOW_WHOLE_REGISTER;
}

/* The statement is MACL := x * y or (MACH, MACL) := x * y of two
 * registers, a plain product (no high-part or register-target form). */
bool matchMacMultiply(ILNode* s, MacMultiply* m)
{
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN || !IL_Op(s, 1) || !IL_Op(s, 2))
        return false;
    ILNode* mpy = IL_Op(s, 2);
    if (IL_Kind(mpy) != IL_INT_MPY || IL_Word32(mpy, 3) != 0)
        return false;
    ILNode* x = IL_Op(mpy, 1);
    ILNode* y = IL_Op(mpy, 2);
    if (!x || !y || !IL_IsLilRefLeaf(x) || !IL_IsLilRefLeaf(y) || !isRefPoint(x) || !isRefPoint(y))
        return false;
    ILNode* d = IL_Op(s, 1);
    *m = MacMultiply{};
    if (IL_Kind(d) == IL_PAIR) {
        if (IL_ListLength(d) != 2)
            return false;
        ILNode* hi = IL_ListFirst(d);
        ILNode* lo = IL_NextElement(hi);
        if (!reg_leaf_of(hi, KXREG_MACH) || !reg_leaf_of(lo, KXREG_MACL))
            return false;
        m->mach = hi;
        m->macl = lo;
        m->dmul = true;
    } else if (reg_leaf_of(d, KXREG_MACL)) {
        m->macl = d;
    } else {
        return false;
    }
    m->stmt = s;
    m->x = x;
    m->y = y;
    m->attr = loptAttrCodeOfNode(mpy);
    return true;
}

bool word_product(int32_t attr) { return attr == ATTR_SIGNED_INT_4 || attr == ATTR_UNSIGNED_INT_4; }

/* A call between the two may leave other values in the multiply-accumulate
 * registers whatever its register effects say. */
bool call_between(const ILNode* a, const ILNode* b)
{
    const ILNode* hb = IL_GetStmtHead(b);
    for (const ILNode* h = IL_NextElement(IL_GetStmtHead(a)); h && h != hb; h = IL_NextElement(h))
        if (treeHasMachineCall(IL_Op(h, 1)))
            return true;
    return false;
}

void report(bool first_dmul, bool second_dmul)
{
    if (!opt_back_logical_message)
        return;
    const char* text = first_dmul ? (second_dmul ? "DMUL + DMULに対して最適化" : "DMUL + MULに対して最適化")
                                  : (second_dmul ? "MUL + DMULに対して最適化" : "MUL + MULに対して最適化");
    LogicalMsg_FormatLine(text, "KXC", "9.01", "06.32", "01", "lopt", 1);
}

void forget(ILNode* stmt)
{
    registerTreeToReanalyze(stmt);
    BBlock_DeleteStmt(stmt, 1);
}

} // namespace

/* Deletes the repeats of the multiplication s1 later in its block; the
 * statement to go on with is left in *next.  1 when the block changed. */
int32_t deleteUselessMulAfter(ILNode* s1, ILNode** next)
{
    *next = IL_NextStmt(s1);
    MacMultiply m1;
    if (!matchMacMultiply(s1, &m1) || !word_product(m1.attr))
        return 0;
    Object* ox = Get_Object_Of_Node(m1.x);
    Object* oy = Get_Object_Of_Node(m1.y);
    int32_t changed = 0;
    for (ILNode* s2 = *next, *after = nullptr; s2; s2 = after) {
        after = IL_NextStmt(s2);
        MacMultiply m2;
        if (!matchMacMultiply(s2, &m2))
            continue;
        if (m2.dmul ? (m1.dmul && m1.attr != m2.attr) : !word_product(m2.attr))
            continue;
        Object* o2x = Get_Object_Of_Node(m2.x);
        Object* o2y = Get_Object_Of_Node(m2.y);
        if (!((o2x == ox && o2y == oy) || (o2x == oy && o2y == ox)))
            return changed;
        if (checkDefineUseExist(m1.x, m1.stmt, s2, 1) || checkDefineUseExist(m1.y, m1.stmt, s2, 1) ||
            checkDefineUseExist(m1.macl, m1.stmt, s2, 1) || call_between(m1.stmt, s2))
            return changed;
        if (m2.dmul && checkDefineUseExist(m2.mach, m1.stmt, s2, m1.dmul ? 1 : 0))
            return changed;
        report(m1.dmul, m2.dmul);
        if (!m1.dmul && m2.dmul) {
            /* the DMUL moves up to the MUL's place and the MUL goes */
            ILNode* h1 = IL_GetStmtHead(m1.stmt);
            ILNode* h2 = IL_GetStmtHead(s2);
            registerTreeToReanalyze(m1.stmt);
            registerTreeToReanalyze(s2);
            IL_SwapNodes(m1.stmt, s2);
            ILNode* mul = IL_Op(h2, 1);
            ILNode* dmul = IL_Op(h1, 1);
            Register_RefPoints_Of_Tree(dmul);
            Register_RefPoints_Of_Tree(mul);
            forget(mul);
            registerTreeToReanalyze(dmul);
            m1 = m2;
            m1.stmt = dmul;
        } else {
            forget(s2);
        }
        *next = IL_NextStmt(m1.stmt);
        changed = 1;
    }
    return changed;
}

void DeleteUselessDMULandMUL(void)
{
    if (!Dflow_IsActive)
        return;
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        if (!b->Stmt || IL_Kind(b->Stmt) != IL_LIL_STMT_LIST)
            continue;
        ILNode* h = IL_ListFirst(b->Stmt);
        for (ILNode* s = h ? IL_Op(h, 1) : nullptr, *next = nullptr; s; s = next)
            deleteUselessMulAfter(s, &next);
    }
    Reanalyze_Registered_Objects();
}
