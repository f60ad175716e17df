/*
 * Period combining: a decrement x = y + (-1) and the later test of x against
 * zero in the same block become one set-condition combination (kind 9) whose
 * compare result is bound to the status register, so that one arithmetic
 * instruction that also sets the condition can be emitted.  The combination
 * stands at the decrement when the compare result is untouched in between,
 * otherwise at the compare when the decrement's operands are untouched.  The
 * walk runs from the last statement of a block to the first and makes at
 * most one combination per block.
 */
#include <cstdint>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

int32_t makePeriod(ILNode* stmt);
int32_t isPeriodOpereation(ILNode* node);
ILNode* insertPeriodStmt(ILNode* add, ILNode* comp, int32_t at_add);
void normalizeZeroOperand(ILNode* comp);
int32_t isPeriodCombineWithDeadResults(ILNode* def);

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

constexpr int32_t COMBINE_SET_CONDITION = 9;
constexpr int32_t COMP_TST = 8;
constexpr int32_t LIL_SR = 18;

bool is_const(const ILNode* n) { return n && (IL_Kind(n) == IL_IMMEDIATE || IL_Kind(n) == IL_LIL_CONST); }

/* t = INT_COMP(x, x) under TST, neither operand a constant. */
bool is_compare_with_zero(const ILNode* s)
{
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN)
        return false;
    ILNode* c = IL_Op(s, 2);
    if (!c || IL_Kind(c) != IL_INT_COMP || Lil_GetField(c, LF_IntCompType) != COMP_TST)
        return false;
    ILNode* a = IL_Op(c, 1);
    ILNode* b = IL_Op(c, 2);
    if (!a || !b || is_const(a) || is_const(b) || !IL_IsLilRefLeaf(a) || !IL_IsLilRefLeaf(b))
        return false;
    return isRefPoint(a) && isRefPoint(b) && isSameVariable(a, b);
}

/* Some statement strictly between the two statements holds a call. */
bool call_between(ILNode* upper, ILNode* lower)
{
    ILNode* h = IL_GetStmtHead(upper);
    ILNode* end = IL_GetStmtHead(lower);
    for (h = h ? IL_NextElement(h) : nullptr; h && h != end; h = IL_NextElement(h))
        if (treeHasMachineCall(IL_Op(h, 1)))
            return true;
    return false;
}

} // namespace

int32_t isPeriodOpereation(ILNode* node)
{
    if (!node)
        fail(__LINE__, LOPT_EXCUSE "isPeriodOpereation : node is null.");
    if (IL_Kind(node) != IL_INT_ADD || IL_Op(node, 3) || !IL_Op(node, 2))
        return 0;
    int32_t v = 0;
    return isIntConstOrImmediate(IL_Op(node, 2), &v) && v == -1;
}

void normalizeZeroOperand(ILNode* comp)
{
    for (int i = 1; i <= 2; ++i) {
        ILNode* k = IL_Op(comp, i);
        ILNode* other = IL_Op(comp, 3 - i);
        int32_t v = 1;
        if (k && IL_Kind(k) == IL_LIL_CONST && isIntConstOrImmediate(k, &v) && v == 0 && other &&
            IL_Kind(other) != IL_IMMEDIATE) {
            ILNode* zero = lilMakeImmediate(0, 0);
            IL_SwapNodes(k, zero);
            IL_FreeTree(IL_DetachNode(k));
            return;
        }
    }
}

int32_t isPeriodCombineWithDeadResults(ILNode* def)
{
    ILNode* head = IL_GetStmtHead(def);
    ILNode* c = head ? IL_Op(head, 1) : nullptr;
    if (!c || IL_Kind(c) != IL_COMBINE || Lil_GetField(c, LF_CombineType) != COMBINE_SET_CONDITION)
        return 0;
    for (ILNode* m = IL_ListFirst(c); m; m = IL_NextElement(m)) {
        if (IL_Kind(m) != IL_LIL_ASSIGN)
            return 0;
        ILNode* d = IL_Op(m, 1);
        if (d == def)
            continue;
        if (!d || !IL_IsLilRefLeaf(d) || !isRefPoint(d) || RP_Kind(RP(d)) != REF_DEFINE || !isDead(d))
            return 0;
    }
    return 1;
}

ILNode* insertPeriodStmt(ILNode* A, ILNode* K, int32_t at_add)
{
    if (!A || !K)
        fail(__LINE__, LOPT_EXCUSE "insertPeriodStmt : input node is null.");
    if (IL_Kind(K) != IL_INT_COMP)
        fail(__LINE__, LOPT_EXCUSE "insertPeriodStmt : it is not int_comp node.");
    if (!isPeriodOpereation(A))
        fail(__LINE__, LOPT_EXCUSE "insertPeriodStmt : not able to change.");
    normalizeZeroOperand(K);
    ILNode* dec = IL_ParentThroughLinks(A);
    ILNode* cmp = IL_ParentThroughLinks(K);
    if (!dec || !cmp || IL_Kind(dec) != IL_LIL_ASSIGN || IL_Kind(cmp) != IL_LIL_ASSIGN)
        fail(__LINE__, LOPT_EXCUSE "insertPeriodStmt: root is not assign.");
    ILNode* dec_stmt = IL_Op(IL_GetStmtHead(dec), 1);
    BBlock* b = IL_GetBBlockOfNode(cmp);
    ILNode* combine = IL_NewNode(IL_COMBINE);
    Lil_SetField(combine, LF_CombineType, COMBINE_SET_CONDITION);
    ILNode* anchor = at_add ? dec_stmt : cmp;
    BBlock_InsertStmt(anchor, combine, b, 0);
    if (at_add) {
        BBLOCK_NODE_EXTRACT(cmp);
    }
    /* the decrement leaves its statement (or the older combination it was
     * a member of, whose other members go) */
    if (dec_stmt != dec) {
        IL_DetachNode(dec);
        BBlock_DeleteStmt(IL_GetStmtHead(dec_stmt), 1);
    } else {
        BBLOCK_NODE_EXTRACT(dec);
    }
    if (!at_add)
        BBLOCK_NODE_EXTRACT(cmp);
    IL_ListAppend(combine, dec);
    IL_ListAppend(combine, cmp);
    ILNode* r = IL_Op(cmp, 1);
    if (IL_Kind(r) != IL_OPT_REG) {
        /* the T bit: SR, part 0 (an OPT_TEMP keeps its part higher up) */
        setRequiredRegNo(r, LIL_SR, 1);
        const int shift = IL_Kind(r) == IL_LIL_OPT_TEMP ? 13 : 10;
        RP(r)->SymbolWord &= ~((uintptr_t)0xF << shift);
    }
    Register_RefPoints_Of_Tree(combine);
    return combine;
}

int32_t makePeriod(ILNode* C)
{
    if (!C)
        fail(__LINE__, LOPT_EXCUSE "makePeriod: comp_assgin is null.");
    if (isCombineStmt(C) || !is_compare_with_zero(C))
        return 0;
    ILNode* comp = IL_Op(C, 2);
    ILNode* x = IL_Op(comp, 2);
    ILNode* D = getUniqDefineRefPointInBB(x);
    if (!D)
        return 0;
    if (isCombineStmt(D) && !isPeriodCombineWithDeadResults(D))
        return 0;
    ILNode* parent = IL_ParentThroughLinks(D);
    if (!parent || IL_Kind(parent) == IL_STORE)
        return 0;
    if (IL_Kind(parent) != IL_LIL_ASSIGN)
        fail(__LINE__, LOPT_EXCUSE "makePeriod : parent is not assign node.");
    ILNode* A = IL_Op(parent, 2);
    if (!A || !isPeriodOpereation(A))
        return 0;
    if (IL_Kind(comp) != IL_INT_COMP)
        fail(__LINE__, LOPT_EXCUSE "makePeriod : this is not int_comp.");
    ILNode* r = IL_Op(C, 1);
    if (!r || !IL_IsLilRefLeaf(r) || !isRefPoint(r))
        return 0;
    if (opt_lopt_if_conv && IL_Kind(r) == IL_PAIR)
        return 0;
    /* an allocated compare result must already be the T bit */
    if (IL_Kind(r) == IL_OPT_REG && (Lil_OptRegNo(r) != LIL_SR || Lil_OptRegPart(r) != 0))
        return 0;
    ILNode* y = IL_Op(A, 1);
    if (!y || !IL_IsLilRefLeaf(y))
        return 0;
    if (LoptHasHiddenReferences(r) || LoptHasHiddenReferences(y) || LoptHasHiddenReferences(x))
        return 0;
    ILNode* dec_head_stmt = IL_Op(IL_GetStmtHead(parent), 1);
    if (call_between(dec_head_stmt, C))
        return 0;
    if (!checkDefineUseExist(r, parent, C, 0)) {
        insertPeriodStmt(A, comp, 1);
        return 1;
    }
    if (isRefPoint(y) && !checkDefineUseExist(y, parent, C, 0) && !checkDefineUseExist(x, parent, C, 0)) {
        insertPeriodStmt(A, comp, 0);
        return 1;
    }
    return 0;
}

void LoptCombinationAfterALLOC(void)
{
    LoptScanRegLeaves();
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        if (!b->Stmt || IL_Kind(b->Stmt) != IL_LIL_STMT_LIST)
            continue;
        for (ILNode* h = IL_ListLast(b->Stmt); h;) {
            ILNode* prev = IL_PrevElement(h);
            if (makePeriod(IL_Op(h, 1))) {
                Reanalyze_Registered_Objects();
                break;
            }
            h = prev;
        }
    }
}
