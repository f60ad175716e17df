/*
 * Live ranges and reference marks.  A variable's live range is the set of
 * program points of its layer at which a register must hold its value: every
 * reference, the stretch between a reference and the use it flows into, and
 * the ends of blocks through which the value flows.  Where a value cannot flow
 * (a call that depends on the variable, an alias point, a load), the range is
 * broken and the two references are marked as an end and a start.  The memory
 * marks come from the placement sets: LOAD and restore on uses walking
 * forward, STORE and save on definitions walking backward.
 */
#include <algorithm>
#include <vector>

#include "BackMain/function_record.h"
#include "BBlock/bblock_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "KXLilGen/lil_gen.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/ra_dataflow.h"
#include "KXLOPT/ALLOC/ra_dataflow_state.h"
#include "KXLOPT/ALLOC/ra_layer_edges.h"
#include "Option/kx_option.h"

using namespace raDataFlowState;

namespace {

bool isBarrier(const ILNode* call) { return call && (IL_Kind(call) == IL_SET_BARRIER || IL_Kind(call) == IL_WAIT_BARRIER); }

bool isMachineCall(const ILNode* call) { return call && IL_Kind(call) == IL_MACHINE_CALL; }

uint32_t callFlags(const ILNode* call) { return (uint32_t)IL_Word(call, LIL_WORD_CALL_FLAGS); }

template <class F> void forCallsIn(int32_t layer, int32_t from, int32_t to, F visit)
{
    for (int32_t c = FindFirstCall(layer, from);
         c <= RA_CallTable.last && RA_CallTable[c].layer_no == layer && RA_CallTable[c].ppoint_no <= to; ++c)
        if (visit(c))
            return;
}

void addRange(RA_VarLayer* lv, int32_t layer, int32_t v, int32_t from, int32_t to)
{
    RA_LiveRangeAddSpan(lv, from, to);
    MarkCrossedCalls(layer, v, from, to);
}

bool singleDefinitionThenUses(const RA_Variable& var)
{
    if (!var.ranges || var.ranges->next || !var.ranges->head_in_block || !raRefIsDef(var.ranges->head_in_block))
        return false;
    for (const RA_Reference* r = var.ranges->head_in_block->next_of_var; r; r = r->next_of_var)
        if (!(raRefKind(r) & 2u))
            return false;
    return true;
}

/* The blocks a variable has references in, for the live-range builder: a
 * block is the variable's when its entry holds the stamp of the build, so no
 * build clears a table as long as the scope's blocks. */
std::vector<uint32_t> referenced_in;
uint32_t referenced_epoch;

uint32_t referencedStamp(void)
{
    const size_t blocks = (size_t)RA_BBlockTable.last + 1;
    if (referenced_in.size() < blocks)
        referenced_in.resize(blocks, 0);
    if (++referenced_epoch == 0) {
        std::fill(referenced_in.begin(), referenced_in.end(), 0u);
        referenced_epoch = 1;
    }
    return referenced_epoch;
}

/* Per-block flags of the single-variable recomputation. */
struct OneVariable {
    std::vector<char> def, use, live_loc, reach_loc, reach_in, live_out;
    void reset(size_t n)
    {
        for (auto* s : {&def, &use, &live_loc, &reach_loc, &reach_in, &live_out})
            s->assign(n, 0);
    }
};

} // namespace

void MarkCrossedCalls(int32_t layer, int32_t v, int32_t from, int32_t to)
{
    forCallsIn(layer, from, to, [&](int32_t c) {
        RA_Call& call = RA_CallTable[c];
        if (isBarrier(call.call) && !has(call.DependenceVars, v))
            return false;
        add(call.CrossLiveRange, v);
        if (isMachineCall(call.call) && (callFlags(call.call) & 0x800u))
            RA_VariableTable[v].VarAttr |= RA_VA_RUNTIME_CALL;
        return false;
    });
}

namespace {

/* The live range of the variable into the record: over every block, or
 * with a layer over that layer's blocks only. */
void build_live_range(int32_t v, RA_VarLayer* lv, int32_t only_layer)
{
    RA_Variable& var = RA_VariableTable[v];
    const uint32_t stamp = referencedStamp();
    const bool layered = RA_LayeredAllocation();
    const auto outside = [only_layer](const RA_BBlock& b) { return only_layer >= 0 && b.layer_no != only_layer; };
    /* a value placed per layer has the range of the whole function for the
     * data flow, and the record of each layer of its references takes that
     * layer's part of it, in the layer's own points */
    const bool per_layer = only_layer < 0 && RA_PlacedPerLayer(v);
    if (per_layer)
        RA_BeginLayerRecords(v);
    auto part_of = [&](int32_t layer) { return per_layer ? RA_LayerRecordOf(v, layer) : nullptr; };
    auto add_span = [&](int32_t layer, int32_t from, int32_t to) {
        addRange(lv, layer, v, from, to);
        if (RA_VarLayer* part = part_of(layer))
            RA_LiveRangeAddSpan(part, from, to);
    };
    for (RA_RangeList* s = var.ranges; s; s = s->next) {
        referenced_in[(size_t)s->block_no] = stamp;
        const RA_BBlock& b = RA_BBlockTable[s->block_no];
        if (outside(b))
            continue;
        for (RA_Reference* r = s->head_in_block; r; r = r->next_of_var) {
            RA_LiveRangeAdd(lv, r->ppoint_no);
            if (RA_VarLayer* part = part_of(b.layer_no))
                RA_LiveRangeAdd(part, r->ppoint_no);
            raRefClear(r, RA_ATTR_START | RA_ATTR_END);
            RA_Reference* pred = r->prev_of_var;
            if (r != s->head_in_block && pred && pred->block_no == r->block_no) {
                const bool flows = raRefIsUse(r) &&
                                   !((var.VarAttr & RA_VA_RELOAD_AFTER_CALL) &&
                                     CallTouchesVar(b.layer_no, pred->ppoint_no, r->ppoint_no, v, 1)) &&
                                   !(isAliased(v) && AliasDefInRange(v, pred->ppoint_no, r->ppoint_no));
                if (flows) {
                    add_span(b.layer_no, pred->ppoint_no, r->ppoint_no);
                } else {
                    raRefSet(pred, RA_ATTR_END);
                    raRefSet(r, RA_ATTR_START);
                }
            }
            if (r == s->tail_in_block)
                break;
        }
        if (has(b.ReachIn, v) && has(b.LiveLoc, v))
            add_span(b.layer_no, b.first_ppoint, s->head_in_block->ppoint_no);
        else
            raRefSet(s->head_in_block, RA_ATTR_START);
        if (has(b.LiveOut, v) && has(b.ReachLoc, v)) {
            if (s->tail_in_block->ppoint_no != b.last_ppoint)
                add_span(b.layer_no, s->tail_in_block->ppoint_no, b.last_ppoint);
        } else {
            raRefSet(s->tail_in_block, RA_ATTR_END);
        }
    }
    if (singleDefinitionThenUses(var))
        return;
    for (int32_t bb : throughBlocks(v)) {
        if (referenced_in[(size_t)bb] == stamp)
            continue;
        const RA_BBlock& b = RA_BBlockTable[bb];
        if (b.first_ppoint < 0 || outside(b))
            continue;
        /* a value of one layer is in its slot in the blocks of the others
         * (the points of another layer are not its record's points); the
         * others answer at the points of every layer */
        if (b.layer_no != lv->layer_no && (!layered || RA_StaysInOwnLayer(v))) {
            if (layered)
                RA_NoteLiveInOtherLayer(v, bb);
            continue;
        }
        if ((var.VarAttr & RA_VA_STORE_BEFORE_CALL) && CallTouchesVar(b.layer_no, b.first_ppoint, b.last_ppoint, v, 1))
            continue;
        if (isAliased(v) && AliasDefInBlock(v, bb))
            continue;
        addRange(lv, b.layer_no, v, b.first_ppoint, b.last_ppoint);
        /* through a layer inside one of its references it may keep the
         * register it has there; through any other layer without a record
         * it waits in its frame home */
        if (per_layer) {
            if (RA_VarLayer* part = RA_CarriedLayerRecord(v, b.layer_no))
                RA_LiveRangeAddSpan(part, b.first_ppoint, b.last_ppoint);
            else
                RA_NoteLiveInOtherLayer(v, bb);
        }
    }
}

} // namespace

void BuildVarLiveRange(int32_t v)
{
    if (RA_VarLayer* lv = RA_VariableTable[v].current_layer())
        build_live_range(v, lv, -1);
}

void BuildVarLiveRangeInLayer(int32_t v, RA_VarLayer* into) { build_live_range(v, into, into->layer_no); }

bool CallClobbersVar(int32_t layer, int32_t from, int32_t to, int32_t v, int32_t mode)
{
    bool clobbers = false;
    forCallsIn(layer, from, to, [&](int32_t c) {
        const RA_Call& call = RA_CallTable[c];
        if (!has(call.CrossLiveRange, v))
            return false;
        if (!isMachineCall(call.call)) {
            clobbers = true;
            return true;
        }
        const uint32_t flags = callFlags(call.call);
        const bool candidate = mode == 0 || (mode == 1 && (flags & 0x1000)) || (mode == 2 && !(flags & 0x800));
        if (!candidate)
            return false;
        const bool spared = (opt_lopt_recalc_liverange_when_allocate_caller_reg && opt_lopt_reg_anl_for_runtime &&
                             opt_lopt_allocate_caller_reg_across_runtime_call && !localMode() && (flags & 0x800)) ||
                            (opt_lopt_allocate_caller_reg_across_sr_jsr_call && (flags & 0x40000));
        if (!spared) {
            clobbers = true;
            return true;
        }
        return false;
    });
    return clobbers;
}

void FindCallRange(int32_t layer, int32_t from, int32_t to, int32_t* first, int32_t* last)
{
    *first = 0;
    *last = -1;
    const int32_t c = FindFirstCall(layer, from);
    if (c > RA_CallTable.last || RA_CallTable[RA_CallTable.last].layer_no < layer || RA_CallTable[c].layer_no != layer ||
        RA_CallTable[c].ppoint_no > to)
        return;
    int32_t l = c;
    while (l + 1 <= RA_CallTable.last && RA_CallTable[l + 1].layer_no == layer && RA_CallTable[l + 1].ppoint_no <= to)
        ++l;
    *first = c;
    *last = l;
}

void MarkLoadRestore(int32_t v)
{
    const RA_Variable& var = RA_VariableTable[v];
    if (var.type_and_kind & RA_KW_HARD_REGISTER)
        return;
    for (RA_RangeList* s = var.ranges; s; s = s->next) {
        const RA_BBlock& b = RA_BBlockTable[s->block_no];
        int32_t previous = b.first_ppoint;
        bool first = true;
        for (RA_Reference* r = s->head_in_block; r; r = r->next_of_var) {
            raRefClear(r, RA_ATTR_LOAD | RA_ATTR_RESTORE);
            if (raRefKind(r) & 2u) {
                if (((var.VarAttr & RA_VA_RELOAD_AFTER_CALL) &&
                     CallTouchesVar(b.layer_no, previous, r->ppoint_no, v, 1)) ||
                    (first && has(b.LoadIn, v)) || (isAliased(v) && AliasDefInRange(v, previous, r->ppoint_no)))
                    raRefSet(r, RA_ATTR_LOAD);
                if (((var.VarAttr & RA_VA_RESTORE_AFTER_CALL) &&
                     CallClobbersVar(b.layer_no, previous, r->ppoint_no, v, 0)) ||
                    (first && has(b.RestoreIn, v)))
                    raRefSet(r, RA_ATTR_RESTORE);
            }
            previous = r->ppoint_no;
            first = false;
            if (r == s->tail_in_block)
                break;
        }
    }
}

void MarkStoreSave(int32_t v)
{
    const RA_Variable& var = RA_VariableTable[v];
    if (var.type_and_kind & RA_KW_HARD_REGISTER)
        return;
    for (RA_RangeList* s = var.ranges; s; s = s->next) {
        const RA_BBlock& b = RA_BBlockTable[s->block_no];
        const RA_PPoint* points = raPointsOfBlock(s->block_no);
        /* The value a definition makes lives up to the next definition, not
         * up to the next reference: a use between the definition and a call
         * (or the block's end) leaves the value still to be stored, and only
         * definitions store.  So the call, alias and block-exit tests reach
         * to the next definition of the span. */
        int32_t next = b.last_ppoint, next_def = b.last_ppoint;
        bool last_def = true;
        for (RA_Reference* r = s->tail_in_block; r; r = r->prev_of_var) {
            raRefClear(r, RA_ATTR_STORE | RA_ATTR_SAVE);
            if (raRefIsDef(r)) {
                const RA_PPoint& np = points[next];
                if (((var.VarAttr & RA_VA_STORE_BEFORE_CALL) &&
                     CallTouchesVar(b.layer_no, r->ppoint_no, next_def, v, 0)) ||
                    (isAliased(v) && AliasRefInRange(v, r->ppoint_no + 1, next_def)) ||
                    ((raPointKind(np) & RA_PP_ALIAS) && (has(np.AliasDef, v) || has(np.AliasUse, v))) ||
                    (last_def && has(b.StoreOut, v)))
                    raRefSet(r, RA_ATTR_STORE);
                if (((var.VarAttr & RA_VA_SAVE_BEFORE_CALL) &&
                     CallClobbersVar(b.layer_no, r->ppoint_no, next_def, v, 0)) ||
                    (last_def && has(b.SaveOut, v)))
                    raRefSet(r, RA_ATTR_SAVE);
                next_def = r->ppoint_no;
                last_def = false;
            }
            next = r->ppoint_no;
            if (r == s->head_in_block)
                break;
        }
    }
}

RA_Reference* FirstDefInSpan(const RA_RangeList* span)
{
    for (RA_Reference* r = span ? span->head_in_block : nullptr; r; r = r->next_of_var) {
        if (raRefIsDef(r))
            return r;
        if (r == span->tail_in_block)
            break;
    }
    return nullptr;
}

void ResetVariableLiveRange(int32_t v)
{
    if (RA_VariableTable[v].current_layer())
        RA_LiveRangeClear(RA_VariableTable[v].current_layer());
}

/* Rebuilds one variable's range from its references alone: no calls, alias
 * points or attributes break it, since the register question is settled. */
void RecomputeVariableLiveRange(int32_t v, int32_t mode)
{
    RA_Variable& var = RA_VariableTable[v];
    RA_VarLayer* lv = var.current_layer();
    if (!lv)
        return;
    if (order.empty())
        buildGraph();
    auto flows_in = [mode](const RA_Reference* r) {
        return raRefIsUse(r) && !(mode == 1 && raRefHas(r, RA_ATTR_RESTORE));
    };
    const size_t n = (size_t)RA_BBlockTable.last + 1;
    OneVariable s1;
    s1.reset(n);
    std::vector<char> referenced(n, 0);
    for (RA_RangeList* s = var.ranges; s; s = s->next) {
        referenced[(size_t)s->block_no] = 1;
        if (s->head_in_block && flows_in(s->head_in_block))
            s1.live_loc[(size_t)s->block_no] = 1;
        s1.reach_loc[(size_t)s->block_no] = 1;
        for (RA_Reference* r = s->head_in_block; r; r = r->next_of_var) {
            (flows_in(r) ? s1.use : s1.def)[(size_t)s->block_no] = 1;
            if (r == s->tail_in_block)
                break;
        }
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t i = order.size(); i-- > 0;) {
            const int32_t bb = order[i];
            char out = 0;
            for (int32_t s : successors[(size_t)bb])
                out |= s1.live_loc[(size_t)s] || (s1.live_out[(size_t)s] && !s1.def[(size_t)s]);
            if (out != s1.live_out[(size_t)bb]) {
                s1.live_out[(size_t)bb] = out;
                changed = true;
            }
        }
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (int32_t bb : order) {
            char in = 0;
            for (int32_t p : predecessors[(size_t)bb])
                in |= s1.reach_loc[(size_t)p] || s1.reach_in[(size_t)p];
            if (in != s1.reach_in[(size_t)bb]) {
                s1.reach_in[(size_t)bb] = in;
                changed = true;
            }
        }
    }
    RA_LiveRangeClear(lv);
    for (RA_RangeList* s = var.ranges; s; s = s->next) {
        const RA_BBlock& b = RA_BBlockTable[s->block_no];
        for (RA_Reference* r = s->head_in_block; r; r = r->next_of_var) {
            RA_LiveRangeAdd(lv, r->ppoint_no);
            if (r != s->head_in_block && r->prev_of_var && r->prev_of_var->block_no == r->block_no && flows_in(r))
                RA_LiveRangeAddSpan(lv, r->prev_of_var->ppoint_no, r->ppoint_no);
            if (r == s->tail_in_block)
                break;
        }
        const size_t bb = (size_t)s->block_no;
        if (s1.reach_in[bb] && s1.live_loc[bb])
            RA_LiveRangeAddSpan(lv, b.first_ppoint, s->head_in_block->ppoint_no);
        if (s1.live_out[bb] && s1.reach_loc[bb] && s->tail_in_block->ppoint_no != b.last_ppoint)
            RA_LiveRangeAddSpan(lv, s->tail_in_block->ppoint_no, b.last_ppoint);
    }
    for (int32_t bb : order)
        if (!referenced[(size_t)bb] && s1.reach_in[(size_t)bb] && s1.live_out[(size_t)bb] &&
            (RA_BBlockTable[bb].layer_no == lv->layer_no || !RA_StaysInOwnLayer(v)) &&
            RA_BBlockTable[bb].first_ppoint >= 0)
            RA_LiveRangeAddSpan(lv, RA_BBlockTable[bb].first_ppoint, RA_BBlockTable[bb].last_ppoint);
}
