/*
 * Prefetch across a loop nest: a loop that the loop-nest phase marked with a
 * next loop is split into a former loop, which runs all but its last L
 * iterations with ordinary prefetches, and a latter loop of L iterations,
 * which instead requests the first lines of the next loop's streams through
 * a base that moves by the next stream's stride each iteration.  L is the
 * number of iterations the shortest latency spans; a length test before the
 * loop sends short trips straight to the latter loop.
 */
#include "KXLOPT/PREFETCH/prefetch.h"

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/SWPL/MODULO/swpl_expand.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "KXLOPT/COMMON/swpl_lil.h"
#include "MD/md.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_records.h"

#include <cstdlib>
#include <vector>

namespace {

FILE* out() { return Prefetch_Out(); }

// A null tree is accepted. The walk is post-order, so operands are released before the node that
// points at them.
void freeTree(ILNode* n)
{
    if (n) IL_WalkTreePostOrder(n, IL_FreeNode);
}

// The final 0 with a null anchor puts the statement at the end of the block, and prepend passes 1
// for the front. Both register the new references at once, so that later lookups through RP and
// RefBlock chains can see them.
void append(BBlock* b, ILNode* stmt)
{
    BBlock_InsertStmt(nullptr, stmt, b, 0);
    Register_RefPoints_Of_Tree(IL_GetStmtHead(stmt));
}

// Repeated calls come out in reverse order, as each statement lands in front of the one before it.
// getBase and emitNextLoopStream rely on this.
void prepend(BBlock* b, ILNode* stmt)
{
    BBlock_InsertStmt(nullptr, stmt, b, 1);
    Register_RefPoints_Of_Tree(IL_GetStmtHead(stmt));
}

// Tries the small immediate form first and falls back to a full constant node when the builder
// returns null for that value. Callers that keep the node release it with freeTree.
ILNode* smallOrInt(int64_t v)
{
    ILNode* c = SwplLil_MakeSmallImmediate(v);
    return c ? c : Prefetch_MakeConst(v);
}

// Gives null for a missing block or one without an Ext record; recordNestReport treats that null
// as a fatal error.
Loop* loopOfBlock(BBlock* b) { return b && b->Ext ? b->Ext->BelongingLoop : nullptr; }

// Takes the smallest of the desirable count, the general cap and the nested-loop cap, where a
// nested-loop cap of 0 means no cap. Desirable 8 with a general cap of 4 gives 4, and a nested cap
// of 2 lowers that to 2. The result is at least 1.
int32_t formerUnrollCount(PrefetchLoopInfo* R)
{
    const int32_t d = Prefetch_DesirableUnrollCount(R);
    int32_t u = d < opt_lopt_prefetch_max_unroll_count ? d : opt_lopt_prefetch_max_unroll_count;
    if (opt_lopt_prefetch_max_unroll_count_for_nested_loops && opt_lopt_prefetch_max_unroll_count_for_nested_loops < u)
        u = opt_lopt_prefetch_max_unroll_count_for_nested_loops;
    if (opt_lopt_trace_prefetch > 1) std::fprintf(out(), "# Desirable Unroll Count: %d\n", d);
    return u < 1 ? 1 : u;
}

// Starts from the former count, so the latter loop is never unrolled more than the former one.
// Unlike the nested-loop cap, a latter cap of 0 does not mean unlimited: it lowers the count to 0,
// which the last line raises to 1.
int32_t latterUnrollCount(PrefetchLoopInfo* R)
{
    int32_t u = formerUnrollCount(R);
    if (opt_lopt_prefetch_max_unroll_count_for_nested_loops && opt_lopt_prefetch_max_unroll_count_for_nested_loops < u)
        u = opt_lopt_prefetch_max_unroll_count_for_nested_loops;
    if (opt_lopt_prefetch_max_unroll_count_for_latter_loop < u) u = opt_lopt_prefetch_max_unroll_count_for_latter_loop;
    return u < 1 ? 1 : u;
}

// Fixes the distance of each access before any prefetch is placed. Q may be null when there is no
// block for initial prefetches, and objects may be null when no names are wanted. The result is
// the size of the access list, whatever the options let through.
int32_t applyToUnrolled(PrefetchLoopInfo* R, UnrollInfo* U, BBlock* Q, BAG* objects, BAG* maps)
{
    for (int32_t i = 0; i < BAG_Size(R->accesses); ++i) {
        auto* A = static_cast<MemoryAccessInfo*>(BAG_At(R->accesses, i));
        Prefetch_SetAccessDistance(R, A);
        const ILNode* ref = A->access ? IL_Op(A->access, 3) : nullptr;
        // Gathers objects for the names in the report. An access with a non-constant update or
        // without reference data adds no name, yet it still counts in the returned total.
        if (objects && (A->flags & MAI_CONST_UPDATE) && ref && Dflow_IsRefNode(ref) && RP(ref) && RP(ref)->Object)
            BAG_Add(objects, RP(ref)->Object);
    }
    if (opt_lopt_trace_prefetch > 5) PrefetchLoopInfo_Dump(out(), R);
    if (opt_lopt_prefetch_insert_in_loop) Prefetch_PlaceInLoop(R, U, maps, nullptr, 1);
    // When nested-loop prefetching is on, the initial prefetches are left out if a sibling loop
    // already covers this loop.
    if (Q && opt_lopt_prefetch_insert_in_preheader && (!opt_lopt_prefetch_for_nested_loops || Prefetch_IsNotPrefetchedBySibling(R))) {
        if (opt_lopt_trace_prefetch > 0) std::fprintf(out(), "; insert prefetch in preheader.");
        Prefetch_InsertInitialPrefetches(Q, R->accesses);
    }
    // Runs after placement, so that the copies being spread already hold their prefetches.
    if (opt_lopt_prefetch_insert_in_loop && opt_lopt_prefetch_spread_in_loop) Prefetch_SpreadCopies(U);
    return BAG_Size(R->accesses);
}

// Fills the diagnosis fields of one half of the nest, kind 2 being the former loop and 3 the
// latter. A loop without a prefetch record is left as it is.
void setNestPart(Loop* L, int32_t kind, int32_t unroll, int32_t streams, int32_t rejected, const char* summary,
                 int32_t external, const char* externalText, int32_t II, int32_t minLatency)
{
    if (!L->LowLevelLoopInfo_ || !L->LowLevelLoopInfo_->Prefetch) return;
    auto* p = L->LowLevelLoopInfo_->Prefetch;
    p->PrefetchMode = kind;
    p->UnrollWithExits = unroll;
    p->StreamsPrefetched = streams;
    p->StreamsNotPrefetched = rejected;
    p->StreamKindText = summary;
    p->OuterRefsPrefetched = external;
    p->OuterRefsText = externalText;
    p->PrefetchII = II;
    p->PrefetchLatency = minLatency;
}

// Moves the old loop's numbers, marks and table to the loops that replace it. They are found
// through their head blocks, so both heads must already be wired into the flow graph. A null fh
// means that there is no former loop.
void recordNestReport(Loop* loop, BBlock* fh, int32_t fn, int32_t fs, BAG* fo, BBlock* lh, int32_t ln, int32_t ls, int32_t rejected,
                      BAG* lo, int32_t external, BAG* eo, int32_t II, int32_t minLatency)
{
    LowLevelLoopInfo* info = loop->LowLevelLoopInfo_;
    const int32_t doNumber = loop->DoLoopNumber;
    const int32_t statements = loop->StatementNum;
    const LoopStfMarks marks = Cflow_LoopStfMarks(loop);
    PrefetchTable* table = Prefetch_TableOf(loop);
    const char* externalText = Prefetch_ObjectNameSummary(eo);
    if (!externalText) externalText = "";
    // Tables of loops under the same parent that name this loop as their next one, possibly
    // including its own. They are gathered before the loop structure is updated and retargeted
    // afterwards; otherwise they would go on pointing at the old Loop.
    std::vector<PrefetchTable*> siblings;
    for (Loop* l = loop->ParentLoop ? loop->ParentLoop->FirstChildLoop : nullptr; l; l = l->NextLoop)
        if (PrefetchTable* t = Prefetch_TableOf(l))
            if (t->nextLoop == loop) siblings.push_back(t);
    CflowUpdateScope(17);
    // A stand-alone Loop that carries nothing but the old info pointer, so that
    // Prefetch_CopyDiagnosisRecord has a source that does not depend on the old loop after the
    // update.
    Loop saved{};
    saved.LowLevelLoopInfo_ = info;
    auto give = [&](Loop* L) {
        if (ExtendedLoopHopt* h = Hopt_ExtendedLoop(L)) h->PrefetchTable = table;
        // A loop without its own info takes over the old record itself; one that has its own
        // receives a copy of the diagnosis part.
        if (!L->LowLevelLoopInfo_) L->LowLevelLoopInfo_ = info;
        else Prefetch_CopyDiagnosisRecord(L, &saved);
        L->DoLoopNumber = doNumber;
        L->StatementNum = statements;
        Cflow_SetLoopStfMarks(L, marks);
    };
    if (fh) {
        Loop* F = loopOfBlock(fh);
        if (!F) Prefetch_Fail("No former loop");
        give(F);
        for (PrefetchTable* t : siblings) t->nextLoop = F;
        if (opt_lopt_trace_prefetch > 1) std::fprintf(out(), "# Former loop: #%d\n", F->LoopNumber);
        setNestPart(F, 2, fn, fs, rejected, Prefetch_ObjectNameSummary(fo), external, externalText, II, minLatency);
    }
    if (lh) {
        Loop* G = loopOfBlock(lh);
        if (!G) Prefetch_Fail("No latter loop");
        give(G);
        // The siblings point at the former loop when there is one, and at the latter loop
        // otherwise.
        if (!fh)
            for (PrefetchTable* t : siblings) t->nextLoop = G;
        if (opt_lopt_trace_prefetch > 1) std::fprintf(out(), "# Latter loop: #%d\n", G->LoopNumber);
        setNestPart(G, 3, ln, ls, rejected, Prefetch_ObjectNameSummary(lo), external, externalText, II, minLatency);
    }
}

} // namespace

// Rounds latency / II up. A latency of 100 with an II of 8 gives (100 + 7) / 8 = 13 iterations. An
// II below 1 counts as 1, which avoids a division by zero. A latency of 0 gives 0, and the caller
// then does not split the loop.
int32_t Prefetch_LatterLength(PrefetchLoopInfo* R)
{
    const int64_t L = Prefetch_MinLatency(R);
    const int64_t II = R->II > 0 ? R->II : 1;
    const int32_t n = static_cast<int32_t>((L + II - 1) / II);
    if (opt_lopt_trace_prefetch > 1) std::fprintf(out(), "# Latter loop length: %d\n", n);
    return n;
}

// Picks one of three shapes: plain unrolling when L is below 1, former plus latter loop in the
// usual case, or the latter loop alone when the trip count is a known constant of at most L. The
// loop must have a control variable, because the split rewrites the trip count through it.
void PrefetchNestedLoops(PrefetchLoopInfo* R, BAG* S)
{
    if (!R->control) Prefetch_Fail("No control variable.");
    Loop* loop = R->loop;
    BBlock* P = loop->LoopPreheader;
    BBlock* exit = Prefetch_LoopExit(loop);
    BBlock* header = Prefetch_LoopHeader(loop);
    BBlock* latch = Prefetch_LoopLatch(loop);
    // The kinds and probabilities of the latch edges are read before unrolling and rewiring change
    // those edges. They are used again for the exits of the former copies and for all edges of the
    // latter copies.
    const int32_t backKind = Prefetch_BranchKind(latch, header);
    const float backProb = Prefetch_BranchProbability(latch, header);
    const int32_t exitKind = Prefetch_BranchKind(latch, exit);
    const float exitProb = Prefetch_BranchProbability(latch, exit);
    Loop* next = R->table ? R->table->nextLoop : nullptr;
    // A loop can be its own next loop, and then R serves for both roles. Otherwise N is created
    // here and deleted at the end; it stays null when the table names no next loop.
    PrefetchLoopInfo* N = !next ? nullptr : (next == loop ? R : PrefetchLoopInfo_Create(-1, next));
    const int32_t L = Prefetch_LatterLength(R);
    const int32_t nl = latterUnrollCount(R);
    const int32_t nf = formerUnrollCount(R);
    const bool constLen = opt_lopt_prefetch_remove_former_loop_if_possible && R->length;
    // Splitting is dropped only when the option allows it and the constant length fits in L. With
    // L = 13, a length of 10 leaves just the latter loop, while a length of 40 gives 27 former and
    // 13 latter iterations.
    const bool split = !opt_lopt_prefetch_remove_former_loop_if_possible ||
                       !(R->length && SwplLil_GetConstValue(R->length) <= L);
    if (opt_lopt_trace_prefetch > 10) {
        std::fprintf(out(), "; Next ");
        if (N) PrefetchLoopInfo_Dump(out(), N);
        else std::fprintf(out(), "loop is NULL.\n");
    }
    const int32_t II = R->II;
    const int32_t minLatency = Prefetch_MinLatency(R);
    if (L < 1) {
        BAG* O = BAG_Create(5);
        BBlock* Q = Prefetch_PreheaderInsertBlock(loop);
        BAG* maps = ILMap_CreateForAccesses(R->accesses, nf);
        UnrollInfo* U = Prefetch_UnrollLoop(loop, nf, 0, maps);
        if (opt_lopt_trace_prefetch > 0) {
            std::fprintf(out(), "; ");
            UnrollInfo_Dump(out(), U);
        }
        applyToUnrolled(R, U, Q, O, maps);
        Prefetch_RecordLoopReport(loop, header, nf, BAG_Size(R->accesses), R->rejected, O, II, minLatency);
        BAG_Delete(O);
    } else if (split) {
        // B1 tests the length, B2 sets the former trip count, B3 sets the latter trip count after
        // the former loop, and B4 is the preheader of the latter loop. The paths are P, B1, B2,
        // former, B3, B4, latter for long trips, and P, B1, B4, latter for short ones.
        BBlock* B1 = BBlock_New();
        BBlock* B2 = BBlock_New();
        BBlock* B3 = BBlock_New();
        BBlock* B4 = BBlock_New();
        BAG* maps = ILMap_CreateForAccesses(R->accesses, nf);
        // The latter loop is made first, as a detached copy whose edges are connected by hand
        // below. The next call then unrolls the loop in place, which is why the former loop still
        // has edges from P and to the exit that must be cut.
        UnrollInfo* latter = Prefetch_UnrollLoop(loop, nl, 1, nullptr);
        UnrollInfo* former = Prefetch_UnrollLoop(loop, nf, 0, maps);
        BBlock* Hf = UnrollInfo_Head(former, 0);
        BBlock* Hl = UnrollInfo_Head(latter, 0);
        ILNode* T = R->control;
        ILNode* cL = smallOrInt(L);
        ILNode* cmL = smallOrInt(-L);
        ILNode* k = SwplLil_NewIntTemp();
        if (opt_lopt_trace_prefetch > 0) {
            std::fprintf(out(), "; Former ");
            UnrollInfo_Dump(out(), former);
            std::fprintf(out(), "; Latter ");
            UnrollInfo_Dump(out(), latter);
        }
        if (!constLen) {
            /* a trip of at most L iterations goes straight to the latter loop:
             * the former loop runs while the count is above L (code 4 is ">") */
            append(B1, SwplLil_MakeCopy(SwplLil_CopyAsDefine(k), T));
            ILNode* ku = SwplLil_CopyAsUse(k);
            Swpl_AppendBranchTest(B1, 4, ku, cL);
            freeTree(ku);
        }
        // Leaves the former trip count in k. For an unknown length this subtracts L from the count
        // that B1 stored in k, so B2 must be reached through B1. A constant length is folded here,
        // and B1 stays empty.
        if (constLen) append(B2, SwplLil_MakeLoadConst(SwplLil_CopyAsDefine(k), smallOrInt(SwplLil_GetConstValue(R->length) - L)));
        else append(B2, SwplLil_MakeAdd(SwplLil_CopyAsDefine(k), k, cmL));
        append(B2, SwplLil_MakeSpecialCopy(SwplLil_CopyAsDefine(T), k));
        // Once the former loop is done, the control variable restarts at L. With a trip of 40 and
        // L = 13 it holds 27 before the former loop and 13 here. A short trip of 10 bypasses this
        // block, so the latter loop keeps the untouched count of 10.
        append(B3, SwplLil_MakeLoadConst(SwplLil_CopyAsDefine(k), cL));
        append(B3, SwplLil_MakeCopy(SwplLil_CopyAsDefine(T), k));
        if (opt_lopt_trace_prefetch > 1) std::fprintf(out(), "# disconnect from preheader\n");
        Prefetch_Disconnect(P, Hf);
        if (opt_lopt_trace_prefetch > 1) std::fprintf(out(), "# connect length test\n");
        Prefetch_Connect(P, B1, EDGE_UNCOND, 1.0f);
        if (constLen) Prefetch_Connect(B1, B2, EDGE_UNCOND, 1.0f);
        else {
            // The taken edge belongs to the "greater than L" outcome of the test in B1. The
            // weights assume that most trips are long enough for the former loop.
            Prefetch_Connect(B1, B2, EDGE_TAKEN, 0.9f);
            Prefetch_Connect(B1, B4, EDGE_NOT_TAKEN, 0.1f);
        }
        Prefetch_Connect(B2, Hf, EDGE_UNCOND, 1.0f);
        // Each unrolled copy has its own exit, so each one is redirected to B3. An exit left on
        // the old target would skip the last L iterations.
        for (int32_t i = 0; i < former->n; ++i) {
            Prefetch_Disconnect(UnrollInfo_Tail(former, i), exit);
            Prefetch_Connect(UnrollInfo_Tail(former, i), B3, exitKind, exitProb);
        }
        Prefetch_Connect(B3, B4, EDGE_UNCOND, 1.0f);
        Prefetch_Connect(B4, Hl, EDGE_UNCOND, 1.0f);
        for (int32_t i = 0; i < nl; ++i) {
            // Links the copies in a ring: with nl = 3 they run 0, 1, 2 and back to 0, and with nl
            // = 1 the single copy branches to its own head.
            Prefetch_Connect(UnrollInfo_Tail(latter, i), UnrollInfo_Head(latter, (i + 1) % nl), backKind, backProb);
            Prefetch_Connect(UnrollInfo_Tail(latter, i), exit, exitKind, exitProb);
        }
        freeTree(cL);
        freeTree(cmL);
        BAG* O = BAG_Create(5);
        BAG* Q = BAG_Create(5);
        // Passing no block for initial prefetches is deliberate here: the preheader is handled for
        // all shapes at the end of the function.
        const int32_t f = applyToUnrolled(R, former, nullptr, O, maps);
        // B4 is handed over as the preheader because both long and short trips pass through it.
        // Base setup placed in B3 would be missed by short trips. This call also sets
        // postLoopCount and externalObjects, so the report has to follow it.
        const int32_t m = Prefetch_NextLoop(R, N, latter, Hl, B4, exit, S, Q);
        recordNestReport(loop, Hf, nf, f, O, Hl, nl, m, R->rejected, Q, R->postLoopCount, R->externalObjects, II, minLatency);
        BAG_Delete(O);
        BAG_Delete(Q);
    } else {
        // The whole trip fits in the latter loop, so the loop is unrolled in place, its edges and
        // trip count stay as they are, and it needs only a fresh preheader block for the base
        // setup.
        BBlock* B = BBlock_New();
        UnrollInfo* latter = Prefetch_UnrollLoop(loop, nl, 0, nullptr);
        BBlock* Hl = UnrollInfo_Head(latter, 0);
        if (opt_lopt_trace_prefetch > 0) {
            std::fprintf(out(), "; Latter ");
            UnrollInfo_Dump(out(), latter);
        }
        Prefetch_Disconnect(P, Hl);
        Prefetch_Connect(P, B, EDGE_UNCOND, 1.0f);
        Prefetch_Connect(B, Hl, EDGE_UNCOND, 1.0f);
        BAG* Q = BAG_Create(5);
        const int32_t m = Prefetch_NextLoop(R, N, latter, Hl, B, exit, S, Q);
        recordNestReport(loop, nullptr, 0, 0, nullptr, Hl, nl, m, R->rejected, Q, R->postLoopCount, R->externalObjects, II,
                         minLatency);
        BAG_Delete(Q);
    }
    if (opt_lopt_prefetch_for_initial_access_of_nested_loops) Prefetch_InitialForNest(R, S, nf);
    // These go into P, ahead of the length test, so they are issued on either path into the nest.
    if (Prefetch_IsNotPrefetchedBySibling(R)) {
        if (opt_lopt_trace_prefetch > 0) std::fprintf(out(), "; insert prefetch in preheader.");
        Prefetch_InsertInPreheader(R, P, R->accesses, nf, 0);
    }
    // N equal to R belongs to the caller and must not be deleted here.
    if (N && N != R) PrefetchLoopInfo_Delete(N);
}

// Requests the first part of each stream in the preheader of the enclosing loop, ahead of the
// first entry into this loop. It does nothing without an enclosing loop, a preheader for it or a
// table.
void Prefetch_InitialForNest(PrefetchLoopInfo* R, BAG* S, int32_t n)
{
    Loop* outer = R->loop ? R->loop->ParentLoop : nullptr;
    BBlock* O = outer ? outer->LoopPreheader : nullptr;
    if (!O || !R->table) return;
    for (PrefetchDataStreamList* e = R->table->streams; e; e = e->next) {
        if (!e->nestStart) continue;
        for (int32_t i = 0; i < BAG_Size(R->accesses); ++i) {
            auto* A = static_cast<MemoryAccessInfo*>(BAG_At(R->accesses, i));
            const ILNode* ref = A->access ? IL_Op(A->access, 3) : nullptr;
            if (!ref || !Dflow_IsRefNode(ref) || !RP(ref) || RP(ref)->AccessId != e->id) continue;
            // The stride below is read as a constant, so an access with any other update is passed
            // over, and the search goes on to the next access with the same id.
            if (!(A->flags & MAI_CONST_UPDATE)) continue;
            const int64_t stride = SwplLil_GetConstValue(A->update) * A->U;
            // Offsets advance by the larger of the stride and B, so small strides do not repeat
            // requests. With update 8, U 4, B 64, PO 256, n 2 and start 0, the stride is 32, the
            // step 64 and the end 256 + 64 = 320, giving offsets 0, 64, 128, 192 and 256.
            const int64_t step = stride > A->B ? stride : A->B;
            const int64_t start = A->Min + A->OE;
            const int64_t end = start + A->PO + (stride < A->B ? stride * n : 0);
            ILNode* last = BBlock_GetEndStmt(O, 0);
            // Prefetches go in front of a closing branch, because a statement placed after it
            // would come too late in the block.
            const bool beforeBranch = last && Prefetch_EndsInBranch(last);
            if (opt_lopt_trace_prefetch > 9)
                std::fprintf(out(), "; Initial PF: min=%lld/max=%lld/stride=%lld/pf_offset=%lld/BB%d\n", static_cast<long long>(start),
                             static_cast<long long>(end), static_cast<long long>(step), static_cast<long long>(A->PO), O->Number);
            // The test on step keeps the loop from running forever when neither the stride nor B
            // is positive.
            for (int64_t off = start; step > 0 && off < end; off += step)
                for (PrefetchObjectList* o = e->nestStart; o; o = o->next) {
                    ILNode* leaf = Make_Ref_Node_Of_Object(o->object, REF_DEFINE);
                    ILNode* c = Prefetch_MakeConst(off);
                    ILNode* pf = SwplLil_MakePrefetchStmt(leaf, c);
                    if (opt_lopt_trace_prefetch > 10) {
                        std::fprintf(out(), "# Add NLI PF to BB%02d: ", O->Number);
                        Prefetch_DumpStmt(out(), pf);
                        std::fprintf(out(), "\n");
                    }
                    if (beforeBranch) BBlock_InsertStmt(last, pf, O, 1);
                    else BBlock_InsertStmt(nullptr, pf, O, 0);
                    Register_RefPoints_Of_Tree(pf);
                    freeTree(leaf);
                    freeTree(c);
                }
            // S acts as a set, with a linear search before each insertion, so an object shared by
            // several streams is entered once.
            if (S)
                for (PrefetchObjectList* o = e->nestStart; o; o = o->next) {
                    bool known = false;
                    for (int32_t j = 0; j < BAG_Size(S) && !known; ++j) known = BAG_At(S, j) == o->object;
                    if (!known) BAG_Add(S, o->object);
                }
            // One matching access is enough for a stream.
            break;
        }
    }
}

/* --- next-loop prefetch ---------------------------------------------------------- */

namespace {

// A variable that advances by a fixed amount in the loop, on which next-loop addresses can ride.
// The step is either the constant in increment or, when incrementVar is set, that variable.
// Records are allocated under kBaseLabel and freed at the end of Prefetch_NextLoop.
struct BaseInfo {
    // Either the definition found in the loop or the temporary made by getBase.
    ILNode* variable;
    uintptr_t unused;
    int64_t increment;
    ILNode* incrementVar;
};

const char* const kBaseLabel = "BaseInfoImplementation";

// Null for anything but a variable leaf with reference data, so callers can pass any operand.
Object* objectOf(const ILNode* n) { return n && SwplLil_IsVariableLeaf(n) && Dflow_IsRefNode(n) && RP(n) ? RP(n)->Object : nullptr; }

// True when the block lies on every path through an iteration, which rules out conditional
// increments.
bool onceInHeader(Loop* loop, BBlock* b)
{
    return CflowIsDominator(loop->LoopHeader, b) && CflowIsPostDominator(b, loop->LoopHeader);
}

// Accepts a variable whose sole definition in the loop is an integer add in a block that each
// iteration passes, with a loop-invariant addend on either side. The outputs are written only on
// success; second is handed to the invariance checks and judged by the caller.
bool isBaseVariable(Object* o, Loop* loop, ILNode** var, int64_t* inc, ILNode** incVar, int32_t* second, int32_t* budget)
{
    // The budget is shared by the whole recursion, so variables defined in terms of each other
    // cannot recurse endlessly. Starting from 4, at most five calls get past this test.
    if (*budget < 0) return false;
    --*budget;
    ILNode* accepted = nullptr;
    ILNode* increment = nullptr;
    for (BBlockListNode* c = loop->BBlockList; c; c = c->next) {
        /* a call that defines the variable is no increment */
        RefBlock* rb = Get_RefBlock_In_BBlock(c->block, o);
        if (Prefetch_OmittedCalls(rb)) return false;
        for (ILNode* r = rb ? rb->FirstRefPoint : nullptr; r; r = RP(r)->NextRef) {
            if (!RP_IsDef(RP(r))) continue;
            // A second definition, or one that some path skips, would make the step per iteration
            // unpredictable.
            if (accepted || !onceInHeader(loop, c->block)) return false;
            ILNode* a = IL_ParentThroughLinks(r);
            ILNode* s = a && IL_Kind(a) == IL_LIL_ASSIGN && IL_Op(a, 1) == r ? IL_Op(a, 2) : nullptr;
            if (!s || IL_Kind(s) != IL_INT_ADD) return false;
            ILNode* x = IL_Op(s, 1);
            ILNode* y = IL_Op(s, 2);
            if (objectOf(x) == o && Prefetch_IsLoopInvariant(loop, y, 5, second)) {
                accepted = r;
                increment = y;
            } else if (objectOf(y) == o && Prefetch_IsLoopInvariant(loop, x, 5, second)) {
                accepted = r;
                increment = x;
            } else if (opt_lopt_prefetch_recognize_2nd_level_induction_variable) {
                ILNode* v = nullptr;
                if (SwplLil_IsVariableLeaf(x) && Prefetch_IsLoopInvariant(loop, y, 5, second)) v = x;
                else if (SwplLil_IsVariableLeaf(y) && Prefetch_IsLoopInvariant(loop, x, 5, second)) v = y;
                if (!v || !objectOf(v)) return false;
                ILNode* iv = nullptr;
                int64_t ic = 0;
                ILNode* ivar = nullptr;
                if (!isBaseVariable(objectOf(v), loop, &iv, &ic, &ivar, second, budget)) return false;
                accepted = r;
                increment = ivar;
            } else {
                return false;
            }
        }
    }
    if (!accepted || !increment) return false;
    // A variable already tied to a numbered register is not taken as a base.
    if (MD_GetRegisterNumberOfLeaf(accepted) != 0) return false;
    *var = accepted;
    if (SwplLil_IsVariableLeaf(increment)) {
        *incVar = increment;
        *inc = 0;
    } else {
        *incVar = nullptr;
        *inc = SwplLil_GetConstValue(increment);
    }
    return true;
}

// Finds variables the loop already advances, so that getBase can reuse them instead of adding an
// increment. Each accepted object is listed once, and the budget and the second flag start afresh
// for each candidate.
std::vector<BaseInfo*> collectBases(Loop* loop)
{
    std::vector<BaseInfo*> bases;
    std::vector<Object*> accepted;
    for (BBlockListNode* c = loop->BBlockList; c; c = c->next) {
        if (!onceInHeader(loop, c->block)) continue;
        for (auto* rb = c->block->Ext ? static_cast<RefBlock*>(c->block->Ext->RefBlockChain) : nullptr; rb; rb = rb->NextRefBlockInBB) {
            Object* o = rb->Object;
            bool known = false;
            for (Object* x : accepted) known = known || x == o;
            if (!o || known) continue;
            int32_t second = 0, budget = 4;
            ILNode* v = nullptr;
            int64_t inc = 0;
            ILNode* iv = nullptr;
            if (isBaseVariable(o, loop, &v, &inc, &iv, &second, &budget) && !second) {
                accepted.push_back(o);
                auto* b = static_cast<BaseInfo*>(SwplMem_Alloc(sizeof(BaseInfo), kBaseLabel));
                *b = BaseInfo{v, 0, inc, iv};
                bases.push_back(b);
            }
        }
    }
    return bases;
}

// Returns a base that advances by s, or by v when v is given. Constant steps match by value and
// variable steps by object. If none fits, a temporary is created and remembered, so two streams
// with a stride of 64 share one base and one increment.
ILNode* getBase(std::vector<BaseInfo*>& bases, BBlock* Pl, BBlock* h, int64_t s, ILNode* model, ILNode* v)
{
    if (opt_lopt_trace_prefetch > 19) {
        std::fprintf(out(), "; GetBase ");
        if (v) Prefetch_DumpExpr(out(), v);
        else std::fprintf(out(), "%lld", static_cast<long long>(s));
        std::fprintf(out(), ": {");
        for (size_t i = 0; i < bases.size(); ++i) {
            std::fprintf(out(), "%s<", i ? ", " : "");
            Prefetch_DumpExpr(out(), bases[i]->variable);
            std::fprintf(out(), ", ");
            if (bases[i]->incrementVar) Prefetch_DumpExpr(out(), bases[i]->incrementVar);
            else std::fprintf(out(), "%lld", static_cast<long long>(bases[i]->increment));
            std::fprintf(out(), ">");
        }
        std::fprintf(out(), "}\n");
    }
    for (BaseInfo* b : bases) {
        if (!v && !b->incrementVar && b->increment == s) return b->variable;
        if (v && b->incrementVar && objectOf(b->incrementVar) == objectOf(v)) return b->variable;
    }
    ILNode* t = SwplLil_NewTempLike(model);
    ILNode* i = v ? IL_CopyTree(v) : smallOrInt(s);
    ILNode* inc = SwplLil_MakeAdd(SwplLil_CopyAsDefine(t), t, i);
    ILNode* zero = SwplLil_MakeSmallImmediate(0);
    ILNode* init = SwplLil_MakeLoadConst(SwplLil_CopyAsDefine(t), zero);
    if (opt_lopt_trace_prefetch > 19) {
        std::fprintf(out(), "Base Init to BB%d: ", Pl->Number);
        Prefetch_DumpStmt(out(), init);
        std::fprintf(out(), "\nBase Inc  to BB%d: ", h->Number);
        Prefetch_DumpStmt(out(), inc);
        std::fprintf(out(), "\n");
    }
    // Zeroing at the front of Pl puts it ahead of the subtraction that emitNextLoopStream appends
    // to the same block, which reads the base.
    prepend(Pl, init);
    // The prefetch for this stream is prepended after this, so it ends up ahead of the increment
    // and first uses the base at its initial value.
    prepend(h, inc);
    freeTree(i);
    freeTree(zero);
    auto* b = static_cast<BaseInfo*>(SwplMem_Alloc(sizeof(BaseInfo), kBaseLabel));
    *b = BaseInfo{t, 0, s, v};
    bases.push_back(b);
    return t;
}

// Emits d = start - base in the preheader and a prefetch of base + d in the loop. The base may
// therefore begin at any value: with start 1000 and base 200, d is 800, and after a step of 16 the
// address is 216 + 800 = 1016.
void emitNextLoopStream(ILNode* b, PrefetchDataStreamList* e, BBlock* h, BBlock* Pl, BBlock* E, BAG* S, MemoryAccessInfo* t)
{
    if (!e->startObject) return;
    ILNode* r = Make_Ref_Node_Of_Object(e->startObject, REF_USE);
    ILNode* d = SwplLil_NewTempLike(b);
    ILNode* sub = SwplLil_MakeSub(SwplLil_CopyAsDefine(d), r, b);
    freeTree(r);
    if (S) {
        bool known = false;
        for (int32_t i = 0; i < BAG_Size(S) && !known; ++i) known = BAG_At(S, i) == e->startObject;
        if (!known) BAG_Add(S, e->startObject);
    }
    if (opt_lopt_trace_prefetch > 3) {
        std::fprintf(out(), "# Add SUB to BB%02d: ", Pl->Number);
        Prefetch_DumpStmt(out(), sub);
        std::fprintf(out(), "\n");
    }
    append(Pl, sub);
    ILNode* pf = SwplLil_MakePrefetchStmt(b, d);
    if (opt_lopt_trace_prefetch > 3) {
        std::fprintf(out(), "# Add PF  to BB%02d: ", h->Number);
        Prefetch_DumpStmt(out(), pf);
        std::fprintf(out(), "\n");
    }
    prepend(h, pf);
    const int32_t x = opt_lopt_prefetch_number_of_additional_blocks_for_latter_loops;
    if (x > 0 && Prefetch_IsConstNode(t->update)) {
        const int64_t c = SwplLil_GetConstValue(t->update);
        // Moves by the update when its size exceeds B, and otherwise by B in the direction of the
        // update: with B = 64, an update of 8 gives 64, -8 gives -64 and 256 stays 256.
        const int64_t step = std::llabs(c) > t->B ? c : (c < 1 ? -t->B : t->B);
        ILNode* sc = Prefetch_MakeConst(step);
        // Built backwards because each statement is prepended to E. With x = 3 the block ends up
        // as prefetch, add, prefetch, add, prefetch, which covers base + d, then one step further,
        // then two.
        for (int32_t j = x - 1; j >= 0; --j) {
            ILNode* addr = d;
            ILNode* inc = nullptr;
            if (j >= 1) {
                addr = IL_CopyTree(d);
                inc = SwplLil_MakeAdd(SwplLil_CopyAsDefine(d), d, sc);
            }
            ILNode* p = SwplLil_MakePrefetchStmt(b, addr);
            prepend(E, p);
            if (inc) prepend(E, inc);
            if (opt_lopt_trace_prefetch > 3) {
                if (inc) {
                    std::fprintf(out(), "# Add INC to BB%02d: ", E->Number);
                    Prefetch_DumpStmt(out(), inc);
                    std::fprintf(out(), "\n");
                }
                std::fprintf(out(), "# Add PF  to BB%02d: ", E->Number);
                Prefetch_DumpStmt(out(), p);
                std::fprintf(out(), "\n");
            }
            if (addr != d) freeTree(addr);
        }
        freeTree(sc);
    }
}

// Adds prefetches for the remainder loops to the preheader, starting one stride past the initial
// offset. With u = 4 and m = 2, c is 7 and limit is (7 + 1) / 2 = 4; with m = 1, c is 3 and limit
// is 3. When both are 1 there is nothing to cover.
void remainderLoops(PrefetchLoopInfo* R, BBlock* Pl)
{
    const int32_t u = R->remainderUnroll + 1;
    const int32_t m = R->remainderMve + 1;
    if (u == 1 && m == 1) return;
    const int32_t c = m * u - 1;
    const int32_t limit = (c + m - 1) / m;
    for (int32_t i = 0; i < BAG_Size(R->accesses); ++i) {
        auto* A = static_cast<MemoryAccessInfo*>(BAG_At(R->accesses, i));
        if (!Prefetch_IsConstNode(A->update) || A->placeAt) continue;
        const int64_t stride = SwplLil_GetConstValue(A->update) * A->U;
        int64_t off = 0;
        // A step of at least 1 keeps the loop moving when LS is zero or negative.
        const int32_t step = A->LS > 0 ? static_cast<int32_t>(A->LS) : 1;
        for (int32_t k = 0; k < limit; k += step) {
            off += stride;
            Prefetch_InsertForAccess(Pl, A, A->OE + off, nullptr, 0, 1, nullptr, nullptr, 0, 1, 0);
        }
    }
}

} // namespace

// Matches each stream of the next loop's table with an access of N by id, finds or makes a base
// for its stride and emits its prefetch in the latter loop U. It returns the number of streams
// matched. With a null N no stream is handled, though remainder and external prefetches may still
// be added.
int32_t Prefetch_NextLoop(PrefetchLoopInfo* R, PrefetchLoopInfo* N, UnrollInfo* U, BBlock* head, BBlock* Pl, BBlock* E, BAG* S,
                          BAG* Q)
{
    (void)head;
    PrefetchTable* T = R->table;
    PrefetchTable* T2 = T && T->nextLoop ? Prefetch_TableOf(T->nextLoop) : nullptr;
    int32_t count = 0;
    // Concerns this loop's own accesses, so it comes before the return for a missing next table.
    if (T && opt_lopt_prefetch_for_remainder_loops) remainderLoops(R, Pl);
    if (!T2) return 0;
    std::vector<BaseInfo*> bases = collectBases(R->loop);
    if (opt_lopt_prefetch_for_external_reference) {
        BAG* objects = BAG_Create(5);
        R->postLoopCount = Prefetch_ExpandExternalData(T, Pl, objects);
        // The bag is handed over to R and is not deleted here, since the caller reads it for the
        // report.
        R->externalObjects = objects;
    }
    int32_t r = 0;
    for (PrefetchDataStreamList* e = T2->streams; e && N; e = e->next) {
        if (e->same) continue;
        if (opt_lopt_trace_prefetch > 10) std::fprintf(out(), "; NLPF/#%d\n", e->id);
        for (int32_t i = 0; i < BAG_Size(N->accesses); ++i) {
            auto* t = static_cast<MemoryAccessInfo*>(BAG_At(N->accesses, i));
            if (t->placeAt) continue;
            const ILNode* ref = t->access ? IL_Op(t->access, 3) : nullptr;
            const bool hasRef = ref && Dflow_IsRefNode(ref) && RP(ref);
            if (opt_lopt_trace_prefetch > 10 && ref) {
                std::fprintf(out(), ";      : ");
                Prefetch_DumpExpr(out(), ref);
                std::fprintf(out(), "/%08x#%d\n", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ref)), hasRef ? RP(ref)->AccessId : 0);
            }
            if (!hasRef || RP(ref)->AccessId != e->id) continue;
            const bool constUpdate = Prefetch_IsConstNode(t->update);
            // A non-constant update gives stride 0, and v then carries the step to getBase.
            const int64_t stride = (constUpdate ? SwplLil_GetConstValue(t->update) : 0) * t->U;
            ILNode* v = constUpdate ? nullptr : t->update;
            // Streams are dealt to the unrolled copies in turn: with three copies, four streams go
            // to copies 0, 1, 2 and 0. Placing in the header puts all of them in copy 0.
            BBlock* h = UnrollInfo_Head(U, opt_lopt_prefetch_place_in_header ? 0 : r);
            ILNode* b = getBase(bases, Pl, h, stride, t->base, v);
            if (Q && RP(ref)->Object) BAG_Add(Q, RP(ref)->Object);
            emitNextLoopStream(b, e, h, Pl, E, S, t);
            r = (r + 1) % U->n;
            ++count;
            break;
        }
    }
    if (opt_lopt_prefetch_spread_in_loop && opt_lopt_prefetch_spread_in_latter_loop) Prefetch_SpreadCopies(U);
    // Frees the records alone; the variables they name stay in use by the emitted statements.
    for (BaseInfo* b : bases) SwplMem_Free(b, kBaseLabel);
    return count;
}
