/*
 * The prefetch transformation of a single loop: its unroll count (one
 * prefetch per cache line and stream), how far ahead each stream must
 * reach, one prefetch per stream and line spread over the unrolled copies,
 * the first lines of each stream requested in the preheader, and the loop's
 * report in its diagnosis record.
 */
#include "KXLOPT/PREFETCH/prefetch.h"

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag_build.h"
#include "KXLOPT/SWPL/MODULO/swpl_schedule.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "KXLOPT/COMMON/swpl_lil.h"
#include "KXLilGen/KX_dump.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_records.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

FILE* out() { return Prefetch_Out(); }

// The constant update times U, with its sign: update 8 and U = 2 give 16. The update must be a
// constant node, so callers check that first.
int64_t strideOf(const MemoryAccessInfo* m) { return SwplLil_GetConstValue(m->update) * m->U; }

Object* refObject(const MemoryAccessInfo* m)
{
    const ILNode* ref = m->access ? IL_Op(m->access, 3) : nullptr;
    return ref && Dflow_IsRefNode(ref) && RP(ref) ? RP(ref)->Object : nullptr;
}

} // namespace

// Takes the largest B / stride of the constant-update accesses, so the stream that moves least
// decides: with B = 128 a stride of 8 asks for 16 copies and a stride of 48 for 2. A stride above
// B, or a negative one, raises nothing, and the result is at least 1.
int32_t Prefetch_DesirableUnrollCount(PrefetchLoopInfo* R)
{
    int64_t u = 1;
    const int32_t n = BAG_Size(R->accesses);
    for (int32_t i = 0; i < n; ++i) {
        auto* A = static_cast<MemoryAccessInfo*>(BAG_At(R->accesses, i));
        if (!(A->flags & MAI_CONST_UPDATE)) continue;
        const int64_t stride = strideOf(A);
        /* a base that does not move is no stream: it raises nothing */
        if (stride == 0) continue;
        const int64_t q = A->B / stride;
        if (q > u) u = q;
    }
    if (opt_lopt_prefetch_reduce_unroll_amount) {
        int32_t all = 0, ldst = 0, gu = 0, fu = 0;
        for (BBlockListNode* c = R->loop->BBlockList; c; c = c->next)
            for (ILNode* s : IL_Stmts(c->block)) {
                ++all;
                switch (Prefetch_StmtUnitClass(s)) {
                case 'M': ++ldst; break;
                case 'G': ++gu; break;
                case 'F': ++fu; break;
                default: break;
                }
            }
        if (opt_lopt_trace_prefetch > 2)
            std::fprintf(out(), "; All = %d[LD/ST = %d/ GU = %d/ FU = %d/ PF = %d]\n", all, ldst, gu, fu, n);
        // First cap: the unrolled body should stay within the configured number of statements. A
        // limit of 200 and a body of 30 allow 6 copies. If that is below u it is returned at once,
        // without trying the second cap.
        if (opt_lopt_prefetch_max_code_size > 0 && all > 0) {
            const int32_t k = opt_lopt_prefetch_max_code_size / all;
            if (k < u) return k < 1 ? 1 : k;
        }
        // Second cap, used when the 'G' and 'F' statements outnumber the 'M' ones: n divided by
        // the difference, rounded up. Five accesses with 4 'M' and 6 other statements give d = 2
        // and k = 3. Statements of class 'B' count only in all.
        if (ldst < gu + fu) {
            const int32_t d = gu + fu - ldst;
            const int32_t k = (n + d - 1) / d;
            if (k < u) return k < 1 ? 1 : k;
        }
    }
    return u < 1 ? 1 : static_cast<int32_t>(u > INT32_MAX ? INT32_MAX : u);
}

// Sorts a statement into 'M' for memory, 'F', 'G' or 'B'. An assignment to a store is 'M'; any
// other assignment takes the class of its value, so a load into a variable is 'M' as well. An
// empty statement counts as 'G'.
char Prefetch_StmtUnitClass(ILNode* stmt)
{
    ILNode* e = Prefetch_ExprOf(stmt);
    if (!e) return 'G';
    switch (IL_Kind(e)) {
    case IL_LIL_ASSIGN: {
        ILNode* d = IL_Op(e, 1);
        if (d && IL_Kind(d) == IL_STORE) return 'M';
        return Prefetch_StmtUnitClass(IL_Op(e, 2));
    }
    case IL_LOAD:
    case IL_PREFETCH: return 'M';
    case IL_COMBINE: {
        char first = 0, second = 0;
        // Only the first two elements are looked at. Memory wins over the rest; otherwise the
        // first element decides.
        for (ILNode* x : IL_Elements(e)) {
            const char c = Prefetch_StmtUnitClass(x);
            if (!first) first = c;
            else {
                second = c;
                break;
            }
        }
        if (first == 'M' || second == 'M') return 'M';
        return first ? first : 'G';
    }
    case IL_CONDITIONAL: {
        ILNode* t = IL_Op(e, 3);
        // A guarded assignment is classed like the assignment; any other conditional is 'B'.
        return t && IL_Kind(t) == IL_LIL_ASSIGN ? Prefetch_StmtUnitClass(t) : 'B';
    }
    default: return IL_KindTable[IL_Kind(e)].typed && Lil_TypeKind(e) == 5 ? 'F' : 'G';
    }
}

// Fills in PO, how far ahead to prefetch, and LS, how many passes one prefetch lasts. For L = 100,
// II = 30, update 8, U = 2 and B = 128 the stride is 16 and ahead is 4, so PO is 64, or 192 with
// the spare block, and LS is 128 / 16 = 8.
void Prefetch_SetAccessDistance(PrefetchLoopInfo* R, MemoryAccessInfo* A)
{
    if (!(A->flags & MAI_CONST_UPDATE)) {
        // A variable update has no fixed distance; Prefetch_InsertForAccess works out the reach of
        // such an access as a number of iterations instead.
        A->LS = A->PO = 0;
        return;
    }
    const int64_t B = A->B;
    const int64_t stride = strideOf(A);
    const int64_t sign = stride < 0 ? -1 : 1;
    int64_t spare = 0;
    const int64_t v = SwplLil_GetConstValue(A->update);
    if (opt_lopt_prefetch_with_spare_block && v != 0) {
        const int64_t q = B / v, r = B % v;
        // For a positive update the spare is B rounded up to a whole number of updates: B = 128
        // and an update of 48 give 3 * 48 = 144.
        spare = (q + (r > 0 ? 1 : 0)) * v * sign;
    }
    const int32_t II = R->II > 0 ? R->II : 1;
    const int32_t ahead = A->L / II + (A->L % II > 0 ? 1 : 0);
    A->PO = ahead * stride + spare;
    const int32_t s32 = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(stride)));
    const int32_t abs = s32 < 0 ? -s32 : s32;
    /* a base that does not move fills no line: one prefetch per iteration */
    if (abs == 0) {
        A->LS = 0;
        return;
    }
    A->LS = static_cast<int32_t>(B) / abs + (static_cast<int32_t>(B) % abs > 0 ? 1 : 0);
}

// Has to run before any prefetch is placed in the loop, because the placement reads both PO and
// LS.
void Prefetch_SetStreamDistances(PrefetchLoopInfo* R)
{
    for (int32_t i = 0; i < BAG_Size(R->accesses); ++i)
        Prefetch_SetAccessDistance(R, static_cast<MemoryAccessInfo*>(BAG_At(R->accesses, i)));
}

// INT32_MAX when there are no accesses.
int32_t Prefetch_MinLatency(PrefetchLoopInfo* R)
{
    int32_t m = INT32_MAX;
    for (int32_t i = 0; i < BAG_Size(R->accesses); ++i) {
        const int32_t L = static_cast<MemoryAccessInfo*>(BAG_At(R->accesses, i))->L;
        if (L < m) m = L;
    }
    return m;
}

// False when a loop under the same parent names this one as nextLoop in its prefetch table.
// PrefetchApplyToLoop can then leave out the preheader prefetches. A null loop, or one without a
// parent, gives true.
bool Prefetch_IsNotPrefetchedBySibling(PrefetchLoopInfo* R)
{
    if (!R->loop) return true;
    Loop* parent = R->loop->ParentLoop;
    for (Loop* l = parent ? parent->FirstChildLoop : nullptr; l; l = l->NextLoop) {
        PrefetchTable* t = Prefetch_TableOf(l);
        if (t && t->nextLoop == R->loop) return false;
    }
    return true;
}

// Joins the objects' names into one text, with repeated names merged into a single entry carrying
// its count. An absent or empty list gives null. The text is copied into memory from DiagStrDup,
// so it outlives the local string.
const char* Prefetch_ObjectNameSummary(BAG* objects)
{
    if (!objects || BAG_Size(objects) == 0) return nullptr;
    // A list searched in order, not a sorted map, so the names appear in the order in which they
    // were first met.
    std::vector<std::pair<std::string, int32_t>> names;
    for (int32_t i = 0; i < BAG_Size(objects); ++i) {
        const char* n = Dflow_Name_Of_Object(static_cast<Object*>(BAG_At(objects, i)));
        std::string s = n ? n : "";
        bool found = false;
        for (auto& e : names)
            if (e.first == s) {
                ++e.second;
                found = true;
                break;
            }
        if (!found) names.emplace_back(s, 1);
    }
    std::string text;
    bool firstName = true;
    for (auto& e : names) {
        // The 50 spare characters leave room for the separator, the repeat mark and count, and the
        // closing dots, which keeps the text below 512. The first name that does not fit ends the
        // list.
        if (text.size() + e.first.size() + 50 >= 512) {
            text += ", ...";
            break;
        }
        if (!firstName) text += ", ";
        firstName = false;
        text += e.first;
        if (e.second > 1) {
            text += "\x81\x7e";
            text += std::to_string(e.second);
        }
    }
    auto* copy = static_cast<char*>(DiagStrDup(static_cast<int32_t>(text.size() + 1)));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

void Prefetch_RecordLoopReport(Loop* loop, BBlock* h, int32_t unroll, int32_t streams, int32_t rejected, BAG* objects,
                               int32_t II, int32_t minLatency)
{
    // Everything to be carried over is read before CflowUpdateScope, because the header may belong
    // to a different Loop afterwards. That loop is then found through h and given the saved
    // numbers, marks and info. With a null h the scope is still updated but nothing is recorded.
    LowLevelLoopInfo* info = loop->LowLevelLoopInfo_;
    const int32_t doNumber = loop->DoLoopNumber;
    const int32_t statements = loop->StatementNum;
    const LoopStfMarks marks = Cflow_LoopStfMarks(loop);
    CflowUpdateScope(16);
    if (!h) return;
    Loop* fresh = h->Ext ? h->Ext->BelongingLoop : nullptr;
    const char* summary = Prefetch_ObjectNameSummary(objects);
    if (!fresh) Prefetch_Fail("No new loop");
    if (info) fresh->LowLevelLoopInfo_ = info;
    fresh->DoLoopNumber = doNumber;
    fresh->StatementNum = statements;
    Cflow_SetLoopStfMarks(fresh, marks);
    // A loop without a prefetch record gets no report, but it has already received its numbers and
    // marks by then.
    if (!fresh->LowLevelLoopInfo_ || !fresh->LowLevelLoopInfo_->Prefetch) return;
    auto* p = fresh->LowLevelLoopInfo_->Prefetch;
    p->PrefetchMode = 1;
    p->UnrollWithExits = unroll;
    p->StreamsPrefetched = streams;
    p->StreamsNotPrefetched = rejected;
    p->StreamKindText = summary;
    p->PrefetchII = II;
    p->PrefetchLatency = minLatency;
}

// Spreads each stream's prefetches over the copies, LS copies apart, and starts every stream one
// copy later. With n = 4 and LS = 2 the first stream goes to copies 0 and 2, the second to 1 and
// 3, the third to 2 and 0. This keeps the prefetches from piling up in the first copy. A nonzero
// fixedMultiplier uses that mode's constant n as multiplier and collects no objects.
void Prefetch_PlaceInLoop(PrefetchLoopInfo* R, UnrollInfo* u, BAG* maps, BAG* objects, int32_t fixedMultiplier)
{
    const int32_t n = u->n;
    int32_t r = 0, c = 0;
    for (int32_t i = 0; i < BAG_Size(R->accesses); ++i) {
        auto* A = static_cast<MemoryAccessInfo*>(BAG_At(R->accesses, i));
        if (objects && !fixedMultiplier)
            if (Object* o = refObject(A)) BAG_Add(objects, o);
        if (++c > opt_lopt_prefetch_max_prefetch_count) break;
        int32_t step = static_cast<int32_t>(A->LS);
        // An LS of 0 means a variable update or a base that does not move; such an access gets a
        // prefetch in every copy. It also keeps the loop below from standing still.
        if (step <= 0) step = 1;
        for (int32_t k = r; k < r + n; k += step) {
            const int32_t copy = opt_lopt_prefetch_place_in_header ? 0 : k % n;
            // When all prefetches go to copy 0, k can no longer choose the copy, so it moves the
            // address forward through the multiplier instead.
            const int32_t mult = fixedMultiplier ? n : (opt_lopt_prefetch_place_in_header ? k : 0);
            Prefetch_InsertForAccess(UnrollInfo_Head(u, copy), A, A->OE, nullptr, 0, 1, nullptr, maps, copy, 1, mult);
        }
        if (!opt_lopt_prefetch_place_in_header) r = (r + 1) % n;
    }
}

// Works on the head block of each copy, which is where Prefetch_PlaceInLoop puts prefetches that
// have no statement of their own to follow.
void Prefetch_SpreadCopies(UnrollInfo* u)
{
    for (int32_t k = 0; k < u->n; ++k) {
        if (opt_lopt_prefetch_use_new_spreading) Prefetch_ScheduleByPenalty(UnrollInfo_Head(u, k));
        else Prefetch_SpreadInBlock(UnrollInfo_Head(u, k));
    }
}

void PrefetchApplyToLoop(PrefetchLoopInfo* R, BAG* S)
{
    const int32_t d = Prefetch_DesirableUnrollCount(R);
    if (opt_lopt_trace_prefetch > 1) std::fprintf(out(), "# Desirable Unroll Count: %d\n", d);
    // A short loop is not unrolled and gets no prefetches in its body, only those in the
    // preheader. The continuous flag overrides this, since such a loop gets none from the
    // preheader step.
    const bool isShort = Prefetch_IsShortLoop(R, nullptr) && !(R->flags & PF_LOOP_CONTINUOUS);
    const int32_t n = isShort ? 1 : (d < opt_lopt_prefetch_max_unroll_count ? d : opt_lopt_prefetch_max_unroll_count);
    const int32_t count = n < 1 ? 1 : n;
    // The maps are made before the unrolling, which enters the copied statements into them;
    // Prefetch_PlaceInLoop then uses them to find the right copy.
    BAG* maps = ILMap_CreateForAccesses(R->accesses, count);
    Loop* loop = R->loop;
    UnrollInfo* u = Prefetch_UnrollLoop(loop, count, 0, maps);
    if (opt_lopt_trace_prefetch > 0) {
        std::fprintf(out(), "; ");
        UnrollInfo_Dump(out(), u);
    }
    Prefetch_SetStreamDistances(R);
    if (opt_lopt_trace_prefetch > 5) PrefetchLoopInfo_Dump(out(), R);
    const int32_t II = R->II;
    const int32_t rejected = R->rejected;
    const int32_t streams = BAG_Size(R->accesses);
    if (opt_lopt_prefetch_insert_in_loop && !isShort) {
        BAG* objects = BAG_Create(5);
        Prefetch_PlaceInLoop(R, u, maps, objects, 0);
        // Follows the placement, which fills objects, and is given values taken from R beforehand.
        Prefetch_RecordLoopReport(loop, UnrollInfo_Head(u, 0), count, streams, rejected, objects, II, Prefetch_MinLatency(R));
        BAG_Delete(objects);
    }
    if (opt_lopt_prefetch_insert_in_preheader && !(R->flags & PF_LOOP_CONTINUOUS) &&
        (!opt_lopt_prefetch_for_nested_loops || Prefetch_IsNotPrefetchedBySibling(R))) {
        if (opt_lopt_trace_prefetch > 0) std::fprintf(out(), "; insert prefetch in preheader.\n");
        Prefetch_InsertInPreheader(R, u->preheader, R->accesses, count, isShort);
    }
    // A continuous loop was passed over above; its first accesses are handled for the nest as a
    // whole, using the accumulated records in S.
    if (opt_lopt_prefetch_for_nested_loops && opt_lopt_prefetch_for_initial_access_of_nested_loops &&
        (R->flags & PF_LOOP_CONTINUOUS))
        Prefetch_InitialForNest(R, S, count);
    const ExtendedLoopHopt* h = Hopt_ExtendedLoop(loop);
    // Spreading comes last, as it moves the prefetches that the earlier steps inserted. It is left
    // out when the loop's record shows an applied shuffle unroll.
    if (opt_lopt_prefetch_insert_in_loop && !isShort && !(h && h->Nest.ShuffleUnrollApplied) && opt_lopt_prefetch_spread_in_loop)
        Prefetch_SpreadCopies(u);
}

/* --- the preheader -------------------------------------------------------------- */

namespace {

// Where a base gets its value in a block: the defining statement, and the sum of the constant
// steps applied to it afterwards. none stays true when no such statement was found.
struct Found {
    ILNode* stmt = nullptr;
    int64_t disp = 0;
    bool none = true;
};

// Goes backwards from the last reference of v in P and looks at its definitions by addition or
// subtraction. Steps of v by a constant are summed in disp; the first other sum is the definition
// point. For v = a + b followed by v = v + 16 the result is the first statement with disp 16.
Found findBaseDefinitionPoint(ILNode* v, BBlock* P)
{
    Found f;
    Object* o = Dflow_IsRefNode(v) && RP(v) ? RP(v)->Object : nullptr;
    RefBlock* rb = o ? Get_RefBlock_In_BBlock(P, o) : nullptr;
    Prefetch_OmittedCalls(rb);
    for (ILNode* r = rb ? rb->LastRefPoint : nullptr; r; r = RP(r)->PrevRef) {
        ILNode* a = IL_ParentThroughLinks(r);
        if (!a || IL_Kind(a) != IL_LIL_ASSIGN || IL_Op(a, 1) != r) continue;
        ILNode* s = IL_Op(a, 2);
        if (!s || (IL_Kind(s) != IL_INT_ADD && IL_Kind(s) != IL_INT_SUB)) continue;
        ILNode* x = IL_Op(s, 1);
        ILNode* y = IL_Op(s, 2);
        auto isV = [&](const ILNode* n) { return SwplLil_IsVariableLeaf(n) && Dflow_IsRefNode(n) && RP(n)->Object == o; };
        if (Prefetch_IsConstNode(y) && isV(x)) {
            f.disp += IL_Kind(s) == IL_INT_SUB ? -SwplLil_GetConstValue(y) : SwplLil_GetConstValue(y);
            continue;
        }
        if (Prefetch_IsConstNode(x) && isV(y)) {
            f.disp += IL_Kind(s) == IL_INT_SUB ? -SwplLil_GetConstValue(x) : SwplLil_GetConstValue(x);
            continue;
        }
        f.stmt = IL_GetStmtHead(a);
        f.none = false;
        return f;
    }
    return f;
}

// Requests the part of the stream that the loop's own prefetches come too late for. With start 0,
// stride 16, B = 128, n = 8 and ahead = 4 the end is 64 + 128 = 192, giving offsets 0 and 128. The
// statements are returned in ascending order, and the caller owns the group.
BAG* preheaderStream(MemoryAccessInfo* A, int32_t II, int32_t isShort, int32_t T, BBlock* P, int32_t n)
{
    BAG* group = BAG_Create(10);
    const int64_t start = A->Min + A->OE;
    const int64_t stride = strideOf(A);
    const int64_t B = A->B;
    if (II < 1) II = 1;
    int64_t ahead = A->L / II + (A->L % II > 0 ? 1 : 0);
    // A short loop makes only T iterations, so there is no point in reaching beyond them.
    if (isShort && T < ahead) ahead = T;
    const int64_t span = ahead * stride;
    // Strides up to B would hit the same B bytes again, so the step is at least B; larger strides
    // are followed as they are.
    const int64_t step = stride <= B ? B : stride;
    if (step <= 0) return group;
    if (!opt_lopt_prefetch_move_upward_in_preheader) {
        const int64_t end = start + span + (stride < B ? stride * n : 0);
        for (int64_t off = start; off < end; off += step) {
            if (opt_lopt_trace_prefetch > 100) std::fprintf(out(), "; offset = %d\n", static_cast<int32_t>(off));
            if (ILNode* pf = Prefetch_InsertForAccess(P, A, off, nullptr, 1, 0, nullptr, nullptr, 0, 0, 0)) BAG_Add(group, pf);
        }
    } else {
        const Found q = findBaseDefinitionPoint(A->base, P);
        if (opt_lopt_trace_prefetch > 50)
            std::fprintf(out(), "; Offset from insert point: %lld\n", static_cast<long long>(q.disp));
        // The prefetches are placed where the base does not yet include disp, so the range is
        // extended by that amount, and by a further B for small strides.
        const int64_t end = start + span + q.disp + (stride < B ? stride * n + B : 0);
        for (int64_t off = start; off < end; off += step) {
            if (opt_lopt_trace_prefetch > 100) std::fprintf(out(), "; offset = %lld\n", static_cast<long long>(off));
            // Without a definition in P the base is already available on entry, so the prefetches
            // go to the block's start. Otherwise they follow the definition, each behind the run
            // of earlier ones, which keeps the offsets ascending.
            if (ILNode* pf = Prefetch_InsertForAccess(P, A, off, nullptr, q.none ? 0 : 1, 0, q.stmt, nullptr, 0, 0, 0))
                BAG_Add(group, pf);
        }
    }
    return group;
}

/* The single definition of the variable that reaches it from outside its loop. */
ILNode* outerDefinition(ILNode* v)
{
    BBlock* b = v ? IL_GetBBlockOfNode(v) : nullptr;
    Loop* M = b && b->Ext ? b->Ext->BelongingLoop : nullptr;
    if (!M || !Dflow_IsRefNode(v) || !RP(v)) return nullptr;
    Object* o = RP(v)->Object;
    ILNode* outside = nullptr;
    for (BBlockListNode* c = M->BBlockList; c; c = c->next) {
        /* a call in the loop defines the variable there too */
        RefBlock* rb = Get_RefBlock_In_BBlock(c->block, o);
        if (Prefetch_OmittedCalls(rb)) return nullptr;
        for (ILNode* r = rb ? rb->FirstRefPoint : nullptr; r; r = RP(r)->NextRef) {
            if (!RP_IsUse(RP(r))) continue;
            if (RP(r)->Object && RP(r)->Object->Kind == OBJ_DUMMY) Prefetch_Fail("ダミー変数には依存はない");
            // Follows each use back to the definitions that reach it. Definitions inside the loop
            // are passed over until an outside one is found; from then on any further reaching
            // definition gives null, as does one that is no TRUE_REF.
            for (const Dependence* d = RP(r)->DependenceList; d; d = d->Next) {
                if (Dep_Kind(d) != REVERSE_FLOW_DEPENDENCE) continue;
                ILNode* e = d->OppositeSide;
                if (!e || !Dflow_IsRefNode(e) || RP_Type(RP(e)) != TRUE_REF || outside) return nullptr;
                BBlock* eb = IL_GetBBlockOfNode(e);
                Loop* el = eb && eb->Ext ? eb->Ext->BelongingLoop : nullptr;
                if (el != M) outside = e;
            }
        }
    }
    return outside;
}

// Handles an access whose address is formed inside the loop, by rebuilding that address ahead of
// it. Null means that updateVar has no usable outer definition; nothing has been inserted then,
// and the caller does not count the stream.
BAG* preheaderIndexedStream(MemoryAccessInfo* A, int32_t II, int32_t isShort, int32_t T, BBlock* P, int32_t n)
{
    ILNode* d = outerDefinition(A->updateVar);
    if (!d) return nullptr;
    BAG* group = BAG_Create(10);
    /* the address: a copy of the definition's value, plus the offset and the inner variable */
    ILNode* t = SwplLil_NewTempLike(d);
    BBlock* db = IL_GetBBlockOfNode(d);
    ILNode* copy = SwplLil_MakeCopy(t, d);
    // The copy is taken directly behind the definition, before later code can change the variable.
    // The additions and prefetches go to the end of P and read only the temporary.
    BBlock_InsertStmt(IL_GetStmtHead(d), copy, db, 0);
    Register_RefPoints_Of_Tree(IL_GetStmtHead(copy));
    for (ILNode* term : {A->offset, A->inner}) {
        if (!term) break;
        ILNode* add = SwplLil_MakeAdd(IL_CopyTree(t), t, term);
        BBlock_InsertStmt(nullptr, add, P, 0);
        Register_RefPoints_Of_Tree(IL_GetStmtHead(add));
    }
    const int64_t stride = strideOf(A);
    const int64_t B = A->B;
    if (II < 1) II = 1;
    int64_t ahead = A->L / II + (A->L % II > 0 ? 1 : 0);
    if (isShort && T < ahead) ahead = T;
    const int64_t span = ahead * stride;
    const int64_t step = stride <= B ? B : stride;
    const int64_t extra = stride < B ? stride * n + B : 0;
    // Offsets start at 0 because t already holds the complete address. With span 64, stride 16, n
    // = 8 and B = 128 the limit is 64 + 256 = 320, giving 0, 128 and 256. A step of zero or less
    // emits nothing.
    for (int64_t off = 0; step > 0 && off < span + extra; off += step) {
        if (opt_lopt_trace_prefetch > 100) std::fprintf(out(), "; offset = %lld\n", static_cast<long long>(off));
        ILNode* c = Prefetch_MakeConst(off);
        ILNode* pf = SwplLil_MakePrefetchStmt(t, c);
        IL_WalkTreePostOrder(c, IL_FreeNode);
        BBlock_InsertStmt(nullptr, pf, P, 0);
        Register_RefPoints_Of_Tree(pf);
        BAG_Add(group, pf);
    }
    return group;
}

} // namespace

void Prefetch_InsertInPreheader(PrefetchLoopInfo* R, BBlock* P, BAG* accesses, int32_t n, int32_t isShort)
{
    if (!P) return;
    const int32_t II = R->II;
    // An unknown length becomes INT32_MAX, so that it never shortens the distance of a stream.
    const int32_t T = R->length ? static_cast<int32_t>(SwplLil_GetConstValue(R->length)) : INT32_MAX;
    // One group per stream, each in ascending order; Prefetch_RearrangePreheader relies on that
    // order.
    BAG* groups = BAG_Create(BAG_Size(accesses) + 1);
    int32_t c = 0;
    for (int32_t i = 0; i < BAG_Size(accesses); ++i) {
        auto* A = static_cast<MemoryAccessInfo*>(BAG_At(accesses, i));
        if (Prefetch_IsConstNode(A->update) && !A->placeAt) {
            BAG_Add(groups, preheaderStream(A, II, isShort, T, P, n));
            ++c;
        } else if (Prefetch_IsConstNode(A->update) && A->placeAt && A->inner && A->updateVar) {
            if (BAG* g = preheaderIndexedStream(A, II, isShort, T, P, n)) {
                BAG_Add(groups, g);
                ++c;
            }
        }
        if (c > opt_lopt_prefetch_max_prefetch_count) break;
    }
    if (opt_lopt_prefetch_rearrange_in_preheader) {
        if (opt_lopt_trace_prefetch > 19) {
            std::fprintf(out(), "; Before rearrange in preheader\n");
            LIL_DumpBBlock(out(), P);
        }
        Prefetch_RearrangePreheader(P, groups);
    }
    // Only the bags are released. Their statements belong to the block, and some may already have
    // been freed by the rearrangement, so the entries must not be touched here.
    for (int32_t i = 0; i < BAG_Size(groups); ++i) BAG_Delete(static_cast<BAG*>(BAG_At(groups, i)));
    BAG_Delete(groups);
    if (opt_lopt_trace_prefetch > 19) {
        std::fprintf(out(), "; After rearrange in preheader\n");
        LIL_DumpBBlock(out(), P);
    }
}

// Reorders P with a list schedule so that the streams' prefetches can mix with each other and with
// other code, then drops those beyond the configured count. If no DAG can be made, the block stays
// as it is and nothing is dropped.
void Prefetch_RearrangePreheader(BBlock* P, BAG* groups)
{
    DAG* dag = DAG_Create(P, DAG_OPT_CARRY_BIT_ORDER | DAG_OPT_CALL_AS_BARRIER | DAG_OPT_FPSCR_ORDER);
    if (!dag) return;
    const uint32_t S = DEP_SERIAL;
    auto nodeOf = [&](ILNode* stmt) -> DAGNode* {
        ILNode* head = IL_GetStmtHead(stmt);
        for (DAGNode* x : Prefetch_DagNodes(dag))
            if (x->stmt && IL_GetStmtHead(x->stmt) == head) return x;
        Prefetch_Fail("prefetch node not found");
    };
    int32_t total = 0;
    for (int32_t g = 0; g < BAG_Size(groups); ++g) {
        auto* group = static_cast<BAG*>(BAG_At(groups, g));
        DAGNode* prev = nullptr;
        for (int32_t i = 0; i < BAG_Size(group); ++i) {
            DAGNode* x = nodeOf(static_cast<ILNode*>(BAG_At(group, i)));
            // Chains the prefetches of one stream, so the scheduler may interleave streams but
            // cannot change the order within one.
            if (prev) DAG_AddEdge(dag, prev, x, 1, 0, S);
            prev = x;
            ++total;
        }
    }
    DAGNode* prevOther = nullptr;
    for (DAGNode* x : Prefetch_DagNodes(dag)) {
        if (Prefetch_IsPrefetchStmt(x->stmt)) continue;
        // Chains all statements that are not prefetches in their present order; only prefetches
        // move relative to them.
        if (prevOther) DAG_AddEdge(dag, prevOther, x, 1, 0, S);
        prevOther = x;
    }
    Schedule* s = Schedule_ListSchedule(dag, 'D');
    if (opt_lopt_trace_prefetch > 19) {
        DAG_Dump(out(), dag);
        Schedule_Print(out(), s);
    }
    /* the groups' prefetches by their expressions: taking a statement out of
     * the block gives back its expression, and its head goes */
    std::vector<ILNode*> made;
    for (int32_t g = 0; g < BAG_Size(groups); ++g) {
        auto* group = static_cast<BAG*>(BAG_At(groups, g));
        for (int32_t j = 0; j < BAG_Size(group); ++j) made.push_back(Prefetch_ExprOf(static_cast<ILNode*>(BAG_At(group, j))));
    }
    BAG* taken = BAG_Create(DAG_MaxNodeNumber(dag) + 1);
    ScheduleNodeIterator it;
    Schedule_NodeIterator_Init(&it, s);
    // Empties the block in schedule order, keeping the expressions in taken. They are put back
    // below in that same order, which is what carries out the schedule.
    while (DAGNode* x = Schedule_NodeIterator_Next(&it))
        if (x->stmt && IL_GetBBlockOfNode(x->stmt) == P) BAG_Add(taken, BBLOCK_NODE_EXTRACT(Prefetch_ExprOf(IL_GetStmtHead(x->stmt))));
    int32_t keep = opt_lopt_prefetch_max_count_in_preheader;
    const char* pattern = opt_lopt_prefetch_shave_pattern;
    bool head = false;
    if (!pattern) keep = -1;
    else if (std::strcmp(pattern, "head") == 0) head = true;
    else if (std::strcmp(pattern, "tail") != 0) Prefetch_Fail("unexpected value of prefetch_shave_pattern");
    if (keep < 0) keep = total;
    // "head" shaves from the front and "tail" from the back: with total = 10 and keep = 6, "head"
    // keeps numbers 4 to 9 and "tail" 0 to 5. Without a pattern, or with a negative count, all are
    // kept.
    const int32_t lo = head ? total - keep : 0;
    const int32_t hi = head ? total - 1 : keep - 1;
    if (opt_lopt_trace_prefetch > 1) std::fprintf(out(), "; #PF=%d: shave/%s[%d-%d]\n", total, pattern ? pattern : "", lo, hi);
    /* Only the prefetches made for the groups are counted and shaved: a
     * prefetch the block held before stays, or the shave would drop it. */
    auto inGroups = [&](ILNode* stmt) { return std::find(made.begin(), made.end(), stmt) != made.end(); };
    int32_t i = -1;
    for (int32_t k = 0; k < BAG_Size(taken); ++k) {
        auto* stmt = static_cast<ILNode*>(BAG_At(taken, k));
        if (!Prefetch_IsPrefetchStmt(stmt) || !inGroups(stmt)) {
            BBlock_InsertStmt(nullptr, stmt, P, 0);
            continue;
        }
        // i numbers the group prefetches in schedule order, so the window from lo to hi applies to
        // the new order, not to the order of insertion.
        ++i;
        if (lo <= i && i <= hi) BBlock_InsertStmt(nullptr, stmt, P, 0);
        else IL_WalkTreePostOrder(stmt, IL_FreeNode);
    }
    BAG_Delete(taken);
    Schedule_Delete(s);
    DAG_Delete(dag);
}
