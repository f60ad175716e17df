/*
 * The prefetch pass of a function: its entry, the walk over the loop tree,
 * the per-loop driver that decides which loops are examined and which
 * transformation takes them, the per-loop record and its dump, the merging
 * of indirect prefetch bases after the walk, and the two services around a
 * loop's transformation (the random-access distance before it, the removal
 * of unused start objects after it).
 */
#include "KXLOPT/PREFETCH/prefetch.h"

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/lopt_state.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag.h"
#include "KXLOPT/SWPL/MODULO/swpl_driver.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_pending.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "KXLOPT/COMMON/swpl_lil.h"
#include "KXLilGen/KX_dump.h"
#include "MD/md.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/loop_services.h"

#include <cstring>
#include <utility>
#include <vector>

// Counts the loops that reach PrefetchLoop, whether or not they turn out to be applicable. The
// loop-list options select by this number, so moving the increment behind a test would make
// existing lists name other loops.
int32_t Prefetch_LoopSequenceNumber = 0;
// Holds loop header blocks, not loops, because the loop tree is recomputed while the pass runs. It
// is non-null only between the creation and the deletion in PrefetchFunction, and PrefetchLoop
// tests it before adding to it.
BAG* Prefetch_BaseMergeBag = nullptr;

namespace {

const char* const kLoopInfoLabel = "PrefetchLoopInfoImplementation";
const char* const kIndirectLabel = "IndirectPrefetchInfoImplementation";
int32_t indirectCounter = 0;

FILE* out() { return Prefetch_Out(); }

// A true result guarantees that RP(n) is non-null, so callers may go on to RP(n)->Object without
// testing again. The object itself may still be null.
bool isVar(const ILNode* n) { return n && SwplLil_IsVariableLeaf(n) && Dflow_IsRefNode(n) && RP(n); }
Object* objectOf(const ILNode* n) { return isVar(n) ? RP(n)->Object : nullptr; }

// The walk is post-order, so operands are freed before the node that holds them.
void freeTree(ILNode* n)
{
    if (n) IL_WalkTreePostOrder(n, IL_FreeNode);
}

/* Puts a new operand in the place of an old one, which is freed. */
void replaceOperand(ILNode* old, ILNode* fresh)
{
    // The swap comes first so that the parent already holds the new operand when the old tree is
    // freed. After this call the caller's pointer to the old node is dead.
    IL_SwapNodes(old, fresh);
    freeTree(old);
}

} // namespace

/* --- small shared services ----------------------------------------------------- */

FILE* Prefetch_Out(void) { return Swpl_Dump(); }

// Copies the chain into a vector. The test in the loop accepts both a ring that comes back to
// dag->first and a list that ends in null; an empty DAG gives an empty vector.
std::vector<DAGNode*> Prefetch_DagNodes(const DAG* dag)
{
    std::vector<DAGNode*> v;
    if (DAGNode* n = dag->first) do {
            v.push_back(n);
            n = n->next;
        } while (n && n != dag->first);
    return v;
}

// Takes a statement head to its expression, operand 1. Any other node, null included, comes back
// unchanged, so callers can pass either a statement or a bare expression.
ILNode* Prefetch_ExprOf(ILNode* stmt) { return stmt && IL_Kind(stmt) == IL_LIL_STMT_HEAD ? IL_Op(stmt, 1) : stmt; }

void Prefetch_DumpStmt(FILE* f, const ILNode* stmt)
{
    if (stmt) LIL_DumpNode(f, Prefetch_ExprOf(const_cast<ILNode*>(stmt)));
}

void Prefetch_DumpExpr(FILE* f, const ILNode* expr)
{
    if (expr) LIL_DumpOperation(f, expr);
}

// Climbs from the innermost loop of the block through the parents, so a block of a nested loop
// also counts as inside the outer loop. A null block or one without an Ext record is in no loop.
bool Prefetch_BlockInLoop(const BBlock* b, const Loop* loop)
{
    for (Loop* l = b && b->Ext ? b->Ext->BelongingLoop : nullptr; l; l = l->ParentLoop)
        if (l == loop) return true;
    return false;
}

void Prefetch_Fail(const char* text)
{
    // The file and line reported are those of this function, not of the caller, so the text is
    // what tells one failure from another.
    LogicalError(__FILE__, __LINE__, 1, text, nullptr);
    // LogicalError must not return. Callers have no path of their own after a failure and rely on
    // this promise to the compiler.
    __builtin_unreachable();
}

// When a reference block has its reference points omitted, the calls standing in for them are
// counted instead. Zero means that the block's own list can be walked, and it is also the answer
// for a null block, so the result of Get_RefBlock_In_BBlock can be passed straight in.
int32_t Prefetch_OmittedCalls(const RefBlock* rb)
{
    if (!rb || !RB_Is(rb, RBF_RefPointIsOmitted)) return 0;
    const RefBlock* calls = RB_StandInRefs(rb);
    if (!calls) Prefetch_Fail("参照テーブルが省略されている");
    int32_t n = 0;
    for (ILNode* r = calls->FirstRefPoint; r; r = RP(r)->NextRef) ++n;
    return n;
}

// The table belongs to the loop's extended record and is only borrowed here. Null is a normal
// answer and means that there is no loop, no extended record or no table.
PrefetchTable* Prefetch_TableOf(Loop* loop)
{
    const ExtendedLoopHopt* h = loop ? Hopt_ExtendedLoop(loop) : nullptr;
    return h ? static_cast<PrefetchTable*>(h->PrefetchTable) : nullptr;
}

int32_t Prefetch_FirstBBlockNo(Loop* loop) { return loop->BBlockList ? loop->BBlockList->block->Number : 0; }

// Tells whether a statement is a machine call that should count as one, either bare or as the
// source of an assignment. A callee whose name begins with the runtime library prefix does not
// count; with the prefix "ab", a call of "abc" gives false and a call of "a" gives true.
bool Prefetch_IsCallStmt(ILNode* stmt)
{
    ILNode* e = Prefetch_ExprOf(stmt);
    if (e && IL_Kind(e) == IL_LIL_ASSIGN) e = IL_Op(e, 2);
    if (!e || IL_Kind(e) != IL_MACHINE_CALL) return false;
    const char* prefix = opt_lopt_prefetch_runtime_lib_prefix;
    // Without a prefix there is nothing to exempt, so each machine call counts.
    if (!prefix) return true;
    const ILNode* callee = nullptr;
    const ILNode* args = nullptr;
    Dflow_CallParts(e, &callee, &args);
    const DictSymbol* sym = nullptr;
    if (callee && IL_Kind(callee) == IL_LIL_ID) sym = IL_WordPtr<DictSymbol>(callee, IL_WORD_SYMBOL);
    else if (callee && IL_Kind(callee) == IL_LIL_OPT_ID && RP(callee) && RP(callee)->Object) sym = RP(callee)->Object->Symbol;
    // A callee with no known name, such as one reached through a computed address, is taken as an
    // ordinary call.
    if (!sym || !sym->Ident) return true;
    const int32_t n = static_cast<int32_t>(std::strlen(prefix));
    // The length is tested first so that memcmp does not read past a name shorter than the prefix.
    return !(sym->Ident->length >= n && std::memcmp(sym->Ident->text, prefix, static_cast<size_t>(n)) == 0);
}

/* --- the loop record ------------------------------------------------------------ */

PrefetchLoopInfo* PrefetchLoopInfo_Create(int32_t number, Loop* loop)
{
    ILNode* control = Prefetch_GetControlVariable(loop);
    auto* R = static_cast<PrefetchLoopInfo*>(SwplMem_Alloc(sizeof(PrefetchLoopInfo), kLoopInfoLabel));
    // The zero fill is relied on later: PrefetchLoopInfo_Delete tests mpyCache and externalObjects
    // for null, and the flags are built up with |= from zero.
    std::memset(R, 0, sizeof *R);
    R->number = number;
    R->loop = loop;
    R->table = Prefetch_TableOf(loop);
    const ExtendedLoopHopt* h = Hopt_ExtendedLoop(loop);
    R->remainder = h ? h->RemainderList : nullptr;
    if (R->table && (R->table->continuous & 1u)) R->flags |= PF_LOOP_CONTINUOUS;
    R->II = Prefetch_EstimateII(loop);
    R->accesses = BAG_Create(15);
    if (Prefetch_LoopHasStore(loop)) R->flags |= PF_LOOP_HAS_STORE;
    // The collector gets the record half built: the table, II and the flags are set, but control
    // and length are still zero at this point.
    Prefetch_CollectAccesses(loop, R->accesses, R);
    R->control = control;
    R->length = Prefetch_GetLoopLength(control, loop);
    if (R->remainder) {
        R->remainderUnroll = R->remainder->unrollCount;
        R->remainderMve = R->remainder->mveCount;
    }
    return R;
}

void Prefetch_FreeMpyInfo(UpdateMpyInfo* u);

// Frees the accesses and the cached mpy records together with their bags. For externalObjects only
// the bag goes, since the objects in it are not the record's own, and the table and remainder list
// are left alone for the same reason.
void PrefetchLoopInfo_Delete(PrefetchLoopInfo* R)
{
    for (int32_t i = 0; i < BAG_Size(R->accesses); ++i) MemoryAccessInfo_Delete(static_cast<MemoryAccessInfo*>(BAG_At(R->accesses, i)));
    if (R->mpyCache) {
        for (int32_t i = 0; i < BAG_Size(R->mpyCache); ++i) Prefetch_FreeMpyInfo(static_cast<UpdateMpyInfo*>(BAG_At(R->mpyCache, i)));
        BAG_Delete(R->mpyCache);
    }
    if (R->externalObjects) BAG_Delete(R->externalObjects);
    BAG_Delete(R->accesses);
    SwplMem_Free(R, kLoopInfoLabel);
}

// Writes the record as text and changes nothing in it. The prefetch table and the remainder blocks
// are added from trace level 2, and the post-loop data when its option is on.
void PrefetchLoopInfo_Dump(FILE* f, PrefetchLoopInfo* R)
{
    Loop* L = R->loop;
    std::fprintf(f, "PF Loop %d#%d/DO %d/[%c]/Pred. Len = %d{", R->number, L->LoopNumber, L->DoLoopNumber,
                 (R->flags & PF_LOOP_N) ? 'N' : 'S', L->PredictedLoopLength);
    bool first = true;
    for (BBlockListNode* c = L->BBlockList; c; c = c->next) {
        std::fprintf(f, "%sBB%d", first ? "" : ", ", c->block->Number);
        first = false;
    }
    std::fprintf(f, "}<<\n");
    std::fprintf(f, "\tII: %d\n", R->II);
    std::fprintf(f, "\tControl: ");
    if (R->control) Prefetch_DumpExpr(f, R->control);
    else std::fprintf(f, "none");
    if (R->length) std::fprintf(f, "[len=%lld]", static_cast<long long>(SwplLil_GetConstValue(R->length)));
    std::fprintf(f, "\n");
    std::fprintf(f, "\tStream: Req=%d/Variant=%d\n", R->streamRequests, R->rejected);
    if (opt_lopt_trace_prefetch >= 2) {
        if (PrefetchTable* t = R->table) {
            std::fprintf(f, "\tPrefetchTable:<<\n");
            if (t->nextLoop)
                std::fprintf(f, "\t  Next: #%d/ %sContinuous\n", t->nextLoop->LoopNumber, (t->continuous & 1u) ? "" : "Not ");
            for (PrefetchDataStreamList* s = t->streams; s; s = s->next) {
                // Addresses are cut to their low 32 bits. They serve to match entries within one
                // dump, for instance a Same value with the stream it refers to.
                std::fprintf(f, "\t  PDS [%08x] Same=%08x/ ID=#%d/ Stride=%d", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(s)),
                             static_cast<uint32_t>(reinterpret_cast<uintptr_t>(s->same)), s->id, s->stride);
                if (s->startObject)
                    std::fprintf(f, "/Sobj=%s[%08x]", Dflow_Name_Of_Object(s->startObject),
                                 static_cast<uint32_t>(reinterpret_cast<uintptr_t>(s->startObject)));
                if (s->nestStart) {
                    std::fprintf(f, "/NestStart={");
                    for (PrefetchObjectList* o = s->nestStart; o; o = o->next)
                        std::fprintf(f, "%s%s[%08x]", o == s->nestStart ? "" : ", ", Dflow_Name_Of_Object(o->object),
                                     static_cast<uint32_t>(reinterpret_cast<uintptr_t>(o->object)));
                    std::fprintf(f, "}");
                }
                std::fprintf(f, "\n");
            }
            std::fprintf(f, "\t>>\n");
        }
        if (R->remainder) {
            std::fprintf(f, "\tRemainderBBlocks:<<\n");
            for (RemainderBBlockInfoList* e = R->remainder; e; e = e->next) {
                std::fprintf(f, "\t");
                if (e->loop) std::fprintf(f, "Loop %d/", e->loop->LoopNumber);
                std::fprintf(f, "BB = {");
                for (BBlockNoList* b = e->blocks; b; b = b->next) std::fprintf(f, "%sBB%d", b == e->blocks ? "" : ", ", b->number);
                std::fprintf(f, "}\n");
            }
            std::fprintf(f, "\t>>\n");
        }
    }
    std::fprintf(f, "\tRem: unroll=%d/ mve=%d\n", R->remainderUnroll, R->remainderMve);
    std::fprintf(f, "\tMemoryAccessInfo:<<\n");
    for (int32_t i = 0; i < BAG_Size(R->accesses); ++i) MemoryAccessInfo_Dump(f, static_cast<MemoryAccessInfo*>(BAG_At(R->accesses, i)));
    std::fprintf(f, "\t>>\n");
    if (opt_lopt_prefetch_for_external_reference) {
        std::fprintf(f, "\tPostLoopDataList: {");
        bool firstEntry = true;
        for (PrefetchPostLoopData* e = R->table ? R->table->postLoopData : nullptr; e; e = e->next) {
            std::fprintf(f, "%s%s/%s#%lld", firstEntry ? "" : ", ", e->object ? Dflow_Name_Of_Object(e->object) : "?",
                         e->second ? Dflow_Name_Of_Object(e->second) : "?", static_cast<long long>(e->size));
            firstEntry = false;
        }
        std::fprintf(f, "}\n");
    }
    std::fprintf(f, ">>\n");
}

// Copies the contents of the diagnosis records from one loop to another, part by part. A part is
// copied only if both loops have it; nothing is allocated and the target keeps its own record
// pointers.
void Prefetch_CopyDiagnosisRecord(Loop* to, Loop* from)
{
    LowLevelLoopInfo* d = to ? to->LowLevelLoopInfo_ : nullptr;
    const LowLevelLoopInfo* s = from ? from->LowLevelLoopInfo_ : nullptr;
    // Two loops may share one record, and then there is nothing to copy.
    if (!d || !s || d == s) return;
    if (d->Transform && s->Transform) *d->Transform = *s->Transform;
    if (d->IfConversion && s->IfConversion) *d->IfConversion = *s->IfConversion;
    if (d->Swpl && s->Swpl) *d->Swpl = *s->Swpl;
    if (d->Prefetch && s->Prefetch) *d->Prefetch = *s->Prefetch;
    if (d->SwplMove && s->SwplMove) *d->SwplMove = *s->SwplMove;
    if (d->Spill && s->Spill) *d->Spill = *s->Spill;
}

/* --- tests of a loop ----------------------------------------------------------- */

bool Prefetch_IsLoopInList(int32_t number, const char* list)
{
    // A null list matches no loop. Callers that take an absent list to mean all loops test for
    // null themselves before calling.
    if (!list) return false;
    if (!(*list >= '0' && *list <= '9')) Prefetch_Fail("unexpected character");
    int64_t current = 0, start = -1;
    for (const char* p = list;; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            current = current * 10 + (c - '0');
            // Clamping after each digit keeps a long run of digits from overflowing and leaves a
            // value that still compares sensibly with an int32_t.
            if (current > INT32_MAX) current = INT32_MAX;
        } else if (c == '-') {
            start = current;
            current = 0;
        } else if (c == ':' || c == '\0') {
            // A start of -1 marks a single number, since parsed values are not negative. It has to
            // be reset after each entry, or the next one would be read as a range.
            if (start < 0) {
                if (current == number) return true;
            } else {
                // The bounds must be strictly rising: "5-5" is refused and has to be written as
                // "5".
                if (!(start < current)) Prefetch_Fail("Illegal range of loop No.");
                if (start <= number && number <= current) return true;
            }
            if (c == '\0') return false;
            start = -1;
            current = 0;
        } else {
            Prefetch_Fail("unexpected character");
        }
    }
}

// A loop is short when it ends before a prefetch made in its first iteration could pay off. With a
// latency of 200 and an II of 8 the need is 25 iterations, so a length of 24 is short and 25 is
// not. A length that is unknown or not constant is never short.
bool Prefetch_IsShortLoop(PrefetchLoopInfo* R, int32_t* required)
{
    if (!R->length || !Prefetch_IsConstNode(R->length)) return false;
    // A latency option of 1 or more replaces the machine's figure completely, including the
    // penalty.
    const int32_t L = opt_lopt_prefetch_latency >= 1 ? opt_lopt_prefetch_latency : MD_GetMemoryLatency() + opt_lopt_prefetch_penalty;
    // An II of zero or less is taken as 1, which avoids dividing by zero and gives the largest
    // need.
    const int32_t need = L / (R->II > 0 ? R->II : 1);
    if (SwplLil_GetConstValue(R->length) < need) {
        if (required) *required = need;
        return true;
    }
    return false;
}

// Nested treatment needs a following loop in the table and a control variable in this one. A loop
// flagged as continuous is turned away here and goes on to the ordinary path.
bool Prefetch_HasNestedStreams(PrefetchLoopInfo* R)
{
    return R->table && R->table->nextLoop && R->control && !(R->flags & PF_LOOP_CONTINUOUS);
}

// Checks the shape of the loop first and its statements second. The loop must be innermost,
// reducible, optimizable and have one back edge; calls are refused unless the option allows them.
bool Prefetch_IsApplicableLoop(Loop* loop)
{
    auto refuse = [&]() {
        if (opt_lopt_trace_prefetch >= 2)
            std::fprintf(out(), "; Can't apply prefetch to DO %d/BB%d\n", loop->DoLoopNumber, Prefetch_FirstBBlockNo(loop));
        return false;
    };
    if (loop->NumOfBackEdge != 1 || !CflowIsInnerMostLoop(loop) || CflowContainsNonreducibleLoop(loop) ||
        (loop->LoopFlags & LOOP_IS_NONOPTIMIZABLE_LOOP) || Hopt_IsLoopOptSuppressed(loop))
        return refuse();
    if (!loop->BackEdgeList) return refuse();
    // NumOfBackEdge has just been found to be 1, so a second list entry means that the loop record
    // contradicts itself.
    if (loop->BackEdgeList->next) Prefetch_Fail("Multiple backedge");
    // The block on the back edge needs at least two successors, that is, a branch that can also go
    // somewhere else.
    if (BBlock_NumSucc(loop->BackEdgeList->second) <= 1) return refuse();
    bool call = false, special = false;
    for (BBlockListNode* c = loop->BBlockList; c; c = c->next)
        for (ILNode* s : IL_Stmts(c->block)) {
            if (!opt_lopt_prefetch_apply_to_call && Prefetch_IsCallStmt(s)) call = true;
            ILNode* e = Prefetch_ExprOf(s);
            if (e && (IL_Kind(e) == IL_ENTRY_INFO || IL_Kind(e) == IL_BRANCH_TABLE)) special = true;
        }
    if (call) return refuse();
    // Entry information or a branch table also rules the loop out, but without the trace line that
    // the other refusals write.
    return !special;
}

/* --- the per-loop driver --------------------------------------------------------- */

void PrefetchLoop(Loop* loop)
{
    // This runs ahead of the applicability and list tests, so the distance is also set for loops
    // that get no prefetches.
    if (opt_lopt_prefetch_for_random_access) Prefetch_SetRandomAccessDistance(loop);
    // The transformation receives this bag for the start objects it uses. The removal step then
    // spares whatever is in it, so an empty bag leaves each start object open to removal.
    BAG* starts = opt_lopt_prefetch_remove_unused_start_objects ? BAG_Create(5) : nullptr;
    const int32_t number = ++Prefetch_LoopSequenceNumber;
    if (Prefetch_IsApplicableLoop(loop)) {
        if (opt_lopt_prefetch_target_loops && !Prefetch_IsLoopInList(number, opt_lopt_prefetch_target_loops)) {
            // This return passes by the common end of the function, so the bag has to be freed
            // here.
            if (starts) BAG_Delete(starts);
            return;
        }
        PrefetchLoopInfo* R = PrefetchLoopInfo_Create(number, loop);
        if (opt_lopt_trace_prefetch >= 1) {
            std::fprintf(out(), "## Process:\n");
            PrefetchLoopInfo_Dump(out(), R);
        }
        int32_t required = 0;
        // This test comes before both transformations, so a short loop gets neither of them unless
        // the option lifts the limit.
        if (!opt_lopt_prefetch_apply_to_short_loops && Prefetch_IsShortLoop(R, &required)) {
            if (opt_lopt_trace_prefetch >= 1)
                std::fprintf(out(), "; Loop length too short (%d required) for DO %d/BB%d\n", required, loop->DoLoopNumber,
                             Prefetch_FirstBBlockNo(loop));
        } else if (opt_lopt_prefetch_for_nested_loops &&
                   (!opt_lopt_prefetch_target_nested_loops || Prefetch_IsLoopInList(number, opt_lopt_prefetch_target_nested_loops)) &&
                   Prefetch_HasNestedStreams(R)) {
            // The header is noted before the transformation, and PrefetchFunction finds the loop
            // again through it once all loops are done.
            if (opt_lopt_prefetch_merge_base && Prefetch_BaseMergeBag && loop->LoopHeader)
                BAG_Add(Prefetch_BaseMergeBag, loop->LoopHeader);
            PrefetchNestedLoops(R, starts);
            PrefetchLoopInfo_Delete(R);
        } else {
            if (BAG_Size(R->accesses) == 0) {
                if (opt_lopt_trace_prefetch >= 2)
                    std::fprintf(out(), "; No PF candidates in DO %d/BB%d\n", loop->DoLoopNumber, Prefetch_FirstBBlockNo(loop));
                // The loop had streams but each was turned down, so the count goes into the
                // diagnosis record, which not every loop has.
                if (R->rejected > 0 && loop->LowLevelLoopInfo_ && loop->LowLevelLoopInfo_->Prefetch)
                    loop->LowLevelLoopInfo_->Prefetch->StreamsNotPrefetched = R->rejected;
            } else if (!opt_lopt_prefetch_target_nested_loops) {
                if (opt_lopt_prefetch_merge_base && Prefetch_BaseMergeBag && loop->LoopHeader)
                    BAG_Add(Prefetch_BaseMergeBag, loop->LoopHeader);
                PrefetchApplyToLoop(R, starts);
            }
            PrefetchLoopInfo_Delete(R);
        }
    }
    if (starts) {
        // The removal must follow the transformation, which decides what is in the bag, and
        // precede the scope update, since it still reads the loop's table.
        Prefetch_RemoveUnusedStartObjects(loop, starts);
        BAG_Delete(starts);
    }
    CflowUpdateScope(25);
}

/* --- the walk ---------------------------------------------------------------------- */

void PrefetchLoopTree(Loop* loop)
{
    if (!loop) return;
    if (!CflowIsInnerMostLoop(loop)) {
        /* the driver recomputes the loop tree after each loop: the next
         * sibling is read before the child is handled */
        for (Loop* c = loop->FirstChildLoop; c;) {
            Loop* next = c->NextLoop;
            PrefetchLoopTree(c);
            c = next;
        }
        return;
    }
    if (!CflowIsDummyLoop(loop) && !CflowContainsNonoptimizableLoop(loop)) PrefetchLoop(loop);
}

void Prefetch_UpdateFlowAndReanalyze(void)
{
    CflowUpdateScope(57);
    Reanalyze_Registered_Objects();
}

void Prefetch_DumpPoint(const char* name)
{
    /* the same files as the other dump points: only the listed functions,
     * and a function's name never names a folder */
    Swpl_DumpPoint(name);
}

// Transforms all loops first and merges indirect bases afterwards. The merge reads dependence
// lists and reference blocks, so the data flow has to be made again after the prefetches have been
// inserted.
void PrefetchFunction(Loop* root)
{
    if (opt_lopt_prefetch_merge_base) Prefetch_BaseMergeBag = BAG_Create(5);
    PrefetchLoopTree(root);
    if (opt_lopt_prefetch_merge_base) {
        Register_All_Objects_To_Reanalyze();
        Prefetch_UpdateFlowAndReanalyze();
        if (opt_lopt_inner_dump) Prefetch_DumpPoint("LOPT_BeforeI2U_in_Prefetch");
        for (int32_t i = 0; i < BAG_Size(Prefetch_BaseMergeBag); ++i) {
            auto* h = static_cast<BBlock*>(BAG_At(Prefetch_BaseMergeBag, i));
            // The loop is looked up afresh from its header, since a loop pointer saved during the
            // walk could be out of date by now. A header that is no longer in any loop is skipped.
            if (Loop* l = h->Ext ? h->Ext->BelongingLoop : nullptr) Prefetch_MergeIndirect(l);
        }
        BAG_Delete(Prefetch_BaseMergeBag);
        Prefetch_BaseMergeBag = nullptr;
    }
    Register_All_Objects_To_Reanalyze();
    // Comes last because the records of the pass are taken from SwplMem_Alloc and must not be in
    // use any more.
    SwplMem_ReleaseAll();
}

namespace {

/* KX's PREF takes the address in one register: a prefetch of base plus a
 * displacement gets the sum in a temporary just before it. */
void lowerPrefetchAddresses(void)
{
    for (BBlock* b = current_function ? current_function->FirstBBlock : nullptr; b; b = b->Sequence)
        for (ILNode* s : IL_Stmts(b)) {
            ILNode* e = Prefetch_ExprOf(s);
            if (!e || IL_Kind(e) != IL_PREFETCH) continue;
            ILNode* base = IL_Op(e, 1);
            ILNode* disp = IL_Op(e, 2);
            // A constant displacement of zero already fits the one-register form. Skipping it
            // saves a needless addition.
            if (!base || !disp || (Prefetch_IsConstNode(disp) && SwplLil_GetConstValue(disp) == 0)) continue;
            if (!isVar(base) && !Prefetch_IsConstNode(base)) continue;
            // The temporary is modelled on a variable operand where there is one, and on the
            // constant base only when both operands are constants.
            ILNode* t = SwplLil_NewTempLike(isVar(base) ? base : (isVar(disp) ? disp : base));
            ILNode* add = SwplLil_MakeAdd(t, base, disp);
            BBlock_InsertStmt(s, add, b, 1);
            Register_RefPoints_Of_Tree(IL_GetStmtHead(add));
            // The node t now stands as the target of the addition, so the prefetch needs a node of
            // its own, marked as a use.
            ILNode* use = IL_CopyTree(t);
            Set_RefPoint_Kind_Only(use, REF_USE);
            replaceOperand(base, use);
            replaceOperand(disp, SwplLil_MakeSmallImmediate(0));
            // The operands of the prefetch have changed, so its reference points are registered
            // again; the new addition was registered separately above.
            Register_RefPoints_Of_Tree(s);
        }
}

} // namespace

// Runs the whole pass in a fixed order: optional block merge, loops, address lowering, optional
// peeling. Each stage that changes blocks needs the flow updated before the next one reads it.
void Prefetch(void)
{
    if (opt_lopt_prefetch_perform_bblock_merge) {
        Swpl_MergeBlocks();
        Swpl_UpdateFlow();
        if (opt_lopt_inner_dump) Swpl_DumpPoint("LOPT_AfterBBMerge_in_Prefetch");
    }
    PrefetchFunction(CflowRootLoop());
    // Must stay behind PrefetchFunction. The indirect merge looks for prefetches with two variable
    // operands, and after lowering the second operand is the constant 0, so it would find none.
    lowerPrefetchAddresses();
    /* the address temporaries are new objects: their data flow is made with the others' */
    Register_All_Objects_To_Reanalyze();
    if (opt_lopt_inner_dump) Swpl_DumpPoint("LOPT_After_Prefetch");
    if (opt_lopt_prefetch_peeling_for_nested_loops) {
        Swpl_UpdateFlow();
        if (opt_lopt_inner_dump) Swpl_DumpPoint("LOPT_BeforePeeling_in_Prefetch");
        Swpl_PeelNestedLoops();
        if (opt_lopt_inner_dump) {
            Swpl_UpdateFlow();
            Swpl_DumpPoint("LOPT_AfterPeeling");
        }
    }
}

/* --- indirect prefetch bases ---------------------------------------------------- */

namespace {

// One prefetch of the form rec + inv in a loop, where inv was computed outside the loop as p + q.
// stmt, rec and inv point into the prefetch, while p and q point into the statement that defines
// inv; none of them is a copy.
struct IndirectPrefetchInfo {
    int32_t number;
    ILNode* stmt;
    ILNode* rec;
    ILNode* inv;
    ILNode* p;
    ILNode* q;
    // Bit 0 is set once the prefetch has been put into a group, whether or not that group was
    // large enough to be merged.
    uint32_t flags;
};

// Accepts a variable whose value comes from exactly one definition, placed outside the loop, that
// is an integer addition. The two addends are handed back through p and q, which are left
// untouched on failure.
bool isSplitInvariant(Loop* loop, ILNode* v, ILNode** p, ILNode** q)
{
    if (!isVar(v)) return false;
    if (RP(v)->Object && RP(v)->Object->Kind == OBJ_DUMMY) Prefetch_Fail("ダミー変数には依存はない");
    ILNode* e = nullptr;
    int32_t n = 0;
    // The reverse flow dependences lead from this use back to the definitions that reach it. With
    // two of them the value could be either sum, so the count must be exactly one.
    for (const Dependence* d = RP(v)->DependenceList; d; d = d->Next)
        if (Dep_Kind(d) == REVERSE_FLOW_DEPENDENCE) {
            e = d->OppositeSide;
            ++n;
        }
    if (n != 1 || !e) return false;
    BBlock* eb = IL_GetBBlockOfNode(e);
    if (!eb || Prefetch_BlockInLoop(eb, loop)) return false;
    if (!Dflow_IsRefNode(e) || RP_Type(RP(e)) != TRUE_REF) return false;
    ILNode* a = IL_ParentThroughLinks(e);
    ILNode* s = a && IL_Kind(a) == IL_LIL_ASSIGN ? IL_Op(a, 2) : nullptr;
    if (!s || IL_Kind(s) != IL_INT_ADD) return false;
    *p = IL_Op(s, 1);
    *q = IL_Op(s, 2);
    return true;
}

// Every definition in the loop must have the form o = o + x or o = x + o, and there must be at
// least one. The step x is not examined, because shadowRecurrence repeats whatever step it finds.
bool isRecurrenceVariable(Loop* loop, ILNode* v)
{
    Object* o = objectOf(v);
    if (!o) return false;
    bool seen = false;
    for (BBlockListNode* c = loop->BBlockList; c; c = c->next) {
        RefBlock* rb = Get_RefBlock_In_BBlock(c->block, o);
        // A call standing in for the references could change the object in a way that cannot be
        // mirrored.
        if (Prefetch_OmittedCalls(rb)) return false;
        for (ILNode* r = rb ? rb->FirstRefPoint : nullptr; r; r = RP(r)->NextRef) {
            // One reference that is not a TRUE_REF, even a use, is enough to refuse the object.
            if (RP_Type(RP(r)) != TRUE_REF) return false;
            if (RP_Kind(RP(r)) != REF_DEFINE) continue;
            ILNode* a = IL_ParentThroughLinks(r);
            ILNode* s = a && IL_Kind(a) == IL_LIL_ASSIGN ? IL_Op(a, 2) : nullptr;
            if (!s || IL_Kind(s) != IL_INT_ADD || !(objectOf(IL_Op(s, 1)) == o || objectOf(IL_Op(s, 2)) == o)) return false;
            seen = true;
        }
    }
    return seen;
}

// Turns a copied i = i + 8 into t = t + 8. Each replaced leaf keeps its own kind, so the target
// stays a definition and the operand stays a use.
void substitute(ILNode* tree, Object* rec, ILNode* t)
{
    // The leaves are gathered before any is replaced, because the replacement frees nodes that the
    // visitor would still be walking.
    std::vector<ILNode*> leaves;
    IL_VisitPreOrder(tree, [&](ILNode* n) {
        if ((IL_Kind(n) == IL_LIL_OPT_ID || IL_Kind(n) == IL_LIL_OPT_TEMP) && RP(n) && RP(n)->Object == rec) leaves.push_back(n);
    });
    for (ILNode* n : leaves) {
        ILNode* c = IL_CopyTree(t);
        Set_RefPoint_Kind_Only(c, RP(n) ? RP_Kind(RP(n)) : REF_USE);
        replaceOperand(n, c);
    }
}

// Gives the recurrence a twin: beside each assignment that advances rec it puts a copy that
// advances t by the same step. The distance between t and rec set up in the preheader therefore
// holds in every iteration.
void shadowRecurrence(Loop* loop, ILNode* rec, ILNode* t)
{
    Object* o = objectOf(rec);
    ILNode* previous = nullptr;
    std::vector<std::pair<ILNode*, BBlock*>> defs;
    for (BBlockListNode* c = loop->BBlockList; c; c = c->next) {
        RefBlock* rb = Get_RefBlock_In_BBlock(c->block, o);
        // Called only for its check, which fails on an omitted reference table; the count is not
        // needed here.
        Prefetch_OmittedCalls(rb);
        for (ILNode* r = rb ? rb->FirstRefPoint : nullptr; r; r = RP(r)->NextRef) {
            if (RP_Type(RP(r)) != TRUE_REF || RP_Kind(RP(r)) != REF_DEFINE) continue;
            ILNode* a = IL_ParentThroughLinks(r);
            if (!a || IL_Kind(a) != IL_LIL_ASSIGN) Prefetch_Fail("no assignment of rec var");
            // Two neighbouring references may belong to the same assignment, and copying it twice
            // would advance t twice.
            if (a == previous) continue;
            previous = a;
            defs.emplace_back(a, c->block);
        }
    }
    // The copies are inserted after the search is finished, since registering their reference
    // points while the lists are being walked could disturb the walk.
    for (auto& [a, b] : defs) {
        ILNode* copy = IL_CopyTree(a);
        substitute(copy, o, t);
        BBlock_InsertStmt(IL_GetStmtHead(a), copy, b, 1);
        Register_RefPoints_Of_Tree(IL_GetStmtHead(copy));
    }
}

// Rewrites rec + (p + q) as p + (rec + q) for a group with the same rec and the same q. The sum
// rec + q becomes one running variable t; if rec goes 0, 8, 16 and q is 256, then t goes 256, 264,
// 272, and each prefetch uses p + t.
void mergeGroup(Loop* loop, std::vector<IndirectPrefetchInfo*>& sel)
{
    // A single prefetch would trade one base for another and gain nothing, so it is left as it is.
    if (sel.size() < 2) return;
    BBlock* P = loop->LoopPreheader;
    // Without a preheader there is no place to set the start value of t. The test must come before
    // anything is changed.
    if (!P) return;
    ILNode* rec = sel[0]->rec;
    ILNode* q = sel[0]->q;
    ILNode* t = SwplLil_NewTempLike(rec);
    if (opt_lopt_trace_prefetch > 3) {
        std::fprintf(out(), "; Merge PF: <<\n;   PF : {");
        for (size_t i = 0; i < sel.size(); ++i) std::fprintf(out(), "%sPF%d", i ? ", " : "", sel[i]->number);
        std::fprintf(out(), "}\n;   rec: ");
        Prefetch_DumpExpr(out(), rec);
        std::fprintf(out(), " -> ");
        Prefetch_DumpExpr(out(), t);
        std::fprintf(out(), "\n>>\n");
    }
    shadowRecurrence(loop, rec, t);
    // Sets t = rec + q ahead of the loop. It has to be built before the loop below, which frees
    // sel[0]->rec when that prefetch is rewritten.
    ILNode* init = SwplLil_MakeAdd(IL_CopyTree(t), rec, q);
    ILNode* last = BBlock_GetEndStmt(P, 0);
    // If the preheader ends in a branch, the start value has to be set in front of it, or it would
    // not be executed on the way into the loop.
    if (last && Prefetch_EndsInBranch(last)) BBlock_InsertStmt(last, init, P, 1);
    else BBlock_InsertStmt(nullptr, init, P, 0);
    Register_RefPoints_Of_Tree(IL_GetStmtHead(init));
    for (IndirectPrefetchInfo* r : sel) {
        ILNode* pf = Prefetch_ExprOf(r->stmt);
        ILNode* pc = IL_CopyTree(r->p);
        Set_RefPoint_Kind_Only(pc, REF_USE);
        ILNode* tc = IL_CopyTree(t);
        Set_RefPoint_Kind_Only(tc, REF_USE);
        const bool recFirst = IL_Op(pf, 1) == r->rec;
        // Both replacements are made in place, so it does not matter which of the two operands
        // held the invariant. From here on r->inv and r->rec are dead pointers.
        replaceOperand(r->inv, pc);
        replaceOperand(r->rec, tc);
        (void)recFirst;
        Register_RefPoints_Of_Tree(r->stmt);
    }
}

} // namespace

// Collects the indirect prefetches of the loop, groups them by recurrence object and by equal q,
// and passes each group to mergeGroup. With q values 256, 64 and 256 on one object, the first and
// third are merged and the second stays alone.
void Prefetch_MergeIndirect(Loop* loop)
{
    std::vector<IndirectPrefetchInfo*> infos;
    for (BBlockListNode* c = loop->BBlockList; c; c = c->next)
        for (ILNode* s : IL_Stmts(c->block)) {
            ILNode* e = Prefetch_ExprOf(s);
            if (!e || IL_Kind(e) != IL_PREFETCH) continue;
            ILNode* a = IL_Op(e, 1);
            ILNode* b = IL_Op(e, 2);
            // A constant operand means that the prefetch is not indirect; both parts of the
            // address have to be variables.
            if (!a || !b || Prefetch_IsConstNode(a) || Prefetch_IsConstNode(b)) continue;
            ILNode *p = nullptr, *q = nullptr;
            ILNode *rec = nullptr, *inv = nullptr;
            // The two operands may come in either order, so the second is tried as the invariant
            // when the first does not qualify.
            if (!isSplitInvariant(loop, a, &p, &q)) {
                if (isSplitInvariant(loop, b, &p, &q) && isRecurrenceVariable(loop, a)) {
                    rec = a;
                    inv = b;
                }
            } else if (isRecurrenceVariable(loop, b)) {
                rec = b;
                inv = a;
            }
            if (!rec) continue;
            auto* r = static_cast<IndirectPrefetchInfo*>(SwplMem_Alloc(sizeof(IndirectPrefetchInfo), kIndirectLabel));
            *r = IndirectPrefetchInfo{indirectCounter++, s, rec, inv, p, q, 0};
            infos.push_back(r);
        }
    if (opt_lopt_trace_prefetch > 2) {
        std::fprintf(out(), "; Indirect PF: Loop %d/BB%d <<\n", loop->LoopNumber, loop->LoopHeader ? loop->LoopHeader->Number : 0);
        for (IndirectPrefetchInfo* r : infos) {
            std::fprintf(out(), "  %2d: <<\n    ", r->number);
            Prefetch_DumpStmt(out(), r->stmt);
            std::fprintf(out(), "\n    rec: ");
            Prefetch_DumpExpr(out(), r->rec);
            std::fprintf(out(), "\n    inv: ");
            Prefetch_DumpExpr(out(), r->inv);
            std::fprintf(out(), " = ");
            Prefetch_DumpExpr(out(), r->p);
            std::fprintf(out(), " + ");
            Prefetch_DumpExpr(out(), r->q);
            std::fprintf(out(), " [%08x]\n  >>\n", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(IL_GetStmtHead(r->p))));
        }
        std::fprintf(out(), "; >>\n");
    }
    if (opt_lopt_trace_prefetch > 10) {
        std::fprintf(out(), "; Before merge indirect\n");
        Prefetch_DumpLoopBlocks(out(), loop);
    }
    // The objects are noted before any merging, because mergeGroup frees the rec nodes through
    // which they are found.
    std::vector<Object*> objects;
    for (IndirectPrefetchInfo* r : infos) {
        Object* o = objectOf(r->rec);
        bool known = false;
        for (Object* x : objects) known = known || x == o;
        if (!known) objects.push_back(o);
        r->flags = 0;
    }
    for (Object* o : objects) {
        // Each round takes the first prefetch not yet grouped as its model and flags at least that
        // one, so the loop ends once all prefetches of the object are flagged.
        for (;;) {
            std::vector<IndirectPrefetchInfo*> sel;
            ILNode* q0 = nullptr;
            for (IndirectPrefetchInfo* r : infos) {
                // The flag must be tested first. For a prefetch already merged, r->rec has been
                // freed and may not be read.
                if ((r->flags & 1u) || objectOf(r->rec) != o) continue;
                if (!q0) q0 = r->q;
                else if (!Prefetch_IsSameIncrement(r->q, q0)) continue;
                r->flags |= 1u;
                sel.push_back(r);
            }
            if (sel.empty()) break;
            mergeGroup(loop, sel);
        }
    }
    for (IndirectPrefetchInfo* r : infos) SwplMem_Free(r, kIndirectLabel);
    if (opt_lopt_trace_prefetch > 10) {
        std::fprintf(out(), "; After merge indirect\n");
        Prefetch_DumpLoopBlocks(out(), loop);
    }
}

void Prefetch_DumpLoopBlocks(FILE* f, Loop* loop)
{
    std::fprintf(f, "/* preheader */\n");
    if (loop->LoopPreheader) LIL_DumpBBlock(f, loop->LoopPreheader);
    std::fprintf(f, "/* loop */\n");
    for (BBlockListNode* c = loop->BBlockList; c; c = c->next) LIL_DumpBBlock(f, c->block);
}

/* --- start objects and the random-access distance ---------------------------- */

int32_t Prefetch_CountAccessMethodRefs(Loop* loop)
{
    int32_t n = 0;
    for (BBlockListNode* c = loop->BBlockList; c; c = c->next)
        for (ILNode* s : IL_Stmts(c->block)) {
            ILNode* access = nullptr;
            if (!Prefetch_FindMemoryAccess(s, &access, nullptr, nullptr)) continue;
            const ILNode* ref = IL_Op(access, 3);
            if (ref && Dflow_IsRefNode(ref) && RP(ref) && (RP(ref)->AccessMethod & 0x88u)) ++n;
        }
    return n;
}

// Gives the table's distance variable its value, the number of iterations that covers the latency.
// It loads a constant ahead of the places that read the variable, but only if nothing in the
// function defines it yet.
void Prefetch_SetRandomAccessDistance(Loop* loop)
{
    PrefetchTable* t = Prefetch_TableOf(loop);
    Object* o = t ? t->randomAccessDistance : nullptr;
    if (!o) return;
    const int32_t II = Prefetch_EstimateII(loop) > 0 ? Prefetch_EstimateII(loop) : 1;
    const int32_t L = Prefetch_Latency(Prefetch_LoopHasStore(loop), Prefetch_CountAccessMethodRefs(loop));
    // Rounds up so that the distance covers the whole latency: with 200 and an II of 7 this is 206
    // / 7 = 29, where plain division would give 28 and fall short.
    const int32_t k = (L + II - 1) / II;
    if (o->Kind == OBJ_DUMMY) Prefetch_Fail("ダミー変数には依存はない");
    bool defined = false;
    for (RefBlock* rb = o->RefBlocks; rb && !defined; rb = rb->NextRefBlockOfObject) {
        // A call standing in for the references may set the variable, so it counts as a
        // definition. The search stops at the first hit.
        defined = Prefetch_OmittedCalls(rb) > 0;
        for (ILNode* r = rb->FirstRefPoint; r && !defined; r = RP(r)->NextRef) defined = RP_IsDef(RP(r));
    }
    std::vector<BBlock*> blocks;
    bool preheader = false;
    for (BBlock* b = current_scope ? current_scope->DFN_FirstBB : nullptr; b; b = b->Ext ? b->Ext->DFN_Next : nullptr) {
        RefBlock* rb = Get_RefBlock_In_BBlock(b, o);
        // A block needs the value only if its first reference is not a definition. When the
        // variable is already defined somewhere, no block passes and nothing is inserted.
        if (Prefetch_OmittedCalls(rb) || !rb || !rb->FirstRefPoint || RP_IsDef(RP(rb->FirstRefPoint)) || defined) continue;
        if (Prefetch_BlockInLoop(b, loop)) {
            // Reads inside the loop are served by one load in the preheader, however many blocks
            // contain them, which keeps the load out of the loop body. A reading block outside the
            // loop gets its own.
            if (!preheader && loop->LoopPreheader) blocks.push_back(loop->LoopPreheader);
            preheader = true;
        } else {
            blocks.push_back(b);
        }
    }
    ILNode* c = SwplLil_MakeSmallImmediate(k);
    // The small form is not available for every value, so a null result falls back to an ordinary
    // integer constant.
    if (!c) c = SwplLil_MakeIntConst(k);
    ILNode* leaf = Make_Ref_Node_Of_Object(o, REF_DEFINE);
    for (BBlock* b : blocks) {
        ILNode* d = IL_CopyTree(leaf);
        Set_RefPoint_Kind_Only(d, REF_DEFINE);
        ILNode* s = SwplLil_MakeLoadConst(d, c);
        BBlock_InsertStmt(nullptr, s, b, 1);
        Register_RefPoints_Of_Tree(IL_GetStmtHead(s));
    }
    freeTree(leaf);
    freeTree(c);
}

// Follows a chain of assignments to its innermost source. A store at any level keeps the
// statement, and so does a machine call or special copy at the end, because these do more than set
// a variable.
bool Prefetch_IsRemovableStmt(ILNode* stmt)
{
    ILNode* e = Prefetch_ExprOf(stmt);
    while (e && IL_Kind(e) == IL_LIL_ASSIGN) {
        if (IL_Op(e, 1) && IL_Kind(IL_Op(e, 1)) == IL_STORE) return false;
        e = IL_Op(e, 2);
    }
    return !(e && (IL_Kind(e) == IL_MACHINE_CALL || IL_Kind(e) == IL_SPECIAL_COPY));
}

namespace {

// Sorts the variables of a statement into those it writes and those it reads; one that is both
// goes into both lists. The vectors are cleared first, so they can be reused.
void collectStmtVars(ILNode* stmt, std::vector<ILNode*>& defs, std::vector<ILNode*>& uses)
{
    defs.clear();
    uses.clear();
    IL_VisitPreOrder(stmt, [&](ILNode* n) {
        if ((IL_Kind(n) != IL_LIL_OPT_ID && IL_Kind(n) != IL_LIL_OPT_TEMP) || !RP(n)) return;
        const int32_t k = RP_Kind(RP(n));
        if (k == REF_DEFINE || k == REF_DEFINE_AND_USE) defs.push_back(n);
        if (k == REF_USE || k == REF_DEFINE_AND_USE) uses.push_back(n);
    });
}

// Marks the statement of a definition as removable if everything it sets is read only by
// statements already marked, then tries the definitions of what it reads. Nothing is deleted here.
void markRemovableDefs(ILNode* d, std::vector<ILNode*>& marked)
{
    ILNode* s = IL_GetStmtHead(d);
    if (!s) return;
    // The list also serves as the visited set, which stops the recursion on a statement reached a
    // second time.
    for (ILNode* m : marked)
        if (m == s) return;
    if (!Prefetch_IsRemovableStmt(s)) return;
    std::vector<ILNode*> defs, uses;
    collectStmtVars(s, defs, uses);
    for (ILNode* v : defs) {
        Object* o = RP(v)->Object;
        if (o && o->Kind == OBJ_DUMMY) Prefetch_Fail("ダミー変数には依存はない");
        for (RefBlock* rb = o ? o->RefBlocks : nullptr; rb; rb = rb->NextRefBlockOfObject) {
            /* a call reads the definition: it stays */
            if (Prefetch_OmittedCalls(rb)) return;
            for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
                if (!RP_IsUse(RP(r))) continue;
                // A use through anything but a TRUE_REF blocks the removal, even if its statement
                // is marked.
                bool ok = RP_Type(RP(r)) == TRUE_REF;
                if (ok) {
                    ok = false;
                    for (ILNode* m : marked) ok = ok || m == IL_GetStmtHead(r);
                }
                if (!ok) return;
            }
        }
    }
    // The statement is marked before its inputs are followed, so that its own reads no longer
    // count. If x is read by A and B, the definition of x is refused when reached from A and
    // accepted later from B, once both are marked.
    marked.push_back(s);
    for (ILNode* v : uses) {
        Object* o = RP(v)->Object;
        if (o && o->Kind == OBJ_DUMMY) Prefetch_Fail("ダミー変数には依存はない");
        for (RefBlock* rb = o ? o->RefBlocks : nullptr; rb; rb = rb->NextRefBlockOfObject)
            for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
                if (!RP_IsDef(RP(r))) continue;
                if (RP_Type(RP(r)) != TRUE_REF) break;
                markRemovableDefs(r, marked);
            }
    }
}

void removeStartObject(Object* o)
{
    std::vector<ILNode*> defs;
    for (BBlock* b = current_scope ? current_scope->DFN_FirstBB : nullptr; b; b = b->Ext ? b->Ext->DFN_Next : nullptr) {
        RefBlock* rb = Get_RefBlock_In_BBlock(b, o);
        if (Prefetch_OmittedCalls(rb)) return;
        for (ILNode* r = rb ? rb->FirstRefPoint : nullptr; r; r = RP(r)->NextRef) {
            if (RP_IsUse(RP(r))) return;
            if (RP_Kind(RP(r)) == REF_DEFINE) defs.push_back(r);
        }
    }
    std::vector<ILNode*> marked;
    for (ILNode* d : defs) markRemovableDefs(d, marked);
    // Deletion waits until the marking is complete, because the marking walks the same statements
    // and reference lists.
    for (ILNode* s : marked) {
        if (opt_lopt_trace_prefetch > 4) {
            std::fprintf(out(), "; Remove start address object: ");
            Prefetch_DumpStmt(out(), s);
            std::fprintf(out(), "\n");
        }
        BBlock_DeleteStmt(s, 0);
    }
}

} // namespace

// Looks at the start objects in the table of the following loop, not of this one, and tries to
// remove those that the transformation did not put into the bag. Without such a table there is
// nothing to do.
void Prefetch_RemoveUnusedStartObjects(Loop* loop, BAG* used)
{
    PrefetchTable* t = Prefetch_TableOf(loop);
    PrefetchTable* next = t && t->nextLoop ? Prefetch_TableOf(t->nextLoop) : nullptr;
    if (!next) return;
    auto handle = [&](Object* o) {
        if (!o) return;
        bool isUsed = false;
        // A null bag counts as empty, so then no object is held as used.
        for (int32_t i = 0; used && i < BAG_Size(used); ++i) isUsed = isUsed || BAG_At(used, i) == o;
        if (!isUsed) removeStartObject(o);
        // Set for used and unused objects alike, not just for those whose definitions were
        // removed.
        o->AnalysisLevel = 3;
    };
    for (PrefetchDataStreamList* s = next->streams; s; s = s->next) {
        handle(s->startObject);
        // A stream can carry further start objects for the nest besides its own, and they are
        // treated in the same way.
        for (PrefetchObjectList* e = s->nestStart; e; e = e->next) handle(e->object);
    }
}
