/*
 * Bound-variable register sharing.  When a variable is assigned from another
 * (or to it), giving both one register turns the copy into a move of a
 * register onto itself, which later passes delete.  Before a variable scans
 * its order list it tries each bound partner: the partner's register when the
 * partner is settled and the register is free over the variable's range less
 * the copy points, or else a register free for both, given to the partner at
 * the same time.  Ranges may overlap where both values are only read and
 * neither is reloaded: they hold the same value there.
 */
#include "KXLOPT/ALLOC/physical_alloc.h"

#include <algorithm>

#include <initializer_list>

#include "ANALYZE/CFLOW/loop.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "MD/md_cpu.h"
#include "Option/kx_option.h"

namespace {

enum : uint32_t { RA_VA_SHARED_REGISTER = 0x20000 };
/* The flag word of a bound entry (its kind): 1 a plain copy, 2 an expression
 * assignment, whose points are held to the strict rules; 4 the two were given
 * one register. */
enum : int32_t { RA_BOUND_SIMPLE_ASSIGN = 1, RA_BOUND_STRICT_POINTS = 2, RA_BOUND_SHARED = 4 };

bool liveAt(const RA_VarLayer* lv, int32_t p)
{
    return lv && lv->live_bits && p >= 0 && RA_LiveSetContains(lv->live_bits, (uint32_t)p);
}

/* Keeps the points of the set at which live holds too, a word at a time
 * (the bits of live past its size are clear, and the words past its end
 * hold none). */
void keepLivePoints(BitSet* set, const RA_LiveSet* live)
{
    const uint32_t words = BitSet_WordCount(set);
    for (uint32_t w = 0; w < words; ++w)
        set[1 + w] &= RA_LiveSetWord(live, w);
}

/* Adds the points of source that fall within the target's size, a word at
 * a time. */
void addPointsWithin(BitSet* target, const RA_LiveSet* source)
{
    const uint32_t size = BitSet_Size(target);
    const uint32_t words = std::min(BitSet_WordCount(target), source->first_word + source->word_count);
    for (uint32_t w = source->first_word; w < words; ++w) {
        uint32_t bits = source->words[w - source->first_word];
        if (w * 32 + 32 > size)
            bits &= (1u << (size - w * 32)) - 1u;
        target[1 + w] |= bits;
    }
}

bool inInnermostLoop(const RA_Variable& v)
{
    for (const RA_RangeList* s = v.ranges; s; s = s->next) {
        const BBlock* b = RA_BBlockTable[s->block_no].block;
        const Loop* l = b && b->Ext ? b->Ext->BelongingLoop : nullptr;
        if (l && (l->LoopFlags & LOOP_IS_INNER_MOST_LOOP))
            return true;
    }
    return false;
}

bool restrictive(uint32_t mask) { return mask != RA_DSP_ANY && mask != 0; }

bool conflictsIn(const RA_VarLayer* lv, const BitSet* overlap, int32_t pair_class)
{
    for (const RA_Reference* r = lv ? lv->first_ref : nullptr; r; r = r->next_of_var) {
        const bool in = (uint32_t)r->ppoint_no < BitSet_Size(overlap) && BitSet_Contains(overlap, (uint32_t)r->ppoint_no);
        if ((in && raRefIsDef(r)) || (in && raRefHas(r, RA_ATTR_LOAD)) ||
            (in && raRefHas(r, RA_ATTR_RESTORE) && pair_class == RA_CLASS_CALLER) || raRefHas(r, 0x400))
            return true;
        if (r == lv->last_ref)
            break;
    }
    return false;
}

bool boundOverlapConflicts(const BitSet* overlap, int32_t v, int32_t w, int32_t pair_class)
{
    for (int32_t x : {v, w}) {
        if (conflictsIn(RA_VariableTable[x].current_layer(), overlap, pair_class))
            return true;
        for (const auto* e = (const RA_BoundVar*)RA_VariableTable[x].bound_vars; e; e = e->next)
            if ((e->kind & RA_BOUND_SHARED) &&
                conflictsIn(RA_VariableTable[e->other].current_layer(), overlap, pair_class))
                return true;
    }
    return false;
}

void markBoundShared(RA_BoundVar* entry, int32_t w, int32_t v)
{
    entry->kind |= RA_BOUND_SHARED;
    for (auto* e = (RA_BoundVar*)RA_VariableTable[w].bound_vars; e; e = e->next)
        if (e->other == v) {
            e->kind |= RA_BOUND_SHARED;
            break;
        }
}

bool givePartnerRegister(int32_t w, int32_t reg_no, uint16_t kind, int32_t pair_class, RA_VarLayer* rw)
{
    (void)w;
    if (!isRegisterFree(reg_no, kind, pair_class, rw->live_bits))
        return false;
    rw->reg_no = reg_no;
    rw->reg_type = kind;
    rw->var_attr |= RA_VA_DECIDED;
    occupyRegister(rw->live_bits, reg_no, kind);
    RA_MarkRegisterUsed(reg_no, kind);
    return true;
}

int32_t choosePairRegister(int32_t v, RA_VarLayer* rv, int32_t w, RA_VarLayer* rw, int32_t pair_class,
                           bool more_entries, uint16_t* kind_out)
{
    const RA_Variable& vv = RA_VariableTable[v];
    const RA_Variable& wv = RA_VariableTable[w];
    BitSet* both = RA_ScratchSet(1);
    BitSet_Clear(both);
    for (const RA_LiveSet* s : {(const RA_LiveSet*)rv->live_bits, (const RA_LiveSet*)rw->live_bits})
        if (s)
            addPointsWithin(both, s);
    int32_t type = raVarType(vv);
    if (type == 1 && !MD_CpuHasFpu()) type = 0;
    int32_t length = 0;
    auto given = [&](int32_t r, uint16_t kind) {
        return isRegisterFree(r, kind, pair_class, rv->live_bits) && givePartnerRegister(w, r, kind, pair_class, rw);
    };
    /* a register the partner is asked for where it is defined or read (a
     * parameter's, a result's) serves both, so the copy between them goes
     * however the pair's other registers fall */
    if (opt_lopt_allocate_required_reg_for_bound_variables) {
        const RA_PreferredReg* previous = nullptr;
        for (const RA_PreferredReg* e = rw->preferred; e; previous = e, e = e->next) {
            const uint16_t kind = (uint16_t)(e->type_and_weight & 0xFFFFu);
            if (previous && previous->reg_no == e->reg_no && (previous->type_and_weight & 0xFFFFu) == kind)
                continue;
            if (e->reg_no == -1 || !RA_RegFitsMask(e->reg_no, vv.dsp_mask))
                continue;
            const int32_t save = RA_SaveClassOf(e->reg_no, kind);
            if ((save & 0x01) || !(save & pair_class))
                continue;
            if (kind == RA_KIND_GENERAL) {
                if (opt_lopt_allocate_caller_reg_across_runtime_call && e->reg_no == 1 &&
                    (vv.VarAttr & RA_VA_RUNTIME_CALL))
                    continue;
                if (given(e->reg_no, kind)) {
                    *kind_out = kind;
                    return e->reg_no;
                }
            } else if (isRegisterFree(e->reg_no, kind, pair_class, both)) {
                *kind_out = kind;
                return e->reg_no;
            }
        }
        /* a floating or DSP pair that finds none leaves the choice to its
         * later partners; a general pair goes on with the scan, which gives
         * both their register at once: refused here, the variable took a
         * register of its own at a later partner and its first partner
         * another (fib's argument and result both moved) */
        if (more_entries && type != 0)
            return -1;
    }
    switch (type) {
    case 0: {
        /* as the plain scan: first the registers no other variable still
         * waiting for one arrives in or leaves in over either range */
        const int32_t* list = RA_RegisterOrder(0, &length);
        for (bool spare : {true, false}) {
            if (!spare && RA_WaitsForCalleeEntry(vv, pair_class))
                return -1;
            for (int32_t i = 0; i < length; ++i)
                if (RA_RegFitsMask(list[i], vv.dsp_mask) && RA_RegFitsMask(list[i], wv.dsp_mask) &&
                    !(spare && (RA_PromisedToOther(list[i], vv, rv->live_bits) ||
                                RA_PromisedToOther(list[i], wv, rw->live_bits))) &&
                    given(list[i], RA_KIND_GENERAL)) {
                    *kind_out = RA_KIND_GENERAL;
                    return list[i];
                }
        }
        return -1;
    }
    case 1: {
        const int32_t* list = RA_RegisterOrder(1, &length);
        for (int32_t i = 0; i < length; ++i)
            for (uint16_t half : {RA_KIND_FIRST_HALF, RA_KIND_SECOND_HALF})
                if (isRegisterFree(list[i], half, pair_class, both)) {
                    *kind_out = half;
                    return list[i];
                }
        return -1;
    }
    case 2: {
        const int32_t* list = RA_RegisterOrder(1, &length);
        for (int32_t i = 0; i < length; ++i)
            if (isRegisterFree(list[i], RA_KIND_DOUBLE, pair_class, both)) {
                *kind_out = RA_KIND_DOUBLE;
                return list[i];
            }
        return -1;
    }
    case 3:
        *kind_out = RA_KIND_GENERAL;
        return given(17, RA_KIND_GENERAL) ? 17 : -1;
    case 6: case 7: case 8: {
        const uint16_t kind = type == 6 ? RA_KIND_DSP_DATA : RA_KIND_DSP_ACCUM;
        const int32_t* list = RA_RegisterOrder(3, &length);
        for (int32_t i = 0; i < length; ++i)
            if (RA_RegFitsMask(list[i], vv.dsp_mask) && RA_RegFitsMask(list[i], wv.dsp_mask) && given(list[i], kind)) {
                *kind_out = kind;
                return list[i];
            }
        return -1;
    }
    default:
        return -1;
    }
}

/* The copy meets the two ranges only at its point: one ends in a plain use
 * where the other starts with its only reference, a plain definition. */
bool touchOnlyAtCopy(const RA_VarLayer* a, const RA_VarLayer* b)
{
    return a->last_ref && b->first_ref && raRefKind(a->last_ref) == RA_REF_USE &&
           a->last_ref->ppoint_no == b->first_ref->ppoint_no && b->first_ref == b->last_ref &&
           raRefKind(b->first_ref) == RA_REF_DEF;
}

/* A copy that narrows its source (a short taken from an int, an unsigned
 * short from a signed one), or whose definition is extended in place, leaves
 * in the register a value other than the source's: the two may share it only
 * where the source is dead after the copy. */
bool narrowsLiveSource(const RA_PPoint& point, int32_t p, int32_t v, const RA_VarLayer* rv, int32_t w,
                       const RA_VarLayer* rw)
{
    for (const RA_Reference* r = point.first_ref; r; r = r->next_at_point) {
        if ((r->var_no != v && r->var_no != w) || !(raRefKind(r) & 4u))
            continue;
        const int32_t other = r->var_no == v ? w : v;
        const RA_Variable& dest = RA_VariableTable[r->var_no];
        const RA_Variable& source = RA_VariableTable[other];
        const uint32_t dest_class = extensionClassOf(dest);
        const bool narrows = raRefHas(r, RA_ATTR_EXTEND) || dest.ByteSize < source.ByteSize ||
                             ((dest_class & 0x33u) && dest_class != extensionClassOf(source));
        if (narrows && liveAt(other == v ? rv : rw, p + 1))
            return true;
    }
    return false;
}

} // namespace

int32_t pairRegClass(int32_t v, int32_t w)
{
    auto floor = [](double p) { return p < -2.1 ? -2.1 : p; };
    const RA_Variable& a = RA_VariableTable[v];
    const RA_Variable& b = RA_VariableTable[w];
    const double a_callee = floor(a.callee_profit), a_caller = floor(a.caller_profit);
    const double b_callee = floor(b.callee_profit), b_caller = floor(b.caller_profit);
    const bool a_inner = inInnermostLoop(a), b_inner = inInnermostLoop(b);
    if (a_inner && !b_inner)
        return a_callee < a_caller ? RA_CLASS_CALLER : RA_CLASS_CALLEE;
    if (b_inner && !a_inner)
        return b_callee < b_caller ? RA_CLASS_CALLER : RA_CLASS_CALLEE;
    return a_callee + b_callee <= a_caller + b_caller ? RA_CLASS_CALLER : RA_CLASS_CALLEE;
}

int32_t shareBoundRegister(int32_t v, int32_t, int32_t reg_class, uint16_t* kind_out)
{
    RA_Variable& vv = RA_VariableTable[v];
    RA_VarLayer* rv = vv.current_layer();
    if (!rv || !rv->live_bits)
        return -1;
    for (auto* e = (RA_BoundVar*)vv.bound_vars; e; e = e->next) {
        bool any_point = false;
        for (const RA_PointCell* p = e->points; p; p = p->next)
            any_point |= p->ppoint != -1;
        if (!any_point || e->other < 0 || e->other > RA_VariableTable.last)
            continue;
        const int32_t w = e->other;
        RA_Variable& wv = RA_VariableTable[w];
        RA_VarLayer* rw = wv.current_layer();
        if (!rw || (wv.type_and_kind & RA_KW_NOT_ALLOCATED) || (wv.VarAttr & RA_VA_NO_REGISTER) || wv.pair_vars)
            continue;
        const bool decided = (rw->var_attr & RA_VA_DECIDED) != 0;
        int32_t pair_class = reg_class;
        if (!decided) {
            pair_class = pairRegClass(v, w);
            if (opt_lopt_give_priority_each_callee_profit && pair_class == RA_CLASS_CALLER &&
                (vv.caller_profit < vv.callee_profit || wv.caller_profit < wv.callee_profit))
                continue;
        }
        if ((e->kind & RA_BOUND_STRICT_POINTS) && ((vv.VarAttr | wv.VarAttr) & RA_VA_SHARED_REGISTER))
            continue;
        if (decided) {
            if (rw->reg_no == -1)
                continue;
            if (!restrictive(wv.dsp_mask) && !(RA_SaveClassOf(rw->reg_no, rw->reg_type) & pair_class))
                continue;
            if (!RA_RegFitsMask(rw->reg_no, vv.dsp_mask))
                continue;
            if (opt_lopt_allocate_caller_reg_across_runtime_call && rw->reg_no == 1 && (vv.VarAttr & RA_VA_RUNTIME_CALL))
                continue;
        }
        BitSet* work = RA_ScratchSet(0);
        RA_LiveSetAssignTo(work, rv->live_bits);
        bool failed = false;
        for (const RA_PointCell* p = e->points; p && !failed; p = p->next) {
            if (p->ppoint == -1)
                continue;
            if ((uint32_t)p->ppoint < BitSet_Size(work))
                BitSet_Remove(work, (uint32_t)p->ppoint);
            failed = narrowsLiveSource(RA_LayerTable[rv->layer_no].ppoints[p->ppoint], p->ppoint, v, rv, w, rw);
            if (failed)
                break;
            if (!(e->kind & RA_BOUND_STRICT_POINTS))
                continue;
            const RA_PPoint& point = RA_LayerTable[rv->layer_no].ppoints[p->ppoint];
            for (const RA_Reference* r = point.first_ref; r && !failed; r = r->next_at_point)
                failed = raRefHas(r, RA_ATTR_LOAD | RA_ATTR_RESTORE) ||
                         (r->var_no == v && (raRefKind(r) & 2u) && liveAt(rv, p->ppoint + 1)) ||
                         (r->var_no == w && (raRefKind(r) & 2u) && liveAt(rw, p->ppoint + 1));
        }
        if (failed)
            continue;
        if (BitSet_IsEmpty(work)) {
            if (opt_lopt_improve_bound_register_allocation == 0)
                continue;
            if (opt_lopt_improve_bound_register_allocation == 1 &&
                !((e->kind & RA_BOUND_SIMPLE_ASSIGN) && rv->first_ref && rw->first_ref &&
                  (touchOnlyAtCopy(rv, rw) || touchOnlyAtCopy(rw, rv))))
                continue;
        }
        bool overlapping = false;
        if (RA_LiveRangesAsLists())
            RA_LiveRangeToBitSet(rw);
        BitSet* overlap = RA_ScratchSet(1);
        BitSet_Assign(overlap, work);
        if (rw->live_bits)
            keepLivePoints(overlap, rw->live_bits);
        if (!rw->live_bits)
            BitSet_Clear(overlap);
        if (!BitSet_IsEmpty(overlap)) {
            if (!(e->kind & RA_BOUND_SIMPLE_ASSIGN) || ((vv.VarAttr | wv.VarAttr) & RA_VA_SHARED_REGISTER) ||
                boundOverlapConflicts(overlap, v, w, pair_class))
                continue;
            BitSet_Difference(work, overlap);
            overlapping = true;
        }
        int32_t r = -1;
        uint16_t kind = 1;
        if (!decided) {
            if (opt_lopt_allocate_required_reg_for_bound_variables)
                setPreferredOccupancy(rw->preferred, true);
            r = choosePairRegister(v, rv, w, rw, pair_class, e->next != nullptr, &kind);
            if (opt_lopt_allocate_required_reg_for_bound_variables)
                setPreferredOccupancy(rw->preferred, false);
            if (r == -1 || !RA_RegFitsMask(r, vv.dsp_mask))
                continue;
        } else {
            kind = rw->reg_type;
            switch (kind) {
            case 2: case 4: case 0x44: case 8: case 0x48: case 0x50: case 16: break;
            default: continue;
            }
            if (!RA_RegisterFreeOver(rw->reg_no, kind, work))
                continue;
            r = rw->reg_no;
        }
        if ((e->kind & RA_BOUND_STRICT_POINTS) || overlapping) {
            vv.VarAttr |= RA_VA_SHARED_REGISTER;
            wv.VarAttr |= RA_VA_SHARED_REGISTER;
        }
        markBoundShared(e, w, v);
        *kind_out = kind;
        return r;
    }
    return -1;
}
