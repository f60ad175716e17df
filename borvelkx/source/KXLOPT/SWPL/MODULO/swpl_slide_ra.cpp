/*
 * Slide-register allocation of a loop pipelined with preloads: the slide
 * pitch, the test that the window can hold the preload latency, the
 * interference graph of the double values of the schedule, its stage
 * pieces and their conflicts, and the colouring.  Time is counted in slots
 * (four per cycle) and live ranges in half slots, so that a range that ends
 * where another starts does not meet it.
 */
#include "KXLOPT/SWPL/MODULO/swpl_pvp.h"

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLilGen/KX_dump.h"
#include "KXLOPT/SWPL/MODULO/swpl_bit_vector.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag.h"
#include "KXLOPT/SWPL/MODULO/swpl_driver.h"
#include "KXLOPT/SWPL/MODULO/swpl_expand.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_pending.h"
#include "KXLOPT/SWPL/MODULO/swpl_schedule.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "KXLOPT/COMMON/swpl_lil.h"
#include "Dict/dict_mgr.h"
#include "MD/md.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

// Counts of the loop handled last. PVPAlloc_AllocateRegisters clears and fills them when the
// statistics option is set, and PVPAlloc_AccumulateStatistics adds them to the totals.
PVPAllocCounts PVPAlloc_LoopCounts;

namespace {

[[noreturn]] void fail(const char* text) { LogicalError(__FILE__, __LINE__, 1, text, nullptr); }

// Number given to the next RegObject. It is not reset between loops, and stage pieces take fresh
// numbers too, so the N numbers of the colouring trace differ from loop to loop.
int32_t Serial = 0;
int32_t Successes = 0, Failures = 0;
// Smallest, largest and summed value of one count over the loops; sum is wider so that many loops
// can be added up.
struct Triple {
    int32_t min, max;
    int64_t sum;
};
Triple Totals[10];

// The level must exceed n, so trace(0) already prints at level 1 and trace(20) needs at least 21.
bool trace(int32_t n) { return opt_lopt_modulo_schedule_pvp_trace_level > n; }
int32_t slideRegisters() { return opt_lopt_modulo_schedule_number_of_slide_register; }
// Both options must be set. Otherwise the top 32 colours are closed to pieces used in their stage,
// even those used by loads and stores alone.
bool allVisible() { return opt_lopt_modulo_schedule_use_new_xreg_arch && opt_md_all_slide_regs_are_visible_for_load_store; }

// Fixes the numbering of the counts. Totals and the labels in PVPAlloc_DumpStatistics follow the
// same order, and indexes 5 to 9 are the partition counts that PVPAlloc_ResetPartitionStatistics
// clears, so a new count has to be fitted into all of these places.
int32_t* countSlot(PVPAllocCounts& c, int32_t i)
{
    int32_t* slots[10] = {&c.var, &c.splitVar, &c.reg, &c.pitch, &c.latency, &c.qld, &c.qst, &c.mpy, &c.fsel, &c.psel};
    return slots[i];
}

// Minimum and maximum start at the opposite extremes, so the first value added replaces both.
void resetTriple(Triple& t) { t = Triple{PVP_POS_INF, PVP_NEG_INF, 0}; }

RegObject* at(BAG* b, int32_t i) { return static_cast<RegObject*>(BAG_At(b, i)); }

// Starts with one reference, held by the RegObject being created, and -1 in the number fields
// until regObjectFor fills them in.
LoadTargetInfoSet* newTargetSet(Object* v)
{
    auto* t = static_cast<LoadTargetInfoSet*>(SwplMem_Alloc(sizeof(LoadTargetInfoSet), "LoadTargetInfoSetImplementation"));
    *t = LoadTargetInfoSet{1, -1, -1, -1, BAG_Create(10)};
    (void)v;
    return t;
}

// The stage pieces of an object share its target set, so the slots are freed when the last holder
// lets go. Null is accepted.
void releaseTargetSet(LoadTargetInfoSet* t)
{
    if (!t || --t->refs > 0) return;
    for (int32_t i = 0; i < BAG_Size(t->targets); ++i) SwplMem_Free(BAG_At(t->targets, i), "LoadTargetInfoImplementation");
    BAG_Delete(t->targets);
    SwplMem_Free(t, "LoadTargetInfoSetImplementation");
}

// A variable is entered once, with the distance it had the first time. maxDistance keeps the
// largest magnitude, which splitRange uses to start a range earlier.
void addTarget(LoadTargetInfoSet* t, Object* v, int32_t d)
{
    for (int32_t i = 0; i < BAG_Size(t->targets); ++i)
        if (static_cast<LoadTargetSlot*>(BAG_At(t->targets, i))->variable == v) return;
    auto* s = static_cast<LoadTargetSlot*>(SwplMem_Alloc(sizeof(LoadTargetSlot), "LoadTargetInfoImplementation"));
    *s = LoadTargetSlot{v, d};
    BAG_Add(t->targets, s);
    if (std::abs(d) > t->maxDistance) t->maxDistance = std::abs(d);
}

// A result above 1 makes a piece occupy several neighbouring colours, reaching downward from its
// own colour. An object without a target set gives 0.
int32_t regsPerIteration(const RegObject* o) { return o->targets ? o->targets->regsPerIteration : 0; }

// Position of a node in slots: cycle 3, entry 2 gives 4 * 3 + 2 = 14. One initiation interval is
// therefore 4 * II slots, or 8 * II half slots, the Q used for ranges.
int32_t slotTime(const DAGNode* n) { return 4 * n->cycle + Modulo_EntryPosition(n); }

ILNode* exprOf(ILNode* s)
{
    while (s && IL_Kind(s) == IL_LIL_STMT_HEAD) s = IL_Op(s, 1);
    return s;
}

int32_t IL_TypeClass(const ILNode* n) { return static_cast<int32_t>((IL_Header(n) >> 10) & 0x1F); }

Object* objectOf(const ILNode* leaf) { return leaf ? Get_Object_Of_Node(leaf) : nullptr; }

// The operation dumper works on a node, so a reference is made for the print and freed right after
// it.
void dumpVariable(FILE* f, Object* v)
{
    if (!v) {
        std::fputs("???", f);
        return;
    }
    ILNode* leaf = Make_Ref_Node_Of_Object(v, REF_DEFINE);
    LIL_DumpOperation(f, leaf);
    IL_FreeNode(leaf);
}

void dumpPoint(FILE* f, int32_t p)
{
    // Prints half slots as cycle.slot.half: 29 is slot 14 with a remainder of 1, which reads
    // 3.2.1.
    if (p == PVP_NEG_INF) std::fputs("-INF", f);
    else if (p == PVP_POS_INF) std::fputs("INF", f);
    else std::fprintf(f, "%d.%d.%d", (p / 2) / 4, (p / 2) % 4, p % 2);
}

void dumpRange(FILE* f, int32_t from, int32_t to)
{
    std::fputc('<', f);
    dumpPoint(f, from);
    std::fputc(':', f);
    dumpPoint(f, to);
    std::fputc('>', f);
}

void dumpRanges(FILE* f, const RegObject* O)
{
    for (int32_t k = 0; k < BAG_Size(O->ranges); ++k) {
        const auto* r = static_cast<const PVPLiveRange*>(BAG_At(O->ranges, k));
        dumpRange(f, r->from, r->to);
    }
}

/* A piece's bounds as a live range made from them would read, for the
 * split trace (the piece itself is made from the halved bounds). */
void dumpPieceRange(FILE* f, int32_t s, int32_t e)
{
    const int32_t from = s == PVP_NEG_INF ? PVP_NEG_INF : 2 * s + 1;
    const int32_t end = s == e && e != PVP_POS_INF ? e + 1 : e;
    dumpRange(f, from, end == PVP_POS_INF ? PVP_POS_INF : 2 * end);
}

/* ---- graph construction ---- */

char classify(ILNode* stmt, ILNode** A, ILNode** B, LoadRemovalInfoSet* R)
{
    // Finds what a statement demands of the registers it touches. '%' is a pair load or store
    // whose elements go to A and B, '=' ties the result and operand of an absolute value to one
    // register, '!' marks a conversion or reciprocal, and '-' is no demand. A combined statement
    // answers with its first element that is not '-'.
    ILNode* x = exprOf(stmt);
    if (!x) return '-';
    if (IL_Kind(x) == IL_COMBINE) {
        for (ILNode* e : IL_Elements(x)) {
            const char k = classify(e, A, B, R);
            if (k != '-') return k;
        }
        return '-';
    }
    if (IL_Kind(x) != IL_LIL_ASSIGN) return '-';
    ILNode* d = IL_Op(x, 1);
    ILNode* s = IL_Op(x, 2);
    if (!d || !s) return '-';
    auto pairElements = [&](ILNode* pair, bool filter) {
        int32_t n = 0;
        for (ILNode* e : IL_Elements(pair)) {
            // For a pair load, elements outside the increment of the removal set are passed over,
            // so A and B may be left partly or wholly null. Later code tests them before use. A
            // third element that remains is an internal error.
            if (filter && R && !Swpl_IsTargetWithinIncrement(e, R)) continue;
            if (n == 0) *A = e;
            else if (n == 1) *B = e;
            else fail("too many child of pair");
            ++n;
        }
        return '%';
    };
    if (IL_Kind(d) == IL_STORE) return IL_Kind(s) == IL_PAIR ? pairElements(s, false) : '-';
    if (IL_Kind(s) == IL_LOAD && IL_Kind(d) == IL_PAIR) return pairElements(d, true);
    ILNode* other = nullptr;
    switch (IL_Kind(s)) {
    case IL_FLOAT_ABS: other = IL_Op(s, 1); break;
    case IL_FLOAT_CONVERT:
    case IL_FLOAT_RECIPROCAL: return '!';
    default: break;
    }
    // Source and destination in the same variable share a register anyway, so a constraint is made
    // just for two different ones.
    if (other && SwplLil_IsVariableLeaf(other) && objectOf(other) != objectOf(d)) {
        *A = d;
        *B = other;
        return '=';
    }
    return '-';
}

// Finds or creates the one RegObject that stands for the representative of X, and notes on it the
// target, the node, the liveness and any constraint of the statement. Variables with a common
// representative thus share a single object and one set of live ranges.
RegObject* regObjectFor(InterferenceGraph* g, ILNode* X, char kind, ILNode* A, ILNode* B, DAGNode* N,
                        LoadRemovalInfoSet* R)
{
    Object* v = objectOf(X);
    int32_t d = 0, w = 0;
    Object* rep = Swpl_LoadRemovalRepresentative(v, R, &d, &w);
    bool liveIn = false, liveOut = false;
    // Liveness is asked for the representative at the borders of the reference's own block.
    // Without a reference record or block both flags stay false, and the object is not treated as
    // carried between iterations.
    if (RefPoint* rp = RP(X); rp && rp->RefBlock && rp->RefBlock->BBlock) {
        liveIn = Is_Object_Live_At_BBlock_Entry(rp->RefBlock->BBlock, rep);
        liveOut = Is_Object_Live_At_BBlock_Exit(rp->RefBlock->BBlock, rep);
    }
    RegObject* O = nullptr;
    for (int32_t i = 0; i < BAG_Size(g->objects) && !O; ++i)
        if (at(g->objects, i)->variable == rep) O = at(g->objects, i);
    if (!O) {
        O = RegObject_Create(rep, nullptr, 0, MD_GetValueAttrCode(X) == ATTR_FLOAT_8);
        BAG_Add(g->objects, O);
    }
    // The increment is in bytes, and a double takes eight: an increment of 24 or -24 gives 24 >> 3
    // = 3 registers per iteration.
    O->targets->increment = w;
    O->targets->regsPerIteration = std::abs(w) >> 3;
    addTarget(O->targets, v, d);
    bool known = false;
    for (int32_t i = 0; i < BAG_Size(O->nodes) && !known; ++i) known = BAG_At(O->nodes, i) == N;
    if (!known) BAG_Add(O->nodes, N);
    if (liveIn) O->flagsA |= RO_LIVE_IN;
    if (liveOut) O->flagsA |= RO_LIVE_OUT;
    // The mark is not taken back later: one conversion or reciprocal touching the variable keeps
    // the object off the slide registers, whatever its other nodes do.
    if (kind == '!') O->flagsB |= RO_EXCLUDED;
    // '%' is resolved to the place in the pair: 'E' for the first element, which wants an even
    // colour, and 'O' for the second, which wants an odd one. If the representative is neither A
    // nor B no constraint is made, so '%' does not reach the colouring.
    if (kind == '%' || kind == 'E' || kind == 'O' || kind == '=') {
        if (kind == '%') {
            if (A && rep == objectOf(A)) kind = 'E';
            else if (B && rep == objectOf(B)) kind = 'O';
        }
        if (!((A && rep == objectOf(A)) || (B && rep == objectOf(B)))) return O;
        auto* c = static_cast<RegConstraint*>(SwplMem_Alloc(sizeof(RegConstraint), "RegConstraintImplementation"));
        *c = RegConstraint{kind, A, B, N, slotTime(N)};
        // Both bags hold the same record. The graph owns it and frees it in
        // InterferenceGraph_Delete, while the object, and later its stage pieces, merely refer to
        // it.
        BAG_Add(O->constraints, c);
        BAG_Add(g->constraints, c);
    }
    return O;
}

// A use at distance d reads the value d iterations later, hence the added 4 * II slots for each:
// slot 5 with II = 2 and d = 1 counts as 13. Just the latest time is kept, since it ends the
// range.
void recordUse(RegObject* O, DAGNode* N, int32_t d, int32_t II)
{
    const int32_t t = slotTime(N) + d * 4 * II;
    if (t > O->lastUseTime) {
        O->lastUse = N;
        O->lastUseTime = t;
    }
    // With no definition seen so far, the value read here comes from the previous iteration.
    if (!O->currentDef) BAG_Add(O->liveInUses, N);
}

// Closes the running range at a new definition. With a definition at slot 4, a last use at 9 and a
// new definition at 12, the range from 4 to 9 is stored and the next one starts at 12. Nodes must
// arrive in slot order, and a node's uses must be recorded before its definitions.
void recordDef(RegObject* O, DAGNode* N, bool target)
{
    if (!O->lastUse) {
        // A definition followed by another without a use between still needs a register for an
        // instant, so it is stored as a range of a single slot. For load-removal targets the first
        // definition stays in force instead.
        if (O->currentDef) {
            if (target) return;
            RegObject_AddRange(O, slotTime(O->currentDef), slotTime(O->currentDef));
        }
        O->currentDef = N;
        // If the last use is this same node, as when a value is updated in place, neither branch
        // applies: the range runs on through the node and keeps its original start.
        O->lastUse = nullptr;
    } else if (O->lastUse != N) {
        RegObject_AddRange(O, O->currentDef ? slotTime(O->currentDef) : PVP_NEG_INF, O->lastUseTime);
        O->currentDef = N;
        O->lastUse = nullptr;
    }
}

// Stores the range still open after the last node. Without a definition it starts at minus
// infinity, meaning the value was there before the iteration. An object with neither a last use
// nor a current definition gets no range here.
void closeRanges(RegObject* O, int32_t Q)
{
    auto liveInEnd = [&](int32_t base) {
        for (int32_t i = 0; i < BAG_Size(O->liveInUses); ++i)
            base = std::max(base, Q + slotTime(static_cast<DAGNode*>(BAG_At(O->liveInUses, i))));
        return base;
    };
    if (O->lastUse) {
        RegObject_AddRange(O, O->currentDef ? slotTime(O->currentDef) : PVP_NEG_INF, liveInEnd(O->lastUseTime));
    } else if (O->currentDef) {
        const int32_t s = slotTime(O->currentDef);
        RegObject_AddRange(O, s, liveInEnd(s));
    }
}

/* ---- stage splitting ---- */

bool isMemoryAccess(ILNode* s)
{
    // Holds for a load, for an assignment to a store or from a load, and for a combined statement
    // with at least one such element. newStagePiece uses it to see whether a piece is touched by
    // memory operations alone.
    ILNode* x = exprOf(s);
    if (!x) return false;
    if (IL_Kind(x) == IL_LOAD) return true;
    if (IL_Kind(x) == IL_LIL_ASSIGN)
        return (IL_Op(x, 1) && IL_Kind(IL_Op(x, 1)) == IL_STORE) || (IL_Op(x, 2) && IL_Kind(IL_Op(x, 2)) == IL_LOAD);
    if (IL_Kind(x) == IL_COMBINE)
        for (ILNode* e : IL_Elements(x))
            if (isMemoryAccess(e)) return true;
    return false;
}

// RegObject_AddRange takes slots and doubles them, so bounds in half slots must be halved first.
// Starts are odd and ends even, so nothing is lost: 9 becomes 4 and then 2 * 4 + 1 = 9, and 18
// becomes 9 and then 18. The infinities pass through unchanged.
int32_t halve(int32_t p) { return p == PVP_NEG_INF || p == PVP_POS_INF ? p : p / 2; }
int32_t modQ(int32_t p, int32_t Q) { return p == PVP_NEG_INF || p == PVP_POS_INF ? p : p % Q; }

// Makes the part of O that lives in one stage, with a single range inside the period. It copies
// the flags and refers to the same constraints and live-in uses as O, but keeps just the nodes
// belonging to its stage.
RegObject* newStagePiece(RegObject* O, int32_t stage, int32_t from, int32_t to, int32_t Q, bool carried)
{
    RegObject* X = RegObject_Create(O->variable, nullptr, 0, (O->flagsA & RO_DOUBLE) != 0);
    // The set made by RegObject_Create is given up before the shared one is put in, and the shared
    // count goes up, so the set survives when the original object is deleted.
    releaseTargetSet(X->targets);
    X->targets = O->targets;
    ++O->targets->refs;
    RegObject_AddRange(X, halve(from), halve(to));
    X->stage = stage;
    X->flagsA = O->flagsA;
    // The memory-only mark is set at first and taken back by the first node of this stage that is
    // not a memory access. A piece without nodes therefore keeps it.
    X->flagsB = (O->flagsB & RO_EXCLUDED) | (carried ? RO_CARRIED_IN | RO_CARRIED_OUT : 0u) | RO_MEMORY_ONLY;
    for (int32_t i = 0; i < BAG_Size(O->liveInUses); ++i) BAG_Add(X->liveInUses, BAG_At(O->liveInUses, i));
    X->usedInStage = regsPerIteration(O) > 0 || carried;
    for (int32_t i = 0; i < BAG_Size(O->nodes); ++i) {
        auto* D = static_cast<DAGNode*>(BAG_At(O->nodes, i));
        // Stage of a node, in half slots: slot 9 with Q = 16 gives 18 / 16 = 1. For a value
        // carried between iterations the nodes are matched one stage later.
        const int32_t ns = (2 * slotTime(D)) / Q;
        if (stage != (carried ? ns + 1 : ns)) continue;
        BAG_Add(X->nodes, D);
        X->usedInStage = 1;
        if (!isMemoryAccess(D->stmt)) X->flagsB &= ~RO_MEMORY_ONLY;
    }
    for (int32_t i = 0; i < BAG_Size(O->constraints); ++i) BAG_Add(X->constraints, BAG_At(O->constraints, i));
    return X;
}

// Joins the two ends of a value that is live around the loop. The range that comes in from minus
// infinity is dropped and its end, moved on by one period, becomes the end of the defining range.
// With Q = 16, the ranges <-INF:6> and <9:INF> turn into the single range <9:22>.
void adjustCarriedRange(RegObject* O, int32_t Q)
{
    if (!PVPAlloc_IsEligible(O) || !opt_lopt_modulo_schedule_alloc_inter_iteration_live_variables_on_slide_register ||
        !(O->flagsA & RO_LIVE_IN) || !(O->flagsA & RO_LIVE_OUT))
        return;
    PVPLiveRange *neg = nullptr, *pos = nullptr;
    for (int32_t i = 0; i < BAG_Size(O->ranges); ++i) {
        auto* r = static_cast<PVPLiveRange*>(BAG_At(O->ranges, i));
        if (r->from == PVP_NEG_INF) {
            if (neg) fail("multiple neg. inf. range");
            neg = r;
        }
        if (r->to == PVP_POS_INF) {
            if (pos) fail("multiple inf. range");
            pos = r;
        }
    }
    // Without an incoming range there is nothing to join.
    if (!neg) return;
    const int32_t end = neg->to + Q;
    // The range that runs to infinity is the one leaving the iteration. If none does, the range
    // with the latest start is taken as the last definition.
    PVPLiveRange* chosen = pos;
    if (!chosen)
        for (int32_t i = 0; i < BAG_Size(O->ranges); ++i) {
            auto* r = static_cast<PVPLiveRange*>(BAG_At(O->ranges, i));
            if (r != neg && (!chosen || r->from > chosen->from)) chosen = r;
        }
    if (!chosen) fail("no definition");
    FILE* f = Swpl_Dump();
    if (trace(10)) {
        std::fprintf(f, "; Range adjust/Sobj-%d: { ", O->serial);
        dumpRanges(f, O);
        std::fprintf(f, "} => ");
    }
    // An unbounded end is always cut back to the real one; a bounded end is lengthened when too
    // short but not shortened.
    if (chosen->to == PVP_POS_INF || chosen->to < end) chosen->to = end;
    // The record is taken out of the bag before it is freed, so the split that follows cannot
    // reach it.
    BAG_Remove(O->ranges, neg, [](void* x, void* e) { return x == e ? 1 : 0; });
    SwplMem_Free(neg, "PVPLiveRangeImplementation");
    if (trace(10)) {
        std::fprintf(f, "{");
        dumpRanges(f, O);
        std::fprintf(f, "}\n");
    }
}

// Cuts a range into stretches of one period, one piece per stage, with bounds taken modulo Q. With
// Q = 16, <9:40> gives stage 0 from 9 to the end of the period, stage 1 in full and stage 2 from
// the start to 8. Infinite bounds of a piece mean the borders of the period.
void splitRange(RegObject* O, const PVPLiveRange& r, BAG* pieces, int32_t Q, int32_t stages)
{
    int32_t f = r.from, t = r.to;
    const bool inf = f == PVP_NEG_INF, sup = t == PVP_POS_INF;
    // A range open at the start begins in stage 0, and one open at the end lasts to the last
    // stage.
    int32_t fs = inf ? 0 : f / Q, ts = sup ? stages - 1 : t / Q;
    const bool carried = (O->flagsA & RO_LIVE_IN) && (O->flagsA & RO_LIVE_OUT);
    FILE* out = Swpl_Dump();
    // When an iteration delivers several registers, the value at the largest distance was loaded
    // earlier, so the start moves back by whole periods. A maxDistance of 4 with 2 registers per
    // iteration gives k = 2, which is 32 half slots at Q = 16.
    if (regsPerIteration(O) > 1 && !inf) {
        const int32_t k = O->targets->maxDistance / regsPerIteration(O);
        if (trace(10)) std::fprintf(out, "; Load removal/from <%d:%d> => <%d:%d>\n", f, fs, f - k * Q, fs - k);
        f -= k * Q;
        fs -= k;
    }
    if (trace(10)) {
        std::fprintf(out, "; Split Live Range: [%s%s]<", carried ? "I" : "-", carried ? "O" : "-");
        dumpPoint(out, f);
        std::fputc(':', out);
        dumpPoint(out, t);
        std::fprintf(out, "> => {");
    }
    auto piece = [&](int32_t s, int32_t a, int32_t b, const char* format) {
        BAG_Add(pieces, newStagePiece(O, s, a, b, Q, carried));
        if (!trace(10)) return;
        std::fprintf(out, format, s);
        dumpPieceRange(out, a, b);
    };
    // The first three cases need a single piece: a range that ends within the first period, one
    // that runs to infinity from the last stage or is carried, and one that starts and ends in the
    // same stage. Everything else becomes a first piece, full middle pieces and a last piece.
    if (inf && !sup && t < Q) piece(t / Q, PVP_NEG_INF, t, " %d:");
    else if (!inf && sup && (fs == stages - 1 || carried)) piece(fs, modQ(f, Q), PVP_POS_INF, "%d:");
    else if (!inf && !sup && fs == ts) piece(fs, modQ(f, Q), modQ(t, Q), "%d:");
    else {
        piece(fs, inf ? PVP_NEG_INF : modQ(f, Q), PVP_POS_INF, "%d:");
        for (int32_t s = fs + 1; s < ts; ++s) piece(s, PVP_NEG_INF, PVP_POS_INF, "%d:");
        piece(ts, PVP_NEG_INF, sup ? PVP_POS_INF : modQ(t, Q), "%d:");
    }
    if (trace(10)) std::fprintf(out, "}\n");
}

/* ---- colouring ---- */

bool canCoalesce(const RegObject* O, const RegObject* x)
{
    // O may share a colour with x when x and its whole slide group belong to earlier stages than
    // O; one member in the same or a later stage is enough to refuse.
    if (x->stage >= O->stage) return false;
    for (int32_t i = 0; i < BAG_Size(x->slideGroup); ++i)
        if (at(x->slideGroup, i)->stage >= O->stage) return false;
    return true;
}

// Tests colour c for one piece against its conflicts, without assigning anything. Slide-group
// members are not looked at here: PVPAlloc_AssignColorGroup calls this for each of them. x, if
// given, is a piece tied by an '=' constraint, with which a clash can be accepted.
bool canUse(const RegObject* O, int32_t c, const RegObject* x)
{
    const int32_t N = slideRegisters();
    const int32_t n = regsPerIteration(O);
    // A piece of n registers takes the colours from c - n + 1 up to c, so n = 3 at c = 10 covers
    // 8, 9 and 10.
    const int32_t lo = n > 1 ? c - n + 1 : c;
    // Pieces used in their stage must stay below the last 32 colours: with N = 96, colours 64 and
    // up are refused. The exception is a piece touched by memory accesses alone when the options
    // make every slide register visible to them.
    const bool limited = O->usedInStage && !(allVisible() && (O->flagsB & RO_MEMORY_ONLY));
    if (O->usedInStage && limited && c >= N - 32) return false;
    if (lo < 0) {
        /* the lower colours of a multi-slot piece wrap below 0: only free
         * while nothing it conflicts with is still to be coloured */
        for (int32_t i = 0; O->conflicts && i < Vector_Size(O->conflicts); ++i)
            if (static_cast<RegObject*>(Vector_At(O->conflicts, i))->color < 0) return false;
    }
    for (int32_t i = 0; O->conflicts && i < Vector_Size(O->conflicts); ++i) {
        auto* X = static_cast<RegObject*>(Vector_At(O->conflicts, i));
        // An uncoloured neighbour cannot object yet. Conflicts are entered on both sides, so the
        // clash is tested again when that neighbour gets its colour.
        if (X->color < 0) continue;
        const int32_t m = regsPerIteration(X);
        const int32_t xc = X->color, xl = m > 1 ? xc - m + 1 : xc;
        // Two stretches are disjoint unless each begins no later than the other ends. For 8 to 10
        // against 7 to 8 the test finds the shared colour 8.
        if (!(lo <= xc && xl <= c)) continue;
        bool partner = false;
        if (x) {
            partner = X == x;
            for (int32_t k = 0; !partner && k < BAG_Size(x->slideGroup); ++k) partner = at(x->slideGroup, k) == X;
        }
        if (!partner || !canCoalesce(O, x)) return false;
    }
    return true;
}

// A slide group is coloured as a unit, so undoing one piece means undoing its whole group.
void clearGroup(RegObject* O)
{
    O->color = -1;
    for (int32_t i = 0; i < BAG_Size(O->slideGroup); ++i) at(O->slideGroup, i)->color = -1;
}

/* the variable of the constraint's other leaf */
Object* partnerVariable(const RegConstraint* C, const RegObject* O)
{
    Object* a = objectOf(C->a);
    return a == O->variable ? objectOf(C->b) : a;
}

/* a colour carried from another stage into the window, or -1 when it falls
 * on the colours that loads and stores cannot reach */
int32_t normalised(int32_t c)
{
    const int32_t N = slideRegisters();
    if (c < 0) c += N;
    if (c >= N - 32 && !allVisible()) return -1;
    return c;
}

// What the constraints of a piece suggest: colours derived from partners already coloured, the
// parity wanted, and a pair partner that could be coloured together with it.
struct InitialColors {
    std::vector<int32_t> candidates;
    bool even = false, odd = false;
    RegObject* partner = nullptr;
};

// Collects suggestions without changing a colour. They need not be free; assignColor tests them
// through PVPAlloc_AssignColorGroup.
InitialColors initialColors(RegObject* O, int32_t P, BAG* objects)
{
    InitialColors r;
    std::vector<RegObject*> pairCandidates;
    for (int32_t i = 0; i < BAG_Size(O->constraints); ++i) {
        auto* C = static_cast<RegConstraint*>(BAG_At(O->constraints, i));
        Object* pv = partnerVariable(C, O);
        if (C->kind == '-') continue;
        // regObjectFor has turned '%' into 'E' or 'O' and makes no constraint for '!', so another
        // kind here means the graph is damaged.
        if (C->kind != 'E' && C->kind != 'O' && C->kind != '=') fail("Unexpected kind of constraint");
        if (C->kind == 'E') r.even = true;
        if (C->kind == 'O') r.odd = true;
        for (int32_t k = 0; k < BAG_Size(objects); ++k) {
            RegObject* X = at(objects, k);
            if (X->variable != pv || X == O) continue;
            if (C->kind != '=') {
                bool known = false;
                for (RegObject* q : pairCandidates) known = known || q == X;
                if (!known) pairCandidates.push_back(X);
            }
        }
        for (int32_t k = 0; k < BAG_Size(objects); ++k) {
            RegObject* X = at(objects, k);
            if (X->variable != pv || X == O || X->color < 0) continue;
            const int32_t cx = normalised(X->color - (X->stage - O->stage) * P);
            if (cx < 0) continue;
            // The halves of a pair sit at an even colour and the odd one above it. A partner at 9
            // suggests 8 to the even half, and a partner at 8 suggests 9 to the odd half. A
            // partner of the wrong parity suggests nothing and the next object is tried; the first
            // suggestion ends the search for this constraint.
            if (C->kind == 'E' && (cx & 1)) r.candidates.push_back(cx - 1);
            else if (C->kind == 'O' && !(cx & 1)) r.candidates.push_back(cx + 1);
            else if (C->kind == '=') r.candidates.push_back(cx);
            else continue;
            if (trace(5))
                std::fprintf(Swpl_Dump(), "; N%d[s=%d]: %s/sdiff=%d/N%d[s=%d/c=%d]/color=%d\n", O->serial, O->stage,
                             C->kind == 'E' ? "even" : C->kind == 'O' ? "odd " : "eq  ", X->stage - O->stage, X->serial,
                             X->stage, X->color, r.candidates.back());
            break;
        }
    }
    // Starts with the first candidate and replaces it by one with a larger slide group, or by a
    // piece of the same variable that lies in O's own stage.
    for (RegObject* q : pairCandidates) {
        if (!r.partner) r.partner = q;
        else if (BAG_Size(q->slideGroup) > BAG_Size(r.partner->slideGroup) ||
                 (q->variable == r.partner->variable && q->stage == O->stage))
            r.partner = q;
    }
    return r;
}

// Declared ahead because propagateFrom and this function call each other.
void propagateEquivalents(RegObject* O, int32_t P, int32_t II, BAG* objects);

// Hands the colour of Y to pieces tied to it by '=', so that the move between them can stay in one
// register. Y must be coloured. The result of a failed attempt is ignored: the partner stays
// uncoloured and gets its own turn later.
void propagateFrom(RegObject* Y, int32_t P, int32_t II, BAG* objects)
{
    if (Y->color < 0) fail("no constraint");
    for (int32_t i = 0; i < BAG_Size(Y->constraints); ++i) {
        auto* C = static_cast<RegConstraint*>(BAG_At(Y->constraints, i));
        // The constraint is applied from the piece in whose stage its node falls. With II = 0 no
        // stage can be computed, so nothing is propagated.
        if (C->kind != '=' || II <= 0 || C->slotTime / (4 * II) != Y->stage) continue;
        Object* pv = partnerVariable(C, Y);
        const bool first = objectOf(C->a) == Y->variable;
        for (int32_t k = 0; k < BAG_Size(objects); ++k) {
            RegObject* X = at(objects, k);
            if (X->variable != pv || X->color != -1 || !PVPAlloc_IsEligible(X)) continue;
            int32_t d = 0;
            // d is 1 when the partner's variable has a piece marked as carried out. The stage
            // expected of the partner is then one later if Y is the first leaf of the constraint,
            // and one earlier if it is the second.
            for (int32_t m = 0; m < BAG_Size(objects); ++m)
                if (at(objects, m)->variable == X->variable && (at(objects, m)->flagsB & RO_CARRIED_OUT)) d = 1;
            if (X->stage != (first ? Y->stage + d : Y->stage - d)) continue;
            // Y goes along as the partner, which lets canUse accept an overlap with Y or its slide
            // group when their stages permit.
            const int32_t ok = PVPAlloc_AssignColorGroup(X, Y->color, P, Y);
            if (trace(9))
                std::fprintf(Swpl_Dump(), "; Color Equiv: N%d[s=%d/c=%d] <- N%d[s=%d/c=%d]/%s\n", X->serial, X->stage, Y->color,
                             Y->serial, Y->stage, Y->color, ok ? "OK" : "NG");
            // Propagation continues from the piece just coloured. It comes to an end because just
            // uncoloured pieces are taken and each success leaves one fewer.
            if (ok) propagateEquivalents(X, P, II, objects);
        }
    }
}

void propagateEquivalents(RegObject* O, int32_t P, int32_t II, BAG* objects)
{
    propagateFrom(O, P, II, objects);
    for (int32_t i = 0; i < BAG_Size(O->slideGroup); ++i) propagateFrom(at(O->slideGroup, i), P, II, objects);
}

// Looks for an even colour c for A with c + 1 free for B, including the slide groups of both. If B
// does not fit, A's group is cleared before the next try, so a false result leaves both
// uncoloured.
bool assignPair(RegObject* A, RegObject* B, int32_t P)
{
    const int32_t N = slideRegisters();
    // Largest even colour, the start of a downward search: 94 for N = 96.
    const int32_t top = (N - 1) & ~1;
    for (int32_t i = 0; i <= top; i += 2) {
        const int32_t c = opt_lopt_modulo_schedule_assign_colors_downward ? top - i : i;
        if (!PVPAlloc_AssignColorGroup(A, c, P, nullptr)) continue;
        if (PVPAlloc_AssignColorGroup(B, c + 1, P, nullptr)) return true;
        clearGroup(A);
    }
    return false;
}

// Colours O and its slide group, first together with an uncoloured pair partner, then with the
// colours suggested by its constraints, and last by a scan. It returns 0 on success and 2 when no
// colour fits. O must be eligible and not yet coloured.
int32_t assignColor(RegObject* O, int32_t P, int32_t II, BAG* objects)
{
    InitialColors init = initialColors(O, P, objects);
    if (!PVPAlloc_IsEligible(O)) fail("global/f4 var/not allowed");
    const bool even = init.even, odd = init.odd;
    if (init.partner && init.partner->color == -1 && PVPAlloc_IsEligible(init.partner)) {
        RegObject* A = O;
        RegObject* B = init.partner;
        // assignPair gives its first argument the even colour, so a piece that is the odd half has
        // to go second.
        if (!even && odd) std::swap(A, B);
        if (!even && !odd) {
            A = init.partner;
            B = O;
        }
        if (trace(4)) std::fprintf(Swpl_Dump(), "; Pair: <N%d, N%d>\n", A->serial, B->serial);
        // If the pair does not fit as a whole, O is still tried on its own below.
        if (assignPair(A, B, P)) return 0;
    }
    for (int32_t c : init.candidates) {
        if (even && !odd && (c & 1)) continue;
        if (odd && !even && !(c & 1)) continue;
        if (PVPAlloc_AssignColorGroup(O, c, P, nullptr)) {
            propagateEquivalents(O, P, II, objects);
            return 0;
        }
    }
    const int32_t N = slideRegisters();
    auto scan = [&](int32_t parity) {
        for (int32_t i = 0; i < N; ++i) {
            const int32_t c = opt_lopt_modulo_schedule_assign_colors_downward ? N - 1 - i : i;
            if (parity >= 0 && (c & 1) != parity) continue;
            if (PVPAlloc_AssignColorGroup(O, c, P, nullptr)) return true;
        }
        return false;
    };
    // Parity is a wish here and not a condition: an even piece scans the even colours first, then
    // the odd ones. A piece with both parities wanted, or neither, goes straight to the scan of
    // all colours.
    const bool found = (even != odd && (scan(even ? 0 : 1) || scan(even ? 1 : 0))) || scan(-1);
    if (!found) return 2;
    propagateEquivalents(O, P, II, objects);
    return 0;
}

} // namespace

/* ---- records ---- */

InterferenceGraph* InterferenceGraph_Create(void)
{
    auto* g = static_cast<InterferenceGraph*>(SwplMem_Alloc(sizeof(InterferenceGraph), "InterferenceGraphImplementation"));
    *g = InterferenceGraph{BAG_Create(10), BAG_Create(10), BAG_Create(10)};
    return g;
}

// The graph owns its objects and constraints. The constants belong to the IL, so just the bag that
// lists them is deleted. Null is accepted.
void InterferenceGraph_Delete(InterferenceGraph* g)
{
    if (!g) return;
    for (int32_t i = 0; i < BAG_Size(g->objects); ++i) RegObject_Delete(at(g->objects, i));
    for (int32_t i = 0; i < BAG_Size(g->constraints); ++i) SwplMem_Free(BAG_At(g->constraints, i), "RegConstraintImplementation");
    BAG_Delete(g->objects);
    BAG_Delete(g->constants);
    BAG_Delete(g->constraints);
    SwplMem_Free(g, "InterferenceGraphImplementation");
}

// The -1 values mean not set yet: stage -1 tells an original object from a stage piece, and colour
// -1 marks it as uncoloured. Conflicts are made later, by PVPAlloc_ComputeInterference, for
// eligible objects.
RegObject* RegObject_Create(Object* variable, void* constant, int32_t global, int32_t isDouble)
{
    auto* o = static_cast<RegObject*>(SwplMem_Alloc(sizeof(RegObject), "RegObjectImplementation"));
    *o = RegObject{};
    o->serial = Serial++;
    o->variable = variable;
    o->constant = constant;
    o->targets = newTargetSet(variable);
    o->ranges = BAG_Create(5);
    o->slideGroup = BAG_Create(10);
    o->nodes = BAG_Create(10);
    o->stage = -1;
    o->interferenceIndex = -1;
    o->priority = -1;
    o->color = -1;
    o->flagsA = (global ? RO_GLOBAL : 0u) | (isDouble ? RO_DOUBLE : 0u);
    o->constraints = BAG_Create(10);
    o->liveInUses = BAG_Create(10);
    return o;
}

// Frees the ranges, which belong to this object alone, and drops its hold on the shared target
// set. Nodes and constraints belong to others, so just the bags go.
void RegObject_Delete(RegObject* o)
{
    for (int32_t i = 0; i < BAG_Size(o->ranges); ++i) SwplMem_Free(BAG_At(o->ranges, i), "PVPLiveRangeImplementation");
    releaseTargetSet(o->targets);
    BAG_Delete(o->ranges);
    BAG_Delete(o->slideGroup);
    BAG_Delete(o->nodes);
    BAG_Delete(o->constraints);
    BAG_Delete(o->liveInUses);
    if (o->conflicts) Vector_Delete(o->conflicts);
    SwplMem_Free(o, "RegObjectImplementation");
}

// Takes slots and stores half slots, a start at 2 * s + 1 and an end at 2 * e. Slots 4 to 9 become
// <9:18>, and a range starting at slot 9 begins at 19, so the register read at slot 9 can be
// written again in that slot.
void RegObject_AddRange(RegObject* o, int32_t s, int32_t e)
{
    auto* r = static_cast<PVPLiveRange*>(SwplMem_Alloc(sizeof(PVPLiveRange), "PVPLiveRangeImplementation"));
    // A value defined and not used would end before it starts: slot 4 would give <9:8>. Moving the
    // end on by one slot makes it <9:10>.
    if (s == e && e != PVP_POS_INF) ++e;
    r->from = s == PVP_NEG_INF ? PVP_NEG_INF : 2 * s + 1;
    r->to = e == PVP_POS_INF ? PVP_POS_INF : 2 * e;
    BAG_Add(o->ranges, r);
    if (r->from > r->to) fail("illegal live range");
}

// Slide registers take doubles that are defined in the loop and not excluded by a conversion or
// reciprocal. Values live both into and out of the block need the inter-iteration option as well.
// The splitting, the interference and the colouring all ask this test, so its answer must not
// change for an object in between.
int32_t PVPAlloc_IsEligible(const RegObject* o)
{
    if ((o->flagsA & RO_GLOBAL) || !(o->flagsA & RO_DOUBLE) || (o->flagsB & RO_EXCLUDED)) return 0;
    if (!opt_lopt_modulo_schedule_alloc_inter_iteration_live_variables_on_slide_register && (o->flagsA & RO_LIVE_IN) &&
        (o->flagsA & RO_LIVE_OUT))
        return 0;
    return 1;
}

/* ---- pitch and feasibility ---- */

int32_t PVPAlloc_SlidePitch(BAG* preloads, LoadRemovalInfoSet* R)
{
    // The pitch is the number of registers the window moves per stage, and it must cover the
    // largest load-removal increment. That span is in bytes: 24 gives 3 registers, rounded up to
    // 4.
    const int32_t span = Swpl_MaxLoadRemovalInc(R);
    const int32_t base = ((span >> 3) + 1) & ~1;
    // Without a pitch from the option, the doubles brought in by the preloads are added up, a pair
    // counting 2 and a single double 1. One pair and one double make 3, rounded up to 4. If there
    // are none, the pitch is still at least 2.
    if (opt_lopt_modulo_schedule_slide_pitch < 1) {
        int32_t sum = 0;
        for (int32_t i = 0; preloads && i < BAG_Size(preloads); ++i) {
            ILNode* x = exprOf(static_cast<DAGNode*>(BAG_At(preloads, i))->stmt);
            ILNode* d = nullptr;
            auto destOf = [](ILNode* a) -> ILNode* {
                return a && IL_Kind(a) == IL_LIL_ASSIGN && IL_Op(a, 2) && IL_Kind(IL_Op(a, 2)) == IL_LOAD ? IL_Op(a, 1)
                                                                                                       : nullptr;
            };
            if (x && IL_Kind(x) == IL_COMBINE) {
                // A combined statement contributes the destination of the first load found in it.
                for (ILNode* e : IL_Elements(x))
                    if ((d = destOf(exprOf(e)))) break;
            } else {
                d = destOf(x);
            }
            if (!d) continue;
            if (IL_Kind(d) == IL_PAIR) sum += 2;
            else if (MD_GetValueAttrCode(d) == ATTR_FLOAT_8) sum += 1;
        }
        if (sum == 0) return base > 1 ? base : 2;
        const int32_t p = (sum + 1) & ~1;
        return p > base ? p : base;
    }
    const int32_t p = opt_lopt_modulo_schedule_slide_pitch;
    // The colour of a piece changes by the pitch from stage to stage. An odd pitch would switch
    // its parity each time and break the even and odd places of register pairs.
    if (p & 1) fail("slide pitch must be multiple of 2");
    return p > base ? p : base;
}

// Compares the registers taken up while a preload is under way with the window. For P = 4, L = 160
// and II = 2, 640 / 16 = 40, which fits into 96 registers. An II of 0 is turned down before the
// division.
int32_t PVPAlloc_LatencyFits(int32_t P, int32_t L, int32_t II)
{
    const int32_t Q = 8 * II;
    return Q > 0 && slideRegisters() >= (P * L) / Q ? 1 : 0;
}

int32_t PVPAlloc_AllocateRegisters(Schedule* s, DAG* dag, BAG* preloads, int32_t L, void* unused, PVPRegAllocMap* map)
{
    return PVPAlloc_AllocateRegisters(s, dag, preloads, L, unused, map, nullptr);
}

int32_t PVPAlloc_AllocateRegisters(Schedule* s, DAG* dag, BAG* preloads, int32_t L, void* unused, PVPRegAllocMap* map,
                                   LoadRemovalInfoSet* R)
{
    (void)unused;
    // Runs the whole allocation for one schedule: pitch, latency test, graph, priorities,
    // colouring, and the map on success. The result is 1 or 0, and on failure the map is left
    // untouched. A caller without a map still learns whether the allocation would succeed.
    FILE* f = Swpl_Dump();
    const int32_t P = PVPAlloc_SlidePitch(preloads, R);
    const int32_t II = Schedule_GetII(s);
    const int32_t Q = 8 * II;
    // Filled in before the latency test, so that a loop given up there still shows its own pitch
    // and latency and not the counts of the loop before.
    if (opt_lopt_modulo_schedule_dump_pvp_statistics) {
        PVPAlloc_LoopCounts = PVPAllocCounts{};
        PVPAlloc_LoopCounts.pitch = P;
        PVPAlloc_LoopCounts.latency = L;
    }
    if (trace(0)) std::fprintf(f, "; PVP Reg alloc: Latency = %d/pitch = %d\n", L, P);
    // This test needs no graph, so a latency that cannot fit is rejected before the costly part.
    if (!PVPAlloc_LatencyFits(P, L, II)) {
        if (trace(0)) std::fprintf(f, "; PVP Reg alloc: not possible/latency too long\n");
        ++Failures;
        return 0;
    }
    InterferenceGraph* g = PVPAlloc_BuildInterferenceGraph(s, dag, Q, R);
    if (trace(5)) PVPAlloc_DumpGraph(f, g);
    PVPAlloc_ComputePriorities(g, Q);
    // Highest priority first: PVPAlloc_AssignColors goes through the objects in this order and
    // does not revise earlier choices.
    BAG_Sort(g->objects, [](void* a, void* b) {
        const int32_t x = static_cast<RegObject*>(a)->priority, y = static_cast<RegObject*>(b)->priority;
        return x > y ? -1 : x < y ? 1 : 0;
    });
    const int32_t ok = PVPAlloc_AssignColors(g, P, II);
    if (ok && map) {
        if (trace(5)) PVPAlloc_DumpGraph(f, g);
        if (opt_lopt_modulo_schedule_dump_pvp_statistics) PVPAlloc_LoopCounts.reg = PVPAlloc_CountUsedColors(g->objects);
        PVPAlloc_BuildRegAllocMap(map, g, P, R);
        if (trace(2)) PVPRegAllocMap_Dump(map);
        if (trace(1)) PVPAlloc_DumpRegAssignments(f, g, P, L, II);
    }
    // The map and the dumps read the objects and their colours, so the graph is deleted after
    // them.
    InterferenceGraph_Delete(g);
    if (ok) ++Successes;
    else ++Failures;
    return ok;
}

/* ---- graph ---- */

InterferenceGraph* PVPAlloc_BuildInterferenceGraph(Schedule* s, DAG* dag, int32_t Q, LoadRemovalInfoSet* R)
{
    // Goes through the scheduled nodes in time order to record the live ranges, then splits them
    // by stage and computes the conflicts. The graph returned is complete except for priorities
    // and colours.
    InterferenceGraph* g = InterferenceGraph_Create();
    BAG* nodes = BAG_Create(dag && dag->nodeCount > 0 ? dag->nodeCount : 10);
    int32_t minT = PVP_POS_INF, maxT = PVP_NEG_INF;
    // slotTime reads the entry positions of the nodes, so the rows are numbered before the sort
    // and the range recording make use of it.
    Modulo_NumberRowSlots(s);
    ScheduleNodeIterator it;
    Schedule_NodeIterator_Init(&it, s);
    for (DAGNode* n = Schedule_NodeIterator_Next(&it); n; n = Schedule_NodeIterator_Next(&it)) {
        BAG_Add(nodes, n);
        minT = std::min(minT, 8 * n->cycle);
        maxT = std::max(maxT, 8 * n->cycle);
    }
    // recordUse and recordDef keep just a current definition and a last use, which is correct for
    // nodes that come in ascending slot time.
    BAG_Sort(nodes, [](void* a, void* b) {
        const int32_t x = slotTime(static_cast<DAGNode*>(a)), y = slotTime(static_cast<DAGNode*>(b));
        return x < y ? -1 : x > y ? 1 : 0;
    });
    const int32_t II = Q / 8;
    for (int32_t i = 0; i < BAG_Size(nodes); ++i) {
        auto* N = static_cast<DAGNode*>(BAG_At(nodes, i));
        ILNode *A = nullptr, *B = nullptr;
        const char kind = classify(N->stmt, &A, &B, R);
        IL_VisitPreOrder(N->stmt, [&](ILNode* x) {
            if (IL_Kind(x) != IL_LIL_CONST) return;
            const int32_t tc = IL_TypeClass(x);
            // Constants of class 1 are passed over and those of class 5 are gathered once each,
            // compared by address; another class is an internal error.
            if (tc == 1) return;
            if (tc != 5) fail("unexpected type of const");
            void* k = IL_WordPtr<Csym>(x, LIL_WORD_CONST_CSYM);
            if (!BAG_Find(g->constants, k, [](void* a, void* e) { return a == e ? 1 : 0; })) BAG_Add(g->constants, k);
        });
        // Uses come before definitions, so that recordDef sees a node that reads and rewrites the
        // same value as its last use and lets the range run through it.
        for (int32_t u = 0; N->uses && u < BAG_Size(N->uses); ++u) {
            auto* U = static_cast<ILNode*>(BAG_At(N->uses, u));
            if (IL_TypeClass(U) != 5 || !objectOf(U)) continue;
            RegObject* O = regObjectFor(g, U, kind, A, B, N, R);
            int32_t d = 0;
            Swpl_LoadRemovalRepresentative(objectOf(U), R, &d, nullptr);
            recordUse(O, N, d, II);
        }
        for (int32_t u = 0; N->defs && u < BAG_Size(N->defs); ++u) {
            auto* D = static_cast<ILNode*>(BAG_At(N->defs, u));
            if (IL_TypeClass(D) != 5 || !objectOf(D)) continue;
            RegObject* O = regObjectFor(g, D, kind, A, B, N, R);
            // Just a definition of the representative itself starts a range. Definitions of other
            // variables it stands for are noted as targets by regObjectFor.
            if (Swpl_LoadRemovalRepresentative(objectOf(D), R, nullptr, nullptr) == objectOf(D))
                recordDef(O, N, Swpl_IsLoadRemovalTarget(D, R) != 0);
        }
    }
    for (int32_t i = 0; i < BAG_Size(g->objects); ++i) {
        RegObject* O = at(g->objects, i);
        closeRanges(O, Q);
        // An object whose ranges all start at minus infinity has no definition that begins one, so
        // its value comes from outside and does not slide. Such an object is global and stays out
        // of the colouring, as does one without ranges.
        bool global = true;
        for (int32_t k = 0; k < BAG_Size(O->ranges); ++k)
            if (static_cast<PVPLiveRange*>(BAG_At(O->ranges, k))->from != PVP_NEG_INF) global = false;
        if (global) O->flagsA |= RO_GLOBAL;
        else O->flagsA &= ~RO_GLOBAL;
    }
    BAG_Delete(nodes);
    // Constants join as global objects: they show up in the counts and the dump, but
    // PVPAlloc_IsEligible turns them down.
    for (int32_t i = 0; i < BAG_Size(g->constants); ++i) {
        RegObject* K = RegObject_Create(nullptr, BAG_At(g->constants, i), 1, 0);
        BAG_Add(g->objects, K);
    }
    if (opt_lopt_modulo_schedule_dump_pvp_statistics) PVPAlloc_LoopCounts.var = BAG_Size(g->objects);
    // Stages the schedule spans, counted from the cycles in half slots. With II = 2 the period is
    // 16, and cycles 0 to 5 give (40 - 0 + 16) / 16 = 3. An empty schedule counts as one stage.
    const int32_t stages = Q > 0 && maxT >= minT ? (maxT - minT + Q) / Q : 1;
    if (trace(5)) std::fprintf(Swpl_Dump(), "; Before Split Live Range: II=%d*%d*2=%d/stage_count=%d\n", II, 4, Q, stages);
    PVPAlloc_SplitLiveRanges(g, Q, stages);
    if (opt_lopt_modulo_schedule_dump_pvp_statistics) PVPAlloc_LoopCounts.splitVar = BAG_Size(g->objects);
    PVPAlloc_ComputeInterference(g, 0, Q);
    return g;
}

// Replaces each eligible object by its stage pieces; the others move over to the new list as they
// are. An eligible object without ranges has no pieces and so drops out.
void PVPAlloc_SplitLiveRanges(InterferenceGraph* g, int32_t Q, int32_t stages)
{
    BAG* list = BAG_Create(10);
    for (int32_t i = 0; i < BAG_Size(g->objects); ++i) {
        RegObject* O = at(g->objects, i);
        if (!PVPAlloc_IsEligible(O)) {
            BAG_Add(list, O);
            continue;
        }
        // The carried value is joined first, since this removes one range and lengthens another,
        // and the split works on the ranges that result.
        adjustCarriedRange(O, Q);
        BAG* pieces = BAG_Create(10);
        for (int32_t k = 0; k < BAG_Size(O->ranges); ++k)
            splitRange(O, *static_cast<PVPLiveRange*>(BAG_At(O->ranges, k)), pieces, Q, stages);
        // Each piece lists all its siblings, so colouring or clearing can start from whichever
        // piece comes first and still reach the whole value.
        for (int32_t a = 0; a < BAG_Size(pieces); ++a) {
            for (int32_t b = 0; b < BAG_Size(pieces); ++b)
                if (a != b) BAG_Add(at(pieces, a)->slideGroup, BAG_At(pieces, b));
            BAG_Add(list, BAG_At(pieces, a));
        }
        BAG_Delete(pieces);
    }
    // The originals are deleted once their pieces are made, while the ineligible objects live on
    // in the new list. The pieces hold their own references to the target sets, so those remain.
    for (int32_t i = 0; i < BAG_Size(g->objects); ++i)
        if (PVPAlloc_IsEligible(at(g->objects, i)) && at(g->objects, i)->stage < 0) RegObject_Delete(at(g->objects, i));
    BAG_Delete(g->objects);
    g->objects = list;
}

namespace {

/* The members live from a boundary of the period up to the next boundary
 * that any range has. */
struct InterferenceVector {
    // A place in the time table and not a cycle: 0 stands for minus infinity, and place 1 is the
    // lower bound of the period.
    int32_t time;
    BitVector* members;
};

const char* const kVectorLabel = "InterferenceVectorImplementation";
const char* const kTableLabel = "InterferenceVectorPtr[]";
const char* const kArrayLabel = "InterferenceVector[]";

// The numbers printed are interference indexes, which differ from the serial numbers shown as N in
// the colouring trace.
void dumpMembers(FILE* f, const BitVector* b)
{
    std::fputc('{', f);
    const char* separator = "";
    for (int32_t i = 0; i < b->bits; ++i)
        if (BitVector_Test(b, i)) {
            std::fprintf(f, "%sN%d", separator, i);
            separator = ", ";
        }
    std::fputc('}', f);
}

void dumpVector(FILE* f, const InterferenceVector* v)
{
    std::fprintf(f, "IV: cycle=%4d/", v->time);
    dumpMembers(f, v->members);
    std::fputc('\n', f);
}

} // namespace

/* Conflicts by a sweep over the distinct boundaries of the ranges: a vector
 * at every boundary holds the objects live from it to the next boundary,
 * and an object's conflicts are the union of the vectors it is in. */
void PVPAlloc_ComputeInterference(InterferenceGraph* g, int32_t lo, int32_t hi)
{
    // One place for each half slot from lo to hi, plus one at either end. With lo = 0 and hi = 16
    // that makes 19 places, of which 18 stands for plus infinity.
    const int32_t size = hi - lo + 3;
    const int32_t m = BAG_Size(g->objects) + 2;
    FILE* f = Swpl_Dump();
    if (trace(9))
        std::fprintf(f, "; Connect Interference Nodes: size=%d/node=%d/min=%d/max=%d\n", size, m, lo, hi);
    /* each range as the half-open stretch [a, b) of the period, -INF at 0
     * and +INF at the last place: ranges that only touch do not meet */
    auto stretch = [&](const PVPLiveRange* r, int32_t& a, int32_t& b) {
        // With lo = 0 and hi = 16, <9:14> becomes [10, 15), <-INF:6> becomes [0, 7) and <9:INF>
        // becomes [10, 18). Finite bounds outside the period are pulled to its borders.
        a = (r->from == PVP_NEG_INF ? 0 : std::max(r->from, lo - 1) - lo + 1);
        b = (r->to == PVP_POS_INF ? size - 1 : std::min(r->to, hi + 1) - lo + 1);
        if (a < 0 || a >= size) fail("0 <= from < size");
        if (b < 0 || b >= size) fail("to   < size");
    };
    auto range_of = [](const RegObject* O, int32_t k) { return static_cast<const PVPLiveRange*>(BAG_At(O->ranges, k)); };
    /* the time table: one slot per place of the period, a vector where a
     * range begins or ends */
    auto** table = static_cast<InterferenceVector**>(SwplMem_Alloc(size * (int32_t)sizeof(InterferenceVector*), kTableLabel));
    for (int32_t t = 0; t < size; ++t)
        table[t] = nullptr;
    BAG* vectors = BAG_Create(50);
    // Boundaries shared by several ranges get a single vector, so the number of vectors depends on
    // the distinct boundaries and not on the length of the period.
    auto enter = [&](int32_t t) {
        if (table[t])
            return;
        auto* v = static_cast<InterferenceVector*>(SwplMem_Alloc((int32_t)sizeof(InterferenceVector), kVectorLabel));
        v->time = t;
        v->members = BitVector_Create(m);
        table[t] = v;
        BAG_Add(vectors, v);
    };
    int32_t index = 0;
    std::vector<RegObject*> eligible;
    for (int32_t i = 0; i < BAG_Size(g->objects); ++i) {
        RegObject* O = at(g->objects, i);
        if (!PVPAlloc_IsEligible(O)) continue;
        if (trace(20)) std::fprintf(f, "; Node %d:\n", index);
        // Indexes are given out without gaps to the eligible objects and serve as bit numbers in
        // the vectors.
        O->interferenceIndex = index++;
        eligible.push_back(O);
        for (int32_t k = 0; k < BAG_Size(O->ranges); ++k) {
            int32_t a = 0, b = 0;
            stretch(range_of(O, k), a, b);
            if (trace(20)) {
                std::fprintf(f, "; ");
                dumpRange(f, range_of(O, k)->from, range_of(O, k)->to);
                std::fprintf(f, " -> <%d:%d>\n", a, b);
            }
            enter(a);
            enter(b);
        }
    }
    const int32_t count = BAG_Size(vectors);
    // No boundary means no range, hence no conflicts. The conflict vectors stay null in this case,
    // which canUse allows for.
    if (count == 0) {
        BAG_Delete(vectors);
        SwplMem_Free(table, kTableLabel);
        return;
    }
    /* the vectors in ascending time, the table pointing at their places */
    auto* array = static_cast<InterferenceVector**>(SwplMem_Alloc(count * (int32_t)sizeof(InterferenceVector*), kArrayLabel));
    std::vector<int32_t> place(size, -1);
    int32_t filled = 0;
    for (int32_t t = 0; t < size; ++t) {
        if (!table[t])
            continue;
        if (filled >= count) fail("iv_index < iv_count");
        if (table[t]->time >= size) fail("cycle < size for time_table");
        array[filled] = table[t];
        place[t] = filled++;
    }
    if (trace(20)) {
        std::fprintf(f, "; Time Table: {\n");
        for (int32_t t = 0; t < size; ++t)
            if (table[t]) {
                std::fprintf(f, ";  %3d: %08x -> ", t, (unsigned)place[t]);
                dumpVector(f, array[place[t]]);
            }
        std::fprintf(f, "; }\n; Bit Vector Create: <<\n");
    }
    for (RegObject* O : eligible) {
        const int32_t n = O->interferenceIndex;
        if (trace(20)) std::fprintf(f, ";   Node %02d: {\n", n);
        for (int32_t k = 0; k < BAG_Size(O->ranges); ++k) {
            int32_t a = 0, b = 0;
            stretch(range_of(O, k), a, b);
            const int32_t p = place[a], q = place[b];
            if (p < 0) fail("iv_from == NULL");
            if (q < 0) fail("iv_to == NULL");
            if (trace(20))
                std::fprintf(f, ";     <%d:%d> -> <%d.%08x:%d.%08x>\n", a, b, array[p]->time, (unsigned)p, array[q]->time,
                             (unsigned)q);
            // The vector at the end boundary is left out. Take [10, 15) and [12, 18): the first is
            // in the vectors at 10 and 12, the second in those at 12 and 15, and they meet at 12.
            // A range starting at 15 would not meet the first.
            for (int32_t v = p; v < q; ++v) {
                BitVector_Set(array[v]->members, n);
                if (trace(20)) {
                    std::fprintf(f, ";     ");
                    dumpVector(f, array[v]);
                }
            }
            if (trace(20)) std::fprintf(f, ";   }\n");
        }
    }
    if (trace(20)) std::fprintf(f, "; >>\n; Calc. conflict set: <<\n");
    BitVector* c = BitVector_Create(m);
    for (RegObject* O : eligible) {
        const int32_t n = O->interferenceIndex;
        BitVector_Clear(c);
        for (int32_t v = 0; v < count; ++v) {
            if (!BitVector_Test(array[v]->members, n))
                continue;
            BitVector_Or(c, c, array[v]->members);
            if (trace(20)) {
                std::fprintf(f, ";     Conflicts: ");
                dumpMembers(f, c);
                std::fputc('\n', f);
            }
        }
        // The union contains the object itself, since it is in the vectors that were joined; it
        // must not conflict with itself.
        BitVector_Reset(c, n);
        const int32_t found = BitVector_Count(c);
        O->conflicts = Vector_Create(found > 0 ? found : 1);
        O->degree = 0;
        // Membership in a common vector holds for both objects, so the conflicts come out the same
        // from either side, as canUse requires.
        for (RegObject* X : eligible) {
            if (trace(30)) std::fprintf(f, ";    N%02d-N%02d\n", n, X->interferenceIndex);
            if (BitVector_Test(c, X->interferenceIndex))
                Vector_Put(O->conflicts, O->degree++, X);
        }
    }
    BitVector_Delete(c);
    if (trace(20)) std::fprintf(f, "; >>\n");
    // The table and the array point to the same vectors, so these are freed through the array and
    // the table is released as a mere list.
    for (int32_t v = 0; v < count; ++v) {
        BitVector_Delete(array[v]->members);
        SwplMem_Free(array[v], kVectorLabel);
    }
    SwplMem_Free(array, kArrayLabel);
    SwplMem_Free(table, kTableLabel);
    BAG_Delete(vectors);
}

// Needs the degrees from PVPAlloc_ComputeInterference and must run before the sort in
// PVPAlloc_AllocateRegisters.
void PVPAlloc_ComputePriorities(InterferenceGraph* g, int32_t Q)
{
    for (int32_t i = 0; i < BAG_Size(g->objects); ++i) {
        RegObject* O = at(g->objects, i);
        int32_t gsize = BAG_Size(O->slideGroup), k = 0;
        for (int32_t c = 0; c < BAG_Size(O->constraints); ++c) {
            auto* C = static_cast<RegConstraint*>(BAG_At(O->constraints, c));
            Object *va = objectOf(C->a), *vb = objectOf(C->b);
            for (int32_t x = 0; x < BAG_Size(g->objects); ++x) {
                Object* v = at(g->objects, x)->variable;
                if (v != O->variable && (v == va || v == vb)) gsize += BAG_Size(O->slideGroup);
            }
            const int32_t cs = Q > 0 ? C->slotTime / Q + 1 : 1;
            if (O->stage == cs) k += C->kind == '=' ? 1 : 5;
        }
        // Pieces bound by constraints and those in large groups are hardest to place and come
        // first; then the earlier stage and a higher degree decide. With gsize 2, k 5, stage 1 and
        // degree 3: 2 + 2 * 525 = 1052, 1052 * 100 - 1 = 105199, and 105199 * 100 + 3 = 10519903.
        // Constants lose 5000000, which puts them behind.
        O->priority = ((gsize + 2 * (5 * k + 500)) * 100 - O->stage) * 100 - (O->constant ? 5000000 : 0) + O->degree;
    }
}

int32_t PVPAlloc_AssignColorGroup(RegObject* O, int32_t c, int32_t P, RegObject* partner)
{
    return PVPAlloc_AssignColorGroup(O, c, P, partner, nullptr);
}

// Colours a piece and its slide group, or none of them. A group member one stage later gets the
// colour lower by the pitch, wrapped into the window: c = 2 with P = 4 gives -2, which becomes 94
// for N = 96. The whole group must be uncoloured on entry.
int32_t PVPAlloc_AssignColorGroup(RegObject* O, int32_t c, int32_t P, RegObject* partner, BAG* collector)
{
    if (O->color != -1) fail("color already assigned");
    if (!canUse(O, c, partner)) return 0;
    const int32_t N = slideRegisters();
    // The colour is set before the members are tested, so a member that conflicts with O itself is
    // checked against it as well.
    O->color = c;
    for (int32_t i = 0; i < BAG_Size(O->slideGroup); ++i) {
        RegObject* M = at(O->slideGroup, i);
        int32_t cm = c - (M->stage - O->stage) * P;
        while (cm < 0) cm += N;
        cm %= N;
        if (M->color != -1) fail("color already assigned");
        if (!canUse(M, cm, partner)) {
            clearGroup(O);
            return 0;
        }
        M->color = cm;
    }
    // The collector gathers the pieces coloured, each once, so that a trial can be counted and
    // taken back.
    if (collector) {
        auto add = [&](RegObject* x) {
            for (int32_t i = 0; i < BAG_Size(collector); ++i)
                if (BAG_At(collector, i) == x) return;
            BAG_Add(collector, x);
        };
        add(O);
        for (int32_t i = 0; i < BAG_Size(O->slideGroup); ++i) add(at(O->slideGroup, i));
    }
    return 1;
}

namespace {

/* Colour c for O and, through its constraints, the partners in their stages;
 * the objects coloured go into the collector. */
bool tryStrictly(RegObject* O, int32_t c, int32_t P, int32_t II, BAG* objects, BAG* collector)
{
    FILE* f = Swpl_Dump();
    if (trace(9)) {
        std::fprintf(f, "; try strictly: N%d/", O->serial);
        dumpVariable(f, O->variable);
        std::fprintf(f, "/[%d]\n", c);
    }
    // Here parity is a condition: a colour of the wrong parity is refused before anything is
    // assigned, unlike in assignColor, where the scan may fall back on the other parity.
    for (int32_t i = 0; i < BAG_Size(O->constraints); ++i) {
        auto* C = static_cast<RegConstraint*>(BAG_At(O->constraints, i));
        if ((C->kind == 'E' && (c & 1)) || (C->kind == 'O' && !(c & 1))) return false;
    }
    if (!PVPAlloc_AssignColorGroup(O, c, P, nullptr, collector)) return false;
    if (II <= 0) return true;
    for (int32_t i = 0; i < BAG_Size(O->constraints); ++i) {
        auto* C = static_cast<RegConstraint*>(BAG_At(O->constraints, i));
        const int32_t cs = C->slotTime / (4 * II);
        Object* pv = partnerVariable(C, O);
        // The partner must match the piece that is live where the constraint's node stands, which
        // may be a group member in another stage with its own colour.
        RegObject* holder = O->stage == cs ? O : nullptr;
        for (int32_t k = 0; !holder && k < BAG_Size(O->slideGroup); ++k)
            if (at(O->slideGroup, k)->stage == cs) holder = at(O->slideGroup, k);
        if (!holder) return true;
        RegObject* X = nullptr;
        for (int32_t k = 0; !X && k < BAG_Size(objects); ++k) {
            RegObject* y = at(objects, k);
            if (y->color == -1 && y->stage == cs && y->variable == pv && PVPAlloc_IsEligible(y)) X = y;
        }
        if (!X || holder->color < 0) continue;
        // The partner gets the same colour for '=', the one above an even half or the one below an
        // odd half. Its result is not checked: a partner that fails just leaves the collector
        // smaller, which makes the trial score less. The recursion ends because it takes
        // uncoloured pieces alone.
        if (C->kind == '=') tryStrictly(X, holder->color, P, II, objects, collector);
        else if (C->kind == 'E' && !(holder->color & 1)) tryStrictly(X, holder->color + 1, P, II, objects, collector);
        else if (C->kind == 'O' && (holder->color & 1)) tryStrictly(X, holder->color - 1, P, II, objects, collector);
    }
    return true;
}

void dumpCollected(FILE* f, BAG* collector)
{
    for (int32_t i = 0; i < BAG_Size(collector); ++i) {
        RegObject* x = at(collector, i);
        std::fprintf(f, "%sN%d/", i ? ", " : "", x->serial);
        dumpVariable(f, x->variable);
        std::fprintf(f, "[%d]", x->color);
    }
}

} // namespace

// Tries the colours one after another and keeps the one with which the most pieces, O's group and
// partners together, can be coloured. Returns 0 with the best choice in place, or 2 with all the
// trial colours removed.
int32_t PVPAlloc_AssignColorsStrictly(RegObject* O, int32_t P, int32_t II, BAG* objects)
{
    FILE* f = Swpl_Dump();
    const int32_t N = slideRegisters();
    BAG* collector = BAG_Create(10);
    int32_t best = -1, bestColor = 0;
    const bool down = opt_lopt_modulo_schedule_assign_colors_downward != 0;
    /* the last colour of the direction is never tried */
    for (int32_t i = 0; i < N - 1; ++i) {
        const int32_t c = down ? N - 1 - i : i;
        if (tryStrictly(O, c, P, II, objects, collector)) {
            const int32_t count = BAG_Size(collector);
            // A strict comparison, so among equal counts the colour met first in the search
            // direction wins.
            if (count > best) {
                best = count;
                bestColor = c;
            }
            if (trace(3)) {
                std::fprintf(f, "; strict assign N%d/C=%d/", O->serial, c);
                dumpVariable(f, O->variable);
                std::fprintf(f, "/#=%d: {", count);
                dumpCollected(f, collector);
                std::fprintf(f, "}\n");
            }
        }
        // Each trial must start from the same state, so the pieces it coloured are reset before
        // the next one. The collector holds all of them, partners included.
        for (int32_t k = 0; k < BAG_Size(collector); ++k) at(collector, k)->color = -1;
        BAG_Clear(collector);
    }
    if (best > 0) {
        if (trace(3)) {
            std::fprintf(f, "; Color selected strictly: N%d/C=%d/#=%d/", O->serial, bestColor, best);
            dumpVariable(f, O->variable);
            std::fprintf(f, "\n");
        }
        // The winning trial was undone like the others, so it is carried out once more, from the
        // same state and with an emptied collector.
        if (tryStrictly(O, bestColor, P, II, objects, collector)) {
            BAG_Delete(collector);
            return 0;
        }
        for (int32_t k = 0; k < BAG_Size(collector); ++k) at(collector, k)->color = -1;
    }
    BAG_Delete(collector);
    return 2;
}

// With an interval of 0 the stage of a constraint cannot be worked out, so colours are not passed
// on to partners.
int32_t PVPAlloc_AssignColors(InterferenceGraph* g, int32_t P) { return PVPAlloc_AssignColors(g, P, 0); }

// Colours the objects in list order, which the caller has sorted by priority. Pieces that got
// their colour with a group or a partner are skipped. The first object that cannot be placed ends
// the allocation with 0; there is no going back over earlier choices.
int32_t PVPAlloc_AssignColors(InterferenceGraph* g, int32_t P, int32_t II)
{
    FILE* f = Swpl_Dump();
    if (trace(1)) std::fprintf(f, "; Slide Pitch = %d\n", P);
    for (int32_t i = 0; i < BAG_Size(g->objects); ++i) at(g->objects, i)->color = -1;
    for (int32_t i = 0; i < BAG_Size(g->objects); ++i) {
        RegObject* O = at(g->objects, i);
        if (O->color != -1 || !PVPAlloc_IsEligible(O)) continue;
        // The strict search is a first try; if it fails, assignColor gets its turn, with parity as
        // a mere preference.
        if (opt_lopt_modulo_schedule_assign_colors_strictly && PVPAlloc_AssignColorsStrictly(O, P, II, g->objects) == 0)
            continue;
        if (assignColor(O, P, II, g->objects) != 0) {
            if (trace(1)) std::fprintf(f, "; PVP Reg Alloc: %s/ pitch = %d\n", "No Slide", P);
            return 0;
        }
        /* the objects its constraints tie it to come next */
        for (int32_t c = 0; c < BAG_Size(O->constraints); ++c) {
            auto* C = static_cast<RegConstraint*>(BAG_At(O->constraints, c));
            for (int32_t k = 0; k < BAG_Size(g->objects); ++k) {
                RegObject* X = at(g->objects, k);
                if (X->color != -1 || !PVPAlloc_IsEligible(X)) continue;
                if (X->variable != objectOf(C->a) && X->variable != objectOf(C->b)) continue;
                if (assignColor(X, P, II, g->objects) != 0) {
                    if (trace(1)) std::fprintf(f, "; PVP Reg Alloc: %s/ pitch = %d\n", "No Slide", P);
                    return 0;
                }
            }
        }
    }
    if (trace(1)) std::fprintf(f, "; PVP Reg Alloc: OK\n");
    return 1;
}

// Counts distinct colours, not pieces: three pieces sharing a colour add 1. It may be called after
// a successful colouring, as an eligible object without a colour is an internal error. The lower
// colours of a multi-register piece are not included.
int32_t PVPAlloc_CountUsedColors(BAG* objects)
{
    const int32_t N = slideRegisters();
    std::vector<int32_t> used((size_t)(N > 0 ? N : 1), 0);
    for (int32_t i = 0; i < BAG_Size(objects); ++i) {
        RegObject* O = at(objects, i);
        if (!PVPAlloc_IsEligible(O)) continue;
        if (O->color < 0 || O->color >= N) fail("illegal color");
        ++used[(size_t)O->color];
    }
    return (int32_t)std::count_if(used.begin(), used.end(), [](int32_t n) { return n > 0; });
}

void PVPAlloc_DumpGraph(FILE* f, InterferenceGraph* g)
{
    std::fprintf(f, "; IGraph: << \n;  Float Objects: {\n");
    for (int32_t i = 0; i < BAG_Size(g->objects); ++i) {
        RegObject* O = at(g->objects, i);
        std::fprintf(f, ";    RegObject-%02d/", O->serial);
        if (O->variable) dumpVariable(f, O->variable);
        else if (O->constant) std::fputs("const", f);
        else fail("no object/dict");
        std::fprintf(f, ": <<\n;      Live Ranges: {");
        dumpRanges(f, O);
        std::fprintf(f, "}\n;      Priority: %d/ Degree: %d\n;      Stage: %d/ Color: ", O->priority, O->degree, O->stage);
        if (O->color < 0) std::fputs("UNDEF", f);
        else std::fprintf(f, "%d", O->color);
        std::fprintf(f, "\n;    >>\n");
    }
    std::fprintf(f, ";  }\n; >>\n");
}

// Draws the window as a table with one column per colour. The three lines at the top give the
// hundreds, tens and units of the colour number, read downward.
void PVPAlloc_DumpRegAssignments(FILE* f, InterferenceGraph* g, int32_t P, int32_t L, int32_t II)
{
    const int32_t N = slideRegisters();
    if (N <= 0) return;
    std::fprintf(f, "; Reg Assignments/pitch=%d/latency=%d/ii=%d: <<\n", P, L, II);
    std::fprintf(f, "; ");
    for (int32_t c = 0; c < N; ++c) c < 100 ? std::fputc(' ', f) : std::fprintf(f, "%d", (c / 100) % 10);
    std::fprintf(f, "\n; ");
    for (int32_t c = 0; c < N; ++c) c < 10 ? std::fputc(' ', f) : std::fprintf(f, "%d", (c / 10) % 10);
    std::fprintf(f, "\n; ");
    for (int32_t c = 0; c < N; ++c) std::fprintf(f, "%d", c % 10);
    std::fprintf(f, "\n");
    std::vector<int32_t> uses((size_t)N, 0);
    std::vector<Object*> listed;
    std::vector<char> row((size_t)N);
    for (int32_t i = 0; i < BAG_Size(g->objects); ++i) {
        RegObject* O = at(g->objects, i);
        // One row per variable is enough, since marking a piece also marks its slide group.
        if (std::find(listed.begin(), listed.end(), O->variable) != listed.end()) continue;
        listed.push_back(O->variable);
        if (O->color < 0) continue;
        /* an unmarked colour prints as a blank, so that the table stays text */
        std::fill(row.begin(), row.end(), ' ');
        auto mark = [&](RegObject* x) {
            if (x->color < 0) fail("no color assigned");
            // A star is a colour used by a node in its stage, a dot one that is merely held. A
            // dash marks the lower colours of a multi-register piece, which wrap around: colour 1
            // with 3 registers also marks 0 and, for N = 96, 95.
            row[(size_t)(x->color % N)] = x->usedInStage ? '*' : '.';
            ++uses[(size_t)(x->color % N)];
            const int32_t n = regsPerIteration(x);
            for (int32_t k = 1; n > 1 && k < n; ++k) {
                const int32_t c = ((x->color - k) % N + N) % N;
                row[(size_t)c] = '-';
                ++uses[(size_t)c];
            }
        };
        mark(O);
        for (int32_t k = 0; k < BAG_Size(O->slideGroup); ++k) mark(at(O->slideGroup, k));
        std::fprintf(f, "; ");
        for (char ch : row) std::fputc(ch, f);
        std::fprintf(f, " : ");
        dumpVariable(f, O->variable);
        std::fprintf(f, "\n");
    }
    std::fprintf(f, "; ");
    // The last 32 columns carry a different sign because canUse restricts them. The line below
    // gives the number of marks per colour, with a plus for ten or more.
    for (int32_t c = 0; c < N; ++c) std::fputc(c >= N - 32 ? '#' : '-', f);
    std::fprintf(f, "\n; ");
    int32_t used = 0;
    for (int32_t c = 0; c < N; ++c) {
        if (uses[(size_t)c] < 10) std::fprintf(f, "%d", uses[(size_t)c]);
        else std::fputc('+', f);
        if (uses[(size_t)c] > 0) ++used;
    }
    std::fprintf(f, "\n; %f%% colors used.\n; >>\n", used * 100.0 / N);
}

/* ---- statistics ---- */

void PVPAlloc_InitStatistics(void)
{
    Successes = Failures = 0;
    for (Triple& t : Totals) resetTriple(t);
}

// Clears just the five partition counts and leaves the other totals and the success counters
// running.
void PVPAlloc_ResetPartitionStatistics(void)
{
    for (int32_t i = 5; i < 10; ++i) resetTriple(Totals[i]);
}

// Adds the current contents of PVPAlloc_LoopCounts, so it should run once per loop, after its
// allocation; a second call would count the same loop twice.
void PVPAlloc_AccumulateStatistics(void)
{
    for (int32_t i = 0; i < 10; ++i) {
        const int32_t v = *countSlot(PVPAlloc_LoopCounts, i);
        Totals[i].min = std::min(Totals[i].min, v);
        Totals[i].max = std::max(Totals[i].max, v);
        Totals[i].sum += v;
    }
}

void PVPAlloc_DumpInfo(FILE* f)
{
    const PVPAllocCounts& c = PVPAlloc_LoopCounts;
    std::fprintf(f, "PVPAlloc Info: <<\n");
    std::fprintf(f, "  var: %d/ split var: %d/ reg: %d\n", c.var, c.splitVar, c.reg);
    std::fprintf(f, "  pitch: %d/ latency: %d\n", c.pitch, c.latency);
    std::fprintf(f, "  partition: [QLD %d/ QST %d/ MPYXXX %d/ FSEL %d/ PSEL %d]\n", c.qld, c.qst, c.mpy, c.fsel, c.psel);
    std::fprintf(f, ">>\n");
}

void PVPAlloc_DumpStatistics(FILE* f)
{
    std::fprintf(f, "PVPAlloc Statistics: <<\n");
    std::fprintf(f, "  success: %3d/ fail: %3d\n", Successes, Failures);
    // The averages divide by the number of successes, so the table is left out when there are
    // none.
    if (Successes > 0) {
        static const char* const labels[10] = {"  var:       ", "  split var: ", "  reg:       ", "  pitch:     ",
                                               "  latency:   ", "    QLD:     ", "    QST:     ", "    MPYXXX:  ",
                                               "    FSEL:    ", "    PSEL:    "};
        for (int32_t i = 0; i < 10; ++i) {
            if (i == 5) std::fprintf(f, "  partition: <<\n");
            std::fprintf(f, "%s[%3d - %6.2f - %3d]\n", labels[i], Totals[i].min, (double)Totals[i].sum / Successes,
                         Totals[i].max);
        }
        std::fprintf(f, "  >>\n");
    }
    std::fprintf(f, ">>\n");
}
