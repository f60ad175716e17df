/*
 * Folding additions of two loaded constants after allocation:
 *   x := k1; ... b := k2; ... x := x + b   becomes   b := k2; ... x := k1 + k2
 * when x's first value is read only by the addition and the sum still fits
 * the immediate move (8 bits signed, 20 bits on the KXM models).  The load
 * of b stays; a later pass deletes it when nothing else reads it.
 *
 * Constants that name a symbol are not folded (their sum would need a new
 * address constant), nor is a value of the stack pointer, nor a constant
 * in R0 while a frame offset still to be revised lies between (R0 may be
 * taken as its index register).
 */
#include "KXLOPT/COMBINE/loptloadconst.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"
#include "KXLOPT/PEEPHOLE/loptmul.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "MD/md_neighbours.h"
#include "Option/kx_option.h"

namespace {

constexpr int32_t REG_R15 = 16;

/* The LOAD_CONSTANT of a foldable constant load and its plain value. */
ILNode* foldable(ILNode* a, int32_t* value)
{
    ILNode* lc = a && IL_Kind(a) == IL_LIL_ASSIGN ? IL_Op(a, 2) : nullptr;
    ILNode* c = lc && IL_Kind(lc) == IL_LOAD_CONSTANT ? IL_Op(lc, 1) : nullptr;
    if (!c)
        return nullptr;
    if (IL_Kind(c) == IL_LIL_CONST) {
        if (Lil_GetField(c, LF_LilConstIsOffsetFromGBR) || Lil_GetField(c, LF_LilConstIsOffsetFromSP) ||
            Lil_GetField(c, LF_LilConstIsGBRNoNameSymbol))
            return nullptr;
    } else if (IL_Kind(c) == IL_IMMEDIATE) {
        if (Lil_GetField(c, LF_ImmediateIsOffsetFromSP) || Lil_GetField(c, LF_NeedRevise) ||
            Lil_GetField(c, LF_KindOfImmediate))
            return nullptr;
    } else {
        return nullptr;
    }
    /* an address constant, or a constant of another kind, stays */
    return isIntConstOrImmediate(c, value) ? lc : nullptr;
}

bool fits(int32_t v)
{
    if (MD_CpuIsKxm()) return v >= -524288 && v <= 524287;
    return v >= -128 && v <= 127;
}

} // namespace

int32_t foldLoadConstAdd(ILNode* s)
{
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN)
        return 0;
    ILNode* x = IL_Op(s, 1);
    ILNode* add = IL_Op(s, 2);
    /* exactly two operands (the third slot of the addition empty) */
    if (!x || !add || IL_Kind(add) != IL_INT_ADD ||
        (IL_Shape(add) == IL_SHAPE_TERNARY && IL_Op(add, 3) != nullptr))
        return 0;
    ILNode* a = IL_Op(add, 1);
    ILNode* b = IL_Op(add, 2);
    if (!a || !b || !IL_IsLilRefLeaf(x) || !IL_IsLilRefLeaf(a) || !IL_IsLilRefLeaf(b) || !isRefPoint(x) ||
        !isRefPoint(a) || !isRefPoint(b) || LoptHasHiddenReferences(x) || LoptHasHiddenReferences(b))
        return 0;
    if (setRequiredRegNo(a, 0, 0) == REG_R15 || setRequiredRegNo(b, 0, 0) == REG_R15 || !isSameVariable(x, a))
        return 0;
    ILNode* d1 = nullptr;
    int32_t v1 = 0, v2 = 0;
    if (!getUniqDefineStmtInBB(a, &d1))
        return 0;
    ILNode* l1 = foldable(d1, &v1);
    if (!l1)
        return 0;
    if (isR0Leaf(IL_Op(d1, 1)) && hasReviseImmediateBetween(IL_Op(d1, 1), a))
        return 0;
    if (!isRefPointOfKind3(b))
        return 0;
    ILNode* d2 = nullptr;
    if (!Get_Flow_Dep_Chain(b, &d2) || !d2 || !IL_IsLilRefLeaf(d2) || !isRefPoint(d2) ||
        RP_Type(RP(d2)) != TRUE_REF || IL_GetBBlockOfNode(d2) != IL_GetBBlockOfNode(s) || !CflowIsStmtBefore(d2, s) ||
        !isRefPointOfKind3(d2))
        return 0;
    ILNode* a2 = IL_ParentThroughLinks(d2);
    if (!a2 || IL_Op(a2, 1) != d2 || !foldable(a2, &v2))
        return 0;
    if (isR0Leaf(d2) && hasReviseImmediateBetween(d2, b))
        return 0;
    const int32_t sum = (int32_t)((uint32_t)v1 + (uint32_t)v2);
    if (!fits(sum))
        return 0;
    /* x := LOAD_CONSTANT(k1 + k2), the first load's node taking the sum */
    ILNode* c1 = IL_Op(l1, 1);
    ILNode* k = IL_Kind(c1) == IL_IMMEDIATE ? makeIntImmediate(sum)
                                            : lilMakeLilConst((uint32_t)sum, sum < 0 ? 0xFFFFFFFFu : 0u, ATTR_SIGNED_INT_4);
    IL_DetachNode(c1);
    IL_FreeTree(c1);
    IL_SetOp(l1, 1, k);
    IL_SetParent(k, l1);
    registerTreeToReanalyze(d1);
    registerTreeToReanalyze(s);
    IL_DetachNode(l1);
    IL_DetachNode(add);
    IL_FreeTree(add);
    IL_SetOp(s, 2, l1);
    IL_SetParent(l1, s);
    BBlock_DeleteStmt(d1, 1);
    Register_RefPoints_Of_Tree(s);
    return 1;
}

void OptimizeforLOADCONST(void)
{
    LoptScanRegLeaves();
    LoptForEachStmt(foldLoadConstAdd);
}
