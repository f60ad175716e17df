/*
 * Multiply-add forming: a floating multiply t = a * b whose only use in its
 * block is one operand of a floating add e = t + c becomes one
 * e = FLOAT_MPY_ADDSUB(a, b, c).  The new statement stands at the multiply
 * when e and c are untouched up to the add, otherwise at the add when a and
 * b are.  Double products are not fused.  The blocks are walked from the
 * last statement to the first.
 */
#include <cstdint>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "BackMain/phase_services.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMBINE/loptcom.h"
#include "KXLOPT/MAIN/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_stmt_utils.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

bool tryMakeMultiplyAdd(ILNode* stmt);
ILNode* makeMultiplyAdd(ILNode* mul, ILNode* add, ILNode* use);
ILNode* makeMultiplyAddStmt(ILNode* a, ILNode* c, ILNode* b, ILNode* dest, int32_t madd_type);
int32_t getMaddTypeCase1(ILNode* addend, ILNode* add_or_sub);

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

bool ref_leaf(const ILNode* n) { return n && IL_IsLilRefLeaf(n) && isRefPoint(n); }

/* The single use of a definition in its own block. */
ILNode* use_in_block(ILNode* d)
{
    if (RP_Kind(RP(d)) != REF_DEFINE)
        return nullptr;
    ILNode* u = getUniqUseRefPoint(d);
    return u && IL_GetBBlockOfNode(u) == IL_GetBBlockOfNode(d) ? u : nullptr;
}

ILNode* stmt_of(const ILNode* n)
{
    ILNode* h = IL_GetStmtHead(n);
    return h ? IL_Op(h, 1) : nullptr;
}

} // namespace

int32_t getMaddTypeCase1(ILNode* addend, ILNode* op)
{
    if (!addend || !op)
        fail(__LINE__, LOPT_EXCUSE "getMaddTypeCase1 : input node is null.");
    if (IL_Kind(op) == IL_FLOAT_ADD)
        return 0;
    if (IL_Kind(op) == IL_FLOAT_SUB)
        return IL_Op(op, 1) == addend ? 3 : 1;
    fail(__LINE__, LOPT_EXCUSE "getMaddTypeCase1 : invaild op_node.");
}

ILNode* makeMultiplyAddStmt(ILNode* a, ILNode* c, ILNode* b, ILNode* dest, int32_t madd_type)
{
    if (!a || !b || !c || !dest)
        fail(__LINE__, LOPT_EXCUSE "makeMultiplyAddStmt : input node is null.");
    if (madd_type < 0 || madd_type > 3)
        fail(__LINE__, LOPT_EXCUSE "makeMultiplyAddStmt : invaild maddType.");
    ILNode* madd = IL_NewNode(IL_FLOAT_MPY_ADDSUB);
    const TypePair t = IL_GetNodeType(dest);
    IL_SetNodeType(madd, t.Attribute, t.TypeCode);
    Lil_SetField(madd, LilField{3, 0, 2, 0}, madd_type);
    ILNode* ops[3] = {IL_DetachNode(a), IL_DetachNode(b), IL_DetachNode(c)};
    for (int i = 0; i < 3; ++i) {
        IL_SetOp(madd, i + 1, ops[i]);
        IL_SetParent(ops[i], madd);
    }
    ILNode* d = IL_DetachNode(dest);
    ILNode* s = IL_NewNode(IL_LIL_ASSIGN);
    IL_SetOp(s, 1, d);
    IL_SetParent(d, s);
    IL_SetOp(s, 2, madd);
    IL_SetParent(madd, s);
    return s;
}

ILNode* makeMultiplyAdd(ILNode* M, ILNode* A, ILNode* U)
{
    if (!M || !A || !U)
        fail(__LINE__, LOPT_EXCUSE "makeMultiplyAddCase1 : input node is null.");
    ILNode* a = IL_Op(M, 1);
    ILNode* b = IL_Op(M, 2);
    ILNode* c = IL_Op(A, 1) == U ? IL_Op(A, 2) : IL_Op(A, 1);
    ILNode* mul_stmt = IL_ParentThroughLinks(M);
    ILNode* add_stmt = IL_ParentThroughLinks(A);
    if (!a || !b || !c || !add_stmt || IL_Kind(add_stmt) != IL_LIL_ASSIGN || IL_Op(add_stmt, 2) != A)
        return nullptr;
    ILNode* e = IL_Op(add_stmt, 1);
    for (const ILNode* x : {a, b, c, e})
        if (isSlideLeaf(x))
            return nullptr;
    ILNode* anchor = nullptr;
    if (ref_leaf(e) && ref_leaf(c) && !checkDefineUseExist(e, mul_stmt, add_stmt, 0) &&
        !checkDefineUseExist(c, mul_stmt, add_stmt, 1))
        anchor = mul_stmt;
    else if (ref_leaf(a) && ref_leaf(b) && !checkDefineUseExist(a, mul_stmt, add_stmt, 1) &&
             !checkDefineUseExist(b, mul_stmt, add_stmt, 1))
        anchor = add_stmt;
    else
        return nullptr;
    const int32_t type = getMaddTypeCase1(c, A);
    BBlock* block = IL_GetBBlockOfNode(add_stmt);
    registerTreeToReanalyze(mul_stmt);
    registerTreeToReanalyze(add_stmt);
    ILNode* madd_stmt = makeMultiplyAddStmt(a, c, b, e, type);
    if (IL_Kind(madd_stmt) != IL_LIL_ASSIGN)
        fail(__LINE__, LOPT_EXCUSE "makeMultiplyAdd : madd_stmt is invaild.");
    BBlock_InsertStmt(anchor, madd_stmt, block, 0);
    BBlock_DeleteStmt(IL_GetStmtHead(mul_stmt), 1);
    BBlock_DeleteStmt(IL_GetStmtHead(add_stmt), 1);
    Register_RefPoints_Of_Tree(madd_stmt);
    registerTreeToReanalyze(madd_stmt);
    return IL_Op(madd_stmt, 2);
}

bool tryMakeMultiplyAdd(ILNode* S)
{
    if (!S || IL_Kind(S) != IL_LIL_ASSIGN || isCombineStmt(S))
        return false;
    ILNode* M = IL_Op(S, 2);
    if (!M || IL_Kind(M) != IL_FLOAT_MPY || (IL_GetNodeType(M).Attribute & 7u) == 1)
        return false;
    ILNode* d = IL_Op(S, 1);
    if (!ref_leaf(d) || !ref_leaf(IL_Op(M, 1)) || isSlideLeaf(d))
        return false;
    ILNode* U = use_in_block(d);
    if (!U || isCombineStmt(U) || isSlideLeaf(U) || RP_Is(RP(U), RF_HasDependenceFromOutside))
        return false;
    ILNode* A = IL_Parent(U);
    if (!A || IL_Kind(A) != IL_FLOAT_ADD)
        return false;
    if (opt_lopt_combine_for_fmac_check_operand) {
        ILNode* as = stmt_of(A);
        ILNode* a = IL_Op(M, 1);
        ILNode* b = IL_Op(M, 2);
        if (as && IL_Kind(as) == IL_LIL_ASSIGN && ref_leaf(a) && ref_leaf(b) && ref_leaf(IL_Op(as, 1))) {
            ILNode* e = IL_Op(as, 1);
            if (isSameVariable(a, e) || isSameVariable(b, e))
                return false;
        }
    }
    return makeMultiplyAdd(M, A, U) != nullptr;
}

void RestoreFmaddAfterSWPL(void)
{
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        if (!b->Stmt || IL_Kind(b->Stmt) != IL_LIL_STMT_LIST)
            continue;
        for (ILNode* h = IL_ListLast(b->Stmt); h;) {
            ILNode* prev = IL_PrevElement(h);
            if (tryMakeMultiplyAdd(IL_Op(h, 1)))
                Reanalyze_Registered_Objects();
            h = prev;
        }
    }
}
