/*
 * The R0 pattern matches around a compare with an 8-bit immediate after
 * allocation, T := (R0 cc #imm8): the compare-equal immediate form works on
 * R0 only, so the allocated code saves R0, loads the compared value into it
 * and restores it afterwards, or computes a value elsewhere and copies it
 * into R0 after the compare.
 *
 * compareR0SaveRestore drops the save and the restore: the value is compared
 * where it is (or computed into a free register) against the immediate
 * loaded into the save register.  compareR0SinkDefinition moves the
 * computation of the value copied into R0 after the compare down to the copy,
 * computing into R0 directly.
 */
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"
#include "KXLOPT/PEEPHOLE/lopt_r0_immediate.h"
#include "KXLOPT/PEEPHOLE/lopt_r0_internal.h"
#include "KXLOPT/COMMON/lopt_stmt_utils.h"
#include "KXLOPT/PEEPHOLE/loptzero.h"
#include "KXLOPT/REDUCE/lopt_leaf_services.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "MD/md_neighbours.h"

using namespace r0match;

namespace {

bool is_r0(const ILNode* n) { return n && IL_IsLilRefLeaf(n) && isOptRegWithRequiredNo(n, 1); }

/* s0 is T := INT_COMP(R0, #imm8): the compared R0 use and the immediate */
bool r0_compare_immediate(ILNode* s0, ILNode** u0, ILNode** k)
{
    ILNode* cmp = sourceOf(s0, IL_INT_COMP);
    if (!cmp)
        return false;
    ILNode* t = IL_Op(s0, 1);
    *u0 = IL_Op(cmp, 1);
    *k = IL_Op(cmp, 2);
    return t && IL_IsLilRefLeaf(t) && isTbitRegLeaf(t) && is_r0(*u0) && fullRef(*u0) && *k &&
           isSigned8BitImmediate(*k);
}

/* The next reference of R0 after the compare's use: a whole definition of
 * it, R0 := s, in a copy; s is returned. */
ILNode* r0_copy_after(ILNode* u0, ILNode** r3)
{
    ILNode* n = RP(u0)->NextRef;
    if (!n || RP_Kind(RP(n)) != REF_DEFINE || RP_Type(RP(n)) != TRUE_REF)
        return nullptr;
    ILNode* s3 = stmtOfNode(n);
    ILNode *d = nullptr, *s = nullptr;
    if (!s3 || !getCopyPairOfStmt(s3, &d, &s) || d != n || !s || !IL_IsLilRefLeaf(s))
        return nullptr;
    *r3 = n;
    return s;
}

ILNode* leaf_like(bool define, const ILNode* reg_model, const ILNode* type_model)
{
    ILNode* n = Make_Ref_Node_Of_Register(define ? 1 : 0, Lil_OptRegNo(reg_model), Lil_OptRegPart(reg_model));
    lilSetNodeAttr(n, lilGetNodeAttr(type_model));
    return n;
}

} // namespace

int32_t compareR0SinkDefinition(ILNode* s0, ILNode** next)
{
    *next = IL_NextStmt(s0);
    ILNode *u0 = nullptr, *k = nullptr, *r3 = nullptr;
    if (!r0_compare_immediate(s0, &u0, &k))
        return 0;
    ILNode* s = r0_copy_after(u0, &r3);
    ILNode* s3 = s ? stmtOfNode(s) : nullptr;
    ILNode* d = s ? soleDef(s) : nullptr;
    ILNode* s4 = d ? stmtOfNode(d) : nullptr;
    BBlock* block = IL_GetBBlockOfNode(s0);
    if (!s4 || IL_Op(s4, 1) != d || IL_GetBBlockOfNode(s4) != block || isTwoAddressAssign(s4) ||
        soleUse(d) != s || !replaceOperandInStmt(d, r3))
        return 0;
    ILNode* n = IL_NextStmt(s4);
    if (!n || n == s3 || !IL_Op(s4, 2))
        return 0;
    Object* so = RP(s)->Object;
    if (Def_Exists_Between_Nodes(so, n, s3) || Use_Exists_Between_Nodes(so, n, s3) ||
        treeIsModifiedBetween(IL_Op(s4, 2), n, s3))
        return 0;
    /* R0 := expr just before the copy, which goes */
    registerTreeToReanalyze(s4);
    replaceLeaf(d, leaf_like(true, r3, r3));
    BBLOCK_NODE_EXTRACT(s4);
    BBlock_InsertStmt(s3, s4, block, 1);
    Register_RefPoints_Of_Tree(s4);
    deleteStmt(s3);
    Reanalyze_Registered_Objects();
    *next = IL_NextStmt(s0);
    return 1;
}

int32_t compareR0SaveRestore(ILNode* s0, ILNode** next)
{
    *next = IL_NextStmt(s0);
    ILNode *u0 = nullptr, *k = nullptr, *r3 = nullptr;
    if (!r0_compare_immediate(s0, &u0, &k))
        return 0;
    BBlock* block = IL_GetBBlockOfNode(s0);
    /* S1: R0 := e right before the compare, read only there */
    ILNode* s1 = IL_PrevStmt(s0);
    ILNode* d1 = s1 ? IL_Op(s1, 1) : nullptr;
    if (!s1 || IL_Kind(s1) != IL_LIL_ASSIGN || !is_r0(d1) || soleDef(u0) != d1 || soleUse(d1) != u0)
        return 0;
    /* S2: y := R0 (or its zero extension), the reference of R0 before S1 */
    ILNode* u2 = RP(d1)->PrevRef;
    if (!u2 || RP_Kind(RP(u2)) != REF_USE || RP_Type(RP(u2)) != TRUE_REF)
        return 0;
    ILNode* s2 = stmtOfNode(u2);
    ILNode* v2 = s2 && IL_Kind(s2) == IL_LIL_ASSIGN ? IL_Op(s2, 2) : nullptr;
    if (!v2 || IL_GetBBlockOfNode(s2) != block ||
        !((IL_Kind(v2) == IL_INT_COPY || isZeroExtendOperation(v2)) && IL_Op(v2, 1) == u2))
        return 0;
    ILNode* y = IL_Op(s2, 1);
    if (!y || !IL_IsLilRefLeaf(y) || !LoptIsPlainGeneralRegister(y) || !fullRef(y))
        return 0;
    /* S3: R0 := y, the restore, the only reader of y */
    ILNode* s = r0_copy_after(u0, &r3);
    ILNode* s3 = s ? stmtOfNode(s) : nullptr;
    if (!s3 || !sameObject(s, y) || soleUse(y) != s)
        return 0;
    if (checkDefineUseExist(y, s2, s1, 0) || checkDefineUseExist(y, s0, s3, 0))
        return 0;
    if ((isR0Leaf(u2) && hasReviseImmediateBetween(u2, d1)) || (isR0Leaf(r3) && hasReviseImmediateBetween(u0, r3)))
        return 0;
    /* the value compared: z of a copy R0 := z, or e computed into a free
     * register */
    ILNode *cd = nullptr, *z = nullptr;
    const bool copy = getCopyPairOfStmt(s1, &cd, &z) && cd == d1 && z && IL_IsLilRefLeaf(z) && isRefPoint(z) &&
                      !is_r0(z) && LoptIsPlainGeneralRegister(z);
    ILNode* fdef = nullptr;
    Object* f = nullptr;
    if (!copy) {
        if (isTwoAddressAssign(s1))
            return 0;
        f = findFreeRegisterInBB(block);
        if (!f || Obj_Reg(f) == 1)
            return 0;
        fdef = Make_Ref_Node_Of_Register(1, Obj_Reg(f), DFLOW_WHOLE_REGISTER);
        lilSetNodeAttr(fdef, lilGetNodeAttr(d1));
        if (!replaceOperandInStmt(d1, fdef)) {
            IL_FreeTree(fdef);
            return 0;
        }
    }

    registerTreeToReanalyze(s0);
    registerTreeToReanalyze(s1);
    registerTreeToReanalyze(s2);
    registerTreeToReanalyze(s3);
    ILNode* operand = nullptr;
    if (copy) {
        operand = leaf_like(false, z, z);
        deleteStmt(s1);
    } else {
        if (!f->RefBlocks && Obj_Reg(f) >= 1 && Obj_Reg(f) <= 8)
            Make_Object_Global(f);
        IL_SwapNodes(d1, fdef);
        IL_FreeTree(IL_DetachNode(d1));
        Register_RefPoints_Of_Tree(s1);
        operand = leaf_like(false, fdef, fdef);
    }
    /* S2: R0 := R0 (or its zero extension); y := #imm8 before the compare */
    ILNode* yreg = leaf_like(true, y, y);
    replaceLeaf(y, leaf_like(true, r3, r3));
    Register_RefPoints_Of_Tree(s2);
    ILNode* lc = IL_NewNode(IL_LOAD_CONSTANT);
    lilSetNodeAttr(lc, lilGetNodeAttr(yreg));
    put(lc, 1, IL_CopyTree(k));
    ILNode* load = IL_NewNode(IL_LIL_ASSIGN);
    put(load, 1, yreg);
    put(load, 2, lc);
    BBlock_InsertStmt(s0, load, block, 1);
    Register_RefPoints_Of_Tree(load);
    /* S0: T := INT_COMP(z, y) */
    replaceLeaf(u0, operand);
    replaceLeaf(k, leaf_like(false, yreg, yreg));
    Register_RefPoints_Of_Tree(s0);
    deleteStmt(s3);
    Reanalyze_Registered_Objects();
    *next = IL_NextStmt(s0);
    return 1;
}
