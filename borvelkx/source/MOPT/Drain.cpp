/*
 * Store sinking (tail merging): when both arms of a two-way branch end with
 * the same store, to the same place of the same value, the store is made
 * once, at the top of the block where the arms join, and deleted from both
 * arms.  A branch whose arms are left empty goes (its condition stays as a
 * statement when it has side effects).
 *
 * Only stores that are equal node by node are merged here, and only into a
 * join that the two arms alone reach; stores that differ in a
 * subexpression, and the partial dead-store removal across one arm, are not
 * made.
 */
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "BackMain/phase_services.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/calculate.h"
#include "MOPT/moptcom.h"
#include "hopt/hopt_services.h"

namespace {

int32_t count_edges(const BBlockEdge* e)
{
    int32_t n = 0;
    for (; e; e = e->Next)
        ++n;
    return n;
}

bool special_block(const BBlock* b) { return b->Kind >= BB_START && b->Kind <= BB_ENTRY_EPI; }

ILNode* last_statement(const BBlock* b) { return b->Stmt ? IL_Op(IL_ListLast(b->Stmt), 1) : nullptr; }

/* A store to a scalar or to memory (statement classes 1 and 2). */
bool store_class(const ILNode* s)
{
    if (!s)
        return false;
    const int32_t k = IL_Kind(s);
    if (k != IL_ASSIGN && k != IL_BIT_ASSIGN && k != IL_STR_ASSIGN)
        return false;
    const ILNode* t = IL_Op(s, 1);
    if (!t || !IL_Op(s, 2))
        return false;
    switch (IL_Kind(t)) {
    case IL_OPT_ID:
    case IL_OPT_TEMP:
    case IL_BIT_INDEX:
    case IL_BYTE_INDEX:
    case IL_INDIRECT:
    case IL_SCALE_INDEX:
    case IL_SUBSCRIPT_INDEX:
        return true;
    default:
        return false;
    }
}

bool same_store(const ILNode* a, const ILNode* b)
{
    return store_class(a) && store_class(b) && IL_Kind(a) == IL_Kind(b) && Hopt_IsSameExp(IL_Op(a, 1), IL_Op(b, 1)) &&
           Hopt_IsSameExp(IL_Op(a, 2), IL_Op(b, 2));
}

/* An arm of the branch block x: entered from x alone, leaving for one block. */
bool plain_arm(const BBlock* arm, const BBlock* x)
{
    return arm != x && !special_block(arm) && count_edges(arm->HeadPredList) == 1 &&
           arm->HeadPredList->BBlock_ == x && count_edges(arm->HeadSuccList) == 1;
}

/* Merges the equal last stores of the two arms into their join; true when a
 * store moved. */
bool merge_tails(BBlock* s1, BBlock* s2, BBlock* join)
{
    bool moved = false;
    ILNode* a;
    ILNode* b;
    while ((a = last_statement(s1)) && (b = last_statement(s2)) && same_store(a, b)) {
        Hopt_RegisterTreeToReanalyze(a);
        Hopt_RegisterTreeToReanalyze(b);
        BBLOCK_NODE_EXTRACT(a);
        ILNode* first = join->Stmt ? IL_Op(IL_ListFirst(join->Stmt), 1) : nullptr;
        BBlock_InsertStmt(first, a, join, 1);
        BBlock_DeleteStmt(b, 1);
        Register_RefPoints_Of_Tree(a);
        moved = true;
    }
    return moved;
}

/* The branch of x, whose arms are both empty now, goes: x falls through to
 * the join by the arm that stays. */
void remove_branch(BBlock* x, BBlock* cut)
{
    ILNode* head = IL_ListLast(x->Stmt);
    ILNode* s = IL_Op(head, 1);
    ILNode* cond = IL_Op(s, 1);
    if (cond && (Hopt_TreeHasDefOrUnoptVar(cond) || TreeHasUnoptimizableRef(cond))) {
        IL_DetachNode(cond);
        BBlock_InsertStmt(s, cond, x, 1);
        Register_RefPoints_Of_Tree(cond);
    }
    BBlock_DeleteEdge(x, cut);
    for (BBlockEdge* e = x->HeadSuccList; e; e = e->Next)
        e->Kind = EDGE_UNCOND;
    BBlock_DeleteStmt(s, 1);
}

} // namespace

void Drain(void)
{
    if (!current_scope)
        return;
    bool changed = false;
    for (BBlock* x = current_scope->DFN_FirstBB; x;) {
        BBlock* next = x->Ext ? x->Ext->DFN_Next : nullptr;
        ILNode* s = last_statement(x);
        if (s && IL_Kind(s) == IL_IF && count_edges(x->HeadSuccList) == 2) {
            BBlock* s1 = x->HeadSuccList->BBlock_;
            BBlock* s2 = x->TailSuccList->BBlock_;
            if (s1 != s2 && plain_arm(s1, x) && plain_arm(s2, x)) {
                BBlock* join = s1->HeadSuccList->BBlock_;
                if (join == s2->HeadSuccList->BBlock_ && join != x && !special_block(join) &&
                    count_edges(join->HeadPredList) == 2 && merge_tails(s1, s2, join)) {
                    changed = true;
                    if (!s1->Stmt && !s2->Stmt)
                        remove_branch(x, s1);
                }
            }
        }
        x = next;
    }
    if (changed) {
        CflowUpdateScope(25);
        Register_All_Objects_To_Reanalyze();
        Reanalyze_Registered_Objects();
    }
}
