/*
 * Allocation over loop layers.  Every layer of the layer tree is allocated
 * over its own program points, inner loops after the layers around them.
 * A value referenced in one layer only is that layer's: it takes a register
 * there and waits in a frame slot of its own while it lives through the
 * blocks of other layers, so an inner loop may use the registers of the
 * values that only pass around it.  Every other value (register operands,
 * values referenced in several layers, values whose memory word others read
 * or write) keeps one place over the whole function: it is allocated with
 * the root layer, first, over the points of all layers at once (its live set
 * holds its points in each layer's numbering, a superset of its points in
 * any one), and each later layer finds its register taken where it lives.
 *
 * The code between layers goes on the control-flow edges that join them.
 * An edge gets, for each value of a layer live across it, the transfer that
 * the value's two places call for: from a register on the source side to
 * the slot on the target side a SPILL, from the slot into a register a
 * RELOAD, between two registers a TRANS, and nothing where the place is the
 * same.  The stores come first, so that a register stored on the edge may
 * be loaded there for another value.  Each edge with transfers gets a block
 * of its own, so that the code runs on that edge alone.
 */
#include "KXLOPT/ALLOC/ra_layer_edges.h"

#include <algorithm>
#include <map>
#include <utility>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/KX_local_alloc.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/cntl_flow.h"
#include "KXLOPT/ALLOC/physical_alloc.h"
#include "KXLOPT/ALLOC/ra_dataflow.h"
#include "KXLOPT/ALLOC/ra_records.h"
#include "KXLOPT/ALLOC/ra_spill.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "MD/register_table.h"
#include "Option/kx_option.h"
#include "Storage/location.h"

namespace {

/* The place of each variable over the layers, -1 not asked yet. */
enum : int8_t { WHOLE_FUNCTION = 0, OWN_LAYER = 1, PER_LAYER = 2 };
std::vector<int8_t> own_layer;
/* The records of the variables placed per layer, each variable's in the
 * order their layers were met. */
std::unordered_map<int32_t, std::vector<RA_VarLayer*>> records_of;
/* The records made in a layer the value lives through without a reference,
 * below a layer of its references: each carries the register of the layer
 * around it into its own allocation. */
std::unordered_set<const RA_VarLayer*> carried;

RA_VarLayer* record_in(const std::vector<RA_VarLayer*>& records, int32_t layer)
{
    for (RA_VarLayer* lv : records)
        if (lv->layer_no == layer)
            return lv;
    return nullptr;
}
/* A new record of the value in the layer, its live range empty. */
RA_VarLayer* add_record(std::vector<RA_VarLayer*>& records, int32_t layer)
{
    RA_VarLayer* lv = RA_NewLayerRecord(layer);
    if (!RA_LiveRangesAsLists())
        RA_LiveRangeToBitSet(lv);
    records.push_back(lv);
    return lv;
}

/* The record of the nearest layer around the layer (allocated before it)
 * in which the value has one; with only_referenced, a record of its
 * references. */
RA_VarLayer* outer_record(const std::vector<RA_VarLayer*>& records, int32_t layer, bool only_referenced)
{
    for (const RA_Layer* n = RA_LayerTable[layer].layer->parent; n; n = n->parent)
        if (RA_VarLayer* lv = record_in(records, RA_LayerNoOf(n)); lv && !(only_referenced && carried.count(lv)))
            return lv;
    return nullptr;
}

/* Per variable of its own layer: the blocks of other layers it lives
 * through. */
std::vector<std::vector<int32_t>> elsewhere;
/* Per value placed per layer and cut block by block in a layer, keyed by
 * (variable, layer): the points of that layer where its record lived
 * before the cut, one bit each. */
std::map<std::pair<int32_t, int32_t>, std::vector<uint64_t>> cut_in_layer;

const std::vector<uint64_t>* cut_points(int32_t v, int32_t layer)
{
    auto found = cut_in_layer.find({v, layer});
    return found == cut_in_layer.end() ? nullptr : &found->second;
}

/* A memory word that the allocator does not own, or a value that must be
 * in it at given points, is no layer's alone. */
constexpr uint32_t MEMORY_BOUND = RA_VA_LOAD_AT_ENTRY | RA_VA_STORE_AT_EXIT | RA_VA_RELOAD_AFTER_CALL |
                                  RA_VA_STORE_BEFORE_CALL | RA_VA_PARAMETER | RA_VA_ALIASED | RA_VA_DIVIDED |
                                  0x8000u | RA_VA_NO_REGISTER;

int8_t decide_place(int32_t v)
{
    const RA_Variable& var = RA_VariableTable[v];
    const RA_VarLayer* lv = var.current_layer();
    if (!lv || (var.type_and_kind & (RA_KW_HARD_REGISTER | RA_KW_NOT_ALLOCATED | RA_KW_ADDRESS_TARGET)))
        return WHOLE_FUNCTION;
    const uint32_t kind = raVarKind(var);
    if (kind != RA_CLASS_ID && kind != RA_CLASS_TEMP)
        return WHOLE_FUNCTION;
    if (var.VarAttr & MEMORY_BOUND)
        return WHOLE_FUNCTION;
    const int32_t type = raVarType(var);
    if (type != 0 && type != 1 && type != 2)
        return WHOLE_FUNCTION;
    for (const RA_RangeList* s = var.ranges; s; s = s->next)
        if (RA_BBlockTable[s->block_no].layer_no != lv->layer_no) {
            /* a value computed again where it is used finds its definition
             * among the references of every layer */
            return var.VarAttr & (0x400u | 0x800u) ? WHOLE_FUNCTION : PER_LAYER; /* SP_TARGET, RTOC_TARGET */
        }
    return OWN_LAYER;
}

int8_t place_of(int32_t v)
{
    if (!RA_LayeredAllocation() || v < 0)
        return WHOLE_FUNCTION;
    if ((size_t)v >= own_layer.size())
        own_layer.resize((size_t)v + 1, -1);
    int8_t& answer = own_layer[(size_t)v];
    if (answer < 0)
        answer = decide_place(v);
    return answer;
}


[[noreturn]] void edge_error(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

using Transfer = RA_Transfer;
using LayerEdge = RA_LayerEdge;

Transfer* new_transfer(int32_t kind, RA_Place from, RA_Place to, int32_t v)
{
    auto* t = (Transfer*)AllocSectionMemZero(RA_MemLayer, sizeof(Transfer));
    t->kind = kind;
    t->PregNo = from.reg_no;
    t->RegNo = to.reg_no;
    t->kinds = (uint32_t)from.kind | ((uint32_t)to.kind << 16);
    t->VarNo = v;
    return t;
}

/* Whether the layer-tree node of the layer lies below the other's. */
bool is_inside(int32_t layer, int32_t other)
{
    const RA_Layer* outer = RA_LayerTable[other].layer;
    for (const RA_Layer* n = RA_LayerTable[layer].layer; n; n = n->parent)
        if (n == outer)
            return true;
    return false;
}

RA_Place place_in(const RA_VarLayer* lv, int32_t layer)
{
    if (lv->layer_no == layer && lv->reg_no != -1)
        return {lv->reg_no, lv->reg_type};
    return {-1, 0};
}

bool lives_at(const RA_VarLayer* lv, int32_t point)
{
    return point >= 0 && lv->live_bits && RA_LiveSetContains(lv->live_bits, (uint32_t)point);
}

bool passes_through(int32_t v, int32_t bb)
{
    if ((size_t)v >= elsewhere.size())
        return false;
    const std::vector<int32_t>& blocks = elsewhere[(size_t)v];
    return std::find(blocks.begin(), blocks.end(), bb) != blocks.end();
}

/* A value placed per layer lives at the point of the block's layer where
 * its record there has it live, and through a block of a layer without a
 * record where the live-range step found it so. */
bool per_layer_lives_at(int32_t v, int32_t bb, int32_t point)
{
    const int32_t layer = RA_BBlockTable[bb].layer_no;
    /* a layer where the value was cut: its pieces' ranges end at their own
     * references, and the value lives on where the record lived before */
    if (const std::vector<uint64_t>* points = cut_points(v, layer))
        return point >= 0 && (size_t)point / 64 < points->size() && ((*points)[(size_t)point / 64] >> (point % 64) & 1u);
    const RA_VarLayer* lv = RA_LayerRecordOf(v, layer);
    return lv ? lives_at(lv, point) : passes_through(v, bb);
}

/* Where a layer cut the value, each piece loads it from its frame home where
 * the piece starts and stores it there after its last definition: at the
 * layer's edges the value is in its home, whatever register the rest of the
 * record took after the cut. */
RA_Place per_layer_place(int32_t v, int32_t layer)
{
    const RA_VarLayer* lv = RA_LayerRecordOf(v, layer);
    return lv && !cut_points(v, layer) ? place_in(lv, layer) : RA_Place{-1, 0};
}

/* The value's transfer on the edge, or none: it must live across the edge
 * in the register of its layer's side (at the source's last point, on into
 * the other layer's block; or at the target's first point). */
Transfer* transfer_on_edge(int32_t v, int32_t from_bb, int32_t to_bb)
{
    const bool per_layer = place_of(v) == PER_LAYER;
    const RA_VarLayer* lv = per_layer ? nullptr : RA_VariableTable[v].current_layer();
    const RA_BBlock& x = RA_BBlockTable[from_bb];
    const RA_BBlock& y = RA_BBlockTable[to_bb];
    const RA_Place from = per_layer ? per_layer_place(v, x.layer_no) : place_in(lv, x.layer_no);
    const RA_Place to = per_layer ? per_layer_place(v, y.layer_no) : place_in(lv, y.layer_no);
    const int32_t kind = RA_EdgeTransferKind(from, to);
    if (kind == RA_TRANSFER_NONE)
        return nullptr;
    const bool live = per_layer ? per_layer_lives_at(v, from_bb, x.last_ppoint) && per_layer_lives_at(v, to_bb, y.first_ppoint)
                      : x.layer_no == lv->layer_no ? lives_at(lv, x.last_ppoint) && passes_through(v, to_bb)
                                                   : lives_at(lv, y.first_ppoint);
    return live ? new_transfer(kind, from, to, v) : nullptr;
}

std::unordered_map<int32_t, int32_t> slots;

int32_t slot_of(int32_t v, uint16_t kind)
{
    auto found = slots.find(v);
    if (found != slots.end())
        return found->second;
    const bool wide = kind == RA_KIND_DOUBLE || (kind == RA_KIND_GENERAL && (opt_lopt_mode64bit || opt_lopt_use_64bit_inst));
    const int32_t size = wide ? 8 : 4;
    const int32_t slot = Loc_AllocStack(size, size);
    slots.emplace(v, slot);
    return slot;
}

/* The register's words into (store) or out of the value's slot, at the
 * end of the edge's block. */
void move_words(int32_t v, int32_t reg_no, uint16_t kind, bool store, BBlock* block)
{
    const int32_t slot = slot_of(v, kind);
    const int32_t depth = laPushDepthAt(block, nullptr, true);
    /* the register leaves are the allocator's own, as the write-back makes
     * them, so that the passes after it follow the register alike */
    auto word = [&](int32_t part, int32_t at) {
        laPlaceStmt(laSlotStmtOf(makeRegLeaf(!store, reg_no, part), part, at, store, depth), nullptr, block, false);
    };
    if (kind == RA_KIND_DOUBLE) {
        word(RA_ID_EVEN, slot);
        word(RA_ID_ODD, slot + 4);
        return;
    }
    word(kind, slot);
}

/* The register's value into (store) or out of the frame home of a value
 * placed per layer, the home its layers without a register read and write,
 * at the end of the edge's block. */
void move_home(int32_t v, int32_t reg_no, uint16_t kind, bool store, BBlock* block)
{
    RA_CurrentMemLeaf = RA_VariableTable[v].leaf;
    RA_SpillTarget = makeRegLeaf(!store, reg_no, kind);
    if (!makeSpillAccess(nullptr, v, block, store ? 4u : 2u, 1))
        edge_error(__LINE__, "the frame home of a value placed per layer cannot be reached");
    RA_SpillTarget = nullptr;
    RA_CurrentMemLeaf = nullptr;
}

void move_words_of(int32_t v, int32_t reg_no, uint16_t kind, bool store, BBlock* block)
{
    if (place_of(v) == PER_LAYER)
        move_home(v, reg_no, kind, store, block);
    else
        move_words(v, reg_no, kind, store, block);
}

bool overlaps(int32_t a, uint16_t a_kind, int32_t b, uint16_t b_kind)
{
    return a == b && (a_kind == b_kind || a_kind == RA_KIND_DOUBLE || b_kind == RA_KIND_DOUBLE);
}

uint16_t from_kind_of(const Transfer* t) { return (uint16_t)(t->kinds & 0xFFFFu); }
uint16_t to_kind_of(const Transfer* t) { return (uint16_t)(t->kinds >> 16); }

/* The code of an edge's transfers: every register that leaves is read
 * before any is written.  The stores first; then the moves between two
 * registers, each once no other move still reads its target (a ring of
 * moves is opened by sending one of them through memory); the loads last. */
void emit_edge(const LayerEdge* edge, BBlock* block)
{
    std::vector<const Transfer*> moves, loads;
    /* stored now, loaded with the loads */
    auto through_memory = [&](const Transfer* t) {
        move_words_of(t->VarNo, t->PregNo, from_kind_of(t), true, block);
        loads.push_back(t);
    };
    for (const Transfer* t = edge->transfers; t; t = t->next) {
        switch (t->kind) {
        case RA_TRANSFER_SPILL: move_words_of(t->VarNo, t->PregNo, from_kind_of(t), true, block); break;
        case RA_TRANSFER_RELOAD: loads.push_back(t); break;
        case RA_TRANSFER_TRANS:
            if (place_of(t->VarNo) == PER_LAYER) {
                moves.push_back(t);
            } else {
                /* a value of one layer has one register: through its slot */
                through_memory(t);
            }
            break;
        default: edge_error(__LINE__, "the kind of a transfer is strange");
        }
    }
    std::vector<RA_Move> places;
    for (const Transfer* t : moves)
        places.push_back({{t->PregNo, from_kind_of(t)}, {t->RegNo, to_kind_of(t)}});
    for (const RA_MoveStep& step : RA_OrderMoves(places)) {
        const Transfer* t = moves[step.move];
        if (step.through_memory) {
            through_memory(t);
        } else {
            ILNode* copy = makeRegCopy(t->PregNo, from_kind_of(t), t->RegNo, to_kind_of(t), nullptr, nullptr);
            laPlaceStmt(copy, nullptr, block, false);
        }
    }
    for (const Transfer* t : loads)
        move_words_of(t->VarNo, t->RegNo, to_kind_of(t), false, block);
}

/* The references of a value placed per layer, one list in layer order over
 * the data flow, are cut into the lists of its records (made by the
 * live-range step), which become the records the allocation and the
 * write-back of each layer read. */
void split_by_layer(int32_t v)
{
    RA_Variable& var = RA_VariableTable[v];
    const RA_VarLayer* whole = var.current_layer();
    RA_VarLayer* first = nullptr;
    RA_VarLayer** tail = &first;
    RA_VarLayer* lv = nullptr;
    for (RA_Reference* r = whole->first_ref; r;) {
        RA_Reference* next = r->next_of_var;
        const int32_t layer = RA_BBlockTable[r->block_no].layer_no;
        if (!lv || lv->layer_no != layer) {
            lv = RA_LayerRecordOf(v, layer);
            if (!lv || lv->first_ref)
                edge_error(__LINE__, "the references of a value placed per layer are not in layer order");
            lv->var_attr = whole->var_attr;
            lv->first_ref = r;
            r->prev_of_var = nullptr;
            *tail = lv;
            tail = &lv->next_layer;
        }
        if (next && RA_BBlockTable[next->block_no].layer_no != layer) {
            r->next_of_var = nullptr;
            next->prev_of_var = nullptr;
        }
        lv->last_ref = r;
        lv->preferred = RA_PreferBoundRegister(lv->preferred, r);
        r = next;
    }
    /* the records of the layers it only lives through, after those of its
     * references */
    for (RA_VarLayer* through : records_of[v])
        if (carried.count(through)) {
            through->var_attr = whole->var_attr;
            *tail = through;
            tail = &through->next_layer;
        }
    *tail = nullptr;
    var.layers = first;
    var.CurrentLayer = first;
}

} // namespace

int32_t RA_EdgeTransferKind(RA_Place from, RA_Place to)
{
    if (from.reg_no == -1 && to.reg_no == -1)
        return RA_TRANSFER_NONE;
    if (from.reg_no == -1)
        return RA_TRANSFER_RELOAD;
    if (to.reg_no == -1)
        return RA_TRANSFER_SPILL;
    if (from.reg_no == to.reg_no && from.kind == to.kind)
        return RA_TRANSFER_NONE;
    return RA_TRANSFER_TRANS;
}

std::vector<RA_MoveStep> RA_OrderMoves(const std::vector<RA_Move>& moves)
{
    std::vector<RA_MoveStep> steps;
    std::vector<bool> done(moves.size(), false);
    for (size_t left = moves.size(); left > 0; --left) {
        size_t ready = moves.size(), first = moves.size();
        for (size_t i = 0; i < moves.size() && ready == moves.size(); ++i) {
            if (done[i])
                continue;
            if (first == moves.size())
                first = i;
            bool read_later = false;
            for (size_t j = 0; j < moves.size() && !read_later; ++j)
                read_later = j != i && !done[j] &&
                             overlaps(moves[j].from.reg_no, moves[j].from.kind, moves[i].to.reg_no, moves[i].to.kind);
            if (!read_later)
                ready = i;
        }
        const bool ring = ready == moves.size();
        const size_t taken = ring ? first : ready;
        done[taken] = true;
        steps.push_back({taken, ring});
    }
    return steps;
}

bool RA_LayeredAllocation(void) { return !opt_lopt_single_layer && !RA_InLocalAlloc; }

int32_t RA_RootLayerNo(void) { return RA_LayerRoot ? RA_LayerNoOf(RA_LayerRoot) : 0; }

bool RA_StaysInOwnLayer(int32_t v) { return place_of(v) == OWN_LAYER; }

bool RA_PlacedPerLayer(int32_t v) { return place_of(v) == PER_LAYER; }

void RA_BeginLayerRecords(int32_t v)
{
    const RA_Variable& var = RA_VariableTable[v];
    std::vector<RA_VarLayer*>& records = records_of[v];
    for (const RA_RangeList* s = var.ranges; s; s = s->next) {
        const int32_t layer = RA_BBlockTable[s->block_no].layer_no;
        if (!record_in(records, layer))
            add_record(records, layer);
    }
    for (RA_VarLayer* lv : records)
        RA_LiveRangeClear(lv);
}

RA_VarLayer* RA_LayerRecordOf(int32_t v, int32_t layer)
{
    auto found = records_of.find(v);
    return found == records_of.end() ? nullptr : record_in(found->second, layer);
}

RA_VarLayer* RA_CarriedLayerRecord(int32_t v, int32_t layer)
{
    std::vector<RA_VarLayer*>& records = records_of[v];
    if (RA_VarLayer* lv = record_in(records, layer))
        return lv;
    if (!outer_record(records, layer, true))
        return nullptr;
    RA_VarLayer* lv = add_record(records, layer);
    carried.insert(lv);
    return lv;
}

bool RA_IsCarriedRecord(const RA_VarLayer* lv) { return carried.count(lv) != 0; }

void RA_CarryOuterRegisters(int32_t layer)
{
    if (!RA_LayeredAllocation())
        return;
    for (auto& [v, records] : records_of) {
        RA_VarLayer* lv = record_in(records, layer);
        if (!lv || !carried.count(lv))
            continue;
        const RA_VarLayer* outer = outer_record(records, layer, false);
        /* the value's place at the edges of the layer around: a layer that
         * cut it holds it in its frame home there */
        const RA_Place kept = outer ? per_layer_place(v, outer->layer_no) : RA_Place{-1, 0};
        if (kept.reg_no != -1) {
            lv->reg_no = kept.reg_no;
            lv->reg_type = kept.kind;
        } else {
            /* in its frame home around this layer, so in it here too */
            lv->var_attr |= RA_VA_NO_REGISTER;
        }
    }
}

void RA_ResetLayerPlaces(void)
{
    own_layer.clear();
    carried.clear();
    elsewhere.clear();
    cut_in_layer.clear();
    slots.clear();
    records_of.clear();
}

void RA_NoteCutInLayer(int32_t v, const RA_VarLayer* record)
{
    if (!record || cut_points(v, record->layer_no))
        return;
    std::vector<uint64_t>& points = cut_in_layer[{v, record->layer_no}];
    if (const RA_LiveSet* live = record->live_bits) {
        points.assign((size_t)(live->size + 63) / 64, 0);
        for (uint32_t p = 0; p < live->size; ++p)
            if (RA_LiveSetContains(live, p))
                points[p / 64] |= (uint64_t)1 << (p % 64);
    }
}

void RA_NoteLiveInOtherLayer(int32_t v, int32_t bb)
{
    if ((size_t)v >= elsewhere.size())
        elsewhere.resize((size_t)v + 1);
    std::vector<int32_t>& blocks = elsewhere[(size_t)v];
    if (std::find(blocks.begin(), blocks.end(), bb) == blocks.end())
        blocks.push_back(bb);
}

void RA_GatherWholeFunctionValues(void)
{
    if (!RA_LayeredAllocation())
        return;
    const int32_t root = RA_RootLayerNo();
    for (int32_t v = 0; v <= RA_VariableTable.last; ++v) {
        RA_Variable& var = RA_VariableTable[v];
        const int8_t place = place_of(v);
        if (place == PER_LAYER)
            split_by_layer(v);
        else if (place == WHOLE_FUNCTION && var.current_layer() && !(var.type_and_kind & RA_KW_HARD_REGISTER))
            var.current_layer()->layer_no = root;
    }
}

int32_t RA_WidestLayerPoints(void)
{
    int32_t widest = RA_PPointTable.last;
    for (int32_t l = 0; l <= RA_LayerTable.last; ++l)
        if (RA_LayerTable[l].ppoints)
            widest = std::max(widest, RA_LayerTable[l].last_ppoint);
    return widest + 2;
}

void RA_InsertLayerTransfers(void)
{
    if (!RA_LayeredAllocation())
        return;
    std::vector<int32_t> values;
    for (int32_t v = 0; v <= RA_VariableTable.last; ++v) {
        bool in_register = false;
        const int8_t place = place_of(v);
        if (place == OWN_LAYER)
            in_register = RA_VariableTable[v].current_layer()->reg_no != -1;
        else if (place == PER_LAYER)
            for (const RA_VarLayer* lv = RA_VariableTable[v].layers; lv && !in_register; lv = lv->next_layer)
                in_register = lv->reg_no != -1;
        if (in_register)
            values.push_back(v);
    }
    if (values.empty())
        return;
    /* the edges first, then their blocks: a block on an edge changes the
     * successor lists being walked */
    std::vector<LayerEdge*> edges;
    for (int32_t bb = 0; bb <= RA_BBlockTable.last; ++bb) {
        const RA_BBlock& x = RA_BBlockTable[bb];
        if (!x.block || x.first_ppoint < 0)
            continue;
        for (BBlockEdge* e = x.block->HeadSuccList; e; e = e->Next) {
            if (!e->BBlock_ || !Cflow_InScope(e->BBlock_, current_scope))
                continue;
            const int32_t to = RA_BBlockNoOf(e->BBlock_);
            const RA_BBlock& y = RA_BBlockTable[to];
            if (y.layer_no == x.layer_no)
                continue;
            auto* edge = (LayerEdge*)AllocSectionMemZero(RA_MemLayer, sizeof(LayerEdge));
            edge->CrtBB = bb;
            edge->OthLayerNo = y.layer_no;
            edge->OthBB = to;
            edge->EdgeKind = is_inside(y.layer_no, x.layer_no) ? 1 : is_inside(x.layer_no, y.layer_no) ? 2 : 3;
            /* in the order of their code: the stores, the moves, the loads */
            std::vector<Transfer*> found;
            for (int32_t v : values)
                if (Transfer* t = transfer_on_edge(v, bb, to))
                    found.push_back(t);
            Transfer** tail = &edge->transfers;
            for (int32_t kind : {RA_TRANSFER_SPILL, RA_TRANSFER_TRANS, RA_TRANSFER_RELOAD})
                for (Transfer* t : found)
                    if (t->kind == kind) {
                        *tail = t;
                        tail = &t->next;
                    }
            RA_LayerInfo& layer = RA_LayerTable[x.layer_no];
            edge->next = (LayerEdge*)layer.inter_layer_spills;
            layer.inter_layer_spills = edge;
            if (edge->transfers)
                edges.push_back(edge);
        }
    }
    std::vector<BBlock*> blocks;
    for (LayerEdge* edge : edges) {
        BBlock* on_edge = BBlock_InsertOnEdge(RA_BBlockTable[edge->CrtBB].block, RA_BBlockTable[edge->OthBB].block);
        if (!on_edge)
            edge_error(__LINE__, "a block on an edge between layers cannot be made");
        blocks.push_back(on_edge);
    }
    /* the scope takes the new blocks in (the passes after this one walk
     * its blocks), and the pushes pending at each block's entry are found
     * again over the blocks as they now stand */
    laBeginSpillFunction();
    for (size_t i = 0; i < edges.size(); ++i)
        emit_edge(edges[i], blocks[i]);
}

