/*
 * The branches that close loops, reshaped late:
 *  - a short latch is copied into its in-loop fall-through predecessors, so
 *    that each path closes the loop with its own branch (no jump to a shared
 *    latch);
 *  - a latch whose back edge is the not-taken side of its conditional turns
 *    the branch around, so that the back edge is the taken branch;
 *  - a two-way block of an innermost loop whose first successor leaves the
 *    loop lists its in-loop successor first (the exit block moves behind).
 */
#include "ANALYZE/CFLOW/loop.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/BRANCH/loptbranch.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/loptcom_loop.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_records.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("KXLOPT/BRANCH/loptback", line, 1, text, nullptr); }

Loop* loop_of(const BBlock* b) { return b->Ext ? b->Ext->BelongingLoop : nullptr; }

int32_t optimizeBackEdgeBBlock(Loop* loop, BBlock* b)
{
    if (!b)
        fail(__LINE__, LOPT_EXCUSE "optimizeBackEdgeBBlock: bb is null.");
    if (numOfStmtInBB(b) > opt_lopt_max_stmts_for_backedge_copy)
        return 0;
    int32_t result = 0;
    for (BBlockEdge* e = b->HeadPredList; e;) {
        BBlockEdge* next = e->Next;
        BBlock* p = e->BBlock_;
        e = next;
        /* a predecessor that jumps by an explicit GOTO (lilgen,gen_goto)
         * cannot take the copy */
        if (p == b || p->Kind != BB_OTHER || loop_of(p) != loop || BBlock_NumSucc(p) != 1 || lastStmtIsBranch(p))
            continue;
        registerBBlockToReanalyze(b);
        mergeOrCopyBBlock(p, b, 1);
        optimizeBackEdgeBBlock(loop, p);
        result = 1;
    }
    return result;
}

int32_t selectBackBBlock(Loop* loop)
{
    if (!loop)
        fail(__LINE__, LOPT_EXCUSE "selectBackBBlock : loop is null.");
    if (CflowIsDummyLoop(loop) || !CflowIsInnerMostLoop(loop))
        fail(__LINE__, LOPT_EXCUSE "selectBackBBlock : this is not innermost loop.");
    BBlock* latch = getBackEdgeBBlock(loop);
    if (!latch || !isOptimizableBBlock(latch))
        return 0;
    switch (latch->Kind) {
    case BB_OTHER:
    case BB_LOOP_TAIL: return optimizeBackEdgeBBlock(loop, latch);
    case BB_FUNC_EPI:
    case BB_ENTRY_EPI:
    case BB_LOOP_HEAD: return 0;
    default: fail(__LINE__, LOPT_EXCUSE "selectBackBBlock : invalid bblock kind");
    }
}

int32_t adjustLoopBackEdge(Loop* loop)
{
    if (CflowIsDummyLoop(loop) || loop->NumOfBackEdge != 1)
        return 0;
    const EdgeListNode* back = Hopt_GetLoopBackEdge(loop);
    BBlock* latch = back ? back->second : nullptr;
    if (!latch || BBlock_NumSucc(latch) != 2)
        return 0;
    ILNode* cond = getConditionalNode(latch);
    if (!cond)
        return 0;
    BBlock* header = back->first;
    const BBlockEdge* to_header = nullptr;
    for (const BBlockEdge* e = latch->HeadSuccList; e && !to_header; e = e->Next)
        if (e->BBlock_ == header && e->Kind == EDGE_NOT_TAKEN)
            to_header = e;
    if (!to_header)
        return 0;
    BBlock* exit = nullptr;
    for (const BBlockEdge* e = latch->HeadSuccList; e && !exit; e = e->Next)
        if (e->Kind == EDGE_TAKEN && e->BBlock_ != header)
            exit = e->BBlock_;
    if (!exit)
        return 0;
    BBlock_DeleteEdge(latch, header);
    BBlock_DeleteEdge(latch, exit);
    BBlock_Connect(latch, header, EDGE_TAKEN);
    BBlock_Connect(latch, exit, EDGE_NOT_TAKEN);
    Lil_SetField(cond, LF_IsBranchFalse, Lil_GetField(cond, LF_IsBranchFalse) ? 0 : 1);
    return 1;
}

void adjust_children_first(Loop* loop)
{
    for (Loop* child = loop->FirstChildLoop; child; child = child->NextLoop)
        adjust_children_first(child);
    adjustLoopBackEdge(loop);
}

int32_t adjustSuccListOrder(Loop* loop)
{
    int32_t result = 0;
    for (BBlockListNode* n = loop->BBlockList; n; n = n->next) {
        BBlock* b = n->block;
        if (!b || BBlock_NumSucc(b) != 2)
            continue;
        const int32_t k = b->HeadSuccList->Kind;
        if (k != EDGE_TAKEN && k != EDGE_NOT_TAKEN)
            continue;
        BBlock* s1 = b->HeadSuccList->BBlock_;
        BBlock* s2 = b->TailSuccList->BBlock_;
        if (s1 == s2 || s1 == b || s2 == b)
            continue;
        if (loop_of(s1) == loop || loop_of(s2) != loop)
            continue;
        if (!Cflow_InScope(s1, current_scope) || !Cflow_InScope(s2, current_scope) || !isOptimizableBBlock(s1) ||
            !isOptimizableBBlock(s2))
            continue;
        const float probability = b->HeadSuccList->BranchProb;
        BBlock_DeleteEdge(b, s1);
        BBlock_Connect(b, s1, k)->BranchProb = probability;
        if (opt_back_logical_message)
            LogicalMsg_FormatLine("ループポスト出口BBの再配置", "KXC", "9.04", "03.92", "00", "lopt", 1);
        result = 1;
    }
    return result;
}

} // namespace

void BackEdgeCopyOptimize(void)
{
    selectInnermostLoopInChild(current_scope->RootLoop, selectBackBBlock);
}

void LoptAdjustLoopBackEdge(void) { adjust_children_first(current_scope->RootLoop); }

void LoptAdjustSuccListOrder(void)
{
    selectInnermostLoopInChild(current_scope->RootLoop, adjustSuccListOrder);
}
