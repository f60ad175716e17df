/*
 * Multi-exit expansion.  Each node of the modulo schedule is copied, stage
 * by stage, into phase schedules: one per prologue phase, per kernel copy
 * and per epilogue phase of every exit.  Time slot t of the phase table
 * holds every phase that runs at t: prologue phase i at slot i, kernel
 * phase j at SC - 1 + j, and phase q of exit e's epilogue at e + 1 + q.  The
 * iteration started at step r runs its stage k at slot r + k.
 */
#include "KXLOPT/SWPL/MODULO/swpl_multi_exit.h"
#include "KXLOPT/SWPL/MODULO/swpl_pvp_fixups.h"

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag.h"
#include "KXLOPT/SWPL/MODULO/swpl_eliminate_slide.h"
#include "KXLOPT/SWPL/MODULO/swpl_expand.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_merge_update.h"
#include "KXLOPT/SWPL/MODULO/swpl_pending.h"
#include "KXLOPT/SWPL/MODULO/swpl_schedule.h"
#include "KXLOPT/SWPL/MODULO/swpl_stats.h"
#include "KXLOPT/SWPL/MODULO/swpl_varinfo.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "KXLOPT/COMMON/swpl_lil.h"
#include "KXLilGen/lil_gen.h"
#include "Option/kx_option.h"

#include <cstdio>
#include <vector>

namespace {

// Turns a modulo schedule into a loop whose blocks may each be an exit. Swpl_BuildPhaseSchedules
// copies every node once for each phase that needs it, and Swpl_BuildMultiExitBlocks then emits
// those phases into new blocks, wires the edges and deletes the old body. The two share a
// MultiExitResult: the first fills it, the second consumes its schedules, and
// Swpl_DeletePhaseVectors releases what remains. Exit numbers tie everything together: exit e
// leaves after the block at time slot e, so iterations 0 to e are in flight there. The schedules
// must be built before the blocks, and the rename table must outlive both steps.
[[noreturn]] void fail(const char* text) { LogicalError(__FILE__, __LINE__, 1, text, nullptr); }

// The level must be strictly greater than n, so trace(4) prints from level 5 on.
bool trace(int32_t n) { return opt_lopt_modulo_schedule_multi_exit_modulo_expansion_trace_level > n; }

// Gives null for a missing vector, an index out of range and an entry left empty, so callers can
// walk phases that a short trip count never created with a single test.
PhaseScheduleInfo* phaseAt(Vector* v, int32_t i)
{
    return v && i >= 0 && i < Vector_Size(v) ? static_cast<PhaseScheduleInfo*>(Vector_At(v, i)) : nullptr;
}

// Splits v into its low and high 32-bit halves. A negative value keeps its sign bits in the high
// half: -1 becomes 0xFFFFFFFF in both.
ILNode* immediateOf(int64_t v)
{
    return lilMakeImmediate(static_cast<uint32_t>(v), static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
}

const char* kindName(int32_t kind)
{
    return kind == EDGE_TAKEN ? "taken" : kind == EDGE_NOT_TAKEN ? "not taken" : kind == EDGE_UNCOND ? "unconditional" : "?";
}

// The probability is stored only when an edge comes back. The two edges leaving a testing block
// are given 0.9 for staying and 0.1 for leaving, and an unconditional edge gets 1.0.
void connect(BBlock* from, BBlock* to, int32_t kind, float probability)
{
    if (BBlockEdge* e = BBlock_Connect(from, to, kind)) e->BranchProb = probability;
    if (trace(4)) std::fprintf(Swpl_Dump(), "; connect BB%d -> BB%d/%s\n", from->Number, to->Number, kindName(kind));
}

// Must run while the edge still exists; a missing edge is an internal error and does not return.
// The block construction uses it to give the new loop entry the same kind of edge as the old one.
int32_t edgeKindBetween(BBlock* a, BBlock* b)
{
    for (BBlockEdge* e = a->HeadSuccList; e; e = e->Next)
        if (e->BBlock_ == b) return e->Kind;
    fail("No branch between bblocks");
}

/* c = c - 1; T = c > 0; branch on T: taken stays in the loop */
void emitExitTest(BBlock* X, ILNode* c)
{
    ILNode* m = immediateOf(-1);
    // The decrement comes first, so the test sees the iterations still to be started after this
    // block. With c = 1 on entry c becomes 0, the test fails and control falls through to this
    // exit's epilogue.
    Swpl_AppendStmt(X, SwplLil_MakeAdd(SwplLil_CopyAsDefine(c), c, m));
    IL_FreeTree(m);
    ILNode* zero = immediateOf(0);
    Swpl_AppendBranchTest(X, 4, c, zero);
    IL_FreeTree(zero);
}

// Counts an iteration without testing. It serves kernel blocks that a known trip count can never
// leave from, which must still keep c right for the one block that does test.
void emitDecrement(BBlock* X, ILNode* c)
{
    ILNode* m = immediateOf(-1);
    Swpl_AppendStmt(X, SwplLil_MakeAdd(SwplLil_CopyAsDefine(c), c, m));
    IL_FreeTree(m);
}

// Runs once the rows and any counter code of the block are in place, so that the conversion sees
// them too.
void finishBlock(BBlock* X, bool known)
{
    if (opt_lopt_modulo_schedule_convert_displacement_to_const) Swpl_ConvertDisplacementsToConst(X);
    (void)known;
}

/* Merges each following block into the first, in order; the blocks that
 * remain. */
std::vector<BBlock*> mergeChain(const std::vector<BBlock*>& blocks)
{
    // The first block is read unconditionally below, so an empty chain has to leave here.
    if (blocks.empty()) return blocks;
    std::vector<BBlock*> left{blocks[0]};
    for (size_t i = 1; i < blocks.size(); ++i) {
        BBlock* into = left.back();
        // Both sides must be exclusive: a block with a second successor ends in a branch, and one
        // with a second predecessor is entered from elsewhere. The structural checks stand before
        // the merge call because that call changes the graph.
        if (BBlock_NumSucc(into) == 1 && BBlock_NumPred(blocks[i]) == 1 && BBlock_MergeWithSucc(into, blocks[i])) {
            if (trace(4)) std::fprintf(Swpl_Dump(), "; Merge BB%d <- BB%d\n", into->Number, blocks[i]->Number);
            continue;
        }
        // A block that could not be merged becomes the target for those after it. If B cannot join
        // A but C can join B, the chain A, B, C ends as A, B.
        left.push_back(blocks[i]);
    }
    return left;
}

} // namespace

// Counts from the first kernel block, after the prologue has started SC - 1 iterations. With N =
// 10, SC = 3 and EC = 4 it gives 7 % 4 + 1 = 4, the last block; N = 7 gives 1. The result lies in
// 1 .. EC only for N >= SC, so callers use it only when there is a kernel.
int32_t Swpl_MultiExitIndex(int32_t N, int32_t SC, int32_t EC)
{
    if (N < 0 || EC <= 0) return -1;
    return (N - SC) % EC + 1;
}

// The prologue has already started SC - 1 iterations. With N = 10 and SC = 3 the counter starts at
// 8, which is two rounds of a four-block kernel.
int32_t Swpl_MultiExitCounterStart(int32_t N, int32_t SC) { return N + (1 - SC); }

// The phase owns its new, empty schedule and has no block yet. Swpl_DeletePhaseVectors releases
// both the schedule and the phase, under the same allocation name.
PhaseScheduleInfo* PhaseScheduleInfo_Create(int32_t kind, char direction, int32_t exit)
{
    auto* p = static_cast<PhaseScheduleInfo*>(SwplMem_Alloc(sizeof(PhaseScheduleInfo), "PhaseScheduleInfoImplementation"));
    *p = PhaseScheduleInfo{kind, exit, Schedule_Create(direction, 0), nullptr};
    return p;
}

Vector* Swpl_NewPhaseVector(int32_t kind, char direction, int32_t size, int32_t count)
{
    // The capacity is at least 1 even when SC - 1 is 0. Entries from count upward are stored as
    // null rather than left out, so an index still names its phase: size 3 and count 2 give two
    // phases and one null.
    Vector* v = Vector_Create(size > 0 ? size : 1);
    for (int32_t i = 0; i < size; ++i) Vector_Put(v, i, i < count ? PhaseScheduleInfo_Create(kind, direction, 0) : nullptr);
    return v;
}

// Creates the epilogue phases of every exit for an unknown trip count, but of a single exit for a
// known one. The vector has an entry for each exit either way, so e can index it directly.
Vector* Swpl_NewEpilogueVector(char direction, int32_t SC, int32_t EC, int32_t N)
{
    const int32_t exits = SC + EC - 1;
    int32_t only = -1;
    // Up to SC - 1 iterations end inside the prologue, at exit N - 1; otherwise the kernel exit
    // follows the SC - 1 prologue exits. With SC = 3 and EC = 4, N = 2 picks exit 1 and N = 10
    // picks 2 + 4 - 1 = 5, the last of six. N = 0 picks none.
    if (N >= 0) only = N <= SC - 1 ? N - 1 : SC - 1 + Swpl_MultiExitIndex(N, SC, EC) - 1;
    Vector* v = Vector_Create(exits);
    for (int32_t e = 0; e < exits; ++e) {
        Vector* phases = nullptr;
        if (N < 0 || e == only) {
            phases = Swpl_NewPhaseVector(PHASE_EPILOGUE, direction, SC - 1, SC - 1);
            // Each phase remembers its exit because the time slots mix phases of different exits,
            // and the copying step has to tell which iterations an epilogue still owes.
            for (int32_t q = 0; q < SC - 1; ++q) phaseAt(phases, q)->Exit = e;
        }
        Vector_Put(v, e, phases);
    }
    return v;
}

Vector* Swpl_BuildPhaseTable(int32_t SC, int32_t EC, int32_t N, Vector* prologue, Vector* kernel, Vector* epilogue)
{
    (void)N;
    // The last phase of the last exit sits at (SC + EC - 2) + 1 + (SC - 2), which is slots - 1.
    // With SC = 3 and EC = 4 there are 8 slots, 0 to 7.
    const int32_t slots = EC + 2 * (SC - 1);
    Vector* table = Vector_Create(slots);
    // The bags only refer to phases owned by the three vectors, so the table can be dropped
    // without touching the phases.
    for (int32_t t = 0; t < slots; ++t) Vector_Put(table, t, BAG_Create(SC > 0 ? SC : 1));
    auto slot = [&](int32_t t) { return static_cast<BAG*>(Vector_At(table, t)); };
    for (int32_t i = 0; i < SC - 1; ++i)
        if (PhaseScheduleInfo* p = phaseAt(prologue, i)) BAG_Add(slot(i), p);
    for (int32_t j = 0; kernel && j < EC; ++j)
        if (PhaseScheduleInfo* p = phaseAt(kernel, j)) BAG_Add(slot(SC - 1 + j), p);
    for (int32_t e = 0; e < Vector_Size(epilogue); ++e) {
        auto* phases = static_cast<Vector*>(Vector_At(epilogue, e));
        for (int32_t q = 0; phases && q < SC - 1; ++q)
            if (PhaseScheduleInfo* p = phaseAt(phases, q)) BAG_Add(slot(e + 1 + q), p);
    }
    return table;
}

// Adds the stage of the cycle to the step its iteration starts at. With II = 4, cycle 9 and step 2
// the stage is 2, so the node lands in phase 4, row 1. The cycle must not be negative and II must
// be positive.
void Swpl_PhaseOfCycle(int32_t cycle, int32_t II, int32_t step, int32_t* phase, int32_t* slot)
{
    *phase = cycle / II + step;
    *slot = cycle % II;
}

// Works at any point after the phases were built: a schedule already consumed by the block
// construction is null and is passed over. The blocks and the rename table are not released here.
void Swpl_DeletePhaseVectors(MultiExitResult* r)
{
    auto drop = [](Vector* v) {
        for (int32_t i = 0; v && i < Vector_Size(v); ++i)
            if (PhaseScheduleInfo* p = phaseAt(v, i)) {
                if (p->Schedule_) Schedule_Delete(p->Schedule_);
                SwplMem_Free(p, "PhaseScheduleInfoImplementation");
            }
        if (v) Vector_Delete(v);
    };
    drop(r->prologue);
    drop(r->kernel);
    for (int32_t e = 0; r->epilogue && e < Vector_Size(r->epilogue); ++e) drop(static_cast<Vector*>(Vector_At(r->epilogue, e)));
    if (r->epilogue) Vector_Delete(r->epilogue);
    r->prologue = r->kernel = r->epilogue = nullptr;
}

int32_t Swpl_BuildPhaseSchedules(Loop* loop, DAG* dag, Schedule* S, int32_t II, int32_t SC, int32_t EC, VarInfoTable* info,
                                 int32_t pvp, PVPRegAllocMap* map, char direction, BAG* preloads,
                                 SplitDependenceRecord* split, MultiExitResult* result)
{
    (void)preloads;
    const int32_t N = CflowIsLoopLengthConstant(loop) ? loop->PredictedLoopLength : -1;
    // The prologue runs SC - 1 phases, or just N when the whole loop is shorter. With SC = 4 and N
    // = 2 only phases 0 and 1 exist.
    const int32_t P0 = N >= 0 ? (N < SC - 1 ? N : SC - 1) : SC - 1;
    *result = MultiExitResult{};
    result->prologue = Swpl_NewPhaseVector(PHASE_PROLOGUE, direction, SC - 1, P0);
    // When all N iterations already start in the prologue no kernel is made, and the block
    // construction reads the null vector as exactly that.
    result->kernel = N >= 0 && N <= SC - 1 ? nullptr : Swpl_NewPhaseVector(PHASE_KERNEL, direction, EC, EC);
    result->epilogue = Swpl_NewEpilogueVector(direction, SC, EC, N);
    Vector* table = Swpl_BuildPhaseTable(SC, EC, N, result->prologue, result->kernel, result->epilogue);
    VarInfoTable_SetExpansion(info, EC);
    Expand_Context.schedule = S;
    VarRenameTable* R = VarRenameTable_Build(loop, SC, EC, info, pvp, map);
    Modulo_NumberRowSlots(S);
    if (opt_lopt_modulo_schedule_maintain_array_index_info) Expand_Context.arrayIndexLoop = loop;
    if (opt_lopt_dump_modulo_rename_table) {
        VarRenameTable_Dump(Swpl_Dump(), R);
        DAG_Dump(Swpl_Dump(), dag);
    }
    // For prologue and kernel copies the last iteration is the one started by the final kernel
    // phase; epilogue copies replace this value for a moment below.
    Expand_Context.lastStageIteration = EC - 1;
    int32_t step = 0;
    // One pass per iteration started, SC + EC - 1 in all. s is step shifted so that 0 is the first
    // kernel phase: with SC = 3 and EC = 4, s runs from -2 to 3 while step runs from 0 to 5.
    for (int32_t s = 1 - SC; s <= EC - 1; ++s, ++step) {
        Expand_Context.stageIteration = s;
        // The nodes are collected before any is copied, so that copying cannot disturb the walk
        // over S.
        std::vector<DAGNode*> nodes;
        ScheduleNodeIterator it;
        Schedule_NodeIterator_Init(&it, S);
        for (DAGNode* n = Schedule_NodeIterator_Next(&it); n; n = Schedule_NodeIterator_Next(&it)) nodes.push_back(n);
        for (DAGNode* node : nodes) {
            /* virtual prefetches stand for no instruction of their own */
            if (node->flags & (DN_VIRTUAL_PREFETCH | DN_VIRTUAL_PREFETCH_AUX)) continue;
            int32_t phase = 0, slot = 0;
            Swpl_PhaseOfCycle(node->cycle, II, step, &phase, &slot);
            if (phase < 0 || phase >= Vector_Size(table)) continue;
            auto* here = static_cast<BAG*>(Vector_At(table, phase));
            // One slot can hold several phases, and the node gets a copy of its own in each. With
            // SC = 3 and EC = 4, slot 3 holds kernel phase 1, phase 0 of exit 2 and phase 1 of
            // exit 1.
            for (int32_t i = 0; i < BAG_Size(here); ++i) {
                auto* p = static_cast<PhaseScheduleInfo*>(BAG_At(here, i));
                if (p->Kind == PHASE_EPILOGUE) {
                    // SC - 1 + s equals step. An iteration started after the exit's block never
                    // began on that path, so exit 2 takes nodes of steps 0 to 2 and passes over
                    // step 3.
                    if (SC - 1 + s > p->Exit) continue;
                    // The comparison is true for the last iteration started before this exit, the
                    // one with s = Exit - SC + 1. Nodes the epilogue does not need are left out.
                    if (!Expand_NeededInEpilogue(node, loop, s == p->Exit - SC + 1, split)) continue;
                }
                // Leaving at this exit makes an earlier iteration the last one, so the copy must
                // be made with that bound. The old value is put back at once because the next
                // phase in the slot may be a kernel phase.
                const int32_t keep = Expand_Context.lastStageIteration;
                if (p->Kind == PHASE_EPILOGUE) Expand_Context.lastStageIteration = p->Exit - SC + 1;
                DAGNode* c = Expand_CopyNode(R, node, dag, II, step);
                Expand_Context.lastStageIteration = keep;
                // Carries the original's entryIndex over before the rows of the phases are sorted
                // at the end.
                c->entryIndex = node->entryIndex;
                if (!Schedule_AddNode(p->Schedule_, slot, c)) fail("Scheduling Node to Prologue Failed");
            }
        }
    }
    for (int32_t t = 0; t < Vector_Size(table); ++t) {
        auto* here = static_cast<BAG*>(Vector_At(table, t));
        // Rows are sorted only after all steps have added their copies, since one phase collects
        // nodes from several iterations.
        for (int32_t i = 0; i < BAG_Size(here); ++i) Modulo_SortRows(static_cast<PhaseScheduleInfo*>(BAG_At(here, i))->Schedule_);
        BAG_Delete(here);
    }
    Vector_Delete(table);
    if (trace(4)) {
        FILE* f = Swpl_Dump();
        for (int32_t i = 0; i < SC - 1; ++i)
            if (PhaseScheduleInfo* p = phaseAt(result->prologue, i)) {
                std::fprintf(f, "; Prologue %d[%d]", i, i);
                Schedule_Print(f, p->Schedule_);
            }
        for (int32_t j = 0; result->kernel && j < EC; ++j) {
            // The first number is the kernel phase, the bracketed one its time slot. Epilogue
            // lines show the phase and then the exit.
            std::fprintf(f, "; Kernel %d[%d]", j, SC - 1 + j);
            Schedule_Print(f, phaseAt(result->kernel, j)->Schedule_);
        }
        for (int32_t e = 0; e < Vector_Size(result->epilogue); ++e) {
            auto* phases = static_cast<Vector*>(Vector_At(result->epilogue, e));
            for (int32_t q = 0; phases && q < SC - 1; ++q) {
                std::fprintf(f, "; Epilogue %d[%d]", q, e);
                Schedule_Print(f, phaseAt(phases, q)->Schedule_);
            }
        }
    }
    result->rename = R;
    // This is the index of the last step, not the number of steps.
    result->steps = SC + EC - 2;
    // The context is global and points to this loop's schedule, so it is cleared before another
    // expansion can see it.
    Expand_Context = ExpandContext{};
    return 1;
}

// Returns 0 before any edge or block is changed when the loop's shape does not fit, so the
// original loop is still whole. Past those checks it always finishes, deletes the old body and
// returns 1.
int32_t Swpl_BuildMultiExitBlocks(Loop* loop, MultiExitResult* x, int32_t SC, int32_t EC, int32_t II, int32_t pitch,
                                  int32_t preloadLatency, LoadRemovalInfoSet* loadRemoval)
{
    (void)loadRemoval;
    const bool known = CflowIsLoopLengthConstant(loop);
    const int32_t N = known ? loop->PredictedLoopLength : -1;
    /* an unknown trip count is read from the loop-length variable */
    if (!known && !loop->LoopLengthObject) return 0;
    BBlock* pre = loop->LoopPreheader;
    BBlock* body = loop->BBlockList->block;
    BBlock* post = Swpl_PostExitBlock(loop);
    // The two predecessors are the preheader and the body's own back edge. Another way in would be
    // left without a target once the body is deleted.
    if (!pre || !post || BBlock_NumPred(body) != 2) return 0;
    VarRenameTable* T = x->rename;
    FILE* f = Swpl_Dump();
    // Has to be read before the edge is deleted below.
    const int32_t entryKind = edgeKindBetween(pre, body);
    ILNode* c;
    if (known) {
        c = SwplLil_NewIntTemp();
    } else {
        ILNode* u = Make_Ref_Node_Of_Object(static_cast<Object*>(loop->LoopLengthObject), REF_USE);
        // The counter takes its type from the loop-length variable, from which the first prologue
        // block copies its start value.
        c = SwplLil_NewTempLike(u);
        IL_FreeTree(u);
    }
    BBlock_DeleteEdge(pre, body);
    BBlock_DeleteEdge(body, body);
    BBlock_DeleteEdge(body, post);
    if (trace(4)) std::fprintf(f, "; preheader: BB%d\n; postexit:  BB%d\n", pre->Number, post->Number);
    const bool hasKernel = x->kernel != nullptr;

    /* prologue */
    BBlock* prev = pre;
    std::vector<BBlock*> prologue;
    // Indexed by exit number: prologue block i is the source of exit i, kernel block j of exit SC
    // - 1 + j.
    std::vector<BBlock*> epilogueSources((size_t)(SC + EC - 1), nullptr);
    for (int32_t i = 0; i < SC - 1; ++i) {
        PhaseScheduleInfo* p = phaseAt(x->prologue, i);
        if (!p) continue;
        BBlock* X = BBlock_New();
        p->Block = X;
        Swpl_SetBlockRole(X, SWPL_ROLE_PROLOGUE, pitch);
        Swpl_RecordBlock(&Swpl_LoopRecord.P, X->Number);
        if (prologue.empty()) {
            if (known) {
                // Without a kernel no block of a known-length loop decrements or tests the
                // counter.
                ILNode* v = immediateOf(hasKernel ? Swpl_MultiExitCounterStart(N, SC) : N);
                Swpl_AppendStmt(X, SwplLil_MakeLoadConst(SwplLil_CopyAsDefine(c), v));
                IL_FreeTree(v);
            } else {
                ILNode* u = Make_Ref_Node_Of_Object(static_cast<Object*>(loop->LoopLengthObject), REF_USE);
                Swpl_AppendStmt(X, SwplLil_MakeCopy(SwplLil_CopyAsDefine(c), u));
                IL_FreeTree(u);
            }
            // The first prologue block alone receives the counter's start value and the initial
            // copies, both ahead of its rows, because each runs once on entry.
            Swpl_EmitInitCopies(T, X);
        }
        Schedule_EmitRows(p->Schedule_, X);
        // A known trip count passes through every prologue phase that was made, so only an unknown
        // one needs a test here.
        if (!known) emitExitTest(X, c);
        finishBlock(X, known);
        Schedule_Delete(p->Schedule_);
        // The null keeps Swpl_DeletePhaseVectors from deleting the schedule a second time.
        p->Schedule_ = nullptr;
        if (prev == pre) connect(pre, X, entryKind, 0.9f);
        else connect(prev, X, known ? EDGE_UNCOND : EDGE_TAKEN, known ? 1.0f : 0.9f);
        if (trace(4)) std::fprintf(f, "; prologue %d == BB%d\n", i, X->Number);
        epilogueSources[(size_t)i] = X;
        prologue.push_back(X);
        prev = X;
    }

    /* kernel */
    std::vector<BBlock*> kernel;
    if (hasKernel) {
        const int32_t xi = Swpl_MultiExitIndex(N, SC, EC);
        if (trace(4) && xi >= 0) std::fprintf(f, "; len = %d/ exit_index = %d\n", N, xi);
        for (int32_t j = 0; j < EC; ++j) {
            PhaseScheduleInfo* p = phaseAt(x->kernel, j);
            BBlock* K = BBlock_New();
            p->Block = K;
            Swpl_SetBlockRole(K, SWPL_ROLE_KERNEL, pitch);
            Swpl_RecordBlock(&Swpl_LoopRecord.K, K->Number);
            Schedule_EmitRows(p->Schedule_, K);
            // With an unknown count each kernel block can be the last. With a known one only block
            // xi - 1 tests: for N = 7, SC = 3 and EC = 4 the counter starts at 5, block 0 leaves
            // it at 4 and stays, and a round later block 0 brings it to 0 and leaves.
            if (xi < 0 || j + 1 == xi) emitExitTest(K, c);
            else emitDecrement(K, c);
            finishBlock(K, known);
            Schedule_Delete(p->Schedule_);
            p->Schedule_ = nullptr;
            // The edge into block j starts at block j - 1, which tests exactly when j == xi. The
            // edge from a known-length prologue has no test behind it.
            const bool taken = (!known || j > 0) && (xi < 0 || j == xi);
            if (prev == pre) connect(pre, K, entryKind, 0.9f);
            else connect(prev, K, taken ? EDGE_TAKEN : EDGE_UNCOND, taken ? 0.9f : 1.0f);
            if (trace(4)) std::fprintf(f, "; kernel %d == BB%d\n", j, K->Number);
            epilogueSources[(size_t)(SC - 1 + j)] = K;
            kernel.push_back(K);
            prev = K;
        }
        // The last kernel block tests only when the exit index is EC or unknown; otherwise it
        // returns to the first block unconditionally.
        const bool back = xi < 0 || xi == EC;
        connect(prev, kernel[0], back ? EDGE_TAKEN : EDGE_UNCOND, back ? 0.9f : 1.0f);
        if (opt_lopt_prefetch) SwplPrefetchInfo_Record(loop, kernel[0], EC * II);
    }

    /* epilogues */
    std::vector<std::vector<BBlock*>> epilogues;
    for (int32_t e = 0; e < Vector_Size(x->epilogue); ++e) {
        auto* phases = static_cast<Vector*>(Vector_At(x->epilogue, e));
        // For a known trip count only one exit has phases.
        if (!phases) continue;
        BBlock* source = epilogueSources[(size_t)e];
        if (!source) continue;
        std::vector<BBlock*> blocks;
        BBlock* from = source;
        for (int32_t q = 0; q < SC - 1; ++q) {
            PhaseScheduleInfo* p = phaseAt(phases, q);
            BBlock* E = BBlock_New();
            p->Block = E;
            Swpl_SetBlockRole(E, SWPL_ROLE_EPILOGUE, pitch);
            Swpl_RecordBlock(&Swpl_LoopRecord.E, E->Number);
            Schedule_EmitRows(p->Schedule_, E);
            finishBlock(E, known);
            Schedule_Delete(p->Schedule_);
            p->Schedule_ = nullptr;
            // The source falls through to the epilogue when its exit test fails. A known count
            // without a kernel has no test, so there the edge is unconditional.
            if (q == 0) connect(from, E, hasKernel || !known ? EDGE_NOT_TAKEN : EDGE_UNCOND, hasKernel || !known ? 0.1f : 1.0f);
            else connect(from, E, EDGE_UNCOND, 1.0f);
            if (trace(4)) std::fprintf(f, "; epilogue %d[%d] == BB%d\n", e, q, E->Number);
            blocks.push_back(E);
            from = E;
        }
        // The live-out copies go into the last epilogue block, after the iterations in flight have
        // finished and before control reaches the post-exit block.
        Swpl_EmitLiveOutCopies(T, SC, EC, e, from, !known);
        connect(from, post, EDGE_UNCOND, 1.0f);
        epilogues.push_back(blocks);
    }

    int32_t census[12];
    // The statements have to be counted before the old body is emptied; the census is handed on
    // with the kernel's results.
    Swpl_CountBodyStatements(body, census);
    while (ILNode* s = BBlock_GetEndStmt(body, 0)) BBlock_DeleteStmt(IL_GetStmtHead(s), 0);
    BBlock_Delete(body);

    // Merging waits until all edges exist, because epilogueSources names the individual blocks.
    // With an unknown count each prologue block has two successors and stays separate.
    if (known) prologue = mergeChain(prologue);
    for (auto& blocks : epilogues) blocks = mergeChain(blocks);
    if (opt_lopt_modulo_schedule_assign_pvp_reg && pitch > 0) {
        for (BBlock* b : prologue) PVPAlloc_PartitionBlock(b);
        for (BBlock* b : kernel) PVPAlloc_PartitionBlock(b);
        for (auto& blocks : epilogues)
            for (BBlock* b : blocks) PVPAlloc_PartitionBlock(b);
    }
    if (opt_lopt_modulo_schedule_merge_updates) {
        // Updates are merged in prologue and epilogue blocks; the kernel blocks are left out, as
        // they are for slide elimination.
        for (BBlock* b : prologue) Swpl_MergeUpdates(b);
        for (auto& blocks : epilogues)
            for (BBlock* b : blocks) Swpl_MergeUpdates(b);
    }
    if (opt_lopt_modulo_schedule_eliminate_slide_instruction) {
        for (BBlock* b : prologue) EliminateSlideInstructions(b, pitch, 1);
        for (auto& blocks : epilogues)
            for (BBlock* b : blocks) EliminateSlideInstructions(b, pitch, 0);
    }
    // Registration follows the merging, so blocks that were absorbed are not registered.
    for (BBlock* b : prologue) Swpl_RegisterBlock(b);
    for (BBlock* b : kernel) Swpl_RegisterBlock(b);
    for (auto& blocks : epilogues)
        for (BBlock* b : blocks) Swpl_RegisterBlock(b);
    if (SwplPrefetchInfo_Current()) {
        for (BBlock* b : prologue) Swpl_RegisterPrefetchBlock(b);
        for (auto& blocks : epilogues)
            for (BBlock* b : blocks) Swpl_RegisterPrefetchBlock(b);
    }
    IL_FreeTree(c);
    if (hasKernel) {
        // The first kernel block stands for the whole loop when the prefetch table and the results
        // are passed on. Without a kernel no loop is left to receive them.
        Swpl_MoveLoopPrefetchTable(loop, kernel[0]);
        const int32_t bounds[3] = {Modulo_Bounds.resourceII, Modulo_Bounds.recurrenceII, Modulo_Bounds.maxII};
        Swpl_TransferLoopResult(loop, kernel[0], 2, bounds, preloadLatency, pitch, EC, SC, census);
    } else {
        CflowUpdateScope(57);
    }
    Reanalyze_Registered_Objects();
    return 1;
}
