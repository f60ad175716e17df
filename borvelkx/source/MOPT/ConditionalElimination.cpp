/*
 * Conditional elimination: an IF whose condition folds to a constant (and,
 * with conditional_elimination_for_switch, a SWITCH on an integer constant)
 * becomes an unconditional edge to the one successor that can be taken; and
 * an IF whose two ways meet with nothing executed on one of them loses the
 * empty way.  The control flow and data flow of the scope are computed again
 * after a change.
 */
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "ConstFold/constant_folding.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/moptcom.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("MOPT/Conditional", line, 1, text, nullptr); }

ILNode* last_stmt(const BBlock* b) { return b->Stmt ? IL_ListLast(b->Stmt) : nullptr; }

int32_t succ_count(const BBlock* b)
{
    int32_t n = 0;
    for (const BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
        ++n;
    return n;
}

int32_t pred_count(const BBlock* b)
{
    int32_t n = 0;
    for (const BBlockEdge* e = b->HeadPredList; e; e = e->Next)
        ++n;
    return n;
}

/* B's successor edges leave only `keep`, now unconditional. */
void keep_only(BBlock* b, BBlock* keep)
{
    while (b->HeadSuccList)
        BBlock_DeleteEdge(b, b->HeadSuccList->BBlock_);
    BBlock_Connect(b, keep, EDGE_UNCOND);
}

void delete_branch(ILNode* head) { BBlock_DeleteStmt(IL_Op(head, 1), 1); }

bool eliminate_switch(BBlock* b, ILNode* sw, int64_t selector)
{
    const ILNode* cases = IL_Op(sw, 2);
    if (!cases)
        return false;
    int32_t target = -1;
    bool unknown = false;
    for (const ILNode* c = IL_ListFirst(cases); c; c = IL_NextElement(c)) {
        if (IL_Kind(c) != IL_CASE_LABEL)
            fail(__LINE__, "CASE_LISTに CASE_LABEL以外の子がある。");
        int64_t v = 0;
        if (!Hopt_GetIntConstValue(IL_Op(c, 1), &v)) {
            unknown = true;
            continue;
        }
        if (v == selector) {
            target = IL_Word32(c, IL_WORD_LABEL_NO);
            break;
        }
    }
    if (target < 0) {
        if (unknown)
            return false;
        target = IL_Word32(cases, IL_WORD_CASE_DEFAULT);
        if (target == -1)
            return false;
    }
    BBlock* to = nullptr;
    for (BBlockEdge* e = b->HeadSuccList; e && !to; e = e->Next) {
        BBlock* s = e->BBlock_;
        if (s && s->Label)
            for (const ILNode* l = IL_ListFirst(s->Label); l; l = IL_NextElement(l))
                if (IL_Kind(l) == IL_LABEL_DEF && IL_Word32(l, IL_WORD_LABEL_NO) == target) {
                    to = s;
                    break;
                }
    }
    if (!to)
        return false;
    keep_only(b, to);
    BBlock_DeleteStmt(sw, 1);
    return true;
}

void after_change(bool refresh_flow)
{
    /* the blocks the change left joined by one edge inside a loop are
     * merged: by default on the control flow computed again, where the cut
     * arms are gone and a join they fed has the kept way alone for its
     * predecessor; with the option clear on the old flow, before it is
     * computed again, where such a join stays a block of its own */
    const bool merge_after = opt_mopt_merge_bb_after_cflow_update_at_cond_opt != 0;
    if (!merge_after)
        Hopt_MergeBBlocksOfScope();
    CflowUpdateScope(57);
    if (merge_after)
        Hopt_MergeBBlocksOfScope();
    if (refresh_flow) {
        Analyze_Live_Vars_For_Scope();
        Init_ReachingRefs_For_Scope();
    }
    Register_All_Objects_To_Reanalyze();
    Reanalyze_Registered_Objects();
}

} // namespace

void ConditionalElimination(void)
{
    if (!current_scope)
        return;
    bool changed = false;
    for (BBlock* b = current_scope->DFN_FirstBB; b;) {
        BBlock* next = b->Ext ? b->Ext->DFN_Next : nullptr;
        ILNode* head = last_stmt(b);
        ILNode* s = head ? IL_Op(head, 1) : nullptr;
        if (s && IL_Kind(s) == IL_IF) {
            if (succ_count(b) != 2)
                fail(__LINE__, "サクセッサの辺の数が 2でない。");
            int32_t truth = 0;
            if (IL_Op(s, 1) && ConstantFoldingOfCondition(IL_Op(s, 1), &truth)) {
                BBlockEdge* taken = b->HeadSuccList->Kind == EDGE_TAKEN ? b->HeadSuccList : b->TailSuccList;
                BBlockEdge* other = taken == b->HeadSuccList ? b->TailSuccList : b->HeadSuccList;
                BBlock* keep = truth ? taken->BBlock_ : other->BBlock_;
                keep_only(b, keep);
                delete_branch(head);
                changed = true;
            }
        } else if (s && IL_Kind(s) == IL_SWITCH && opt_mopt_conditional_elimination_for_switch) {
            int64_t v = 0;
            if (Hopt_GetIntConstValue(IL_Op(s, 1), &v) && eliminate_switch(b, s, v))
                changed = true;
        }
        b = next;
    }
    if (changed)
        after_change(false);
}

void BlankConditionalElimination(void)
{
    if (!current_scope)
        return;
    bool changed = false;
    auto empty_arm_to = [](const BBlock* arm, const BBlock* to) {
        return !arm->Stmt && pred_count(arm) == 1 && succ_count(arm) == 1 && (!to || arm->HeadSuccList->BBlock_ == to);
    };
    for (BBlock* b = current_scope->DFN_FirstBB; b;) {
        BBlock* next = b->Ext ? b->Ext->DFN_Next : nullptr;
        ILNode* head = last_stmt(b);
        ILNode* s = head ? IL_Op(head, 1) : nullptr;
        if (s && IL_Kind(s) == IL_IF) {
            if (succ_count(b) != 2)
                fail(__LINE__, "サクセッサの辺の数が 2でない。");
            BBlock* s1 = b->HeadSuccList->BBlock_;
            BBlock* s2 = b->TailSuccList->BBlock_;
            BBlock* cut = nullptr;
            BBlockEdge* stay = nullptr;
            if (s1 != s2 && s1 != b && s2 != b) {
                if (empty_arm_to(s1, s2))
                    cut = s1, stay = b->TailSuccList;
                else if (empty_arm_to(s2, s1))
                    cut = s2, stay = b->HeadSuccList;
                else if (empty_arm_to(s1, nullptr) && empty_arm_to(s2, s1->HeadSuccList->BBlock_))
                    cut = s1, stay = b->TailSuccList;
            }
            if (cut) {
                BBlock* keep = stay->BBlock_;
                ILNode* cond = IL_Op(s, 1);
                if (cond && (Hopt_TreeHasDefOrUnoptVar(cond) || TreeHasUnoptimizableRef(cond))) {
                    /* the condition's side effects stay, as a statement of their own */
                    IL_DetachNode(cond);
                    BBlock_InsertStmt(head, cond, b, 1);
                }
                keep_only(b, keep);
                delete_branch(head);
                changed = true;
            }
        }
        b = next;
    }
    if (changed)
        after_change(true);
}
