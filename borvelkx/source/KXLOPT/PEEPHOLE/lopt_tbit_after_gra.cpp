/*
 * T-bit patterns after allocation: short sequences around the T bit become
 * the instructions that read or invert it directly.  NOTT; MOVT r and
 * MOVT r; XOR #1,r become MOVRT r; MOVT r; XOR #1,r can also become
 * NOTT; MOVT r; two NOTT in a row go; MOVT r; BLD #0,r goes and the later
 * reader of T reads the first T.  MOVRT and NOTT are formed on the KX-M
 * models only, which have them.
 */
#include <cstdint>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_message.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"
#include "KXLOPT/COMMON/lopt_stmt_utils.h"
#include "KXLOPT/PEEPHOLE/lopt_tbit_after_gra.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

namespace {

constexpr int32_t BIT_OP_BLD = 7;

bool is_kind(const ILNode* n, int32_t k) { return n && IL_Kind(n) == k; }

/* The use u of x in x's block, of a true reference, with full dependences,
 * and x its sole definition. */
ILNode* exclusive_use_in_block(ILNode* x)
{
    ILNode* u = soleUseOf(x);
    if (!u || RP_Type(RP(u)) != TRUE_REF || !isFullRefPointLeaf(u) || soleDefinitionOf(u) != x ||
        IL_GetBBlockOfNode(stmtOfNode(u)) != IL_GetBBlockOfNode(stmtOfNode(x)))
        return nullptr;
    return u;
}

/* x := SPECIAL_COPY(t), t a T leaf, no inversion; gives x and t. */
bool is_movt(const ILNode* s, ILNode** x, ILNode** t)
{
    if (!is_kind(s, IL_LIL_ASSIGN) || !is_kind(IL_Op(s, 2), IL_SPECIAL_COPY))
        return false;
    ILNode* c = IL_Op(s, 2);
    if (Lil_GetField(c, LF_SpecialCopyInvertsResult) || !isTbitRefPointLeaf(IL_Op(c, 1)) ||
        !isRefPointLeaf(IL_Op(s, 1)))
        return false;
    *x = IL_Op(s, 1);
    *t = IL_Op(c, 1);
    return true;
}

/* z := u ^ 1 */
bool is_xor_one_of(const ILNode* s, const ILNode* u)
{
    return is_kind(s, IL_LIL_ASSIGN) && is_kind(IL_Op(s, 2), IL_EXCLUSIVE_OR) && IL_Op(IL_Op(s, 2), 1) == u &&
           isPlainImmediateOf(IL_Op(IL_Op(s, 2), 2), 1);
}

void replace_op(ILNode* parent, int i, ILNode* n)
{
    ILNode* old = IL_Op(parent, i);
    IL_SwapNodes(old, n);
    IL_FreeTree(IL_DetachNode(old));
}

ILNode* typed_like(ILNode* n, const ILNode* model)
{
    const TypePair t = IL_GetNodeType(model);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
    return n;
}

ILNode* t_ref(bool define, const ILNode* like)
{
    return typed_like(Make_Ref_Node_Of_Register(define ? 1 : 0, Lil_OptRegNo(like), Lil_OptRegPart(like)), like);
}

void message(const char* text, const char* sub)
{
    if (opt_back_logical_message)
        LogicalMsg_FormatLine(text, "KXC", "9.01", "06.10", sub, "lopt", 1);
}

void delete_stmt(ILNode* s)
{
    registerTreeToReanalyze(s);
    BBlock_DeleteStmt(s, 1);
}

template <typename Rule> void walk(Rule rule)
{
    LoptScanRegLeaves();
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        if (!b->Stmt || IL_Kind(b->Stmt) != IL_LIL_STMT_LIST)
            continue;
        ILNode* first = IL_ListFirst(b->Stmt);
        for (ILNode* s = first ? IL_Op(first, 1) : nullptr; s;) {
            ILNode* next = IL_NextStmt(s);
            if (rule(s, &next))
                Reanalyze_Registered_Objects();
            s = next;
            if (!b->Stmt)
                break;
        }
    }
}

} // namespace

int32_t useReverseMovt(ILNode* s0, ILNode** next)
{
    ILNode *x = nullptr, *t = nullptr;
    if (!MD_CpuIsKxm() || !is_movt(s0, &x, &t)) return 0;
    /* 1: NOTT; MOVT x, T not needed after: MOVRT x of the earlier T */
    ILNode* d = soleDefinitionOf(t);
    ILNode* h0 = IL_GetStmtHead(s0);
    ILNode* prev = h0 && IL_PrevElement(h0) ? IL_Op(IL_PrevElement(h0), 1) : nullptr;
    if (d && !hasTbitObstacleBetween(d, t) && isFullRefPointLeaf(d) && soleUseOf(d) == t && prev &&
        stmtOfNode(d) == prev && IL_Kind(prev) == IL_LIL_ASSIGN && IL_Op(prev, 1) == d &&
        is_kind(IL_Op(prev, 2), IL_NOT) &&
        isTbitRefPointLeaf(IL_Op(IL_Op(prev, 2), 1)) && isDeadAfterRefPoint(t)) {
        ILNode* y = IL_Op(IL_Op(prev, 2), 1);
        registerTreeToReanalyze(s0);
        IL_DetachNode(y);
        ILNode* c = IL_Op(s0, 2);
        replace_op(c, 1, y);
        Lil_SetField(c, LF_SpecialCopyInvertsResult, 1);
        delete_stmt(prev);
        Register_RefPoints_Of_Tree(y);
        registerTreeToReanalyze(s0);
        return 1;
    }
    /* 2: MOVT x; (copies); XOR #1: MOVRT x, and the XOR a copy */
    ILNode* xe = forwardCopyChainEnd(x);
    if (!xe || !isFullRefPointLeaf(xe))
        return 0;
    ILNode* u = exclusive_use_in_block(xe);
    ILNode* s2 = u ? stmtOfNode(u) : nullptr;
    if (!s2 || IL_NextStmt(stmtOfNode(xe)) != s2 || !is_xor_one_of(s2, u))
        return 0;
    registerTreeToReanalyze(s0);
    registerTreeToReanalyze(s2);
    Lil_SetField(IL_Op(s0, 2), LF_SpecialCopyInvertsResult, 1);
    ILNode* xo = IL_Op(s2, 2);
    IL_DetachNode(u);
    ILNode* copy = typed_like(IL_NewNode(IL_INT_COPY), xo);
    IL_SetOp(copy, 1, u);
    IL_SetParent(u, copy);
    replace_op(s2, 2, copy);
    Register_RefPoints_Of_Tree(copy);
    *next = IL_NextStmt(s2);
    return 1;
}

int32_t movtXorToNottMovt(ILNode* s0, ILNode** next)
{
    ILNode *x = nullptr, *t = nullptr;
    if (!MD_CpuIsKxm() || !is_movt(s0, &x, &t) || !isFullRefPointLeaf(x)) return 0;
    ILNode* u = exclusive_use_in_block(x);
    ILNode* s1 = u ? stmtOfNode(u) : nullptr;
    if (!s1 || IL_NextStmt(s0) != s1 || !is_xor_one_of(s1, u))
        return 0;
    /* NOTT changes T for what follows: T must not be read again before it
     * is written whole */
    if (!isDeadAfterRefPoint(t))
        return 0;
    registerTreeToReanalyze(s0);
    registerTreeToReanalyze(s1);
    /* S0: T := NOT(T) */
    ILNode* def = t_ref(true, t);
    IL_DetachNode(t);
    ILNode* inv = typed_like(IL_NewNode(IL_NOT), t);
    IL_SetOp(inv, 1, t);
    IL_SetParent(t, inv);
    replace_op(s0, 2, inv);
    replace_op(s0, 1, def);
    /* S1: z := MOVT */
    ILNode* xo = IL_Op(s1, 2);
    ILNode* mv = typed_like(IL_NewNode(IL_SPECIAL_COPY), xo);
    ILNode* use = t_ref(false, t);
    IL_SetOp(mv, 1, use);
    IL_SetParent(use, mv);
    replace_op(s1, 2, mv);
    Register_RefPoints_Of_Tree(s0);
    Register_RefPoints_Of_Tree(s1);
    registerTreeToReanalyze(s0);
    *next = IL_NextStmt(s1);
    message("MOVT+XOR => NOTT+MOVT", "02");
    return 1;
}

int32_t deleteNottPair(ILNode* s0, ILNode** next)
{
    if (!is_kind(s0, IL_LIL_ASSIGN) || !is_kind(IL_Op(s0, 2), IL_NOT))
        return 0;
    ILNode* t1 = IL_Op(s0, 1);
    if (!isTbitRefPointLeaf(t1) || !isTbitRefPointLeaf(IL_Op(IL_Op(s0, 2), 1)) || !isFullRefPointLeaf(t1))
        return 0;
    ILNode* u1 = exclusive_use_in_block(t1);
    ILNode* s1 = u1 ? stmtOfNode(u1) : nullptr;
    if (!s1 || IL_NextStmt(s0) != s1 || !isTbitRefPointLeaf(u1) || hasTbitObstacleBetween(t1, u1))
        return 0;
    if (!is_kind(s1, IL_LIL_ASSIGN) || !is_kind(IL_Op(s1, 2), IL_NOT) || IL_Op(IL_Op(s1, 2), 1) != u1 ||
        !isTbitRefPointLeaf(IL_Op(s1, 1)))
        return 0;
    *next = IL_NextStmt(s1);
    delete_stmt(s0);
    delete_stmt(s1);
    return 1;
}

int32_t deleteMovtBld(ILNode* s0, ILNode** next)
{
    ILNode *x = nullptr, *t = nullptr;
    if (!is_movt(s0, &x, &t) || !isFullRefPointLeaf(x))
        return 0;
    ILNode* u = exclusive_use_in_block(x);
    ILNode* s1 = u ? stmtOfNode(u) : nullptr;
    if (!is_kind(s1, IL_LIL_ASSIGN) || !is_kind(IL_Op(s1, 2), IL_BIT_OP))
        return 0;
    ILNode* bld = IL_Op(s1, 2);
    ILNode* r = IL_Op(s1, 1);
    if (Lil_GetField(bld, LF_BitOpCode) != BIT_OP_BLD || IL_Op(bld, 1) != u || !isPlainImmediateOf(IL_Op(bld, 2), 0) ||
        !isTbitRefPointLeaf(r))
        return 0;
    if (!CflowIsStmtBefore(s0, s1) || checkDefineUseExist(t, s0, s1, 1))
        return 0;
    ILNode* v = exclusive_use_in_block(r);
    if (!v)
        return 0;
    registerTreeToReanalyze(stmtOfNode(v));
    IL_DetachNode(t);
    IL_SwapNodes(v, t);
    IL_FreeTree(IL_DetachNode(v));
    *next = IL_NextStmt(s1);
    delete_stmt(s0);
    delete_stmt(s1);
    Register_RefPoints_Of_Tree(t);
    message("Ｔビットの１ビット参照時の最適化", "03");
    return 1;
}

void PatternMatchForReverseTbit(void) { walk(useReverseMovt); }

void PatternMatchForCompForBitop(void) { walk(movtXorToNottMovt); }

void PatternMatchForDeleteNottNott(void) { walk(deleteNottPair); }

void PatternMatchForTbit(void) { walk(deleteMovtBld); }
