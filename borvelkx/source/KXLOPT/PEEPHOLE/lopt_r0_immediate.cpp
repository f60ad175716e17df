/*
 * Pattern matches for the immediate operations through R0, after register
 * allocation.  The target's 8-bit immediate forms of AND, OR, XOR, TST and
 * compare-equal take their register operand in R0 only, so the allocated
 * code copies values into R0 and back.  The rules here move the immediate
 * into R0 instead of the operand, turn MOVT arithmetic into SUBC and a
 * mask-and-compare of one bit into TST.
 */
#include "KXLOPT/PEEPHOLE/lopt_r0_immediate.h"

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/phase_services.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMBINE/loptcom.h"
#include "KXLOPT/COMBINE/loptfsel.h"
#include "KXLOPT/MAIN/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"
#include "KXLOPT/PEEPHOLE/lopt_r0_internal.h"
#include "KXLOPT/PEEPHOLE/loptzero_compare.h"
#include "KXLOPT/REDUCE/lopt_leaf_services.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "MD/md_neighbours.h"
#include "Option/kx_option.h"

namespace r0match {

ILNode* stmtAfter(const ILNode* s)
{
    ILNode* h = s ? IL_GetStmtHead(s) : nullptr;
    ILNode* n = h ? IL_NextElement(h) : nullptr;
    return n ? IL_Op(n, 1) : nullptr;
}

ILNode* stmtBefore(const ILNode* s)
{
    ILNode* h = s ? IL_GetStmtHead(s) : nullptr;
    ILNode* p = h ? IL_PrevElement(h) : nullptr;
    return p ? IL_Op(p, 1) : nullptr;
}

ILNode* stmtOf(const ILNode* n)
{
    ILNode* h = n ? IL_GetStmtHead(n) : nullptr;
    return h ? IL_Op(h, 1) : nullptr;
}

bool fullRef(const ILNode* n)
{
    return n && IL_IsLilRefLeaf(n) && isRefPoint(n) && !LoptHasHiddenReferences(n) && isRefPointOfKind3(n) &&
           RP_Type(RP(n)) == TRUE_REF;
}

ILNode* soleUse(ILNode* def)
{
    if (!fullRef(def) || RP_Kind(RP(def)) != REF_DEFINE)
        return nullptr;
    ILNode* u = getUniqUseRefPoint(def);
    return fullRef(u) ? u : nullptr;
}

ILNode* soleDef(ILNode* use)
{
    if (!fullRef(use) || RP_Kind(RP(use)) != REF_USE)
        return nullptr;
    ILNode* d = getUniqDefineRefPoint(use);
    return fullRef(d) && RP_Kind(RP(d)) == REF_DEFINE ? d : nullptr;
}

bool exclusive(ILNode* def, ILNode* use)
{
    return use && def && soleUse(def) == use && soleDef(use) == def;
}

bool sameObject(const ILNode* a, const ILNode* b)
{
    return a && b && isRefPoint(a) && isRefPoint(b) && RP(a)->Object == RP(b)->Object;
}

ILNode* sourceOf(ILNode* s, int32_t kind)
{
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN || !IL_Op(s, 1) || !IL_Op(s, 2) || IL_Kind(IL_Op(s, 2)) != kind)
        return nullptr;
    return IL_Op(s, 2);
}

void put(ILNode* parent, int32_t i, ILNode* n)
{
    IL_SetOp(parent, i, n);
    IL_SetParent(n, parent);
}

void replaceLeaf(ILNode* old_leaf, ILNode* new_leaf)
{
    if (IL_Parent(new_leaf))
        IL_DetachNode(new_leaf);
    IL_SwapNodes(old_leaf, new_leaf);
    IL_FreeTree(IL_DetachNode(old_leaf));
}

ILNode* newRegRef(bool define, int32_t reg, int32_t part, int32_t attr)
{
    ILNode* n = Make_Ref_Node_Of_Register(define ? 1 : 0, reg, part);
    lilSetNodeAttr(n, attr);
    return n;
}

void deleteStmt(ILNode* s)
{
    registerTreeToReanalyze(s);
    BBlock_DeleteStmt(IL_GetStmtHead(s), 1);
}

bool isMovt(ILNode* s, ILNode** x, ILNode** t)
{
    ILNode* c = sourceOf(s, IL_SPECIAL_COPY);
    if (!c || Lil_GetField(c, LF_SpecialCopyInvertsResult))
        return false;
    ILNode* d = IL_Op(s, 1);
    ILNode* tb = IL_Op(c, 1);
    if (!d || !IL_IsLilRefLeaf(d) || !isRefPoint(d) || !tb || !IL_IsLilRefLeaf(tb) || !isTbitRegLeaf(tb) ||
        !isRefPoint(tb))
        return false;
    *x = d;
    *t = tb;
    return true;
}

} // namespace r0match

using namespace r0match;

namespace {

bool is_r0(const ILNode* n) { return n && IL_IsLilRefLeaf(n) && isOptRegWithRequiredNo(n, 1); }

bool is_logical_immediate_kind(int32_t k) { return k == IL_AND || k == IL_EXCLUSIVE_OR || k == IL_OR; }

/* a conditional branch of the block whose first operand is the leaf */
ILNode* conditional_of(ILNode* use, BBlock* block)
{
    ILNode* c = use ? IL_ParentThroughLinks(use) : nullptr;
    if (!c || IL_Kind(c) != IL_CONDITIONAL || IL_Op(c, 1) != use || IL_GetBBlockOfNode(c) != block)
        return nullptr;
    return c;
}

} // namespace

int32_t logicalOpThroughR0(ILNode* s0, ILNode** next)
{
    *next = stmtAfter(s0);
    ILNode* op = s0 ? IL_Op(s0, 2) : nullptr;
    if (!op || IL_Kind(s0) != IL_LIL_ASSIGN || !is_logical_immediate_kind(IL_Kind(op)))
        return 0;
    ILNode* d0 = IL_Op(s0, 1);
    ILNode* u0 = IL_Op(op, 1);
    ILNode* k = IL_Op(op, 2);
    if (!is_r0(d0) || !is_r0(u0) || !isSigned8BitImmediate(k) || !fullRef(d0) || !fullRef(u0))
        return 0;
    ILNode* s1 = stmtBefore(s0);
    ILNode* s2 = *next;
    ILNode *d1 = nullptr, *ra = nullptr, *rb = nullptr, *u2 = nullptr;
    if (!s1 || !s2 || !getCopyPairOfStmt(s1, &d1, &ra) || !getCopyPairOfStmt(s2, &rb, &u2))
        return 0;
    if (!is_r0(d1) || !ra || !IL_IsLilRefLeaf(ra) || !LoptIsPlainGeneralRegister(ra) || sameObject(ra, d1))
        return 0;
    if (!rb || !IL_IsLilRefLeaf(rb) || !sameObject(rb, ra) || !is_r0(u2) || soleDef(u0) != d1 ||
        !exclusive(d0, u2))
        return 0;
    registerTreeToReanalyze(s1);
    registerTreeToReanalyze(s0);
    registerTreeToReanalyze(s2);
    /* S1: R0 := #imm */
    ILNode* copy1 = IL_Op(s1, 2);
    IL_DetachNode(ra);
    IL_DetachNode(k);
    ILNode* lc = IL_NewNode(IL_LOAD_CONSTANT);
    lilSetNodeAttr(lc, lilGetNodeAttr(d0));
    put(lc, 1, k);
    IL_SwapNodes(copy1, lc);
    IL_FreeTree(IL_DetachNode(copy1));
    /* S0: Rb := Ra op R0 */
    IL_DetachNode(u0);
    put(op, 1, ra);
    put(op, 2, u0);
    replaceLeaf(d0, rb);
    Register_RefPoints_Of_Tree(s1);
    Register_RefPoints_Of_Tree(s0);
    deleteStmt(s2);
    *next = stmtAfter(s0);
    return 1;
}

int32_t movtArithmeticToSubc(ILNode* s0, ILNode** next)
{
    *next = stmtAfter(s0);
    ILNode *x = nullptr, *t = nullptr;
    if (!isMovt(s0, &x, &t))
        return 0;
    BBlock* block = IL_GetBBlockOfNode(s0);
    ILNode* xu = soleUse(x);
    ILNode* s1 = stmtOf(xu);
    ILNode* add = sourceOf(s1, IL_INT_ADD);
    if (!add || IL_Op(add, 1) != xu || !isPlainImmediateOf(IL_Op(add, 2), -1) || !exclusive(x, xu) ||
        IL_GetBBlockOfNode(s1) != block)
        return 0;
    ILNode* y = IL_Op(s1, 1);
    ILNode* yu = soleUse(y);
    ILNode* s2 = stmtOf(yu);
    ILNode* sub = sourceOf(s2, IL_INT_SUB);
    if (!sub || IL_Op(sub, 2) != yu || !isPlainImmediateOf(IL_Op(sub, 1), 0) || !exclusive(y, yu) ||
        IL_GetBBlockOfNode(s2) != block)
        return 0;
    Object* r0 = nullptr;
    if (!isRegisterFreeBetween(s0, s2, 1, &r0) || !r0)
        return 0;
    const int32_t attr = lilGetNodeAttr(x);
    /* SUBC R0,R0: R0 := -T, and T keeps its value (the borrow) */
    ILNode* subc = zx_makeSubcStmt(newRegRef(true, KXREG_R0, DFLOW_WHOLE_REGISTER, attr),
                                   newRegRef(true, KXREG_SR, 0, lilGetNodeAttr(t)),
                                   newRegRef(false, KXREG_SR, 0, lilGetNodeAttr(t)));
    lilSetNodeAttr(IL_Op(subc, 2), attr);
    BBlock_InsertStmt(IL_GetStmtHead(s0), subc, block, 1);
    Register_RefPoints_Of_Tree(subc);
    RegisterObjectToReanalyze(r0);
    registerTreeToReanalyze(s1);
    registerTreeToReanalyze(s2);
    /* S1: R0 := R0 + 1 */
    replaceLeaf(y, newRegRef(true, KXREG_R0, DFLOW_WHOLE_REGISTER, lilGetNodeAttr(y)));
    replaceLeaf(xu, newRegRef(false, KXREG_R0, DFLOW_WHOLE_REGISTER, lilGetNodeAttr(xu)));
    ILNode* one = IL_Op(add, 2);
    replaceLeaf(one, makeIntImmediate(1));
    /* S2: z := R0 */
    ILNode* copy = IL_NewNode(IL_INT_COPY);
    lilSetNodeAttr(copy, lilGetNodeAttr(sub));
    ILNode* zero = IL_Op(sub, 1);
    IL_FreeTree(IL_DetachNode(zero));
    IL_FreeTree(IL_DetachNode(yu));
    put(copy, 1, newRegRef(false, KXREG_R0, DFLOW_WHOLE_REGISTER, attr));
    IL_SwapNodes(sub, copy);
    IL_FreeTree(IL_DetachNode(sub));
    Register_RefPoints_Of_Tree(s1);
    Register_RefPoints_Of_Tree(s2);
    deleteStmt(s0);
    *next = stmtAfter(s2);
    return 1;
}

int32_t maskCompareToTst(ILNode* s0, ILNode** next)
{
    *next = stmtAfter(s0);
    ILNode* cmp = sourceOf(s0, IL_INT_COMP);
    if (!cmp || Lil_GetField(cmp, LF_IntCompType) != 2)
        return 0;
    ILNode* r = IL_Op(s0, 1);
    ILNode* a = IL_Op(cmp, 1);
    ILNode* c = IL_Op(cmp, 2);
    int32_t cv = 0;
    if (!r || !IL_IsLilRefLeaf(r) || !isTbitRegLeaf(r) || !is_r0(a) || !isRefPoint(a) ||
        !isIntConstOrImmediate(c, &cv) || !isSingleBitOfByte(cv))
        return 0;
    BBlock* block = IL_GetBBlockOfNode(s0);
    ILNode* v = zx_skipCopyChain(a);
    ILNode* d = soleDef(v);
    ILNode* s1 = stmtOf(d);
    ILNode* mask = sourceOf(s1, IL_AND);
    int32_t kv = 0;
    if (!mask || IL_Op(s1, 1) != d || !exclusive(d, v) || IL_GetBBlockOfNode(s1) != block)
        return 0;
    ILNode* v1 = IL_Op(mask, 1);
    if (!v1 || !IL_IsLilRefLeaf(v1) || !isRefPoint(v1) || !sameObject(v1, d) ||
        !isIntConstOrImmediate(IL_Op(mask, 2), &kv) || kv != cv)
        return 0;
    if (!sameObject(v, v1) && !replaceOperandInStmt(v, v1))
        return 0;
    if (isR0Leaf(v) && hasReviseImmediateBetween(d, v))
        return 0;
    ILNode* ru = soleUse(r);
    if (!exclusive(r, ru) || !conditional_of(ru, block))
        return 0;
    ILNode* br = conditional_of(ru, block);
    registerTreeToReanalyze(s1);
    registerTreeToReanalyze(stmtOf(v));
    registerTreeToReanalyze(s0);
    ILNode* vs = stmtOf(v);
    replaceLeaf(v, v1);
    Lil_SetField(cmp, LF_IntCompType, 8);
    Register_RefPoints_Of_Tree(vs);
    if (vs != s0)
        Register_RefPoints_Of_Tree(s0);
    deleteStmt(s1);
    Lil_SetField(br, LF_IsBranchFalse, Lil_GetField(br, LF_IsBranchFalse) ? 0 : 1);
    registerTreeToReanalyze(br);
    return 1;
}

void LoptPatternMatchForImmediateOp(void)
{
    LoptScanRegLeaves();
    makeGeneralRegisterTable();
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        for (ILNode* s = BBlock_GetEndStmt(b, 1); s;) {
            ILNode* next = nullptr;
            if (opt_lopt_pattern_match_of_logical_operation && logicalOpThroughR0(s, &next)) {
                s = next;
                continue;
            }
            if (movtArithmeticToSubc(s, &next)) {
                s = next;
                continue;
            }
            if (opt_lopt_pattern_match_for_cmp && maskCompareToTst(s, &next)) {
                s = next;
                continue;
            }
            s = stmtAfter(s);
        }
    }
}
