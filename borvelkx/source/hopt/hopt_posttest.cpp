/*
 * Post-test conversion of the scope's loops.  The control flow's loop tree
 * goes stale with the first conversion, so inner loops are converted before
 * their parents and each converted loop's records are carried, keyed by the
 * first block of its body, over to the loop that holds that block once the
 * tree is rebuilt.
 */
#include "hopt/hopt_posttest.h"

#include <cstring>
#include <optional>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/loop_refs.h"
#include "hopt/hopt_report.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {

const char* const kName = "ループの後判定化";

/* What a converted loop hands over to the loop that replaces it. */
struct SavedLoop {
    BBlock* body_first;
    ExtendedLoopHopt hopt;
    bool has_hopt;
    void* do_loop;
    LoopOptimizeOptions* directives;
    PseudoVecDirective* pv_directives;
    int32_t statement_num;
    int32_t do_loop_number;
    int32_t serial_number;
    uint32_t copied;
    uint32_t id_number;
};

std::vector<SavedLoop> saved;

bool eligible(const Loop* loop)
{
    if (!loop->ExitEdgeList || !loop->BackEdgeList)
        return false;
    bool uncond_latch = false;
    for (const EdgeListNode* e = loop->BackEdgeList; e; e = e->next) {
        for (const EdgeListNode* o = e->next; o; o = o->next)
            if (o->first == e->first && o->second == e->second)
                return false;
        if (Hopt_GetBBlockExitKind(e->second) == HOPT_EXIT_UNCOND)
            uncond_latch = true;
    }
    return uncond_latch;
}

bool tests_at_top(const Loop* loop)
{
    for (const EdgeListNode* e = loop->ExitEdgeList; e; e = e->next)
        if (e->second == loop->LoopHeader)
            return true;
    return false;
}

/* The header's successor inside the loop (the first block an iteration runs
 * after the test), or null when it has not exactly one. */
BBlock* body_first_block(const Loop* loop)
{
    BBlock* found = nullptr;
    for (const BBlockEdge* e = loop->LoopHeader->HeadSuccList; e; e = e->Next)
        if (Hopt_IsBBlockInLoop(e->BBlock_, loop)) {
            if (found && found != e->BBlock_)
                return nullptr;
            found = e->BBlock_;
        }
    return found;
}

bool zero_trip_check_needed(const Loop* loop)
{
    return !(Hopt_IsDoFormLoop(loop) && Hopt_IsZeroTripCheckUnnecessary(loop));
}

void save(const Loop* loop, BBlock* body_first)
{
    SavedLoop s{};
    s.body_first = body_first;
    if (const ExtendedLoopHopt* x = Hopt_ExtendedLoop(loop)) {
        s.hopt = *x;
        s.has_hopt = true;
    }
    s.do_loop = loop->DoLoop;
    s.directives = loop->LoopOptimizeOptions_;
    s.pv_directives = loop->PseudoVecDirective_;
    s.statement_num = loop->StatementNum;
    s.do_loop_number = loop->DoLoopNumber;
    s.serial_number = loop->SerialNumber;
    s.copied = loop->LoopFlags & LOOP_IS_COPIED;
    s.id_number = loop->IdNumber;
    saved.push_back(s);
}

void restore(const SavedLoop& s)
{
    Loop* l = s.body_first && s.body_first->Ext ? s.body_first->Ext->BelongingLoop : nullptr;
    if (!l || (l->LoopFlags & LOOP_IS_DUMMY_LOOP))
        return;
    if (s.has_hopt)
        if (ExtendedLoopHopt* x = Hopt_ExtendedLoop(l)) {
            *x = s.hopt;
            /* the loop now tests at the bottom: its statements are found anew */
            Hopt_InvalidateLoopInfo(l);
        }
    l->DoLoop = s.do_loop;
    if (s.directives)
        l->LoopOptimizeOptions_ = s.directives;
    if (s.pv_directives)
        l->PseudoVecDirective_ = s.pv_directives;
    l->StatementNum = s.statement_num;
    l->DoLoopNumber = s.do_loop_number;
    l->SerialNumber = s.serial_number;
    l->LoopFlags = (l->LoopFlags & ~(uint32_t)LOOP_IS_COPIED) | s.copied | LOOP_IS_CONVERTED_TO_POSTTEST;
    l->IdNumber = s.id_number;
}

/* The guard runs once in front of the loop: in the chain it goes before the
 * body, so that it falls through into it and the loop's exit stays where the
 * old test left it. */
void place_before(BBlock* h, BBlock* body)
{
    if (h == body || h->Sequence == body || !h->BackSequence || !body->BackSequence)
        return;
    h->BackSequence->Sequence = h->Sequence;
    if (h->Sequence)
        h->Sequence->BackSequence = h->BackSequence;
    h->BackSequence = body->BackSequence;
    h->Sequence = body;
    body->BackSequence->Sequence = h;
    body->BackSequence = h;
}

void convert_tree(Loop* loop, int* converted)
{
    for (Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        convert_tree(c, converted);
    if (Hopt_ConvertToPostTest(loop))
        ++*converted;
}

} // namespace

bool Hopt_ConvertToPostTest(Loop* loop)
{
    if (!loop || (loop->LoopFlags & LOOP_IS_DUMMY_LOOP) || !loop->LoopHeader)
        return false;
    if (!eligible(loop)) {
        Hopt_ReportTransformation(kName, false, loop, nullptr);
        return false;
    }
    if (opt_hopt_post_test_only_when_no_zero_length_check && zero_trip_check_needed(loop)) {
        Hopt_ReportTransformation("コードサイズが増えるのでループの後判定化", false, loop, nullptr);
        return false;
    }
    BBlock* h = loop->LoopHeader;
    BBlock* body = tests_at_top(loop) ? body_first_block(loop) : nullptr;
    if (!body || body == h) {
        Hopt_ReportTransformation(kName, false, loop, nullptr);
        return false;
    }
    if (Hopt_CountStmtsInBBlock(h) > HOPT_POSTTEST_MAX_HEADER_STMTS)
        return false;
    /* a header ending in a switch or anything but a two-way test is left to
     * the loops it already is */
    if (Hopt_GetBBlockExitKind(h) != HOPT_EXIT_BRANCH) {
        Hopt_ReportTransformation(kName, false, loop, nullptr);
        return false;
    }

    /* the copy of the test goes on the first back edge, then takes the
     * header's successors with their kinds and probabilities */
    BBlock* latch = loop->BackEdgeList->second;
    BBlock* n = BBlock_InsertOnEdge(latch, h);
    BBlock_DeleteSuccEdges(n);
    for (const BBlockEdge* e = h->HeadSuccList; e; e = e->Next) {
        BBlockEdge* c = BBlock_Connect(n, e->BBlock_, e->Kind);
        c->BranchProb = e->BranchProb;
    }
    if (h->Stmt)
        for (const ILNode* head = IL_ListFirst(h->Stmt); head; head = IL_NextElement(head)) {
            ILNode* copy = IL_CopyTree(IL_Op(head, 1));
            BBlock_InsertStmt(nullptr, copy, n, 0);
            if (ILNode* new_head = IL_GetStmtHead(copy))
                IL_SetWord32(new_head, IL_WORD_STMT_NO, IL_Word32(head, IL_WORD_STMT_NO));
            Hopt_RegisterTreeToReanalyze(copy);
        }
    /* the other back edges go to the copy as well */
    std::vector<BBlock*> latches;
    for (const EdgeListNode* e = loop->BackEdgeList->next; e; e = e->next)
        latches.push_back(e->second);
    for (BBlock* b : latches)
        if (BBlock_HasEdge(b, h))
            Hopt_RedirectEdge(b, h, n);
    if (Hopt_GetBBlockExitKind(latch) == HOPT_EXIT_UNCOND)
        BBlock_MergeWithSucc(latch, n);
    place_before(h, body);

    Hopt_ReportTransformation(kName, true, loop, nullptr);
    Register_All_Objects_To_Reanalyze();
    /* the guard in front goes when the values reaching it always enter the
     * loop (a loop never entered is left to the passes that remove code) */
    int32_t truth = 0;
    if (h->Stmt)
        if (ILNode* last = IL_Op(IL_ListLast(h->Stmt), 1);
            last && IL_Kind(last) == IL_IF && Hopt_GetConstantIfValue(last, &truth) && truth > 0)
            Hopt_FoldConstantIf(last);
    save(loop, body);
    return true;
}

int PostTest_Loop_Conversion(void)
{
    if (!current_scope || !current_scope->RootLoop)
        return 0;
    Hopt_Timer_Start("PostTest_Loop_Conversion");
    std::optional<StretchSetting::Hold> deferred(std::in_place, Hopt_DeferredReanalysis);
    saved.clear();
    int converted = 0;
    for (Loop* l = current_scope->RootLoop->FirstChildLoop; l; l = l->NextLoop)
        convert_tree(l, &converted);
    if (converted) {
        CflowUpdateScope(1 | 8 | 16);
        for (const SavedLoop& s : saved)
            restore(s);
    }
    saved.clear();
    deferred.reset();
    Hopt_Timer_Stop("PostTest_Loop_Conversion");
    return converted;
}
