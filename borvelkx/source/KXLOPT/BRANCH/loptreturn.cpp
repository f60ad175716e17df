/*
 * Return-block copy: a small function epilogue (the block that ends in the
 * LIL_RETURN) is copied into each predecessor that reaches it by a plain
 * fall-through, so that every such path returns by itself instead of
 * branching to the shared epilogue.  A predecessor that receives a copy ends
 * in the return in its turn and is offered to its own predecessors; the
 * epilogue disappears once nothing reaches it any more.
 *
 * Before allocation the copies are entered in the data flow; after it (the
 * per-function driver's entry) they are plain statements.
 */
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/ra_func.h"
#include "KXLOPT/BRANCH/loptbranch.h"
#include "KXLOPT/BRANCH/loptreturn.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_edges.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("KXLOPT/BRANCH/loptreturn", line, 1, text, nullptr); }

bool is_scope_entry(const BBlock* b) { return b->Ext && (b->Ext->BlockFlags & EXT_BB_SCOPE_ENTRY); }
bool is_scope_exit(const BBlock* b) { return b->Ext && (b->Ext->BlockFlags & EXT_BB_SCOPE_EXIT); }

int32_t saved_register_count(void)
{
    int32_t n = 0;
    for (uint32_t mask : current_function->SavedRegMask)
        for (; mask; mask &= mask - 1)
            ++n;
    return n;
}

/* The filters of the options that ask for a cheap epilogue or a cheap frame. */
bool passes_filters(const BBlock* epilogue)
{
    if (opt_lopt_return_block_copy_if_preds_is_one && BBlock_NumPred(epilogue) <= 1)
        return true;
    if (opt_lopt_return_block_copy_if_no_code_before_return)
        return Hopt_CountStmtsInBBlock(epilogue) < 2;
    if (opt_lopt_return_block_copy_if_no_save_restore_code)
        return !regSaveRestoreNeeded;
    if (opt_lopt_return_block_copy_if_save_restore_code_exist)
        return saved_register_count() <= opt_lopt_return_block_copy_max_save_restore_code_num;
    return true;
}

void copy_into(BBlock* pred, BBlock* epilogue, int32_t reg)
{
    if (reg)
        registerBBlockToReanalyze(epilogue);
    mergeOrCopyBBlock(pred, epilogue, reg);
    if (opt_lopt_retry_return_block_copy)
        returnOptimize(pred, reg);
}

} // namespace

int32_t returnOptimize(BBlock* epilogue, int32_t reg)
{
    if (!epilogue)
        fail(__LINE__, LOPT_EXCUSE "returnOptimize : epilog is null.");
    if (epilogue->Kind != BB_FUNC_EPI && epilogue->Kind != BB_ENTRY_EPI)
        fail(__LINE__, LOPT_EXCUSE "returnOptimize: invalid bblock kind.");
    const ILNode* last = epilogue->Stmt ? BBlock_GetEndStmt(epilogue, 0) : nullptr;
    if (!last || IL_Kind(last) != IL_LIL_RETURN)
        fail(__LINE__, LOPT_EXCUSE "invalid epilog.");
    if (is_scope_exit(epilogue) || numOfStmtInBB(epilogue) > opt_lopt_max_stmts_for_return_block_copy)
        return 0;
    if (!passes_filters(epilogue))
        return 0;
    int32_t result = 0;
    BBlock* skipped = nullptr;
    for (BBlockEdge* e = epilogue->HeadPredList; e;) {
        BBlockEdge* next = e->Next;
        BBlock* pred = e->BBlock_;
        e = next;
        if (pred->Kind == BB_FUNC_PRO || is_scope_entry(pred))
            continue;
        if (opt_lopt_stop_useless_return_block_copy && pred->Sequence == epilogue && BBlock_NumPred(epilogue) > 1) {
            skipped = pred;
            continue;
        }
        /* a predecessor that jumps by an explicit GOTO (lilgen,gen_goto) or
         * is itself an epilogue cannot take the copy */
        if (BBlock_NumSucc(pred) != 1 || lastStmtIsBranch(pred) || pred->Kind == BB_FUNC_EPI ||
            pred->Kind == BB_ENTRY_EPI)
            continue;
        result = 1;
        copy_into(pred, epilogue, reg);
    }
    if (opt_lopt_recheck_whether_stopping_copy_has_been_right && result && skipped &&
        skipped->Sequence == epilogue && BBlock_NumPred(epilogue) == 1 && BBlock_NumSucc(skipped) == 1 &&
        !lastStmtIsBranch(skipped))
        copy_into(skipped, epilogue, reg);
    return result;
}

void ReturnBlockCopyOptimize(void)
{
    std::vector<BBlock*> epilogues;
    for (BBlock* b : IL_DfnBlocks(current_scope))
        if (b->Kind == BB_FUNC_EPI && !is_scope_exit(b))
            epilogues.push_back(b);
    for (BBlock* b : epilogues)
        returnOptimize(b, 1);
}

void ReturnBlockCopyAfterGRA(void)
{
    std::vector<BBlock*> epilogues;
    for (BBlock* b : IL_SequenceBlocks(current_function))
        if (b->Kind == BB_FUNC_EPI)
            epilogues.push_back(b);
    for (BBlock* b : epilogues)
        returnOptimize(b, 0);
}
