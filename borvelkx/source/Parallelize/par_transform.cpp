/*
 * The preparatory transformations of a nest: forward substitution,
 * induction substitution and making the nest perfect.
 */
#include "Parallelize/par_transform.h"

#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "MOPT/mopt_utility.h"
#include "Parallelize/par_records.h"
#include "hopt/hopt_doloop.h"
#include "hopt/hopt_build.h"
#include "hopt/hopt_forward.h"
#include "hopt/hopt_induction.h"
#include "hopt/hopt_nest.h"
#include "hopt/hopt_nonperfect.h"
#include "hopt/hopt_refs.h"
#include "hopt/hopt_services.h"

HoptSubstHead* Par_SubstRecords = nullptr;

namespace {

constexpr const char* SOURCE = "Parallelize/transform";

/* Blocks of the loop's own block list, then of its inner loops, depth
 * first. */
template <class F> void for_each_nest_block(Loop* loop, F&& f)
{
    for (BBlockListNode* b = loop->BBlockList; b; b = b->next)
        f(b->block);
    for (Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        for_each_nest_block(c, f);
}

/* Substitution leaves the data flow of the changed objects to be redone
 * before the variables of the loop are collected. */
void changed(Loop* loop)
{
    Reanalyze_Registered_Objects();
    Par_ResetLoopTree(loop);
}

} // namespace

bool Par_IsSimpleChainNest(const Loop* loop)
{
    if (!loop || (loop->LoopFlags & (LOOP_IS_NONOPTIMIZABLE_LOOP | LOOP_CONTAINS_NONOPTIMIZABLE_LOOP)) ||
        (loop->LoopMarks & LOOP_MARK_IS_IRREDUCIBLE_LOOP))
        return false;
    if (!Hopt_IsDoFormLoop(loop) || loop->NumOfBackEdge < 1 || Hopt_LoopHasLabelRef(loop))
        return false;
    const Loop* child = loop->FirstChildLoop;
    if (!child)
        return true;
    return !child->NextLoop && Par_IsSimpleChainNest(child);
}

bool Par_IsForwardableAssign(ILNode* statement)
{
    if (!statement || IL_Kind(statement) != IL_ASSIGN)
        return false;
    ILNode* target = IL_Op(statement, 1);
    if (!target || !Hopt_IsOptVarNode(target))
        return false;
    Object* object = RP_Object(target);
    if (!object)
        return false;
    if (object->Kind == OBJ_DUMMY)
        LogicalError(SOURCE, 308, 1, "ダミー変数には依存はない", nullptr);
    if (!Hopt_EnsureObjectAnalyzed(object))
        return false;
    const BBlock* home = IL_GetBBlockOfNode(statement);
    const Loop* inner = home && home->Ext ? home->Ext->BelongingLoop : nullptr;
    int32_t flows = 0;
    for (const Dependence* d = RP(target)->DependenceList; d; d = d->Next) {
        if (Dep_Kind(d) != FLOW_DEPENDENCE)
            continue;
        if (++flows > 1)
            return false;
        const BBlock* b = d->OppositeSide ? IL_GetBBlockOfNode(d->OppositeSide) : nullptr;
        if (!b || !b->Ext || b->Ext->BelongingLoop != inner)
            return false;
    }
    return true;
}

void Par_ForwardSubstitute(Loop* loop)
{
    if (!opt_par_forward || !loop)
        return;
    Par_SubstRecords = nullptr;
    for_each_nest_block(loop, [&](BBlock* block) {
        /* A substitution takes its statement out of the block. */
        std::vector<ILNode*> statements;
        for (ILNode* head : IL_Stmts(block))
            statements.push_back(IL_Op(head, 1));
        for (ILNode* stmt : statements)
            if (Par_IsForwardableAssign(stmt))
                Par_SubstRecords = Hopt_ConcatList(Par_SubstRecords, Forward_Substitution(stmt, loop));
    });
    if (!Par_SubstRecords)
        return;
    Hopt_FreeSubstitutionRecords(Par_SubstRecords);
    Par_SubstRecords = nullptr;
    changed(loop);
}

void Par_SubstituteInductions(Loop* loop)
{
    if (!opt_par_induction || !loop)
        return;
    /* the loop optimizer's own pass over a nest: its loops from the deepest
     * level up, then forward substitution of the nest's integer scalars */
    HoptSubstHead* records = nullptr;
    for (int32_t level = Hopt_GetNestDepth(loop); level >= 1; --level)
        records = Hopt_ConcatList(records, Hopt_SubstituteInductionVariables(Hopt_GetNestLoopAtLevel(loop, level)));
    records = Hopt_ConcatList(records, Hopt_ForwardSubstituteNest(loop));
    if (!records)
        return;
    Hopt_FreeSubstitutionRecords(records);
    changed(loop);
}

void Par_MakePerfectNest(Loop* loop)
{
    if (!opt_par_perfect_nest || !loop)
        return;
    if (!Par_IsSimpleChainNest(loop)) {
        for (Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
            Par_MakePerfectNest(c);
        return;
    }
    HoptSubstHead* records = Variable_Substitution_for_NonPerfect(loop);
    if (!records)
        return;
    if (Hopt_IsPerfectNest(loop))
        Hopt_FreeSubstitutionRecords(records);
    else
        Undo_Variable_Substitution(records);
    changed(loop);
}

void Par_PrepareLoop(Loop* loop)
{
    Par_ForwardSubstitute(loop);
    Par_SubstituteInductions(loop);
    Par_MakePerfectNest(loop);
}

/* ---- loop shape queries ---------------------------------------------------- */

namespace {

bool same_invariant(const ILNode* x, const ILNode* y, const Loop* around)
{
    if (!x || !y)
        return !x && !y;
    return Hopt_IsLoopInvariantExp(x, around) && IsSameTreeStrict(x, y);
}

const ILNode* step_of(const Loop* loop)
{
    const ILNode* update = Hopt_GetLoopUpdateStmt(loop);
    int32_t subtracts = 0;
    const ILNode* step = update ? Hopt_GetUpdateStepExp(update, &subtracts) : nullptr;
    return subtracts ? nullptr : step;
}

} // namespace

bool Par_HaveSameBounds(const Loop* a, const Loop* b)
{
    if (!a || !b || !Hopt_IsDoFormLoop(a) || !Hopt_IsDoFormLoop(b) || !Hopt_IsSimpleInductionLoop(a) ||
        !Hopt_IsSimpleInductionLoop(b))
        return false;
    const Loop* around = Hopt_GetEnclosingLoopOf(a, b);
    if (!around || Hopt_GetLoopTerminationCond(a) != Hopt_GetLoopTerminationCond(b))
        return false;
    const ILNode* sa = step_of(a);
    const ILNode* sb = step_of(b);
    return sa && sb && same_invariant(Hopt_GetLoopInitialValue(a), Hopt_GetLoopInitialValue(b), around) &&
           same_invariant(Hopt_GetLoopTerminationTest(a), Hopt_GetLoopTerminationTest(b), around) &&
           same_invariant(sa, sb, around);
}

bool Par_IsInsideLoop(const Loop* a, const Loop* b)
{
    for (const Loop* l = a; l; l = l->ParentLoop)
        if (l == b)
            return true;
    return false;
}

bool Par_IsConditionalBlock(const BBlock* block, const Loop* loop)
{
    for (const EdgeListNode* l = loop->BackEdgeList; l; l = l->next)
        if (!Hopt_Dominates(block, l->second))
            return true;
    return false;
}

bool Par_IsConditionalLoop(const Loop* inner, const Loop* loop)
{
    return Par_IsConditionalBlock(inner->LoopHeader, loop);
}

bool Par_HasPositiveTripCount(const Loop* loop)
{
    return Hopt_IsLoopLengthConst(loop) && Hopt_GetConstLoopLength(loop) > 0;
}

bool Par_BoundsInvariantIn(const Loop* loop, const Loop* outer)
{
    if (!Hopt_IsDoFormLoop(loop) || !Hopt_IsSimpleInductionLoop(loop))
        return false;
    const ILNode* update = Hopt_GetLoopUpdateStmt(loop);
    int32_t subtracts = 0;
    const ILNode* step = update ? Hopt_GetUpdateStepExp(update, &subtracts) : nullptr;
    const ILNode* parts[] = {Hopt_GetLoopInitialValue(loop), Hopt_GetLoopTerminationTest(loop), step};
    for (const ILNode* e : parts)
        if (e && !Hopt_IsLoopInvariantExp(e, outer))
            return false;
    return true;
}

bool Par_IsPerfectDoChild(const Loop* loop)
{
    return loop && loop->ParentLoop && Hopt_IsDoFormLoop(loop) && Hopt_IsDoFormLoop(loop->ParentLoop) &&
           Hopt_IsPerfectlyNestedInParent(loop);
}

bool Par_EndsInBranch(const BBlock* block)
{
    for (const BBlockEdge* e = block->HeadSuccList; e; e = e->Next)
        if (e->Kind == EDGE_TAKEN || e->Kind == EDGE_NOT_TAKEN || e->Kind == EDGE_SWITCH)
            return true;
    return false;
}

BBlock* Par_LoopExitBlock(const Loop* loop)
{
    for (const EdgeListNode* e = loop->ExitEdgeList; e; e = e->next)
        if (e->second == loop->LoopHeader)
            return e->first;
    return nullptr;
}

BBlock* Par_FirstBodyBlock(const Loop* loop)
{
    BBlock* first = nullptr;
    for (const BBlockEdge* e = loop->LoopHeader->HeadSuccList; e; e = e->Next) {
        BBlock* t = e->BBlock_;
        if (t->Ext && t->Ext->BelongingLoop == loop && (!first || t->Ext->DFN_No < first->Ext->DFN_No))
            first = t;
    }
    return first;
}

BBlock* Par_LastBodyBlock(const Loop* loop)
{
    BBlock* last = nullptr;
    for (BBlockListNode* n = loop->BBlockList; n; n = n->next)
        if (n->block->Ext && (!last || n->block->Ext->DFN_No > last->Ext->DFN_No))
            last = n->block;
    return last;
}

bool Par_IsLiveAfterLoop(Object* object, const Loop* loop)
{
    /* The data flow's query calls an array that the array analysis gave
     * dependences live everywhere; whether a read can follow still tells. */
    const bool by_reads = object->AnalysisLevel == PARTIAL_DEPENDENCE && !Is_Elimination_Prohibited_Object(object);
    auto live_at_entry = [&](BBlock* b) {
        if (!by_reads)
            return Is_Object_Live_At_BBlock_Entry(b, object) != 0;
        if (b->Ext->BlockFlags & EXT_BB_SCOPE_ENTRY)
            return true;
        const RefBlock* r = Get_RefBlock_In_BBlock(b, object);
        if (r && (RB_Is(r, RBF_UseAtEntry) || RB_Is(r, RBF_RefPointIsOmitted)))
            return true;
        return !(r && RB_Is(r, RBF_KillOtherRefs)) && Search_Live_Object_At_BBlock_Exit(b, object) != 0;
    };
    for (const EdgeListNode* e = loop->ExitEdgeList; e; e = e->next)
        if (!e->first || !e->first->Ext || live_at_entry(e->first))
            return true;
    return false;
}
