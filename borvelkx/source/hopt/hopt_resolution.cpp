/*
 * Resolution for pseudo-vectorization.
 *
 * Pseudo-vectorization packs the iterations of a short innermost loop side
 * by side, which it can do only once they stand as one block.  A loop of a
 * small constant trip is therefore laid out whole when the operations that
 * result stay few and when it pays: the loop is in no other loop, or the
 * elements it stores are read as soon as it ends, where the separate
 * iterations would otherwise wait on each other through memory.  Inside a
 * loop it must be the whole body, or its parent a pipelining candidate; a
 * parent short enough to be resolved itself is left to the unrolling
 * decision, which lays out that level instead.
 */
#include "hopt/hopt_resolution.h"

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/LOOP/loop_refs.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "BBlock/bblock_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "hopt/hopt_accumulator.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "hopt/hopt_estimate.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "hopt/hopt_unroll.h"
#include "hopt/hopt_unroll_rules.h"

namespace {

/* The loop's trip when it passes the resolution length test, else -1. */
int64_t resolvable_length(const Loop* loop)
{
    if (!loop || !Hopt_IsLoopLengthConst(loop))
        return -1;
    const int64_t length = Hopt_GetConstLoopLength(loop);
    return Hopt_IsResolvableLength(length, opt_hopt_resolve_max_amount) ? length : -1;
}

/* Some statement of the body stores an array element whose array is
 * referenced in the block the loop leaves to. */
bool stores_what_exit_reads(const Loop* loop)
{
    const BBlock* exit = Hopt_GetLoopExitBBlock(loop);
    if (!exit)
        return false;
    for (const BBlockListNode* n = loop->BBlockList; n; n = n->next) {
        const BBlock* b = n->block;
        if (!b || b == loop->LoopHeader || !b->Stmt)
            continue;
        for (const ILNode* head : IL_Stmts(b)) {
            const ILNode* s = IL_Op(head, 1);
            const ILNode* target = s && IL_Kind(s) == IL_ASSIGN ? IL_Op(s, 1) : nullptr;
            if (!target || IL_Kind(target) != IL_SUBSCRIPT_INDEX)
                continue;
            const bool read = IL_AnyNode(target, [&](const ILNode* x) {
                const RefPoint* r = Dflow_IsRefNode(x) ? RP(x) : nullptr;
                return r && RP_IsDef(r) && r->Object && Hopt_CountRefsInBBlock(r->Object, exit) > 0;
            });
            if (read)
                return true;
        }
    }
    return false;
}

} // namespace

UnrollDecision* Hopt_DecidePseudoVecResolution(Loop* top)
{
    Loop* inner = top ? Hopt_GetDeepestInnerLoop(top) : nullptr;
    const BBlock* body = inner ? Hopt_GetLoopBodyFirstBBlock(inner) : nullptr;
    if (!body || BBlock_NumSucc(body) != 1 || body->HeadSuccList->BBlock_ != inner->LoopHeader)
        return nullptr;
    const int64_t length = resolvable_length(inner);
    if (length < 0 || !Hopt_IsUnrollApplicable(inner, top))
        return nullptr;
    Loop* parent = inner->ParentLoop;
    const bool alone = !parent || parent == current_scope->RootLoop;
    if (!alone) {
        if (!Hopt_IsPerfectlyNestedInParent(inner) && !Hopt_IsSwplCandidateLoop(parent))
            return nullptr;
        if (resolvable_length(parent) >= 0)
            return nullptr;
    }
    if ((int64_t)Hopt_CountLoopOperations(inner) * length > opt_hopt_max_operations_after_resolution)
        return nullptr;
    if (!alone && !stores_what_exit_reads(inner))
        return nullptr;
    /* the unroller lays out only the shapes it knows */
    if (!Hopt_CanCarryOutDecision(inner, top, HOPT_RESOLVE, length, opt_hopt_resolve_max_amount))
        return nullptr;
    AccumulatorGroup* groups = nullptr;
    const int32_t mode = Hopt_DecideAccumulatorMode(inner, &groups);
    UnrollDecision* list = nullptr;
    Hopt_AddUnrollDecision(inner, HOPT_RESOLVE, 0, 0, 0, mode, groups, &list);
    Hopt_ReportUnrollDecision(list, "擬似ベクトル化向け最内側", inner);
    return list;
}

int Loop_Resolution(Loop* nest, Loop** out)
{
    *out = nest;
    /* the laid-out iterations are interleaved for the pseudo-vector */
    if (!nest || !opt_hopt_loop_resolution_for_pseudo_vec || !opt_hopt_pseudovec_is_performed ||
        Hopt_LoopHasFixedAccess(nest))
        return 0;
    UnrollDecision* d = Hopt_DecidePseudoVecResolution(Hopt_GetPerfectNestTop(nest));
    if (!d)
        return 0;
    if (d->loop == nest)
        *out = nest->FirstChildLoop;
    Hopt_ResolveLoop(d);
    Hopt_FreeUnrollDecisions(d);
    return 1;
}
