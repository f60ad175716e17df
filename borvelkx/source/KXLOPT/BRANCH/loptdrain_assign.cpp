/*
 * Test-and-assign patterns on if-then-else shapes: an assignment of one arm
 * is executed before the branch, and its arm goes.
 *
 *  - both arms assign the same variable (a copy each, or one sets and the
 *    other clears the same bits of a byte): the else-assignment runs before
 *    the branch, the then-assignment overwrites it on its own path;
 *  - one arm holds a single cheap assignment whose variable the other arm
 *    overwrites before it reads it: that assignment runs before the branch
 *    (the extended forms, the second one without a common join).
 *
 * The moved statement stands between the compare and the branch: it must
 * not change what the branch tests, nor the branch what it reads.
 */
#include <utility>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/BRANCH/loptbranch.h"
#include "KXLOPT/BRANCH/loptdrain.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/PEEPHOLE/lopt_tree_queries.h"
#include "KXLilGen/lil_gen.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("KXLOPT/BRANCH/loptdrain", line, 1, text, nullptr); }

ILNode* only_stmt(const BBlock* b) { return numOfStmtInBB(b) == 1 ? BBlock_GetEndStmt(b, 0) : nullptr; }

bool has_labels(const BBlock* b) { return b->Label && IL_ListFirst(b->Label); }

/* The shape every pattern starts from: b ends in its branch, leaves by a
 * two-way exit and has two successors. */
bool branch_block(BBlock* b, ILNode** cond, BBlock** t, BBlock** f)
{
    if (!b->Stmt || Hopt_GetBBlockExitKind(b) != HOPT_EXIT_BRANCH || BBlock_NumSucc(b) != 2)
        return false;
    *cond = BBlock_GetEndStmt(b, 0);
    *t = getBranchBBlock(b, EDGE_TAKEN);
    *f = getBranchBBlock(b, EDGE_NOT_TAKEN);
    return *t && *f && *t != *f && *t != b && *f != b;
}

bool assigns_ref_point(const ILNode* s)
{
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN || !IL_Op(s, 1) || !IL_Op(s, 2))
        return false;
    const ILNode* d = IL_Op(s, 1);
    return isRefPoint(d) && RP(d)->Object && RP(d)->Object->AnalysisLevel != UNOPTIMIZABLE;
}

/* x op k with x the destination itself: the constant, or none. */
bool self_with_const(const ILNode* s, int32_t kind, int32_t* k)
{
    const ILNode* src = IL_Op(s, 2);
    if (IL_Kind(src) != kind)
        return false;
    const ILNode* a = IL_Op(src, 1);
    const ILNode* c = IL_Op(src, 2);
    if (!a || !c)
        return false;
    if (!IL_IsLilRefLeaf(a) || !RP(a) || !isSameVariable(a, IL_Op(s, 1)))
        std::swap(a, c);
    return IL_IsLilRefLeaf(a) && RP(a) && isSameVariable(a, IL_Op(s, 1)) && isIntConstOrImmediate(c, k);
}

bool byte_integer(const ILNode* n)
{
    const int32_t attr = lilGetNodeAttr(n);
    const uint32_t code = IL_GetNodeType(n).TypeCode;
    return (attr == 1 || attr == 2) && !(code & (TYPECODE_IS_POINTER | TYPECODE_IS_STRUCTURE));
}

void move_before_branch(BBlock* from, BBlock* b, ILNode* cond)
{
    ILNode* s = BBLOCK_NODE_EXTRACT(BBlock_GetEndStmt(from, 1));
    BBlock_InsertStmt(cond, s, b, 1);
    registerTreeObjectsToReanalyze(s);
}

} // namespace

int32_t isSpeculableOperation(const ILNode* s)
{
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN || !IL_Op(s, 2))
        return 0;
    switch (IL_Kind(IL_Op(s, 2))) {
    case IL_LOAD_CONSTANT:
    case IL_AND:
    case IL_EXCLUSIVE_OR:
    case IL_OR:
    case IL_INT_COPY:
    case IL_INT_ADD:
    case IL_INT_SUB:
    case IL_FLOAT_COPY:
    case IL_SIGN_EXTEND:
    case IL_LEFT_SHIFT:
    case IL_RIGHT_SHIFT:
    case IL_NOT:
    case IL_INT_MPY:
    case IL_BITFIELD_GET: break;
    default: return 0;
    }
    return Hopt_TreeHasDefOrUnoptVar(IL_Op(s, 2)) ? 0 : 1;
}

int32_t isSpeculableCopy(const ILNode* s)
{
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN || !IL_Op(s, 2))
        return 0;
    switch (IL_Kind(IL_Op(s, 2))) {
    case IL_LOAD_CONSTANT:
    case IL_INT_COPY:
    case IL_FLOAT_COPY:
    case IL_BITFIELD_GET: break;
    default: return 0;
    }
    if (Hopt_TreeHasDefOrUnoptVar(IL_Op(s, 2)))
        return 0;
    /* x = x is no copy to speculate */
    return branchReadsObjectDefinedBy(IL_Op(s, 2), s) ? 0 : 1;
}

int32_t isTestAndAssignPair(const ILNode* st, const ILNode* sf, const ILNode* cond)
{
    if (!assigns_ref_point(st) || !assigns_ref_point(sf) || !isSameVariable(IL_Op(st, 1), IL_Op(sf, 1)))
        return 0;
    /* the else-assignment runs before the branch: neither may change what it tests */
    if (branchReadsObjectDefinedBy(cond, st) || branchReadsObjectDefinedBy(cond, sf))
        return 0;
    int32_t kt = 0, kf = 0;
    const bool and_or = self_with_const(st, IL_AND, &kt) && self_with_const(sf, IL_OR, &kf);
    const bool or_and = self_with_const(st, IL_OR, &kt) && self_with_const(sf, IL_AND, &kf);
    if ((and_or || or_and) && byte_integer(IL_Op(st, 2)) && byte_integer(IL_Op(sf, 2)))
        return ((kt ^ kf) & 0xFF) == 0xFF ? 1 : 0;
    return isSpeculableCopy(st) && isSpeculableCopy(sf) ? 1 : 0;
}

int32_t findSpeculableAssign(BBlock* t, BBlock* f, const ILNode* cond, ILNode** out)
{
    BBlock* other;
    ILNode* s;
    if ((s = only_stmt(f)) != nullptr)
        other = t;
    else if ((s = only_stmt(t)) != nullptr)
        other = f;
    else
        return 0;
    if (!assigns_ref_point(s) || treeHasReviseImmediate(s) || branchReadsObjectDefinedBy(cond, s) ||
        branchReadsObjectDefinedBy(s, cond) || !isSpeculableOperation(s))
        return 0;
    *out = s;
    Object* o = RP(IL_Op(s, 1))->Object;
    const RefBlock* rb = Get_RefBlock_In_BBlock(other, o);
    if (!rb)
        return 0;
    if (RB_Is(rb, RBF_RefPointIsOmitted))
        fail(__LINE__, "参照テーブルが省略されている");
    const ILNode* first = rb->FirstRefPoint;
    return first && RP(first) && RP_Type(RP(first)) == TRUE_REF && RP_Kind(RP(first)) == REF_DEFINE ? 1 : 0;
}

int32_t testAndAssign(BBlock* b)
{
    ILNode* cond;
    BBlock *t, *f;
    if (!branch_block(b, &cond, &t, &f))
        return 0;
    if (BBlock_NumSucc(t) != 1 || BBlock_NumSucc(f) != 1 || BBlock_NumPred(f) != 1)
        return 0;
    ILNode* st = only_stmt(t);
    ILNode* sf = only_stmt(f);
    if (!st || !sf || !isTestAndAssignPair(st, sf, cond) || treeRefersToReg4(sf, 0))
        return 0;
    BBlock* j = t->HeadSuccList->BBlock_;
    if (f->HeadSuccList->BBlock_ != j || j == b || has_labels(f) || lastStmtIsBranch(f))
        return 0;
    move_before_branch(f, b, cond);
    BBlock_Delete(f);
    BBlock_Connect(b, j, EDGE_NOT_TAKEN);
    return 1;
}

int32_t testAndAssignExtended(BBlock* b)
{
    ILNode* cond;
    BBlock *t, *f;
    if (!branch_block(b, &cond, &t, &f))
        return 0;
    if (BBlock_NumSucc(t) != 1 || BBlock_NumSucc(f) != 1)
        return 0;
    BBlock* j = t->HeadSuccList->BBlock_;
    if (f->HeadSuccList->BBlock_ != j || j == b)
        return 0;
    ILNode* s = nullptr;
    if (!findSpeculableAssign(t, f, cond, &s) || treeRefersToReg4(s, 0))
        return 0;
    BBlock* x = IL_GetBBlockOfNode(s);
    if (!x || BBlock_NumPred(x) != 1 || has_labels(x) || lastStmtIsBranch(x))
        return 0;
    const int32_t kind = Hopt_GetEdgeKindBetween(b, x);
    move_before_branch(x, b, cond);
    BBlock_Delete(x);
    BBlock_Connect(b, j, kind);
    return 1;
}

int32_t testAndAssignExtended2(BBlock* b)
{
    ILNode* cond;
    BBlock *t, *f;
    if (!branch_block(b, &cond, &t, &f))
        return 0;
    ILNode* s = nullptr;
    if (!findSpeculableAssign(t, f, cond, &s) || treeRefersToReg4(s, 0))
        return 0;
    BBlock* x = IL_GetBBlockOfNode(s);
    if (!x || BBlock_NumPred(x) != 1 || has_labels(x) || BBlock_NumSucc(x) != 1 || lastStmtIsBranch(x))
        return 0;
    BBlock* y = x->HeadSuccList->BBlock_;
    /* the branch would lead twice to one block */
    if (y == b || BBlock_HasEdge(b, y))
        return 0;
    const int32_t kind = Hopt_GetEdgeKindBetween(b, x);
    move_before_branch(x, b, cond);
    BBlock_Delete(x);
    BBlock_Connect(b, y, kind);
    if (opt_back_logical_message)
        LogicalMsg_FormatLine("テスト＆代入に対するパターンマッチ（拡張版その２）実施", "KXC", "9.02", "06.70", "01", "lopt", 1);
    return 1;
}
