/*
 * The preparatory transformations of a nest: forward substitution,
 * induction substitution and making the nest perfect.
 */
#include "Parallelize/par_transform.h"

#include <vector>

#include "ANALYZE/AFLOW/aflow_entry.h"
#include "ANALYZE/AFLOW/aflow_snf.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "IPS_Parallelize/ips_queries.h"
#include "IP_AFLOW/ipa_loop_regions.h"
#include "BBlock/bblock_mgr.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "Option/kx_option.h"
#include "MOPT/mopt_utility.h"
#include "Parallelize/par_records.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "hopt/hopt_replicate.h"
#include "hopt/hopt_forward.h"
#include "hopt/hopt_induction.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "hopt/hopt_nonperfect.h"
#include "hopt/hopt_permutation.h"
#include "hopt/hopt_splitting.h"
#include "ANALYZE/LOOP/loop_refs.h"
#include "ANALYZE/LOOP/loop_services.h"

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
    /* the loop optimizer's nest form: variables carried across the loops
     * of a perfect chain get forms of all their control variables, then
     * forward substitution of the chain's integer scalars */
    HoptSubstHead* records = Hopt_SubstituteNestInductions(loop, false);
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

int Par_PermuteLoops(Loop* loop, Loop** out)
{
    if (!opt_par_permutation || !loop)
        return 0;
    if (!Par_IsSimpleChainNest(loop) || !Hopt_IsPerfectNest(loop)) {
        for (Loop* c = loop->FirstChildLoop; c; c = c->NextLoop) {
            Loop* unused = nullptr;
            Par_PermuteLoops(c, &unused);
        }
        return 0;
    }
    Loop* outer = loop;
    const int result = Loop_Permutation(loop, &outer);
    if (result) {
        changed(outer);
        Par_LoopInfo(outer)->flags |= IntraParLoopInfo::is_permuted;
        if (out)
            *out = outer;
    }
    return result;
}

int Par_SplitLoop(Loop* loop, Loop** out)
{
    if (!opt_par_splitting || !loop || loop->FirstChildLoop || !Par_IsSimpleChainNest(loop) ||
        !Hopt_IsPerfectNest(loop))
        return 0;
    Loop* split = loop;
    if (!Loop_Splitting(loop, &split))
        return 0;
    /* the copy's blocks join the scope's order and dominators; the
     * dependences of both halves, made for the whole loop, go */
    CflowUpdateScope(25);
    for (Loop* half : {loop, loop->NextLoop})
        if (half) {
            Delete_All_Array_DEP_Info_In_Loop(half);
            Delete_All_SNF_Vectors_In_Loop(half);
        }
    /* A loop that tests at its end may start in its zero-trip test, which
     * now jumps past both halves; the first half, no longer the loop that
     * test guards, starts again in its own preheader (its start value is a
     * constant), as the second half does. */
    ILNode* init = Hopt_GetLoopInitStmt(loop);
    BBlock* pre = loop->LoopPreheader;
    if (!Hopt_IsPretestDoLoop(loop) && init && pre && IL_GetBBlockOfNode(init) != pre) {
        ILNode* again = IL_CopyTree(init);
        Hopt_AppendStmtToBBlock(again, pre);
        Hopt_SetLoopInitStmt(loop, again);
        Hopt_RegisterTreeToReanalyze(again);
    }
    changed(split);
    Par_LoopInfo(split)->flags |= IntraParLoopInfo::is_splitted;
    if (out)
        *out = split;
    return 1;
}

Loop* Par_PrepareLoop(Loop* loop)
{
    Par_ForwardSubstitute(loop);
    Par_SubstituteInductions(loop);
    Par_MakePerfectNest(loop);
    Loop* outer = loop;
    return Par_PermuteLoops(loop, &outer) ? outer : loop;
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

void Par_CopyLoopRecords(const Loop* from, Loop* to)
{
    to->StatementNum = from->StatementNum;
    to->StfIdWord = from->StfIdWord;
    to->ParallelDirective_ = from->ParallelDirective_;
    for (Loop *a = from->FirstChildLoop, *b = to->FirstChildLoop; a && b; a = a->NextLoop, b = b->NextLoop)
        Par_CopyLoopRecords(a, b);
}

void Par_CopyLoopInfo(const Loop* loop, Loop* copy)
{
    Hopt_CopyLoopInfo(loop, copy, 0);
    Par_CopyLoopRecords(loop, copy);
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

BBlock* Par_TestExitBlock(const Loop* loop, BBlock** source)
{
    const ILNode* test = loop ? Hopt_GetLoopTestStmt(loop) : nullptr;
    BBlock* from = test ? IL_GetBBlockOfNode(test) : nullptr;
    if (source)
        *source = from;
    for (const BBlockEdge* e = from ? from->HeadSuccList : nullptr; e; e = e->Next)
        if (e->BBlock_ && !Hopt_IsBBlockInLoop(e->BBlock_, loop))
            return e->BBlock_;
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
    /* while the procedures are analysed, an array of a loop the
     * interprocedural side decides is live where its live region is not
     * empty */
    if (Par_IpsPass == PAR_IPS_RDFN && object->Kind == OBJ_ARRAY && IPS_IsDecidedByIPS(loop)) {
        const ipa::IPA_Info* i = IPA_Loop_Info_Of_Loop(loop);
        ipa::rgnset* live = i->lrgninfall ? i->lrgninfall->lrlive : nullptr;
        if (!live)
            LogicalError("Parallelize/parallel_common", 281, 1, "配列に対するIPA_Region_SetがNULL", nullptr);
        const ipa::rgnwid* r = IPA_Region_Of_Object(live, object);
        return !r || !IPA_Region_Is_Empty(r);
    }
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

namespace {

bool is_back_edge_source(const Loop* loop, const BBlock* block)
{
    for (const EdgeListNode* e = loop->BackEdgeList; e; e = e->next)
        if (e->second == block)
            return true;
    return false;
}

bool is_exit_edge(const Loop* loop, const BBlock* from, const BBlock* to)
{
    for (const EdgeListNode* e = loop->ExitEdgeList; e; e = e->next)
        if (e->second == from && e->first == to)
            return true;
    return false;
}

/* The block holds nothing but INFO_LIST statements and the statement. */
bool holds_only(const BBlock* block, const ILNode* statement)
{
    bool met = false;
    for (ILNode* head : IL_Stmts(block)) {
        const ILNode* s = IL_Op(head, 1);
        if (s == statement)
            met = true;
        else if (!s || IL_Kind(s) != IL_INFO_LIST)
            return false;
    }
    return met;
}

/* Every successor edge of the block goes on into the loop along a taken
 * edge or leaves it along a recorded not-taken exit, one of each. */
bool branches_in_and_out(const Loop* loop, const BBlock* block)
{
    int32_t in = 0, out = 0;
    for (const BBlockEdge* e = block->HeadSuccList; e; e = e->Next) {
        if (e->Kind == EDGE_TAKEN && Hopt_IsBBlockInLoop(e->BBlock_, loop))
            ++in;
        else if (e->Kind == EDGE_NOT_TAKEN && is_exit_edge(loop, block, e->BBlock_))
            ++out;
        else
            return false;
    }
    return in == 1 && out == 1;
}

bool only_successor_is(const BBlock* block, const BBlock* target)
{
    if (!block->HeadSuccList)
        return false;
    for (const BBlockEdge* e = block->HeadSuccList; e; e = e->Next)
        if (e->BBlock_ != target)
            return false;
    return true;
}

/* The only predecessor of the block, or null. */
BBlock* only_predecessor(const BBlock* block)
{
    const BBlockEdge* e = block->HeadPredList;
    return e && !e->Next ? e->BBlock_ : nullptr;
}

/* The zero-trip test in front of a loop that tests at its end: the
 * preheader's only predecessor, branching to the preheader and to where the
 * loop's test leaves it (or to the block that place leads only to). */
BBlock* zero_trip_guard(const Loop* loop)
{
    BBlock* guard = only_predecessor(loop->LoopPreheader);
    if (!guard || Hopt_GetBBlockExitKind(guard) != HOPT_EXIT_BRANCH || !loop->ExitEdgeList)
        return nullptr;
    const BBlock* exit = loop->ExitEdgeList->first;
    int32_t to_pre = 0, to_exit = 0, other = 0;
    for (const BBlockEdge* e = guard->HeadSuccList; e; e = e->Next) {
        const BBlock* t = e->BBlock_;
        if (t == loop->LoopPreheader)
            ++to_pre;
        else if (t == exit || only_successor_is(exit, t))
            ++to_exit;
        else
            ++other;
    }
    return to_pre == 1 && to_exit == 1 && other == 0 ? guard : nullptr;
}

/* The control variable is an induction whose initialization stands in the
 * preheader, or in a block that leads only to the preheader, from where it
 * is moved to the preheader's end.  A loop that tests at its end may have
 * its zero-trip test in front of the preheader; the initialization, which
 * that test reads, then stands in the test's block or in the block that
 * leads only to it, and stays there. */
bool init_reaches_preheader(Loop* loop, bool tested_at_end)
{
    if (!Hopt_IsControlVarInduction(loop))
        return false;
    ILNode* init = Hopt_GetLoopInitStmt(loop);
    BBlock* home = init ? IL_GetBBlockOfNode(init) : nullptr;
    BBlock* pre = loop->LoopPreheader;
    if (!home)
        return false;
    if (home == pre)
        return true;
    if (tested_at_end) {
        if (BBlock* guard = zero_trip_guard(loop))
            return home == guard || (only_predecessor(guard) == home && only_successor_is(home, guard));
    }
    if (!only_successor_is(home, pre))
        return false;
    ILNode* moved = BBLOCK_NODE_EXTRACT(init);
    Hopt_AppendStmtToBBlock(moved, pre);
    Hopt_SetLoopInitStmt(loop, moved);
    Hopt_RegisterTreeToReanalyze(moved);
    Reanalyze_Registered_Objects();
    return true;
}

} // namespace

bool Par_HasCanonicalShape(Loop* loop)
{
    BBlock* header = loop ? loop->LoopHeader : nullptr;
    BBlock* pre = loop ? loop->LoopPreheader : nullptr;
    if (!header || !pre || !Hopt_IsDoFormLoop(loop))
        return false;
    const ILNode* test = Hopt_GetLoopTestStmt(loop);
    if (!test)
        return false;
    int32_t back = 0;
    const bool tested_at_end = !Hopt_IsPretestDoLoop(loop);
    if (!tested_at_end) {
        /* tested at the top: the header is the test alone */
        if (!holds_only(header, test) || !branches_in_and_out(loop, header))
            return false;
        for (const BBlockEdge* e = header->HeadPredList; e; e = e->Next) {
            const BBlock* p = e->BBlock_;
            if (Hopt_GetBBlockExitKind(p) != HOPT_EXIT_UNCOND)
                return false;
            if (is_back_edge_source(loop, p) && Hopt_HasPredEdgeOfKind(header, p, EDGE_UNCOND))
                ++back;
            else if (p != pre)
                return false;
        }
    } else {
        /* tested at the end: one latch whose last statement is the test,
         * branching back or out; the header entered only from the preheader
         * and the latch */
        if (loop->NumOfBackEdge != 1 || !loop->BackEdgeList)
            return false;
        const BBlock* latch = loop->BackEdgeList->second;
        if (IL_GetBBlockOfNode(test) != latch || BBlock_GetEndStmt(latch, 0) != test ||
            !branches_in_and_out(loop, latch) || !only_successor_is(pre, header))
            return false;
        for (const BBlockEdge* e = header->HeadPredList; e; e = e->Next) {
            const BBlock* p = e->BBlock_;
            if (p == latch)
                ++back;
            else if (p != pre)
                return false;
        }
    }
    return back == 1 && init_reaches_preheader(loop, tested_at_end);
}
