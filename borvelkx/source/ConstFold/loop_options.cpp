/*
 * The option queries whose answer a loop directive can override: a node's
 * innermost real loop may carry its own disbracket and approx settings, and a
 * loop's pseudo-vectorization directive decides whether alias definitions may
 * be ignored and whether a branch-on-count loop is allowed.
 */
#include "ConstFold/loop_options.h"

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "BBlock/bblock_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"

namespace {

/* The innermost loop of the node's block, unless there is none or it is the
 * scope's own (dummy) root. */
const Loop* real_loop_of(const ILNode* node)
{
    if (!node)
        return nullptr;
    const BBlock* b = IL_GetBBlockOfNode(node);
    if (!b || !b->Ext)
        return nullptr;
    const Loop* l = b->Ext->BelongingLoop;
    if (!l || CflowIsDummyLoop(l))
        return nullptr;
    return l;
}

} // namespace

int32_t MoptDisbracketAt(const ILNode* node)
{
    if (!opt_back_is_optimize)
        return 0;
    const Loop* l = real_loop_of(node);
    if (l && l->LoopOptimizeOptions_ && l->LoopOptimizeOptions_->disbracket.given)
        return l->LoopOptimizeOptions_->disbracket.value;
    return opt_mopt_disbracket;
}

int32_t MoptApproxAt(const ILNode* node)
{
    if (!opt_back_is_optimize)
        return 0;
    const Loop* l = real_loop_of(node);
    if (l && l->LoopOptimizeOptions_ && l->LoopOptimizeOptions_->approx.given)
        return l->LoopOptimizeOptions_->approx.value;
    return opt_mopt_approx;
}

int32_t MoptIgnoreAliasDefInLoop(const Loop* loop)
{
    const PseudoVecDirective* d = loop ? loop->PseudoVecDirective_ : nullptr;
    if (!d)
        return opt_mopt_ignore_alias_def;
    if (d->Novec)
        return 0;
    if (opt_mopt_pvec_assist && (d->Vec || d->IndepAllSymbol))
        return 1;
    return opt_mopt_ignore_alias_def;
}

int32_t MoptBctLoopAllowed(const Loop* loop)
{
    const PseudoVecDirective* d = loop ? loop->PseudoVecDirective_ : nullptr;
    if (!d)
        return opt_mopt_bct_loop;
    if (d->Novec)
        return 0;
    if (!opt_mopt_pvec_assist)
        return opt_mopt_bct_loop;
    if (d->Vec)
        return 1;
    return opt_mopt_bct_loop;
}
